// Tests of vorpelk-cli run in process: verbs, options, messages and exit statuses.
#include "cli/cli.h"
#include "cli/keyfile.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/leak_check.h"

#include <gtest/gtest.h>

#include <gmp.h>

#include <sys/stat.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct CliRun {
    int status;
    std::string out, err;
};

CliRun run(std::vector<const char *> args, const std::string &input = "") {
    args.insert(args.begin(), "vorpelk-cli");
    std::istringstream in(input);
    std::ostringstream out, err;
    int status = run_cli(static_cast<int>(args.size()), args.data(), in, out, err);
    return {status, out.str(), err.str()};
}

// The value after "name = " on the line that starts with name, or "" when there is none.
std::string value_of(const std::string &output, const std::string &name) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        size_t eq = line.find(" = ");
        if (eq != std::string::npos && line.substr(0, line.find(' ')) == name)
            return line.substr(eq + 3);
    }
    return "";
}

class Cli : public LeakCheckedTest {};

TEST_F(Cli, KeygenPrintsTheFourFieldsWithAlignedLabels) {
    freeze_clock(1766369000);
    CliRun r = run({"keygen", "20"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::istringstream lines(r.out);
    std::string line;
    const char *labels[] = {"p     = ", "alpha = ", "beta  = ", "a     = "};
    for (const char *label : labels) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line.compare(0, 8, label), 0) << line;
        EXPECT_GT(line.size(), 8u);
    }
    EXPECT_FALSE(std::getline(lines, line)) << "nothing after the four lines";

    // The printed numbers are a key: beta = alpha^a mod p, p of 20 bits.
    mpz_t p, alpha, beta, a, t;
    mpz_inits(p, alpha, beta, a, t, nullptr);
    ASSERT_EQ(mpz_set_str(p, value_of(r.out, "p").c_str(), 10), 0);
    ASSERT_EQ(mpz_set_str(alpha, value_of(r.out, "alpha").c_str(), 10), 0);
    ASSERT_EQ(mpz_set_str(beta, value_of(r.out, "beta").c_str(), 10), 0);
    ASSERT_EQ(mpz_set_str(a, value_of(r.out, "a").c_str(), 10), 0);
    EXPECT_EQ(mpz_sizeinbase(p, 2), 20u);
    mpz_powm(t, alpha, a, p);
    EXPECT_EQ(mpz_cmp(t, beta), 0);
    mpz_clears(p, alpha, beta, a, t, nullptr);

    // The same second gives the same output.
    EXPECT_EQ(run({"keygen", "20"}).out, r.out);
}

TEST_F(Cli, RadixOption) {
    freeze_clock(1766369000);
    std::string decimal = run({"keygen", "20"}).out;
    for (std::vector<const char *> args :
         {std::vector<const char *>{"--radix", "16", "keygen", "20"},
          std::vector<const char *>{"--radix=16", "keygen", "20"}}) {
        CliRun hex = run(args);
        ASSERT_EQ(hex.status, 0) << hex.err;
        for (const char *name : {"p", "alpha", "beta", "a"}) {
            std::string digits = value_of(hex.out, name);
            EXPECT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string::npos) << digits;
            mpz_t x, y;
            mpz_init_set_str(x, digits.c_str(), 16);
            mpz_init_set_str(y, value_of(decimal, name).c_str(), 10);
            EXPECT_EQ(mpz_cmp(x, y), 0) << name;
            mpz_clears(x, y, nullptr);
        }
    }
}

TEST_F(Cli, CoreMessagesGoToStandardErrorInUtf8WithStatusOne) {
    for (const char *bits : {"19", "201", "abc", ""}) {
        CliRun r = run({"keygen", bits});
        EXPECT_EQ(r.status, 1) << bits;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "20 <= Bitl\xc3\xa4nge <= 200\n");
    }
}

TEST_F(Cli, UsageErrorsAndHelp) {
    const std::vector<std::vector<const char *>> errors = {
        {},
        {"keygen"},
        {"keygen", "20", "21"},
        {"frobnicate"},
        {"--radix", "1", "keygen", "20"},
        {"--radix", "37", "keygen", "20"},
        {"--radix", "16x", "keygen", "20"},
        {"--radix", "", "keygen", "20"},
        {"--radix"},
        {"--colour", "keygen", "20"},
    };
    for (const auto &args : errors) {
        CliRun r = run(args);
        EXPECT_EQ(r.status, 2) << (args.empty() ? "(none)" : args[0]);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: vorpelk-cli"), std::string::npos);
    }
    CliRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: vorpelk-cli"), std::string::npos);
    EXPECT_EQ(help.err, "");
}

} // namespace

