// Fuzz target: the radix from the command-line text, against the reading rules written out.
#include "app/form.h"
#include "fuzz/fuzz_support.h"

#include <string>

namespace {

// The radix for the text as atoi reads it: white space, an optional sign, decimal digits up to
// the first other character; a value outside 2 to 36 (or outside a 32-bit int) gives 10.
int expected_radix(const std::string &text) {
    size_t i = 0;
    while (i < text.size() && is_number_space(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Past 36 the exact value no longer matters; it only has to stay past 36.
    long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 1000)
            value = 1000;
    }
    if (negative || value < 2 || value > 36)
        return DEFAULT_RADIX;
    return static_cast<int>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The command line is a C string: it ends at its first zero byte.
    std::string tail(reinterpret_cast<const char *>(data), size);
    tail.resize(tail.find('\0') == std::string::npos ? tail.size() : tail.find('\0'));
    int radix = radix_from_command_line(tail.c_str());
    FUZZ_CHECK(radix >= 2 && radix <= 36);
    FUZZ_CHECK(radix == expected_radix(tail));
    return 0;
}
