// Reads key files: the public key file the dialog saves, and the output of keygen.
#include "cli/keyfile.h"

namespace {

std::string trimmed(const std::string &s) {
    const char *blanks = " \t";
    size_t start = s.find_first_not_of(blanks);
    if (start == std::string::npos)
        return "";
    size_t end = s.find_last_not_of(blanks);
    return s.substr(start, end - start + 1);
}

} // namespace

bool parse_key_file(KeyFile &key, std::string &why, const std::string &text) {
    std::string *previous = nullptr;
    size_t line_number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++line_number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (trimmed(line).empty())
            continue;

        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            if (!previous) {
                why = "line " + std::to_string(line_number) + " is not \"name = value\"";
                return false;
            }
            // The number's digits go on; the core ignores the line break between them.
            *previous += "\r\n" + trimmed(line);
            continue;
        }
        std::string name = trimmed(line.substr(0, eq));
        std::string value = trimmed(line.substr(eq + 1));
        std::string *slot = nullptr;
        bool *seen = nullptr;
        if (name == "p") {
            slot = &key.p, seen = &key.has_p;
        } else if (name == "alpha") {
            slot = &key.alpha, seen = &key.has_alpha;
        } else if (name == "beta") {
            slot = &key.beta, seen = &key.has_beta;
        } else if (name == "a") {
            slot = &key.a, seen = &key.has_a;
        } else {
            why = "line " + std::to_string(line_number) + " names \"" + name +
                  "\", not one of p, alpha, beta, a";
            return false;
        }
        if (*seen) {
            why = "line " + std::to_string(line_number) + " names " + name + " a second time";
            return false;
        }
        *seen = true;
        *slot = value;
        previous = slot;
    }
    return true;
}