namespace {

// A file in the test's temporary folder, removed again at the end of the test.
struct TempFile {
    std::string path;
    TempFile(const std::string &name, const std::string &content, int mode = 0600)
        : path(testing::TempDir() + "vorpelk_" + name) {
        FILE *f = fopen(path.c_str(), "wb");
        fwrite(content.data(), 1, content.size(), f);
        fclose(f);
        chmod(path.c_str(), static_cast<mode_t>(mode));
    }
    ~TempFile() { remove(path.c_str()); }
};

const char GERMAN_TEXT[] =
    "Gr\xc3\xbc\xc3\x9f"
    "e aus K\xc3\xb6ln!\n\nZweite Zeile mit \xc3\xa4, "
    "\xc3\xb6, \xc3\xbc und \xe2\x82\xac.\r\nDritte \xe2\x80\x9eZeile\xe2\x80\x9c\n";

TEST_F(Cli, KeygenEncryptDecryptRoundTripInEveryRadix) {
    for (const char *radix : {"10", "16", "36"}) {
        SCOPED_TRACE(radix);
        CliRun key = run({"--radix", radix, "keygen", "200"});
        ASSERT_EQ(key.status, 0);
        TempFile keyfile("key", key.out);
        CliRun enc = run({"--radix", radix, "encrypt", keyfile.path.c_str()}, GERMAN_TEXT);
        ASSERT_EQ(enc.status, 0) << enc.err;
        EXPECT_EQ(enc.err, "");
        EXPECT_EQ(enc.out.back(), '_') << "the ciphertext exactly as formatted, nothing added";
        CliRun dec = run({"--radix", radix, "decrypt", keyfile.path.c_str()}, enc.out);
        ASSERT_EQ(dec.status, 0) << dec.err;
        // Line breaks come back as LF; the CR LF of the input's second line too.
        std::string expected = GERMAN_TEXT;
        expected.replace(expected.find("\r\n"), 2, "\n");
        EXPECT_EQ(dec.out, expected);
    }
}

TEST_F(Cli, CiphertextsFromTheDialogDecryptAsTheyAre) {
    freeze_clock(1766369000);
    CliRun key = run({"keygen", "64"});
    // The public key file of the dialog plus the private line, with CR LF and no final break.
    std::string dialog_style;
    for (char c : key.out.substr(0, key.out.size() - 1))
        dialog_style += c == '\n' ? std::string("\r\n") : std::string(1, c);
    TempFile keyfile("dialog_key", dialog_style);
    CliRun enc = run({"encrypt", keyfile.path.c_str()}, "Zeile eins\nZeile zwei\n");
    ASSERT_EQ(enc.status, 0) << enc.err;

    // The field holds CR LF line breaks: the ciphertext encrypts exactly those bytes.
    CliRun raw = run({"--raw", "decrypt", keyfile.path.c_str()}, enc.out);
    EXPECT_EQ(raw.out, "Zeile eins\r\nZeile zwei\r\n");

    std::string wrapped;
    for (size_t i = 0; i < enc.out.size(); ++i)
        wrapped += enc.out[i] + std::string(i % 11 == 5 ? "\r\n" : i % 13 == 2 ? " " : "");
    const std::string inputs[] = {enc.out + std::string(1, '\0'), wrapped, enc.out + "\n"};
    for (const std::string &input : inputs) {
        CliRun dec = run({"decrypt", keyfile.path.c_str()}, input);
        EXPECT_EQ(dec.status, 0) << dec.err;
        EXPECT_EQ(dec.out, "Zeile eins\nZeile zwei\n");
    }
}

TEST_F(Cli, RawPassesBytesUnchanged) {
    CliRun key = run({"keygen", "40"});
    TempFile keyfile("raw_key", key.out);
    const std::string bytes = "\xff\xfe\x81 not UTF-8\n\r\x01";
    CliRun enc = run({"--raw", "encrypt", keyfile.path.c_str()}, bytes);
    ASSERT_EQ(enc.status, 0) << enc.err;
    CliRun dec = run({"--raw", "decrypt", keyfile.path.c_str()}, enc.out);
    EXPECT_EQ(dec.out, bytes);
}

TEST_F(Cli, CoreMessagesForMissingKeyValues) {
    struct Case {
        const char *verb, *keyfile, *input, *message;
    };
    const Case cases[] = {
        {"encrypt", "p = 23\nbeta = 8\n", "x", "Bitte alpha eingeben.\n"},
        {"encrypt", "p = 23\nalpha = 5\n", "x", "Bitte beta eingeben.\n"},
        {"encrypt", "p =\nalpha = 5\nbeta = 8", "x", "Bitte p eingeben.\n"},
        {"encrypt", "p = 23\nalpha = 5\nbeta = 8", "", "Bitte Klartext eingeben.\n"},
        {"decrypt", "alpha = 5", "1_2_", "Bitte p eingeben.\n"},
        {"decrypt", "p = 23", "1_2_", "Bitte a eingeben.\n"},
        {"decrypt", "p = 23\na = 6", "1_2_", "20 <= Bitl\xc3\xa4nge <= 200\n"},
        {"decrypt", "p = 1000003\na = 6", "", "Bitte Geheimtext eingeben.\n"},
    };
    for (const Case &c : cases) {
        TempFile keyfile("msg_key", c.keyfile);
        CliRun r = run({c.verb, keyfile.path.c_str()}, c.input);
        EXPECT_EQ(r.status, 1) << c.keyfile;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.message);
    }
}

