// The word size of the Montgomery arithmetic where it is a choice (WebAssembly): times the
// engine's 200-bit encryption and decryption, which the build's word size drives, and a key pair.
// Built once per word size by scripts/bench-web; prints one line per measure.
#include "engine/blocks.h"
#include "engine/cipher.h"
#include "engine/keygen.h"
#include "engine/montgomery.h"
#include "engine/random_source.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

time_t clock_second = 1766369000;
time_t held_clock() {
    return clock_second;
}

double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

template <typename F> double median_ms(int runs, F &&f) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        double start = now_ms();
        f(i);
        times.push_back(now_ms() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main() {
    set_random_clock(held_clock);
    mpz_t p, alpha, beta, dec_p, a;
    mpz_inits(p, alpha, beta, dec_p, a, nullptr);
    double keypair = median_ms(21, [&](int i) {
        clock_second = 1766369000 + i;
        generate_key_pair(p, alpha, beta, dec_p, a, 200);
    });
    printf("words %zu: 200-bit key pair %.2f ms (median of 21 seconds)\n", MONT_WORD_BITS, keypair);

    clock_second = 1766369000;
    generate_key_pair(p, alpha, beta, dec_p, a, 200);
    const unsigned long width = mpz_sizeinbase(p, 2) - 1;
    for (unsigned long bytes : {1ul << 10, 1ul << 16}) {
        std::string text(bytes, 'x');
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char>('a' + i * 7 % 26);
        NumberArray blocks = text_to_blocks(text.data(), text.size(), width);
        NumberArray pairs;
        const int runs = bytes > 4096 ? 5 : 21;
        double encrypt = median_ms(runs, [&](int) {
            pairs.release();
            pairs = encrypt_blocks(blocks, p, alpha, beta);
        });
        NumberArray back;
        double decrypt = median_ms(runs, [&](int) {
            back.release();
            back = decrypt_pairs(pairs, blocks.size(), p, a);
        });
        bool same = back.size() == blocks.size();
        for (size_t i = 0; same && i < blocks.size(); ++i)
            same = mpz_cmp(back[i], blocks[i]) == 0;
        printf("words %zu: %lu KiB encryption %.2f ms, decryption %.2f ms%s\n", MONT_WORD_BITS,
               bytes >> 10, encrypt, decrypt, same ? "" : " (DECRYPTION DIFFERS)");
        blocks.release();
        pairs.release();
        back.release();
    }
    mpz_clears(p, alpha, beta, dec_p, a, nullptr);
    return 0;
}
