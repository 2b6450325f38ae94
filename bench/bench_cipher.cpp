// Encryption and decryption benchmarks at 200 bits: the plain and the fast forms on texts from
// 1 KiB to 8 MiB, the commands' whole engine work on the text, the decrypt verb's whole work on
// 1 MiB, and the engine work's peak memory.
#include "bench/bench.h"
#include "cli/cli.h"
#include "engine/blocks.h"
#include "engine/cipher.h"
#include "engine/ciphertext.h"
#include "engine/keygen.h"
#include "engine/memory.h"
#include "engine/random_source.h"
#include "tests/support/reference_engine.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned KEY_BITS_CIPHER = 200;
constexpr int RADIX = 10;

time_t frozen_clock() {
    return 1766369000;
}

struct Key {
    mpz_t p, alpha, beta, dec_p, a;
    unsigned long width; // block width: the bit length of p minus one
};

const Key &key() {
    static Key k;
    static bool made = false;
    if (!made) {
        mpz_inits(k.p, k.alpha, k.beta, k.dec_p, k.a, nullptr);
        set_random_clock(frozen_clock);
        generate_key_pair(k.p, k.alpha, k.beta, k.dec_p, k.a, KEY_BITS_CIPHER);
        k.width = static_cast<unsigned long>(mpz_sizeinbase(k.p, 2) - 1);
        made = true;
    }
    return k;
}

// A text of the given length as a user might type it: printable Windows-1252 characters, German
// letters and line breaks, never a zero byte.
std::string plaintext(unsigned long bytes) {
    std::string text;
    text.reserve(bytes);
    uint32_t x = 12345;
    const char letters[] = "Vorpelk verschl\xfcsselt kurze Texte: \xe4\xf6\xfc\xdf ABC xyz 0123";
    while (text.size() < bytes) {
        x = x * 1103515245u + 12345u;
        if ((x >> 16) % 61 == 0 && text.size() + 2 <= bytes)
            text += "\r\n";
        else
            text += letters[(x >> 16) % (sizeof(letters) - 1)];
    }
    return text;
}

// The inputs of each size, made once: the text, its blocks and their pairs, and the ciphertext.
struct Inputs {
    std::string text;
    NumberArray blocks;
    NumberArray pairs;
    std::string ciphertext;
};

Inputs &inputs(unsigned long bytes) {
    static std::map<unsigned long, Inputs> all;
    auto found = all.find(bytes);
    if (found != all.end())
        return found->second;
    Inputs &in = all[bytes];
    const Key &k = key();
    in.text = plaintext(bytes);
    in.blocks = text_to_blocks(in.text.data(), in.text.size(), k.width);
    set_random_clock(frozen_clock);
    in.pairs = encrypt_blocks(in.blocks, k.p, k.alpha, k.beta);
    char *text = format_ciphertext(in.pairs, RADIX);
    in.ciphertext = text;
    text_free(text);
    return in;
}

using Encrypt = NumberArray (*)(const NumberArray &, const mpz_t, const mpz_t, const mpz_t);
using Decrypt = NumberArray (*)(const NumberArray &, size_t, const mpz_t, const mpz_t);