TEST_F(Cli, BadInputIsRefusedAndNothingIsWritten) {
    TempFile keyfile("bad_key", "p = 1000003\nalpha = 2\nbeta = 4\na = 2\n");
    struct Case {
        const char *verb;
        std::string input;
    };
    const Case cases[] = {
        {"encrypt", "caf\xe9"},                // Latin-1, not UTF-8
        {"encrypt", "smile \xf0\x9f\x98\x80"}, // no such character in Windows-1252
        {"encrypt", "\xd0\x96"},               // neither
        {"encrypt", std::string("ab\0cd", 5)}, // a field cannot hold a zero byte
        {"decrypt", "12_\xff_"},               // not UTF-8
    };
    for (const Case &c : cases) {
        CliRun r = run({c.verb, keyfile.path.c_str()}, c.input);
        EXPECT_EQ(r.status, 2) << c.input;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
    }
}

TEST_F(Cli, KeyFileProblems) {
    struct Case {
        const char *content;
        const char *reason;
    };
    const Case cases[] = {
        {"p = 23\ngamma = 5\n", "gamma"},
        {"p = 23\np = 29\n", "second time"},
        {"no equals sign\np = 23\n", "line 1"},
    };
    for (const Case &c : cases) {
        TempFile keyfile("problem_key", c.content);
        CliRun r = run({"encrypt", keyfile.path.c_str()}, "x");
        EXPECT_EQ(r.status, 2) << c.content;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
    CliRun missing = run({"decrypt", "/nonexistent/key"}, "1_2_");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("cannot read /nonexistent/key"), std::string::npos);

    // A value whose digits were broken over two lines reads as one number.
    KeyFile key;
    std::string why;
    ASSERT_TRUE(parse_key_file(key, why, "p  =  12\r\n 34 \r\n\r\nalpha=5"));
    EXPECT_EQ(key.p, "12\r\n34");
    EXPECT_EQ(key.alpha, "5");
    EXPECT_FALSE(key.has_beta);
}

TEST_F(Cli, WarnsAboutAPrivateKeyOthersMayRead) {
    struct Case {
        const char *content;
        int mode;
        bool warns;
    };
    const Case cases[] = {
        {"p = 1000003\na = 5\n", 0644, true},
        {"p = 1000003\na = 5\n", 0640, true},
        {"p = 1000003\na = 5\n", 0600, false},
        {"p = 1000003\nalpha = 2\nbeta = 4\n", 0644, false}, // a public key is meant to be read
    };
    for (const Case &c : cases) {
        TempFile keyfile("perm_key", c.content, c.mode);
        CliRun r = run({"decrypt", keyfile.path.c_str()}, "");
        EXPECT_EQ(r.err.find("warning") != std::string::npos, c.warns) << c.mode << r.err;
    }
}

// Every allocation of each verb fails in turn: the verb says so, prints nothing, and keeps
// nothing (the fixture checks the GMP blocks and buffers).
TEST_F(Cli, WithoutMemoryNoVerbPrintsAResult) {
    freeze_clock(1766369000);
    CliRun key = run({"keygen", "64"});
    TempFile keyfile("memory_key", key.out);
    CliRun enc = run({"encrypt", keyfile.path.c_str()}, "Kein Speicher\n");
    struct Case {
        std::vector<const char *> args;
        std::string input;
    };
    const Case cases[] = {
        {{"keygen", "64"}, ""},
        {{"encrypt", keyfile.path.c_str()}, "Kein Speicher\n"},
        {{"decrypt", keyfile.path.c_str()}, enc.out},
    };
    for (const Case &c : cases) {
        unsigned long before = memory_request_count();
        ASSERT_EQ(run(c.args, c.input).status, 0) << c.args[0];
        unsigned long requests = memory_request_count() - before;
        ASSERT_GT(requests, 0u) << c.args[0];
        for (unsigned long k = 1; k <= requests; ++k) {
            memory_fail_at(k);
            CliRun r = run(c.args, c.input);
            memory_fail_at(0);
            EXPECT_EQ(r.status, 2) << c.args[0] << ", allocation " << k;
            EXPECT_EQ(r.out, "") << c.args[0] << ", allocation " << k;
            EXPECT_NE(r.err.find("not enough memory"), std::string::npos) << r.err;
        }
    }
}

TEST_F(Cli, AMegabyteGoesThereAndBack) {
    CliRun key = run({"--radix", "36", "keygen", "200"});
    TempFile keyfile("big_key", key.out);
    std::string text;
    for (int line = 0; text.size() < (1u << 20); ++line)
        text += "Zeile " + std::to_string(line) + ": \xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f\n";
    CliRun enc = run({"--radix", "36", "encrypt", keyfile.path.c_str()}, text);
    ASSERT_EQ(enc.status, 0);
    CliRun dec = run({"--radix", "36", "decrypt", keyfile.path.c_str()}, enc.out);
    ASSERT_EQ(dec.status, 0);
    EXPECT_TRUE(dec.out == text) << "the megabyte came back changed";
}

} // namespace
