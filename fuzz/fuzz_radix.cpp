// Fuzz target: the radix from the process's command line, the program name split off first,
// against the splitting and reading rules written out.
#include "app/form.h"
#include "fuzz/fuzz_support.h"
#include "win32/command_line.h"

#include <string>

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// The command line after the program name: blanks and tabs, then the name (to the next double
// quote when it opens with one, else to the first blank or tab), then blanks and tabs again.
std::string expected_tail(const std::string &line) {
    size_t i = 0;
    while (i < line.size() && is_blank(line[i]))
        ++i;
    if (i < line.size() && line[i] == '"') {
        size_t close = line.find('"', i + 1);
        i = close == std::string::npos ? line.size() : close + 1;
    } else {
        while (i < line.size() && !is_blank(line[i]))
            ++i;
    }
    while (i < line.size() && is_blank(line[i]))
        ++i;
    return line.substr(i);
}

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
    // A command line is a C string: it ends at its first zero byte.
    std::string line(reinterpret_cast<const char *>(data), size);
    line.resize(line.find('\0') == std::string::npos ? line.size() : line.find('\0'));

    // The text read as the tail itself.
    int radix = radix_from_command_line(line.c_str());
    FUZZ_CHECK(radix >= 2 && radix <= 36);
    FUZZ_CHECK(radix == expected_radix(line));

    // The text read as the whole command line: the tail is the end of the same text.
    const char *tail = command_line_tail(line.c_str());
    FUZZ_CHECK(tail >= line.c_str() && tail <= line.c_str() + line.size());
    FUZZ_CHECK(std::string(tail) == expected_tail(line));
    FUZZ_CHECK(radix_from_command_line(tail) == expected_radix(expected_tail(line)));
    return 0;
}
