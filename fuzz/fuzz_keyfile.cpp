// Fuzz target: the command line's key file reader, in the radix of the input's first byte. Whatever
// it accepts, written out again as a key file, reads back to the same values; whatever it refuses
// gets a reason that holds no control byte from the file.
#include "cli/keyfile.h"
#include "fuzz/fuzz_support.h"

#include <string>

namespace {

// The key file of the values: a line per value the file named, CR LF after each, a value's own
// line breaks (CR LF) kept as they are, so that its later parts become continuation lines.
std::string written(const KeyFile &key) {
    std::string text;
    if (key.has_p)
        text += "p = " + key.p + "\r\n";
    if (key.has_alpha)
        text += "alpha = " + key.alpha + "\r\n";
    if (key.has_beta)
        text += "beta = " + key.beta + "\r\n";
    if (key.has_a)
        text += "a = " + key.a + "\r\n";
    return text;
}

bool same(const KeyFile &x, const KeyFile &y) {
    return x.has_p == y.has_p && x.has_alpha == y.has_alpha && x.has_beta == y.has_beta &&
           x.has_a == y.has_a && x.p == y.p && x.alpha == y.alpha && x.beta == y.beta && x.a == y.a;
}

// A value never starts or ends with a blank or a tab, and holds LF only as part of CR LF.
bool tidy(const std::string &value) {
    if (!value.empty() && (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' ||
                           value.back() == '\t'))
        return false;
    for (size_t i = 0; i < value.size(); ++i)
        if (value[i] == '\n' && (i == 0 || value[i - 1] != '\r'))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const int radix = 2 + data[0] % 35;
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    KeyFile key;
    std::string why;
    if (!parse_key_file(key, why, text, radix)) {
        FUZZ_CHECK(!why.empty());
        FUZZ_CHECK(shown(why) == why);
        return 0;
    }
    FUZZ_CHECK(tidy(key.p) && tidy(key.alpha) && tidy(key.beta) && tidy(key.a));
    FUZZ_CHECK(key.has_p || key.p.empty());
    FUZZ_CHECK(key.has_a || key.a.empty());

    KeyFile again;
    FUZZ_CHECK(parse_key_file(again, why, written(key), radix));
    FUZZ_CHECK(same(again, key));
    return 0;
}
