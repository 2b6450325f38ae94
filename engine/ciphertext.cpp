// Ciphertext text: the writer sizes its text before printing into it, the reader walks the text
// once, token by token.
#include "engine/ciphertext.h"

#include "engine/memory.h"

#include <cstdint>
#include <cstring>

namespace {

bool valid_radix(int radix) {
    return radix >= 2 && radix <= 36;
}

} // namespace

char *format_ciphertext(const NumberArray &numbers, int radix) {
    if (!valid_radix(radix))
        return nullptr;
    // Each number takes its digits (mpz_sizeinbase may count one too many), a sign when it is
    // negative, and its underscore; the terminator comes last.
    size_t size = 1;
    for (size_t i = 0; i < numbers.size(); ++i) {
        size_t digits = mpz_sizeinbase(numbers[i], radix);
        size_t need = digits + 1 + (mpz_sgn(numbers[i]) < 0);
        if (need < digits || size > SIZE_MAX - need)
            return nullptr;
        size += need;
    }
    char *text = text_alloc(size);
    if (!text)
        return nullptr;
    char *end = text;
    for (size_t i = 0; i < numbers.size(); ++i) {
        mpz_get_str(end, radix, numbers[i]);
        // The printed length, not the estimate, so that no gap is left where it overstated.
        end += strlen(end);
        *end++ = '_';
    }
    return text;
}

NumberArray parse_ciphertext(const char *text, int radix) {
    NumberArray numbers;
    if (!valid_radix(radix))
        return numbers;
    size_t count = 0;
    size_t longest = 0; // the longest token, for the buffer each token is copied into
    const char *token = text;
    for (const char *c = text; *c != '\0'; ++c) {
        if (*c == '_') {
            if (static_cast<size_t>(c - token) > longest)
                longest = static_cast<size_t>(c - token);
            token = c + 1;
            ++count;
        }
    }
    if (!numbers.obtain(count))
        return numbers;
    if (count == 0)
        return numbers;
    // mpz_set_str needs a terminated text: each token is copied on its own, so the whole walk
    // reads every character a bounded number of times.
    char *scratch = text_alloc(longest + 1);
    if (!scratch) {
        numbers.release();
        return numbers;
    }
    token = text;
    for (size_t t = 0; t < count; ++t) {
        const char *underscore = strchr(token, '_');
        size_t length = static_cast<size_t>(underscore - token);
        if (length != 0) {
            memcpy(scratch, token, length);
            scratch[length] = '\0';
            // An invalid token leaves its number 0.
            if (mpz_set_str(numbers[t], scratch, radix) != 0)
                mpz_set_ui(numbers[t], 0);
        }
        token = underscore + 1;
    }
    text_free(scratch);
    return numbers;
}
