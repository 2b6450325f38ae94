// Splits the program name off the process's command line.
#include "win32/command_line.h"

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

const char *command_line_tail(const char *command_line) {
    const char *s = command_line ? command_line : "";
    while (is_blank(*s))
        ++s;
    if (*s == '"') {
        ++s;
        while (*s && *s != '"')
            ++s;
        // Whatever follows the closing quote, even without a blank, is already the tail.
        if (*s == '"')
            ++s;
    } else {
        while (*s && !is_blank(*s))
            ++s;
    }
    while (is_blank(*s))
        ++s;
    return s;
}
