// Lines that fit, for the traces.
#include "cli/layout.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#ifndef _WIN32
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

// The columns a UTF-8 text takes: one per character.
size_t columns(const std::string &text, size_t from = 0, size_t to = std::string::npos) {
    size_t n = 0;
    if (to > text.size())
        to = text.size();
    for (size_t i = from; i < to; ++i)
        n += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    return n;
}

// A run of letters and digits this long is a number, which may be cut where no blank can break
// the line; a shorter one is a word, which is not.
constexpr size_t LONG_NUMBER = 16;

// The letters and digits at the end of text.
size_t alnum_run(const std::string &text) {
    size_t n = 0;
    while (n < text.size() && isalnum(static_cast<unsigned char>(text[text.size() - 1 - n])))
        ++n;
    return n;
}

} // namespace

size_t trace_width() {
#ifndef _WIN32
    struct winsize size;
    if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 40)
        return size.ws_col;
#endif
    return 80;
}

std::string wrapped(const std::string &text, size_t width, size_t hang) {
    const size_t first =
        text.find_first_not_of(' ') == std::string::npos ? 0 : text.find_first_not_of(' ');
    const std::string indent(first + hang, ' ');
    std::string out;
    size_t line_start = 0, last_blank = std::string::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i] == NO_BREAK ? ' ' : text[i];
        if (text[i] == '\n') {
            line_start = out.size();
            last_blank = std::string::npos;
        } else if (text[i] == ' ' && i > first && i + 1 < text.size() &&
                   (text[i - 1] == '*' ||
                    (!strchr("-=*/+", text[i - 1]) && !strchr("-=*/+", text[i + 1])))) {
            // Never between an operator and its operands: "p - 2" stays on one line. A long
            // product may go on after its "*", as products are set in print.
            last_blank = out.size() - 1;
        }
        if (columns(out, line_start) > width && last_blank != std::string::npos) {
            out[last_blank] = '\n';
            out.insert(last_blank + 1, indent);
            line_start = last_blank + 1;
            last_blank = std::string::npos;
        } else if (columns(out, line_start) > width && alnum_run(out) >= LONG_NUMBER) {
            // A number too long for the line (200 bits in radix 2) goes on under itself.
            out.insert(out.size() - 1, "\n" + indent);
            line_start = out.size() - 1 - indent.size();
        }
    }
    return out;
}

std::string number_line(const std::string &label, const std::string &number, size_t number_width,
                        const std::string &remark, size_t width) {
    const std::string padded = number.size() >= number_width
                                   ? number
                                   : std::string(number_width - number.size(), ' ') + number;
    const size_t room = width > label.size() + 8 ? width - label.size() : 8;
    std::string out;
    if (padded.size() <= room) {
        out = label + padded;
    } else {
        // The number in pieces of equal length, each under the one before: the label stays
        // whole, and the digits keep their columns from line to line.
        const std::string indent(label.size(), ' ');
        const size_t pieces = (padded.size() + room - 1) / room;
        const size_t piece = (padded.size() + pieces - 1) / pieces;
        for (size_t at = 0; at < padded.size(); at += piece)
            out += (at == 0 ? label : "\n" + indent) + padded.substr(at, piece);
    }
    if (remark.empty())
        return out;
    const size_t last_line = out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1;
    if (columns(out, last_line) + 3 + columns(remark) <= width)
        return out + "   " + remark;
    return out + "\n" + wrapped(std::string(label.size(), ' ') + remark, width);
}