void encrypt(benchmark::State &state, Encrypt form, unsigned long bytes) {
    const Key &k = key();
    Inputs &in = inputs(bytes);
    set_random_clock(frozen_clock);
    for (auto _ : state) {
        NumberArray pairs = form(in.blocks, k.p, k.alpha, k.beta);
        benchmark::DoNotOptimize(pairs);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void decrypt(benchmark::State &state, Decrypt form, unsigned long bytes) {
    const Key &k = key();
    Inputs &in = inputs(bytes);
    for (auto _ : state) {
        NumberArray blocks = form(in.pairs, in.blocks.size(), k.dec_p, k.a);
        benchmark::DoNotOptimize(blocks);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Called after each step of a command's work, where the memory it holds is largest.
using Checkpoint = void (*)();
void no_checkpoint() {}

// The encrypt command's engine work, in its order: read the field into a text of its own, pack,
// release the text, encrypt, release the blocks, write the ciphertext text, release the pairs.
// Returns the ciphertext text (text_alloc).
char *encrypt_command_work(const std::string &field, const Key &k,
                           Checkpoint checkpoint = no_checkpoint) {
    char *text = text_alloc(field.size() + 1);
    memcpy(text, field.data(), field.size());
    NumberArray blocks = text_to_blocks(text, field.size(), k.width);
    checkpoint();
    text_free(text);
    NumberArray pairs = encrypt_blocks(blocks, k.p, k.alpha, k.beta);
    checkpoint();
    blocks.release();
    char *ciphertext = format_ciphertext(pairs, RADIX);
    checkpoint();
    return ciphertext;
}

// The decrypt command's engine work, in its order; returns the plaintext (text_alloc).
char *decrypt_command_work(const std::string &field, const Key &k,
                           Checkpoint checkpoint = no_checkpoint) {
    char *text = text_alloc(field.size() + 1);
    memcpy(text, field.data(), field.size());
    NumberArray numbers = parse_ciphertext(text, RADIX);
    checkpoint();
    text_free(text);
    NumberArray blocks = decrypt_pairs(numbers, numbers.size() / 2, k.dec_p, k.a);
    checkpoint();
    numbers.release();
    char *plain = blocks_to_text(blocks, k.width);
    checkpoint();
    return plain;
}

// The most bytes the allocator has handed out at any checkpoint (live allocations with the
// allocator's own headers, mapped ones included).
size_t held_at_start = 0;
size_t held_peak = 0;
size_t held_now() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}
void held_checkpoint() {
    size_t held = held_now();
    if (held > held_peak)
        held_peak = held;
}

void encrypt_text(benchmark::State &state, unsigned long bytes) {
    const Key &k = key();
    Inputs &in = inputs(bytes);
    set_random_clock(frozen_clock);
    for (auto _ : state)
        text_free(encrypt_command_work(in.text, k));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void decrypt_text(benchmark::State &state, unsigned long bytes) {
    const Key &k = key();
    Inputs &in = inputs(bytes);
    for (auto _ : state)
        text_free(decrypt_command_work(in.ciphertext, k));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The decrypt verb's whole work, warnings included, as vorpelk-cli runs it: the key file read,
// standard input turned into the field's bytes, the dialog's command, the warnings about the
// ciphertext and the plaintext written out.
void decrypt_verb(benchmark::State &state, unsigned long bytes) {
    const Key &k = key();
    Inputs &in = inputs(bytes);
    char path[] = "/tmp/vorpelk-bench-key-XXXXXX"; // mkstemp makes it readable by its owner only
    const int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("the key file could not be made");
        return;
    }
    std::string file;
    const struct {
        const char *name;
        mpz_srcptr value;
    } lines[] = {{"p", k.p}, {"alpha", k.alpha}, {"beta", k.beta}, {"a", k.a}};
    for (const auto &line : lines) {
        char *digits = mpz_get_str(nullptr, RADIX, line.value);
        file += std::string(line.name) + " = " + digits + "\n";
        free(digits);
    }
    const bool written = write(fd, file.data(), file.size()) == static_cast<ssize_t>(file.size());
    if (close(fd) != 0 || !written) {
        unlink(path);
        state.SkipWithError("the key file could not be written");
        return;
    }
    const char *args[] = {"vorpelk-cli", "decrypt", path};
    for (auto _ : state) {
        std::istringstream input(in.ciphertext);
        std::ostringstream out, err;
        const int status = run_cli(3, args, input, out, err);
        // A ciphertext of the key's own encryption decrypts without a word on standard error.
        if (status != 0 || !err.str().empty() || out.str().empty()) {
            state.SkipWithError(("decrypt failed: " + err.str()).c_str());
            break;
        }
        benchmark::DoNotOptimize(out);
    }
    unlink(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void peak_memory(benchmark::State &state, std::string what, unsigned long bytes) {
    PeakMemory peak = {-1, -1};
    for (auto _ : state)
        peak = measure_peak_memory(what, bytes);
    if (peak.resident < 0 || peak.held < 0) {
        state.SkipWithError("peak memory could not be measured");
        return;
    }
    state.counters["resident"] = peak.resident;
    state.counters["resident_per_byte"] = peak.resident / static_cast<double>(bytes);
    state.counters["held"] = peak.held;
    state.counters["held_per_byte"] = peak.held / static_cast<double>(bytes);
}

} // namespace

long status_bytes(const char *field) {
    FILE *status = fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long value = -1;
    size_t length = strlen(field);
    while (fgets(line, sizeof(line), status))
        if (strncmp(line, field, length) == 0 && line[length] == ':')
            value = 1024 * atol(line + length + 1);
    fclose(status);
    return value;
}

std::string size_name(unsigned long bytes) {
    if (bytes >= (1ul << 20))
        return std::to_string(bytes >> 20) + "M";
    return std::to_string(bytes >> 10) + "K";
}

void register_cipher_benchmarks() {
    // Each result is the fastest of five runs: on a busy machine the other processes only ever
    // add time, so the fastest run is the steadiest measure for the per-byte comparison.
    auto steady = [](benchmark::internal::Benchmark *b) {
        b->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->ComputeStatistics(
                "min",
                [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); })
            ->Unit(benchmark::kMillisecond);
    };
    for (unsigned long bytes : TEXT_SIZES) {
        std::string size = size_name(bytes);
        steady(benchmark::RegisterBenchmark(("encrypt/plain/" + size).c_str(), encrypt,
                                            reference_encrypt_blocks, bytes));
        steady(benchmark::RegisterBenchmark(("encrypt/fast/" + size).c_str(), encrypt,
                                            encrypt_blocks, bytes));
        steady(benchmark::RegisterBenchmark(("decrypt/plain/" + size).c_str(), decrypt,
                                            reference_decrypt_pairs, bytes));
        steady(benchmark::RegisterBenchmark(("decrypt/fast/" + size).c_str(), decrypt,
                                            decrypt_pairs, bytes));
        steady(benchmark::RegisterBenchmark(("encrypt-text/fast/" + size).c_str(), encrypt_text,
                                            bytes));
        steady(benchmark::RegisterBenchmark(("decrypt-text/fast/" + size).c_str(), decrypt_text,
                                            bytes));
    }
    steady(benchmark::RegisterBenchmark(("decrypt-verb/fast/" + size_name(1ul << 20)).c_str(),
                                        decrypt_verb, 1ul << 20));
    for (unsigned long bytes : {1ul << 20, 1ul << 23})
        for (const char *what : {"encrypt", "decrypt"})
            benchmark::RegisterBenchmark(
                (std::string("peak/") + what + "/" + size_name(bytes)).c_str(), peak_memory,
                std::string(what), bytes)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
}

int run_peak_memory_child(const std::string &what, unsigned long bytes) {
    const Key &k = key();
    set_random_clock(frozen_clock);
    // The field's content exists before the command runs: the text to encrypt, or the
    // ciphertext to decrypt (made here, its working memory given back before measuring).
    std::string field = plaintext(bytes);
    if (what == "decrypt") {
        char *ciphertext = encrypt_command_work(field, k);
        field = ciphertext;
        text_free(ciphertext);
    } else if (what != "encrypt") {
        return 2;
    }
    malloc_trim(0);
    long start = status_bytes("VmRSS");
    // Writing 5 resets the peak to the current size.
    FILE *clear = fopen("/proc/self/clear_refs", "w");
    if (!clear || fputs("5", clear) < 0 || fclose(clear) != 0 || start < 0) {
        printf("-1 -1\n");
        return 1;
    }
    held_at_start = held_now();
    held_peak = held_at_start;
    char *result = what == "encrypt" ? encrypt_command_work(field, k, held_checkpoint)
                                     : decrypt_command_work(field, k, held_checkpoint);
    long peak = status_bytes("VmHWM");
    text_free(result);
    printf("%ld %zu\n", peak - start, held_peak - held_at_start);
    return 0;
}

PeakMemory measure_peak_memory(const std::string &what, unsigned long bytes) {
    PeakMemory peak = {-1, -1};
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
        return peak;
    self[length] = '\0';
    std::string command =
        std::string("'") + self + "' --peak-memory " + what + " " + std::to_string(bytes);
    FILE *child = popen(command.c_str(), "r");
    if (!child)
        return peak;
    if (fscanf(child, "%lf %lf", &peak.resident, &peak.held) != 2)
        peak = {-1, -1};
    if (pclose(child) != 0)
        peak = {-1, -1};
    return peak;
}
