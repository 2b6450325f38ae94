// Tests of vorpelk-cli run in process: verbs, options, messages and exit statuses.
#include "app/seconds.h"
#include "cli/cli.h"
#include "cli/keyfile.h"
#include "cli/layout.h"
#include "cli/verbs.h"
#include "lab/index_calculus.h"
#include "lab/trace.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/leak_check.h"

#include <gtest/gtest.h>

#include <gmp.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <regex>
#include <set>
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
    // "-20" is a word like any other, not an option.
    for (const char *bits : {"19", "201", "abc", "", "-20"}) {
        CliRun r = run({"keygen", bits});
        EXPECT_EQ(r.status, 1) << bits;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "20 <= Bitl\xc3\xa4nge <= 200\n");
    }
}

TEST_F(Cli, UsageErrorsAndHelp) {
    // Each wrong call gets its reason, the usage line of its verb where the verb is known, and
    // the pointer to --help: not the whole usage.
    struct Case {
        std::vector<const char *> args;
        const char *usage; // the verb's usage line, nullptr for no verb
    };
    const char *KEYGEN = "usage: vorpelk-cli [--radix R] [--at TIME] keygen BITS\n";
    const char *ENCRYPT = "usage: vorpelk-cli [--radix R] [--at TIME] [--raw] encrypt KEYFILE";
    const char *DECRYPT = "usage: vorpelk-cli [--radix R] [--raw] decrypt KEYFILE";
    const char *TRACE_KEYGEN = "usage: vorpelk-cli [--radix R] [--at TIME] [--json] trace keygen";
    const char *TRACE_DECRYPT = "usage: vorpelk-cli [--radix R] [--raw] [--json] trace decrypt";
    const Case errors[] = {
        {{}, nullptr},
        {{"keygen"}, KEYGEN},
        {{"keygen", "20", "21"}, KEYGEN},
        {{"frobnicate"}, nullptr},
        {{"--radix", "1", "keygen", "20"}, nullptr},
        {{"--radix", "37", "keygen", "20"}, nullptr},
        {{"--radix", "16x", "keygen", "20"}, nullptr},
        {{"--radix", "", "keygen", "20"}, nullptr},
        {{"--radix"}, nullptr},
        {{"--colour", "keygen", "20"}, nullptr},
        {{"--radix", "16", "keygen", "20", "--radix", "16"}, KEYGEN},
        {{"--raw=yes", "encrypt", "key"}, nullptr},
        {{"encrypt", "key", "--raw=yes"}, ENCRYPT},
        {{"--raw", "keygen", "20"}, KEYGEN},
        {{"--json", "keygen", "20"}, KEYGEN},
        {{"--threads", "2", "keygen", "20"}, KEYGEN},
        {{"keygen", "20", "--threads=2"}, KEYGEN},
        {{"--at"}, nullptr},
        {{"--at", "yesterday", "keygen", "20"}, nullptr},
        {{"keygen", "20", "--at", "2026-02-30"}, KEYGEN},
        {{"--at", "@1", "decrypt", "key"}, DECRYPT},
        {{"--at", "@1", "trace", "decrypt", "key"}, TRACE_DECRYPT},
        {{"trace"}, nullptr},
        {{"trace", "keygen"}, TRACE_KEYGEN},
        {{"trace", "frobnicate", "20"}, nullptr},
        {{"trace", "keygen", "20", "21"}, TRACE_KEYGEN},
        {{"--", "--help"}, nullptr},
        {{"--", "-h"}, nullptr},
        {{"-x"}, nullptr},
        {{"-hV"}, nullptr},
        {{"-help"}, nullptr},
    };
    for (const Case &c : errors) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        CliRun r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("vorpelk-cli: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("\nvorpelk-cli --help shows every verb\n"), std::string::npos)
            << r.err;
        if (c.usage) {
            EXPECT_NE(r.err.find(c.usage), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err.find("usage:"), std::string::npos) << r.err;
        }
        // One verb's line at most, never the whole usage.
        EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 4) << r.err;
    }
    CliRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: vorpelk-cli"), std::string::npos);
    EXPECT_EQ(help.err, "");
    CliRun version = run({"keygen", "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("vorpelk-cli 1.", 0), 0u) << version.out;
    EXPECT_EQ(version.err, "");
    // The reason names what went wrong.
    EXPECT_NE(run({"--at", "@1", "decrypt", "key"}).err.find("draws no random number"),
              std::string::npos);
    EXPECT_NE(run({"--radix", "16", "--radix", "10", "keygen", "20"}).err.find("twice"),
              std::string::npos);
}

TEST_F(Cli, ShortHelpAndVersionAnswerExactlyAsTheLongOnes) {
    struct Case {
        std::vector<const char *> short_form, long_form;
    };
    const Case cases[] = {
        {{"-h"}, {"--help"}},
        {{"-V"}, {"--version"}},
        {{"keygen", "20", "-h"}, {"keygen", "20", "--help"}},
        {{"-V", "frobnicate", "--radix", "16"}, {"--version", "frobnicate", "--radix", "16"}},
        {{"-h", "-V"}, {"--help", "--version"}},
        {{"-V", "-h"}, {"--version", "--help"}},
    };
    for (const Case &c : cases) {
        CliRun short_run = run(c.short_form), long_run = run(c.long_form);
        const std::string what = std::string(c.short_form[0]) + " ...";
        EXPECT_EQ(long_run.status, 0) << what;
        EXPECT_NE(long_run.out, "") << what;
        EXPECT_EQ(short_run.status, long_run.status) << what;
        EXPECT_EQ(short_run.out, long_run.out) << what;
        EXPECT_EQ(short_run.err, long_run.err) << what;
    }
}

TEST_F(Cli, OptionsStandBeforeTheVerbOrAfterItsArguments) {
    const std::string expected = run({"--radix", "16", "--at", "@1766369000", "keygen", "20"}).out;
    ASSERT_NE(expected, "");
    const std::vector<std::vector<const char *>> orders = {
        {"keygen", "20", "--radix", "16", "--at", "@1766369000"},
        {"--radix=16", "keygen", "20", "--at=@1766369000"},
        {"--at", "2025-12-22T02:03:20Z", "keygen", "--radix", "16", "20"},
        {"--radix", "16", "--at", "@1766369000", "--", "keygen", "20"},
    };
    for (const auto &args : orders)
        EXPECT_EQ(run(args).out, expected) << args[0];
}

TEST_F(Cli, TimeTexts) {
    struct Case {
        const char *text;
        bool valid;
        uint32_t second;
    };
    const Case cases[] = {
        {"@0", true, 0},
        {"@007", true, 7},
        {"@4294967295", true, 4294967295u},
        {"1970-01-01", true, 0},
        {"2000-02-29", true, 951782400},
        {"2026-12-22", true, 1797897600},
        {"2026-12-22T10:00:00Z", true, 1797933600},
        {"2106-02-07T06:28:15Z", true, 4294967295u},
        {"", false, 0},
        {"@", false, 0},
        {"@-1", false, 0},
        {"@+1", false, 0},
        {"@ 1", false, 0},
        {"@1x", false, 0},
        {"@4294967296", false, 0},
        {"@99999999999999999999999", false, 0},
        {"1969-12-31T23:59:59Z", false, 0},
        {"2106-02-07T06:28:16Z", false, 0},
        {"2025-02-29", false, 0},
        {"2100-02-29", false, 0},
        {"2024-13-01", false, 0},
        {"2024-00-10", false, 0},
        {"2024-01-00", false, 0},
        {"2024-04-31", false, 0},
        {"2024-01-01T24:00:00Z", false, 0},
        {"2024-01-01T10:60:00Z", false, 0},
        {"2024-01-01T10:00:60Z", false, 0},
        {"2024-01-01T10:00:00", false, 0},
        {"2024-01-01 10:00:00Z", false, 0},
        {"2024-01-01t10:00:00z", false, 0},
        {"2024-1-01", false, 0},
        {"24-01-01", false, 0},
        {"2024-01-01Z", false, 0},
        {"now", false, 0},
    };
    for (const Case &c : cases) {
        uint32_t second = 12345;
        EXPECT_EQ(parse_clock_second(&second, c.text), c.valid) << c.text;
        EXPECT_EQ(second, c.valid ? c.second : 12345u) << c.text;
    }
    // Writing a second as a date and reading it back gives the same second, leap days included.
    for (uint32_t second :
         {0u, 59u, 86399u, 951782400u, 951868799u, 1797933600u, 4107542400u, 4294967295u}) {
        uint32_t back = 0;
        std::string text = format_clock_second(second);
        EXPECT_TRUE(parse_clock_second(&back, text.c_str())) << text;
        EXPECT_EQ(back, second) << text;
    }
    EXPECT_EQ(format_clock_second(1797933600), "2026-12-22T10:00:00Z");
    // The clock's time outside the seed's range reads as its nearest end.
    const struct {
        int64_t now;
        uint32_t second;
    } clocks[] = {{-1, 0},
                  {0, 0},
                  {1797933600, 1797933600},
                  {4294967295, 4294967295u},
                  {4294967296, 4294967295u}};
    for (const auto &c : clocks)
        if (sizeof(time_t) > 4 || (c.now >= INT32_MIN && c.now <= INT32_MAX)) {
            EXPECT_EQ(clock_second_of(static_cast<time_t>(c.now)), c.second) << c.now;
        }
}

} // namespace

namespace {

// A file in the test's temporary folder, removed again at the end of the test. Test processes
// run side by side, of this build and of others, so the name holds the process's number.
struct TempFile {
    std::string path;
    TempFile(const std::string &name, const std::string &content, int mode = 0600)
        : path(testing::TempDir() + "vorpelk_" + std::to_string(getpid()) + "_" + name) {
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
    ASSERT_TRUE(parse_key_file(key, why, "p  =  12\r\n 34 \r\n\r\nalpha=5", 10));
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
        {{"trace", "keygen", "64"}, ""},
        {{"trace", "encrypt", keyfile.path.c_str()}, "Kein Speicher\n"},
        {{"trace", "decrypt", keyfile.path.c_str()}, enc.out},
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

namespace {

class CliLab : public LeakCheckedTest {};

// The text of a JSON string or number field of the document's top level, which the traces
// print on lines of their own, indented by two blanks.
std::string json_field(const std::string &doc, const std::string &name) {
    size_t at = doc.find("\n  \"" + name + "\": ");
    if (at == std::string::npos)
        return "(missing)";
    at += name.size() + 7;
    if (doc[at] == '"')
        return doc.substr(at + 1, doc.find('"', at + 1) - at - 1);
    return doc.substr(at, doc.find_first_of(",}\n", at) - at);
}

// True when text is one JSON value and nothing else (white space aside).
bool json_value(const std::string &t, size_t &i);
void json_blank(const std::string &t, size_t &i) {
    while (i < t.size() && strchr(" \t\r\n", t[i]))
        ++i;
}
bool json_string_at(const std::string &t, size_t &i) {
    if (t[i] != '"')
        return false;
    for (++i; i < t.size() && t[i] != '"'; ++i) {
        if (static_cast<unsigned char>(t[i]) < 0x20)
            return false;
        if (t[i] == '\\')
            ++i;
    }
    return i++ < t.size();
}
bool json_value(const std::string &t, size_t &i) {
    json_blank(t, i);
    if (i >= t.size())
        return false;
    if (t[i] == '{' || t[i] == '[') {
        char close = t[i] == '{' ? '}' : ']';
        bool object = close == '}';
        json_blank(t, ++i);
        if (i < t.size() && t[i] == close)
            return ++i, true;
        for (;;) {
            if (object) {
                json_blank(t, i);
                if (!json_string_at(t, i))
                    return false;
                json_blank(t, i);
                if (i >= t.size() || t[i++] != ':')
                    return false;
            }
            if (!json_value(t, i))
                return false;
            json_blank(t, i);
            if (i < t.size() && t[i] == ',') {
                ++i;
                continue;
            }
            return i < t.size() && t[i++] == close;
        }
    }
    if (t[i] == '"')
        return json_string_at(t, i);
    for (const char *word : {"true", "false", "null"})
        if (t.compare(i, strlen(word), word) == 0)
            return i += strlen(word), true;
    size_t start = i;
    while (i < t.size() && (isdigit(static_cast<unsigned char>(t[i])) || t[i] == '-'))
        ++i;
    return i > start;
}
bool is_json(const std::string &text) {
    size_t i = 0;
    if (!json_value(text, i))
        return false;
    json_blank(text, i);
    return i == text.size();
}

// The objects of the top-level array name, as the traces print them: one a line.
std::vector<std::string> json_items(const std::string &doc, const std::string &name) {
    std::vector<std::string> items;
    size_t at = doc.find("\n  \"" + name + "\": [");
    if (at == std::string::npos)
        return items;
    const size_t end = doc.find("\n  ]", at);
    for (at = doc.find("\n    {", at); at < end; at = doc.find("\n    {", at + 1))
        items.push_back(doc.substr(at + 5, doc.find('\n', at + 1) - at - 5));
    return items;
}

// The text of a string, number or literal member of one such object.
std::string json_member(const std::string &object, const std::string &name) {
    size_t at = object.find("\"" + name + "\": ");
    if (at == std::string::npos)
        return "(missing)";
    at += name.size() + 4;
    if (object[at] == '"')
        return object.substr(at + 1, object.find('"', at + 1) - at - 1);
    return object.substr(at, object.find_first_of(",}", at) - at);
}

std::string hex_of(const std::string &bytes) {
    std::string hex;
    char two[3];
    for (unsigned char c : bytes) {
        snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    return hex;
}

TEST_F(CliLab, AtTimeIsTheClockHeldAtThatSecond) {
    struct Case {
        const char *time;
        time_t second;
    };
    const Case cases[] = {
        {"2025-12-22T02:03:20Z", 1766369000}, {"2026-12-22", 1797897600},    {"@0", 0},
        {"@2147483648", 2147483648LL},        {"@4294967295", 4294967295LL},
    };
    TempFile keyfile("at_key", "p = 559319\nalpha = 109142\nbeta = 332745\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.time);
        freeze_clock(c.second);
        CliRun held_key = run({"keygen", "32"});
        CliRun held_text = run({"encrypt", keyfile.path.c_str()}, "Hallo\n");
        // A clock held elsewhere does not count: --at decides.
        freeze_clock(c.second + 1000);
        EXPECT_EQ(run({"--at", c.time, "keygen", "32"}).out, held_key.out);
        EXPECT_EQ(run({"--at", c.time, "encrypt", keyfile.path.c_str()}, "Hallo\n").out,
                  held_text.out);
        set_random_clock(nullptr);
        EXPECT_EQ(run({"--at", c.time, "keygen", "32"}).out, held_key.out);
    }
}

TEST_F(CliLab, KeyFileValuesThatAreNotNumbers) {
    struct Case {
        const char *verb;
        const char *content;
        const char *radix;
        int status;
        std::vector<const char *> said; // in the error message
        const char *not_said;
    };
    const Case cases[] = {
        // A hexadecimal key read in the default radix: p would be read as 0.
        {"encrypt",
         "p     = 888d7\nalpha = 1aa56\nbeta  = 513c9\n",
         "10",
         2,
         {"line 1", "value of p", "radix 10", "did you mean --radix 16?"},
         nullptr},
        // beta = 1x would make every c2 zero.
        {"encrypt",
         "p = 23\nalpha = 5\nbeta = 1x\n",
         "10",
         2,
         {"line 3", "value of beta", "did you mean --radix 36?"},
         nullptr},
        {"encrypt",
         "p = zz\nalpha = 5\nbeta = 8\n",
         "16",
         2,
         {"line 1", "radix 16", "did you mean --radix 36?"},
         nullptr},
        // A decimal key read in radix 2 reads in radix 10.
        {"decrypt", "\np = 23\na = 6\n", "2", 2, {"line 2", "radix 2", "--radix 10?"}, nullptr},
        // No radix reads "1!": no hint.
        {"encrypt", "p = 23\nalpha = 5\nbeta = 1!\n", "10", 2, {"line 3", "beta"}, "did you mean"},
        {"encrypt", "p = 23\nalpha = +5\nbeta = 8\n", "10", 2, {"line 2", "alpha"}, nullptr},
        {"encrypt", "p = 23\nalpha = - 5\nbeta = 8\n", "10", 2, {"line 2", "alpha"}, nullptr},
        {"decrypt", "p = 1000003\na = 12z\n", "10", 2, {"line 2", "value of a"}, nullptr},
        // The a of a key file counts even where the verb does not use it.
        {"encrypt", "p = 23\nalpha = 5\nbeta = 8\na = 6g\n", "10", 2, {"line 4"}, nullptr},
        // Longer than the 200 characters the program reads of a key field.
        {"encrypt", "p = 1\n alpha = 5\nbeta = 8\n", "10", 0, {}, nullptr},
        // Blanks and line breaks among the digits and upper-case digits read as in the dialog.
        {"encrypt", "p = 2 3\nalpha = 5\nbeta =\n 8\n", "10", 0, {}, nullptr},
        {"encrypt", "p = 17\nalpha = 5\nbeta = 8\n", "16", 0, {}, nullptr},
        {"encrypt", "p = 17\nalpha = A\nbeta = 8\n", "16", 0, {}, nullptr},
        // An empty value keeps the dialog's message.
        {"encrypt", "p = 23\nalpha =\nbeta = 8\n", "10", 1, {"Bitte alpha eingeben."}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        TempFile keyfile("strict_key", c.content);
        CliRun r = run({"--radix", c.radix, c.verb, keyfile.path.c_str()}, "1_2_");
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status != 0) {
            EXPECT_EQ(r.out, "");
            for (const char *part : c.said)
                EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
            if (c.not_said) {
                EXPECT_EQ(r.err.find(c.not_said), std::string::npos) << r.err;
            }
        }
    }
    TempFile too_long("long_key", "p = " + std::string(201, '7') + "\nalpha = 5\nbeta = 8\n");
    CliRun r = run({"encrypt", too_long.path.c_str()}, "x");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("201 characters"), std::string::npos) << r.err;
    TempFile just_right("long_key", "p = " + std::string(200, '7') + "\nalpha = 5\nbeta = 8\n");
    EXPECT_EQ(run({"encrypt", just_right.path.c_str()}, "x").status, 0);
}

TEST_F(CliLab, WarnsAboutKeysThatCannotWork) {
    struct Case {
        const char *verb, *radix, *content;
        std::vector<const char *> warnings;
    };
    const Case cases[] = {
        {"encrypt", "10", "p = 559319\nalpha = 109142\nbeta = 332745\n", {}},
        {"encrypt", "10", "p = 15\nalpha = 2\nbeta = 4\n", {"p is not a prime"}},
        {"encrypt",
         "10",
         "p = 23\nalpha = 0\nbeta = 23\n",
         {"alpha lies outside", "beta lies outside"}},
        {"encrypt", "10", "p = 23\nalpha = 5\nbeta = 24\n", {"beta lies outside"}},
        {"encrypt", "10", "p = 23\nalpha = -5\nbeta = 8\n", {"alpha lies outside"}},
        {"encrypt", "10", "p = -23\nalpha = 5\nbeta = 8\n", {}},
        // A decimal key read in radix 16 always parses, but its p is no prime; in radix 10 it is
        // a key that works, and the warning says so.
        {"encrypt",
         "16",
         "p = 15854219\nalpha = 15853894\nbeta = 10147069\n",
         {"p is not a prime", "did you mean --radix 10?"}},
        {"decrypt", "10", "p = 1000001\na = 6\n", {"p is not a prime"}},
        {"decrypt", "10", "p = 1000003\nalpha = 0\na = 6\n", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        TempFile keyfile("unusable_key", c.content);
        CliRun r = run({"--radix", c.radix, c.verb, keyfile.path.c_str()}, "1_2_");
        EXPECT_EQ(r.status, 0) << "a warning does not refuse: " << r.err;
        for (const char *warning : c.warnings)
            EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
        if (c.warnings.empty()) {
            EXPECT_EQ(r.err, "");
        }
    }
}

// decrypt prints what the dialog shows, and says on standard error what no encryption with the
// key makes, naming the pair.
TEST_F(CliLab, DecryptSaysWhatLooksWrongInACiphertext) {
    CliRun key = run({"--at", "@1797933614", "keygen", "24"}); // p = 15090443
    TempFile keyfile("decrypt_key", key.out);
    CliRun enc = run({"--at", "@1797933700", "encrypt", keyfile.path.c_str()}, "Hallo Welt");
    ASSERT_EQ(enc.status, 0) << enc.err;
    struct Case {
        std::string ciphertext;
        const char *warning; // nullptr: none
    };
    const Case cases[] = {
        {enc.out, nullptr},
        {enc.out + "5_", "its last number, number 9, has no c2"},
        {"99999999_1_", "pair 1: c1 is not below p"},
        {"1_15090444_", "pair 1: c2 is not below p"},
        // c1 = 1 makes m = c2: p - 1 has 24 bits, the block 23.
        {"1_15090442_", "pair 1 decrypts to a number of 24 bits, more than the 23 bits"},
        {"-2_1_", "pair 1: c1 is negative, which no encryption makes: it is taken modulo p (as "
                  "p - |c1| where |c1| < p)"},
        {"2_1_3_-1_", "pair 2: c2 is negative"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ciphertext);
        CliRun r = run({"decrypt", keyfile.path.c_str()}, c.ciphertext);
        EXPECT_EQ(r.status, 0) << r.err;
        if (c.warning) {
            EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
    }
    // The text is what the dialog decrypts: the warning changes nothing of it.
    EXPECT_EQ(run({"decrypt", keyfile.path.c_str()}, enc.out + "5_").out,
              run({"decrypt", keyfile.path.c_str()}, enc.out).out);
    // A negative c1 is taken as p - |c1|, as the warning says: -(p - c1) decrypts as c1 does.
    const size_t end = enc.out.find('_');
    const std::string negated =
        "-" + std::to_string(15090443 - std::stoul(enc.out.substr(0, end))) + enc.out.substr(end);
    CliRun r = run({"decrypt", keyfile.path.c_str()}, negated);
    EXPECT_EQ(r.out, "Hallo Welt");
    EXPECT_NE(r.err.find("pair 1: c1 is negative"), std::string::npos) << r.err;
}

// Every line break goes into the field as CR LF, the very first one too.
TEST_F(CliLab, LineBreaksBecomeCrLfWhereverTheyStand) {
    CliRun key = run({"--at", "@1766369000", "keygen", "40"});
    TempFile keyfile("crlf_key", key.out);
    struct Case {
        const char *text, *field;
    };
    const Case cases[] = {
        {"\n", "\r\n"},       {"\nHallo", "\r\nHallo"},         {"Hallo\n", "Hallo\r\n"},
        {"\n\n", "\r\n\r\n"}, {"\r\nHallo\n", "\r\nHallo\r\n"}, {"a\rb", "a\rb"},
    };
    for (const Case &c : cases) {
        CliRun enc = run({"encrypt", keyfile.path.c_str()}, c.text);
        ASSERT_EQ(enc.status, 0) << enc.err;
        EXPECT_EQ(run({"--raw", "decrypt", keyfile.path.c_str()}, enc.out).out, c.field)
            << hex_of(c.text);
    }
}

TEST_F(CliLab, TracesShowTheProgramsOwnNumbers) {
    struct Case {
        unsigned bits;
        const char *time, *radix;
    };
    const Case cases[] = {{20, "@1766369000", "10"},  {24, "2026-12-22T10:00:00Z", "10"},
                          {20, "@1766371278", "16"},  {64, "@2147483648", "36"},
                          {200, "@4294967295", "10"}, {33, "2026-01-01", "2"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits at " << c.time);
        std::string bits = std::to_string(c.bits);
        CliRun key = run({"--radix", c.radix, "--at", c.time, "keygen", bits.c_str()});
        ASSERT_EQ(key.status, 0);
        CliRun traced =
            run({"--radix", c.radix, "--at", c.time, "--json", "trace", "keygen", bits.c_str()});
        ASSERT_EQ(traced.status, 0) << traced.err;
        EXPECT_TRUE(is_json(traced.out)) << traced.out;
        for (const char *name : {"p", "alpha", "beta", "a"})
            EXPECT_EQ(json_field(traced.out, name), value_of(key.out, name)) << name;
        EXPECT_EQ(json_field(traced.out, "bits"), bits);
        uint32_t second = 0;
        ASSERT_TRUE(parse_clock_second(&second, c.time));
        EXPECT_EQ(json_field(traced.out, "second"), std::to_string(second));
        // The table ends with the key as keygen prints it.
        CliRun table = run({"--radix", c.radix, "--at", c.time, "trace", "keygen", bits.c_str()});
        EXPECT_EQ(table.out.substr(table.out.size() - key.out.size()), key.out);

        TempFile keyfile("trace_key", key.out);
        for (const std::string &text : {std::string("Hallo"), std::string(GERMAN_TEXT)}) {
            CliRun enc =
                run({"--radix", c.radix, "--at", c.time, "encrypt", keyfile.path.c_str()}, text);
            CliRun tenc = run({"--radix", c.radix, "--at", c.time, "--json", "trace", "encrypt",
                               keyfile.path.c_str()},
                              text);
            ASSERT_EQ(tenc.status, 0) << tenc.err;
            EXPECT_TRUE(is_json(tenc.out)) << tenc.out;
            EXPECT_EQ(json_field(tenc.out, "ciphertext"), enc.out);
            EXPECT_EQ(json_field(tenc.out, "width"), std::to_string(c.bits - 1));
            EXPECT_EQ(json_field(tenc.out, "second"), std::to_string(second));
            for (const char *name : {"p", "alpha", "beta"})
                EXPECT_EQ(json_field(tenc.out, name), value_of(key.out, name)) << name;
            for (bool raw : {false, true}) {
                std::vector<const char *> args = {
                    "--radix", c.radix, "trace", "decrypt", keyfile.path.c_str(), "--json"};
                if (raw)
                    args.push_back("--raw");
                CliRun tdec = run(args, enc.out);
                ASSERT_EQ(tdec.status, 0) << tdec.err;
                EXPECT_TRUE(is_json(tdec.out)) << tdec.out;
                args.erase(args.begin() + 2); // "trace"
                args.erase(args.begin() + 4); // "--json"
                // The field's own bytes, as --raw prints them, and the text as decrypt prints it
                // without --raw.
                std::vector<const char *> raw_args = args, text_args = args;
                if (raw)
                    text_args.pop_back();
                else
                    raw_args.push_back("--raw");
                EXPECT_EQ(json_field(tdec.out, "bytes_hex"), hex_of(run(raw_args, enc.out).out));
                EXPECT_EQ("\"" + json_field(tdec.out, "text") + "\"",
                          json_text(run(text_args, enc.out).out));
                EXPECT_EQ(json_field(tdec.out, "p"), value_of(key.out, "p"));
                EXPECT_EQ(json_field(tdec.out, "alpha"), value_of(key.out, "alpha"));
            }
            CliRun table_enc =
                run({"--radix", c.radix, "--at", c.time, "trace", "encrypt", keyfile.path.c_str()},
                    text);
            EXPECT_NE(table_enc.out.find(enc.out), std::string::npos);
        }
    }
}

TEST_F(CliLab, TracesAnswerLikeTheirCommands) {
    TempFile good("trace_good", "p = 559319\nalpha = 109142\nbeta = 332745\na = 492229\n");
    TempFile tiny("trace_tiny", "p = 1\nalpha = 5\nbeta = 8\n");
    struct Case {
        std::vector<const char *> args;
        std::string input;
        int status;
        const char *said;
    };
    const Case cases[] = {
        {{"trace", "keygen", "19"}, "", 1, "20 <= Bitl\xc3\xa4nge <= 200\n"},
        {{"trace", "keygen", "zwanzig"}, "", 1, "20 <= Bitl\xc3\xa4nge <= 200\n"},
        {{"trace", "encrypt", good.path.c_str()}, "", 1, "Bitte Klartext eingeben.\n"},
        {{"trace", "decrypt", good.path.c_str()}, "", 1, "Bitte Geheimtext eingeben.\n"},
        {{"trace", "encrypt", good.path.c_str()}, "\xff", 2, "not UTF-8"},
        {{"trace", "encrypt", "/nonexistent/key"}, "x", 2, "cannot read"},
    };
    for (const Case &c : cases) {
        CliRun r = run(c.args, c.input);
        EXPECT_EQ(r.status, c.status) << c.args[1];
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    // p of one bit: no block, no draw, an empty ciphertext, as encrypt gives.
    CliRun none = run({"--at", "@5", "--json", "trace", "encrypt", tiny.path.c_str()}, "Hallo");
    EXPECT_EQ(none.status, 0);
    EXPECT_TRUE(is_json(none.out)) << none.out;
    EXPECT_EQ(json_field(none.out, "width"), "0");
    EXPECT_NE(none.out.find("\"blocks\": []"), std::string::npos) << none.out;
    EXPECT_EQ(json_field(none.out, "ciphertext"), "");
    // An odd last number and pairs without an inverse are shown, not refused.
    CliRun odd = run({"trace", "decrypt", good.path.c_str()}, "0_5_10_");
    EXPECT_EQ(odd.status, 0) << odd.err;
    EXPECT_NE(odd.out.find("the last number, 10,"), std::string::npos) << odd.out;
    EXPECT_NE(odd.out.find("none"), std::string::npos) << odd.out;
}

// Block j holds bits j w to (j + 1) w - 1 of the text, w one less than p's bit length: in the
// encryption's table and JSON, and beside each pair of the decryption.
TEST_F(CliLab, TracesNameTheBitsOfEachBlock) {
    struct Case {
        const char *bits, *first, *third;
    };
    const Case cases[] = {{"64", "0-62", "126-188"},
                          {"20", "0-18", "38-56"},
                          {"33", "0-31", "64-95"},
                          {"200", "0-198", "398-596"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits");
        CliRun key = run({"--at", "@1766369000", "keygen", c.bits});
        TempFile keyfile("bits_key", key.out);
        const std::vector<const char *> encrypt = {"--at", "@1766369000", "trace", "encrypt",
                                                   keyfile.path.c_str()};
        CliRun table = run(encrypt, GERMAN_TEXT);
        ASSERT_EQ(table.status, 0) << table.err;
        EXPECT_NE(table.out.find(std::string("\nblock 1  bits ") + c.first), std::string::npos)
            << table.out;
        EXPECT_NE(table.out.find(std::string("\nblock 3  bits ") + c.third), std::string::npos)
            << table.out;

        std::vector<const char *> json = encrypt;
        json.push_back("--json");
        CliRun doc = run(json, GERMAN_TEXT);
        std::vector<std::string> blocks = json_items(doc.out, "blocks");
        ASSERT_GE(blocks.size(), 3u) << doc.out;
        EXPECT_EQ(json_member(blocks[0], "first_bit") + "-" + json_member(blocks[0], "last_bit"),
                  c.first);
        EXPECT_EQ(json_member(blocks[2], "first_bit") + "-" + json_member(blocks[2], "last_bit"),
                  c.third);

        CliRun cipher = run({"--at", "@1766369000", "encrypt", keyfile.path.c_str()}, GERMAN_TEXT);
        CliRun pairs = run({"trace", "decrypt", keyfile.path.c_str()}, cipher.out);
        ASSERT_EQ(pairs.status, 0) << pairs.err;
        for (const auto &pair :
             {std::make_pair("\npair 1\n", c.first), std::make_pair("\npair 3\n", c.third)}) {
            size_t at = pairs.out.find(pair.first);
            ASSERT_NE(at, std::string::npos) << pairs.out;
            size_t bits = pairs.out.find("\n  bits ", at);
            ASSERT_NE(bits, std::string::npos) << pairs.out;
            EXPECT_EQ(pairs.out.substr(bits + 8, strlen(pair.second)), pair.second) << pairs.out;
            EXPECT_LT(bits, pairs.out.find("\npair ", at + 1)) << "the range of its own pair";
        }
    }
}

// The JSON of a decryption gives each pair's c1^a mod p and its inverse: worked out again here.
TEST_F(CliLab, TheDecryptionsJsonGivesEachPairsPowerAndItsInverse) {
    for (const char *bits : {"20", "64", "200"}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        CliRun key = run({"--at", "@1766369000", "keygen", bits});
        TempFile keyfile("power_key", key.out);
        CliRun cipher = run({"--at", "@1766369000", "encrypt", keyfile.path.c_str()}, GERMAN_TEXT);
        CliRun doc = run({"--json", "trace", "decrypt", keyfile.path.c_str()}, cipher.out);
        ASSERT_EQ(doc.status, 0) << doc.err;
        std::vector<std::string> pairs = json_items(doc.out, "pairs");
        ASSERT_GE(pairs.size(), 2u) << doc.out;
        mpz_t p, a, c1, power, inverse, t;
        mpz_inits(p, a, c1, power, inverse, t, nullptr);
        ASSERT_EQ(mpz_set_str(p, value_of(key.out, "p").c_str(), 10), 0);
        ASSERT_EQ(mpz_set_str(a, value_of(key.out, "a").c_str(), 10), 0);
        for (const std::string &pair : pairs) {
            SCOPED_TRACE(pair);
            ASSERT_EQ(mpz_set_str(c1, json_member(pair, "c1").c_str(), 10), 0);
            ASSERT_EQ(mpz_set_str(power, json_member(pair, "power").c_str(), 10), 0);
            ASSERT_EQ(mpz_set_str(inverse, json_member(pair, "inverse").c_str(), 10), 0);
            EXPECT_EQ(json_member(pair, "invertible"), "true");
            mpz_powm(t, c1, a, p);
            EXPECT_EQ(mpz_cmp(t, power), 0) << "power is c1^a mod p";
            mpz_mul(t, inverse, power);
            mpz_mod(t, t, p);
            EXPECT_EQ(mpz_cmp_ui(t, 1), 0) << "inverse * power is 1 mod p";
        }
        mpz_clears(p, a, c1, power, inverse, t, nullptr);
    }
}

// The width of a line of UTF-8 text: one column per character.
size_t columns_of(const std::string &line) {
    size_t n = 0;
    for (unsigned char c : line)
        n += (c & 0xC0) != 0x80;
    return n;
}

// The lines of a trace longer than 80 columns, leaving out the key file at its end, which is as
// keygen prints it, and a ciphertext, one number a line.
std::vector<std::string> wide_lines(const std::string &out) {
    std::vector<std::string> wide;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos)
            end = out.size();
        const std::string line = out.substr(start, end - start);
        if (line.compare(0, 2, "p ") != 0 && line.compare(0, 5, "alpha") != 0 &&
            line.compare(0, 4, "beta") != 0 && line.compare(0, 2, "a ") != 0 &&
            line.find('_') == std::string::npos && columns_of(line) > 80)
            wide.push_back(line);
        start = end + 1;
    }
    return wide;
}

// Every line of a trace fits 80 columns when standard output is no terminal, whatever the radix
// and the size of the numbers: long numbers go in aligned pieces, words whole.
TEST_F(CliLab, TracesOfTheLargestKeysFitEightyColumns) {
    for (const char *radix : {"2", "10", "36"}) {
        SCOPED_TRACE(radix);
        CliRun key = run({"--radix", radix, "--at", "@1797933614", "keygen", "200"});
        ASSERT_EQ(key.status, 0) << key.err;
        TempFile keyfile("wide_key", key.out);
        const std::string text = "Gr\xc3\xbc\xc3\x9f"
                                 "e aus K\xc3\xb6ln!\nZweite Zeile\n";
        CliRun enc = run({"--radix", radix, "encrypt", keyfile.path.c_str()}, text);
        const CliRun traces[] = {
            run({"--radix", radix, "--at", "@1797933614", "trace", "keygen", "200"}),
            run({"--radix", radix, "trace", "encrypt", keyfile.path.c_str()}, text),
            run({"--radix", radix, "trace", "decrypt", keyfile.path.c_str()}, enc.out),
        };
        for (const CliRun &t : traces) {
            ASSERT_EQ(t.status, 0) << t.err;
            for (const std::string &line : wide_lines(t.out))
                ADD_FAILURE() << line;
        }
        EXPECT_NE(traces[0].out.find("alpha^q = p - 1 = -1"), std::string::npos);
    }
}

// trace dlog: index calculus on a public key, every phase in order, every logarithm of the factor
// base checked, the key file with the a found; the lines fit, numbers of 100 bits in radix 2
// included; the JSON names each member of its top level once; a key it cannot take is refused.
TEST_F(CliLab, TraceOfADiscreteLogarithm) {
    struct Case {
        const char *radix, *bits;
    } cases[] = {{"10", "64"}, {"2", "100"}, {"36", "80"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("radix ") + c.radix + ", " + c.bits + " bits");
        CliRun key = run({"--radix", c.radix, "--at", "@1766369000", "keygen", c.bits});
        ASSERT_EQ(key.status, 0) << key.err;
        const std::string a = value_of(key.out, "a");
        std::string public_key = key.out.substr(0, key.out.find("\na "));
        TempFile pub("trace_dlog_pub", public_key + "\n");
        CliRun table = run({"--radix", c.radix, "trace", "dlog", pub.path.c_str()});
        ASSERT_EQ(table.status, 0) << table.err;
        size_t at = 0;
        for (const char *section :
             {"1. The two sides", "2. The factor base", "3. The sieve", "4. The system",
              "5. The logarithms", "6. alpha and beta", "7. a"}) {
            at = table.out.find(std::string("\n") + section, at);
            EXPECT_NE(at, std::string::npos) << section;
        }
        EXPECT_EQ(table.out.find("CHECK FAILED"), std::string::npos);
        EXPECT_NE(table.out.find("= beta mod p"), std::string::npos);
        EXPECT_EQ(value_of(table.out, "a"), a);
        for (const std::string &line : wide_lines(table.out))
            ADD_FAILURE() << line;

        CliRun doc = run({"--radix", c.radix, "--json", "trace", "dlog", pub.path.c_str()});
        ASSERT_EQ(doc.status, 0) << doc.err;
        EXPECT_TRUE(is_json(doc.out));
        EXPECT_EQ(json_field(doc.out, "a"), a);
        EXPECT_EQ(json_field(doc.out, "checked"), "true");
        std::set<std::string> names;
        for (size_t i = doc.out.find("\n  \""); i != std::string::npos;
             i = doc.out.find("\n  \"", i + 1)) {
            const std::string name = doc.out.substr(i + 4, doc.out.find('"', i + 4) - i - 4);
            EXPECT_TRUE(names.insert(name).second) << name << " twice";
        }
    }
    TempFile composite("trace_dlog_composite", "p = 1000000000001\nalpha = 2\nbeta = 3\n");
    CliRun refused = run({"trace", "dlog", composite.path.c_str()});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(refused.out.empty());
}

// A number of a trace in its radix, in decimal, for comparing with JSON integers.
std::string decimal(const std::string &digits, int radix) {
    mpz_t x;
    mpz_init(x);
    std::string out = "(not a number: " + digits + ")";
    if (mpz_set_str(x, digits.c_str(), radix) == 0) {
        std::vector<char> text(mpz_sizeinbase(x, 10) + 2);
        out = mpz_get_str(text.data(), 10, x);
    }
    mpz_clear(x);
    return out;
}

// The text with every run of blanks and line breaks as one blank: lines joined where the trace
// broke them.
std::string flat(const std::string &text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\n')
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    return out;
}

// The groups of the first match of pattern in text from at (moved past it), or none.
std::vector<std::string> match(const std::string &text, const std::string &pattern,
                               size_t *at = nullptr) {
    std::smatch m;
    const size_t from = at ? *at : 0;
    if (!std::regex_search(text.begin() + static_cast<long>(from), text.end(), m,
                           std::regex(pattern)))
        return {};
    if (at)
        *at = from + static_cast<size_t>(m.position(0) + m.length(0));
    std::vector<std::string> groups;
    for (size_t i = 1; i < m.size(); ++i)
        groups.push_back(m[i].str());
    return groups;
}

// The part of doc from the member name on.
std::string member_on(const std::string &doc, const std::string &name) {
    const size_t at = doc.find("\"" + name + "\": ");
    return at == std::string::npos ? "" : doc.substr(at);
}

// A JSON array of factors as the trace prints their product: "2^3 * 5", "(7, 6)^2 * (263, 150)".
std::string product_of(const std::string &array, int radix) {
    std::string out;
    const std::regex factor("\\{\"prime\": \"(\\w+)\"(?:, \"root\": \"(\\w+)\")?, \"exponent\": "
                            "(\\d+)\\}");
    for (auto i = std::sregex_iterator(array.begin(), array.end(), factor);
         i != std::sregex_iterator(); ++i) {
        const std::smatch &m = *i;
        out += std::string(out.empty() ? "" : " * ") +
               (m[2].matched ? "(" + m[1].str() + ", " + m[2].str() + ")" : m[1].str());
        if (m[3].str() != "1") {
            mpz_t e;
            mpz_init_set_str(e, m[3].str().c_str(), 10);
            std::vector<char> text(mpz_sizeinbase(e, radix) + 2);
            out += "^" + std::string(mpz_get_str(text.data(), radix, e));
            mpz_clear(e);
        }
    }
    return out.empty() ? "1" : out;
}

// trace dlog's JSON holds the figures its text shows, figure by figure, each parsed from both for
// the same key: the sieve's counts (coprime among them), the first relations with their factors,
// the system's sizes, the logarithms and the missing ones, the descents and a; a's parity where
// alpha's order is even, alpha's order as it is where it is not; no control character in the
// JSON. The keys: the program's of 20, 32 (hexadecimal) and 48 bits, one with alpha a square (of
// order q), one modulo a prime that is not safe (p - 1 = 30 q, alpha = 2 a generator), and one
// whose descent's exponent of v is written differently in radix 3.
TEST_F(CliLab, TraceOfADiscreteLogarithmHasTheSameFiguresInJsonAndText) {
    struct Case {
        const char *name;
        const char *bits; // a key of the program's made at @1766369000, or
        const char *key;  // this key file
        int radix;
        const char *a;     // the a expected, for the key file
        const char *field; // the field's discriminant and class number, in decimal
    } cases[] = {
        {"20 bits", "20", nullptr, 10, nullptr, "-19 1"},
        {"32 bits", "32", nullptr, 16, nullptr, "-11 1"},
        {"48 bits", "48", nullptr, 10, nullptr, "-15 2"},
        // The 32-bit key's alpha squared and beta = (alpha^2)^a: a is its a mod q.
        {"alpha a square", nullptr, "p = 4084313567\nalpha = 1880358665\nbeta = 2797883900\n", 10,
         "1577411743", "-11 1"},
        {"p not safe", nullptr, "p = 78005bcf3\nalpha = 2\nbeta = 4feb6a4da\n", 16, "75bcd15",
         "-39 4"},
        // The 48-bit key with a beta whose descent multiplies by v^3: e is "10" in radix 3.
        {"e in the radix", nullptr,
         "p = 200212002212121122210020012202\nalpha = 112111201112022000011211011220\n"
         "beta = 102011021120012012200200122012\n",
         3, "202010011022", "-15 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string radix = std::to_string(c.radix);
        std::string key_text = c.key ? c.key : "", a = c.a ? c.a : "";
        if (c.bits) {
            CliRun key = run({"--radix", radix.c_str(), "--at", "@1766369000", "keygen", c.bits});
            ASSERT_EQ(key.status, 0) << key.err;
            a = value_of(key.out, "a");
            key_text = key.out.substr(0, key.out.find("\na ")) + "\n";
        }
        TempFile pub("trace_dlog_figures", key_text);
        CliRun table = run({"--radix", radix.c_str(), "trace", "dlog", pub.path.c_str()});
        CliRun doc = run({"--radix", radix.c_str(), "--json", "trace", "dlog", pub.path.c_str()});
        ASSERT_EQ(table.status, 0) << table.err;
        ASSERT_EQ(doc.status, 0) << doc.err;
        ASSERT_TRUE(is_json(doc.out));
        for (char ch : doc.out)
            EXPECT_TRUE(static_cast<unsigned char>(ch) >= 0x20 || ch == '\n') << int(ch);
        EXPECT_EQ(doc.out.find("\\u00"), std::string::npos) << "an escaped control character";
        const std::string t = flat(table.out);
        const std::string &j = doc.out;
        auto expect = [&](const std::vector<std::string> &text, size_t n) {
            EXPECT_EQ(text.size(), n) << "the text lacks a figure";
            return text.size() == n;
        };
        auto jstr = [&](const std::string &part, const std::string &name) {
            return json_member(member_on(j, part), name);
        };

        std::vector<std::string> g =
            match(t, "p = (\\w+) \\(\\d+ bits\\), for a modulo q = (\\w+),");
        if (expect(g, 2)) {
            EXPECT_EQ(g[0], json_field(j, "p"));
            EXPECT_EQ(g[1], json_field(j, "q"));
        }
        g = match(t, "of discriminant (-\\w+) and class number (\\d+)");
        if (expect(g, 2)) {
            EXPECT_EQ(decimal(g[0], c.radix), jstr("field", "discriminant"));
            EXPECT_EQ(g[1], jstr("field", "class_number"));
            EXPECT_EQ(decimal(g[0], c.radix) + " " + g[1], c.field);
        }
        g = match(t, "s = (\\w+) is a root .* v = (-?\\w+) and t = (-?\\w+) with");
        if (expect(g, 3)) {
            EXPECT_EQ(g[0], jstr("field", "s"));
            EXPECT_EQ(g[1], jstr("field", "v"));
            EXPECT_EQ(g[2], jstr("field", "t"));
        }
        g = match(t, "the (\\d+) primes up to (\\w+):.* the (\\d+) prime ideals \\(l, r\\) of norm "
                     "l up to (\\w+),");
        if (expect(g, 4)) {
            const std::string primes = jstr("factor_base", "primes");
            const std::string fb = member_on(j, "factor_base");
            const std::string list = fb.substr(fb.find('['), fb.find(']') - fb.find('['));
            EXPECT_EQ(g[0], std::to_string(std::count(list.begin(), list.end(), '"') / 2));
            EXPECT_EQ(decimal(g[1], c.radix), jstr("factor_base", "rational_bound"));
            const std::string ideals = member_on(fb, "ideals");
            EXPECT_EQ(g[2], std::to_string(std::count(
                                ideals.begin(),
                                ideals.begin() + static_cast<long>(ideals.find(']')), '{')));
            EXPECT_EQ(decimal(g[3], c.radix), jstr("factor_base", "algebraic_bound"));
        }
        g = match(t, "c from -(\\w+) to (\\w+), rows d = 1 to (\\w+): (\\d+) pairs, (\\d+) "
                     "candidates, (\\d+) of them coprime, (\\d+) relations \\((\\d+) within the "
                     "factor base; the others with up to (\\d+) large primes? below 2\\^(\\d+) in "
                     "c v - d t and up to (\\d+) ideals? beyond it of norm below 2\\^(\\d+) ");
        if (expect(g, 12)) {
            const std::string sieve = member_on(j, "sieve");
            EXPECT_EQ(decimal(g[0], c.radix), json_member(sieve, "half_width"));
            EXPECT_EQ(std::stoll(decimal(g[1], c.radix)) + 1,
                      std::stoll(json_member(sieve, "half_width")));
            EXPECT_EQ(decimal(g[2], c.radix), json_member(sieve, "rows"));
            const char *names[] = {"pairs",         "candidates",         "coprime",
                                   "relations",     "within_factor_base", "rational_count",
                                   "rational_bits", "algebraic_count",    "algebraic_bits"};
            for (size_t i = 0; i < 9; ++i)
                EXPECT_EQ(g[3 + i], json_member(sieve, names[i])) << names[i];
            // Each count is a part of the one before.
            EXPECT_LE(std::stoll(g[6]), std::stoll(g[5]));
            EXPECT_LE(std::stoll(g[5]), std::stoll(g[4]));
            EXPECT_LE(std::stoll(g[4]), std::stoll(g[3]));
        }
        // The first relations, each with its norms and their factors.
        const std::vector<std::string> first = [&] {
            std::vector<std::string> items;
            const std::string f = member_on(j, "first");
            for (size_t at = f.find("{\"c\""); at != std::string::npos && at < f.find('\n');
                 at = f.find("{\"c\"", at + 1))
                items.push_back(f.substr(at, f.find("]}", f.find("\"ideals\"", at)) - at + 1));
            return items;
        }();
        size_t at = 0;
        EXPECT_EQ(first.size(), 8u);
        for (const std::string &r : first) {
            g = match(t,
                      "\\(c, d\\) = \\((-?\\w+), (\\w+)\\) \\|c v - d t\\| = (\\w+) = (.+?) "
                      "\\(c - d theta\\) = (.+?), of norm (\\w+)",
                      &at);
            if (!expect(g, 6))
                break;
            EXPECT_EQ(g[0], json_member(r, "c"));
            EXPECT_EQ(g[1], json_member(r, "d"));
            EXPECT_EQ(g[2], json_member(r, "rational_norm"));
            EXPECT_EQ(g[3],
                      product_of(member_on(r, "rational").substr(0, r.find("algebraic")), c.radix));
            EXPECT_EQ(g[4], product_of(member_on(r, "ideals"), c.radix));
            EXPECT_EQ(g[5], json_member(r, "algebraic_norm"));
        }
        g = match(t, "(\\d+) relations and (\\d+) free ones");
        if (expect(g, 2)) {
            EXPECT_EQ(g[0], jstr("system", "relations"));
            EXPECT_EQ(g[1], jstr("system", "free_relations"));
        }
        const char *steps[][2] = {{"\\): ", "input"},
                                  {"duplicates removed: ", "unique"},
                                  {"singletons removed [^:]*: ", "pruned"},
                                  {"heaviest cliques removed: ", "trimmed"},
                                  {"merged by structured Gaussian elimination: ", "merged"}};
        at = t.find("4. The system");
        for (const auto &step : steps) {
            g = match(t,
                      std::string(step[0]) + "(\\d+) rows in (\\d+) unknowns \\((\\d+) entries\\)",
                      &at);
            if (!expect(g, 3))
                break;
            const std::string size = member_on(member_on(j, "system"), step[1]);
            EXPECT_EQ(g[0], json_member(size, "rows")) << step[1];
            EXPECT_EQ(g[1], json_member(size, "columns")) << step[1];
            EXPECT_EQ(g[2], json_member(size, "entries")) << step[1];
        }
        // The logarithms the text shows are the JSON's first ones; the counts agree.
        const std::vector<std::string> logs = [&] {
            std::vector<std::string> items;
            const std::string l = member_on(j, "logs");
            for (size_t k = l.find("{\"prime\""); k < l.find(']'); k = l.find("{\"prime\"", k + 1))
                items.push_back(l.substr(k, l.find('}', k) - k + 1));
            return items;
        }();
        at = t.find("5. The logarithms");
        for (size_t i = 0; i < 12 && i < logs.size(); ++i) {
            g = match(t, "log (\\w+) = (\\w+)(?: mod q)?: ", &at);
            if (!expect(g, 2))
                break;
            EXPECT_EQ(g[0], json_member(logs[i], "prime"));
            EXPECT_EQ(g[1], json_member(logs[i], "log"));
        }
        g = match(t, "(\\d+) of (\\d+) logarithms of primes of the factor base checked");
        if (expect(g, 2)) {
            EXPECT_EQ(g[1], std::to_string(logs.size()));
            EXPECT_EQ(g[0], std::to_string(
                                std::count_if(logs.begin(), logs.end(), [](const std::string &l) {
                                    return json_member(l, "checked") == "true";
                                })));
        }
        const std::string missing = member_on(j, "missing_logs");
        const size_t missing_count = static_cast<size_t>(std::count(
            missing.begin(), missing.begin() + static_cast<long>(missing.find(']')), '{'));
        g = match(t, "(\\d+) of the (\\d+) primes ha(?:s|ve) no logarithm");
        if (missing_count == 0) {
            EXPECT_TRUE(g.empty()) << "the text names missing logarithms that the JSON lacks";
        } else if (expect(g, 1 + 1)) {
            EXPECT_EQ(g[0], std::to_string(missing_count));
            EXPECT_EQ(std::stoul(g[0]) + logs.size(), std::stoul(g[1]));
            for (size_t k = missing.find("\"prime\": \""); k < missing.find(']');
                 k = missing.find("\"prime\": \"", k + 1)) {
                // Named on the line of its reason: "431, 1949 and 2713, each: a divisor of v".
                const std::string item = missing.substr(k);
                const std::string prime = json_member(item, "prime"),
                                  why = json_member(item, "why");
                const std::pair<const char *, const char *> reasons[] = {
                    {"no_relation", "in no relation of the sieve"},
                    {"divides_v", "a divisor of v"},
                    {"rows_dropped", "every relation that holds it holds another unknown"},
                    {"left_free", "the rows the filter kept hold it but leave it free"}};
                std::string reason = "(an unknown reason: " + why + ")";
                for (const auto &r : reasons)
                    if (why == r.first)
                        reason = r.second;
                EXPECT_TRUE(std::regex_search(
                    t, std::regex("[ ,]" + prime + "(?:(?:,| and) \\w+)*(?:, each)?: " + reason)))
                    << prime << " is not named with its reason, " << why;
            }
        }
        // The descents: the exponent of v, the tries, u, w and the logarithm.
        for (const char *name : {"alpha", "beta"}) {
            at = t.find("6. alpha and beta");
            g = match(t,
                      std::string(" ") + name +
                          "(?: \\* v\\^(\\w+))? = u / w mod p, by rational "
                          "reconstruction after (\\d+) tr.*? u = (-?\\w+).*? "
                          "w = (-?\\w+).*? so log " +
                          name + " = log u - log w(?: - (\\w+))? = (\\w+) mod q",
                      &at);
            if (!expect(g, 6))
                continue;
            // log v is 1 in its own units: v^e adds e, the same number.
            EXPECT_EQ(g[4], g[0]) << name;
            const std::string d = member_on(j, std::string("descent_") + name);
            EXPECT_EQ(g[0].empty() ? "0" : decimal(g[0], c.radix), json_member(d, "e")) << name;
            EXPECT_EQ(g[1], json_member(d, "tries")) << name;
            EXPECT_EQ(g[2], json_member(d, "u")) << name;
            EXPECT_EQ(g[3], json_member(d, "w")) << name;
            EXPECT_EQ(g[5], json_member(member_on(d, "log"), "log")) << name;
        }
        // a, its parts and alpha's order.
        g = match(t, "a mod q = log beta / log alpha mod q[^=]*= (\\w+) / (\\w+) = (\\w+) ");
        if (expect(g, 3)) {
            EXPECT_EQ(g[2], json_field(j, "a_mod_q"));
            EXPECT_EQ(g[0], json_member(member_on(j, "descent_beta"), "log"));
            EXPECT_EQ(g[1], json_member(member_on(j, "descent_alpha"), "log"));
        }
        EXPECT_EQ(json_field(j, "a"), a);
        EXPECT_EQ(value_of(table.out, "a"), a);
        mpz_t av;
        mpz_init_set_str(av, a.c_str(), c.radix);
        const bool odd = mpz_odd_p(av);
        const std::string order = json_field(j, "order");
        mpz_t n;
        mpz_init_set_str(n, order.c_str(), c.radix);
        if (mpz_even_p(n)) {
            EXPECT_EQ(json_field(j, "a_mod_2"), odd ? "1" : "0");
        } else {
            EXPECT_EQ(json_field(j, "a_mod_2"), "(missing)");
            EXPECT_EQ(order, json_field(j, "q"));
            EXPECT_NE(t.find("alpha^q = 1: alpha's order is q"), std::string::npos);
        }
        if (std::string(c.name) == "p not safe") {
            // a mod 30 from the rest of the order, checked by alpha^q.
            EXPECT_EQ(jstr("rest", "m"), "1e");
            EXPECT_EQ(jstr("rest", "a_mod_m"), "9");
            EXPECT_NE(t.find("m = 1e, a mod m = 9 "), std::string::npos);
            EXPECT_EQ(t.find("so a is odd"), std::string::npos);
            EXPECT_EQ(t.find("so a is even"), std::string::npos);
        } else if (mpz_even_p(n)) {
            EXPECT_NE(t.find(std::string("so a is ") + (odd ? "odd" : "even")), std::string::npos);
        } else {
            EXPECT_EQ(t.find("so a is odd"), std::string::npos);
            EXPECT_EQ(t.find("so a is even"), std::string::npos);
        }
        g = match(t, " a = (\\w+), (?:the number below|a mod q itself)");
        if (expect(g, 1)) {
            EXPECT_EQ(g[0], a);
        }
        if (order != json_field(j, "q")) {
            EXPECT_NE(t.find("alpha's order " + order + " "), std::string::npos);
        }
        mpz_clears(av, n, nullptr);
    }
}

// The value of a product as the trace prints it ("2^2 * 3", "(7, 6)^2 * (2, 2)", exponents in the
// radix) into value; each ideal (l, r) checked to divide (c - d theta) J: c = r d mod l, or l | d
// for the projective r = l. False, naming the fault in *why, when a factor is no number or an
// ideal does not divide.
bool product_value(mpz_t value, std::string *why, const std::string &text, int radix, const mpz_t c,
                   const mpz_t d) {
    mpz_set_ui(value, 1);
    if (text == "1")
        return true;
    const std::regex factor("(?:\\((\\w+), (\\w+)\\)|(\\w+))(?:\\^(\\w+))?");
    mpz_t l, r, e, t;
    mpz_inits(l, r, e, t, nullptr);
    bool ok = true;
    size_t at = 0;
    while (ok && at < text.size()) {
        std::smatch m;
        const std::string rest = text.substr(at);
        ok = std::regex_search(rest, m, factor, std::regex_constants::match_continuous);
        if (!ok) {
            *why = "no factor at: " + rest;
            break;
        }
        const bool ideal = m[1].matched;
        ok = mpz_set_str(l, (ideal ? m[1] : m[3]).str().c_str(), radix) == 0 &&
             mpz_set_str(e, m[4].matched ? m[4].str().c_str() : "1", radix) == 0;
        if (ok && ideal) {
            ok = mpz_set_str(r, m[2].str().c_str(), radix) == 0;
            if (mpz_cmp(r, l) == 0) {
                ok = ok && mpz_divisible_p(d, l);
            } else {
                mpz_mul(t, r, d);
                mpz_sub(t, c, t);
                ok = ok && mpz_divisible_p(t, l);
            }
            if (!ok)
                *why = "the ideal " + m[0].str() + " does not divide c - d theta";
        }
        if (ok) {
            mpz_pow_ui(t, l, mpz_get_ui(e));
            mpz_mul(value, value, t);
        }
        at += static_cast<size_t>(m.length(0));
        if (at < text.size()) {
            ok = ok && text.compare(at, 3, " * ") == 0;
            at += 3;
        }
    }
    mpz_clears(l, r, e, t, nullptr);
    return ok;
}

// trace dlog by the number field sieve (--method nfs) on the program's 64-bit key, the smallest
// size the method takes, in two radices: the sections in order with the words each explains, the
// maps as many as the rank of the unit group in the text and the JSON, and every relation shown
// recomputed: c v - d t from v and t, F(c, d) from f, both norms the products of the factors
// shown, each ideal dividing c - d theta, the special-q among them; the logarithms checked and a
// found; the JSON valid, with every member of the number field sieve and each top-level name
// once; the lines fit 80 columns.
TEST_F(CliLab, TraceOfTheNumberFieldSieve) {
    struct Case {
        int radix;
        const char *bits;
    } cases[] = {{10, "64"}, {16, "64"}};
    for (const Case &c : cases) {
        const std::string radix = std::to_string(c.radix);
        SCOPED_TRACE("radix " + radix + ", " + c.bits + " bits");
        CliRun key = run({"--radix", radix.c_str(), "--at", "@1766369000", "keygen", c.bits});
        ASSERT_EQ(key.status, 0) << key.err;
        const std::string a = value_of(key.out, "a");
        TempFile pub("trace_nfs_pub", key.out.substr(0, key.out.find("\na ")) + "\n");
        CliRun table =
            run({"--radix", radix.c_str(), "--method", "nfs", "trace", "dlog", pub.path.c_str()});
        CliRun doc = run({"--radix", radix.c_str(), "--method", "nfs", "--json", "trace", "dlog",
                          pub.path.c_str()});
        ASSERT_EQ(table.status, 0) << table.err;
        ASSERT_EQ(doc.status, 0) << doc.err;
        const std::string t = flat(table.out);
        const std::string &j = doc.out;

        // The sections in order, each with the words it explains.
        const std::vector<std::vector<const char *>> sections = {
            {"1. The two sides", "Schirokauer's maps", "virtual logarithms vlog(P)",
             "W = vlog J - log v", "theta's denominator ideal", "r1 + r2 - 1 ="},
            {"2. The factor base", "the projective root"},
            {"3. The sieve", "the special-q lattice sieve", "from the lattice of the special-q"},
            {"4. The system", "in the column of W", "dense column"},
            {"5. The logarithms", "the maps' logarithms"},
            {"6. alpha and beta", "the unit prime, not of v"},
            {"7. a", "= beta mod p"}};
        std::vector<size_t> starts;
        for (const auto &words : sections) {
            starts.push_back(t.find(words[0], starts.empty() ? 0 : starts.back()));
            ASSERT_NE(starts.back(), std::string::npos) << words[0];
        }
        starts.push_back(t.size());
        for (size_t i = 0; i < sections.size(); ++i) {
            const std::string part = t.substr(starts[i], starts[i + 1] - starts[i]);
            for (size_t k = 1; k < sections[i].size(); ++k)
                EXPECT_NE(part.find(sections[i][k]), std::string::npos)
                    << sections[i][0] << ": " << sections[i][k];
        }
        size_t at = 0;
        EXPECT_EQ(t.find("CHECK FAILED"), std::string::npos);
        EXPECT_EQ(t.find("and class number"), std::string::npos) << "the quadratic field's";
        EXPECT_EQ(value_of(table.out, "a"), a);
        for (const std::string &line : wide_lines(table.out))
            ADD_FAILURE() << line;

        // The JSON: valid, each top-level name once, the number field sieve's members there.
        ASSERT_TRUE(is_json(j));
        std::set<std::string> names;
        for (size_t i = j.find("\n  \""); i != std::string::npos; i = j.find("\n  \"", i + 1))
            EXPECT_TRUE(names.insert(j.substr(i + 4, j.find('"', i + 4) - i - 4)).second);
        for (const char *name : {"field", "unit_prime", "factor_base", "sieve", "system", "logs",
                                 "maps", "leading_log", "descent_alpha", "descent_beta", "a"})
            EXPECT_EQ(names.count(name), 1u) << name;
        const std::string field = member_on(j, "field");
        const std::string sieve = member_on(j, "sieve");
        for (const char *name : {"degree", "f", "units", "discriminant", "s", "t", "v"})
            EXPECT_NE(json_member(field, name), "(missing)") << name;
        for (const char *name : {"first", "last", "count", "half_width", "rows", "found"})
            EXPECT_NE(json_member(sieve, name), "(missing)") << name;
        EXPECT_EQ(json_field(j, "a"), a);
        EXPECT_EQ(json_field(j, "checked"), "true");

        // The maps: as many as the unit group's rank, in the text and the JSON.
        const std::string units = json_member(field, "units");
        const std::string maps = member_on(j, "maps");
        EXPECT_EQ(json_member(maps, "count"), units);
        const std::string chi = maps.substr(maps.find('['), maps.find(']') - maps.find('['));
        EXPECT_EQ(std::to_string(std::count(chi.begin(), chi.end(), '"') / 2), units);
        std::vector<std::string> g = match(t, "rank r1 \\+ r2 - 1 = (\\d+),");
        ASSERT_EQ(g.size(), 1u);
        EXPECT_EQ(g[0], units);
        g = match(t, "Schirokauer's maps: (\\d+) linear maps? Lambda_1");
        ASSERT_EQ(g.size(), 1u);
        EXPECT_EQ(g[0], units);
        for (size_t k = 0; k < std::stoul(units); ++k) {
            g = match(t, "chi_" + std::to_string(k + 1) + " = (\\w+)");
            ASSERT_EQ(g.size(), 1u) << k;
            EXPECT_NE(chi.find("\"" + g[0] + "\""), std::string::npos) << g[0];
        }
        g = match(t, "in units of log (\\w+) instead, that of the first prime");
        ASSERT_EQ(g.size(), 1u);
        EXPECT_EQ(g[0], json_field(j, "unit_prime"));

        // Every relation shown, recomputed from f, t and v.
        mpz_t f[IC_MAX_DEGREE + 1], tv, vv, cv, dv, x, y, n;
        const unsigned degree = static_cast<unsigned>(std::stoul(json_member(field, "degree")));
        ASSERT_GE(degree, 3u);
        ASSERT_LE(degree, IC_MAX_DEGREE);
        const std::string fs = member_on(field, "f");
        size_t k = fs.find('"', fs.find('['));
        for (unsigned i = 0; i <= degree; ++i) {
            const size_t e = fs.find('"', k + 1);
            mpz_init_set_str(f[i], fs.substr(k + 1, e - k - 1).c_str(), c.radix);
            k = fs.find('"', e + 1);
        }
        mpz_inits(tv, vv, cv, dv, x, y, n, nullptr);
        mpz_set_str(tv, json_member(field, "t").c_str(), c.radix);
        mpz_set_str(vv, json_member(field, "v").c_str(), c.radix);
        // The JSON's first relations, one object each up to its ideals.
        std::vector<std::string> items;
        const std::string first = member_on(sieve, "first");
        for (size_t i = first.find("{\"c\""); i != std::string::npos && i < first.find('\n');
             i = first.find("{\"c\"", i + 1))
            items.push_back(first.substr(i, first.find("]}", first.find("\"ideals\"", i)) - i + 1));
        EXPECT_EQ(items.size(), 8u);
        at = t.find("3. The sieve");
        size_t shown = 0;
        for (;; ++shown) {
            g = match(t,
                      "\\(c, d\\) = \\((-?\\w+), (\\w+)\\), from the lattice of the special-q "
                      "(\\(\\w+, \\w+\\)) \\|c v - d t\\| = (\\w+) = (.+?) F\\(c, d\\) = (-?\\w+); "
                      "\\(c - d theta\\) J = (.+?), of norm (\\w+) maps of c - d theta: (.+?) "
                      "(?=\\(c, d\\)|and \\d+ more)",
                      &at);
            if (g.size() != 9 || at > t.find("4. The system"))
                break;
            SCOPED_TRACE(g[0] + ", " + g[1]);
            mpz_set_str(cv, g[0].c_str(), c.radix);
            mpz_set_str(dv, g[1].c_str(), c.radix);
            // |c v - d t|, the product of its factors.
            mpz_mul(x, cv, vv);
            mpz_submul(x, dv, tv);
            mpz_abs(x, x);
            mpz_set_str(n, g[3].c_str(), c.radix);
            EXPECT_EQ(mpz_cmp(x, n), 0) << "|c v - d t|";
            std::string why;
            EXPECT_TRUE(product_value(y, &why, g[4], c.radix, cv, dv)) << why;
            EXPECT_EQ(mpz_cmp(y, n), 0) << g[4];
            // F(c, d), whose absolute value is the product of the ideals' norms.
            mpz_set_ui(x, 0);
            for (unsigned i = 0; i <= degree; ++i) {
                mpz_pow_ui(y, cv, i);
                mpz_pow_ui(n, dv, degree - i);
                mpz_mul(y, y, n);
                mpz_addmul(x, y, f[i]);
            }
            mpz_set_str(n, g[5].c_str(), c.radix);
            EXPECT_EQ(mpz_cmp(x, n), 0) << "F(c, d)";
            mpz_abs(x, x);
            mpz_set_str(n, g[7].c_str(), c.radix);
            EXPECT_EQ(mpz_cmp(x, n), 0) << "the norm";
            EXPECT_TRUE(product_value(y, &why, g[6], c.radix, cv, dv)) << why;
            EXPECT_EQ(mpz_cmp(y, n), 0) << g[6];
            EXPECT_NE((" " + g[6] + " ").find(" " + g[2] + " "), std::string::npos)
                << "the special-q " << g[2] << " among the ideals";
            EXPECT_EQ(static_cast<size_t>(std::count(g[8].begin(), g[8].end(), '=')),
                      std::stoul(units))
                << g[8];
            if (shown < items.size()) {
                const std::string &r = items[shown];
                EXPECT_EQ(json_member(r, "c"), g[0]);
                EXPECT_EQ(json_member(r, "d"), g[1]);
                const std::string q = member_on(r, "special_q");
                EXPECT_EQ("(" + json_member(q, "prime") + ", " + json_member(q, "root") + ")",
                          g[2]);
                EXPECT_EQ(json_member(r, "rational_norm"), g[3]);
                EXPECT_EQ(json_member(r, "algebraic_norm"), g[7]);
                const std::string named = member_on(r, "map_values");
                const std::string values = named.substr(named.find('['));
                EXPECT_EQ(
                    std::to_string(std::count(values.begin(),
                                              values.begin() + static_cast<long>(values.find(']')),
                                              '"') /
                                   2),
                    units);
            }
        }
        EXPECT_EQ(shown, 8u) << "relations shown and recomputed";
        for (unsigned i = 0; i <= degree; ++i)
            mpz_clear(f[i]);
        mpz_clears(tv, vv, cv, dv, x, y, n, nullptr);
    }
}

// trace dlog refuses what dlog refuses with dlog's reason and status, and a key index calculus
// cannot take with its own.
TEST_F(CliLab, TraceOfADiscreteLogarithmRefusesAKeyAsDlogDoes) {
    const char *keys[] = {
        "p = 559319\nalpha = 109142\nbeta = 0\n",       // beta = 0
        "p = 559319\nalpha = 109142\nbeta = 559319\n",  // beta = p
        "p = 559319\nalpha = -109142\nbeta = 332745\n", // a negative value
        "p = 1000000000001\nalpha = 2\nbeta = 3\n",     // p composite
        "p = 559319\nalpha = 559318\nbeta = 332745\n",  // alpha of order 2: no logarithm
    };
    for (const char *key : keys) {
        SCOPED_TRACE(key);
        TempFile file("trace_dlog_refused", key);
        CliRun trace = run({"trace", "dlog", file.path.c_str()});
        CliRun dlog = run({"dlog", file.path.c_str()});
        EXPECT_NE(trace.status, 0);
        EXPECT_EQ(trace.status, dlog.status);
        EXPECT_EQ(trace.err, dlog.err);
        EXPECT_EQ(trace.out, "");
    }
    // Too small for index calculus, which dlog solves by other means.
    TempFile small("trace_dlog_small", "p = 23\nalpha = 5\nbeta = 8\n");
    CliRun r = run({"trace", "dlog", small.path.c_str()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(
        flat(r.err).find("trace dlog shows index calculus, which takes a p of 20 to 256 bits"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
    // A method that is no index calculus, and the number field sieve below its sizes: refused
    // before any run, as dlog refuses the latter.
    CliRun keygen = run({"--at", "@1766369000", "keygen", "48"});
    ASSERT_EQ(keygen.status, 0) << keygen.err;
    TempFile key48("trace_dlog_48", keygen.out.substr(0, keygen.out.find("\na ")) + "\n");
    const struct {
        const char *method, *reason;
    } methods[] = {
        {"rho", "trace dlog shows index calculus: its --method is index or nfs"},
        {"bsgs", "trace dlog shows index calculus: its --method is index or nfs"},
        {"nfs", "--method nfs: the number field sieve takes a p of 60 to 256 bits; this p has 48 "
                "bits"},
    };
    for (const auto &m : methods) {
        SCOPED_TRACE(m.method);
        CliRun refused = run({"--method", m.method, "trace", "dlog", key48.path.c_str()});
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(flat(refused.err).find(m.reason), std::string::npos) << refused.err;
        EXPECT_EQ(refused.out, "");
    }
}

// The wrapper breaks a line only where it would pass the width: a text exactly as wide stays
// whole, one column narrower breaks at its last blank, never between an operator and its
// operands nor at a blank that must not break.
TEST(Layout, WrappedBreaksAtTheWidthAndNotBefore) {
    const std::string text = "  alpha^a = beta mod p, checked"; // 31 columns
    const std::string glued = std::string("  log") + NO_BREAK + "alpha and log" + NO_BREAK + "v";
    struct Case {
        std::string text;
        size_t width, hang;
        const char *expected;
    } cases[] = {
        {text, 31, 0, "  alpha^a = beta mod p, checked"},
        {text, 32, 0, "  alpha^a = beta mod p, checked"},
        {text, 30, 0, "  alpha^a = beta mod p,\n  checked"},
        {text, 30, 2, "  alpha^a = beta mod p,\n    checked"},
        // "alpha^a = beta" never breaks at its operator: longer than the line, it stays whole.
        {text, 15, 0, "  alpha^a = beta\n  mod p,\n  checked"},
        {glued, 20, 0, "  log alpha and\n  log v"}, // 21 columns
        {glued, 21, 0, "  log alpha and log v"},
        {glued, 22, 0, "  log alpha and log v"},
        {glued, 10, 0, "  log alpha\n  and\n  log v"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(wrapped(c.text, c.width, c.hang), c.expected)
            << c.text << " at width " << c.width << ", hang " << c.hang;
}

// Both reseeds of a key pair read one second: the stream repeats, and the trace says where.
TEST_F(CliLab, TraceOfAKeyPointsOutRepeatedDraws) {
    CliRun r = run({"--at", "@1797933614", "trace", "keygen", "24"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Candidate 1 is search 1's start, refused since alpha^q = 1; a is search 2's start.
    size_t candidate = r.out.find("candidate 1   4821525");
    ASSERT_NE(candidate, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(the start of search 1 again", candidate), std::string::npos);
    size_t draw = r.out.find("draw 2  15090234   accepted");
    ASSERT_NE(draw, std::string::npos) << r.out;
    // a is the kept search's start, 209 below p = 15090443.
    EXPECT_NE(r.out.find("(the start of search 2 again", draw), std::string::npos);
    EXPECT_NE(r.out.find("p - a = 209)", draw), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("draw 1  15374691   above p - 2: refused"), std::string::npos);
    EXPECT_NE(r.out.find("shorter than 24 bits: thrown away"), std::string::npos);
    // The search tests from start + 2 for an odd start, from start + 1 for an even one, and
    // counts what it tests: 4821527 to 4821899 are 187 odd numbers.
    EXPECT_NE(r.out.find("first tried  4821527   then every second: 187 candidates"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("first tried 15090235   then every second: 105 candidates"),
              std::string::npos);
    EXPECT_NE(r.out.find("alpha^q = p - 1 = -1: accepted"), std::string::npos);
}

// Encryption in the key's own second draws the key's own numbers again, and the trace says so.
TEST_F(CliLab, TraceOfAnEncryptionInTheKeysOwnSecond) {
    CliRun key = run({"--at", "@1797933600", "keygen", "24"});
    TempFile keyfile("own_second_key", key.out);
    CliRun same = run({"--at", "@1797933600", "trace", "encrypt", keyfile.path.c_str()}, "Hallo");
    EXPECT_NE(same.out.find("k equals the key's alpha"), std::string::npos) << same.out;
    EXPECT_NE(same.out.find("c1 equals beta"), std::string::npos) << same.out;
    CliRun later = run({"--at", "@1797933601", "trace", "encrypt", keyfile.path.c_str()}, "Hallo");
    EXPECT_EQ(later.out.find("equals"), std::string::npos) << later.out;
}

// A stream buffer that takes nothing, as a full disk does: every write through it fails.
struct RefusingOutput : std::streambuf {
    int_type overflow(int_type) override { return traits_type::eof(); }
};

// Standard input of head and then fill for ever (up to a cap far beyond what any verb should read,
// so that a reader that does not stop shows in served, not as a hang).
struct EndlessInput : std::streambuf {
    std::string head;
    char fill;
    size_t served = 0;
    char chunk[1 << 12];
    EndlessInput(const std::string &head_, char fill_) : head(head_), fill(fill_) {}
    int_type underflow() override {
        if (served >= (size_t(8) << 20))
            return traits_type::eof();
        size_t n = 0;
        for (; n < sizeof chunk && served + n < head.size(); ++n)
            chunk[n] = head[served + n];
        for (; n < sizeof chunk; ++n)
            chunk[n] = fill;
        served += n;
        setg(chunk, chunk, chunk + n);
        return traits_type::to_int_type(chunk[0]);
    }
};

// Every verb writes to a stream that fails: each says so and ends with 2, never with 0 as if its
// output (a key found, a text) had been written. The same runs on a stream that works end with 0.
TEST_F(CliLab, OutputThatCannotBeWrittenIsAnErrorOfEveryVerb) {
    CliRun key = run({"--at", "@1766369000", "keygen", "40"});
    ASSERT_EQ(key.status, 0);
    TempFile keyfile("unwritten_key", key.out);
    TempFile pubfile("unwritten_public", key.out.substr(0, key.out.find("\na ") + 1));
    CliRun cipher = run({"--at", "@1766369000", "encrypt", pubfile.path.c_str()}, "Hallo");
    ASSERT_EQ(cipher.status, 0);
    const char *k = keyfile.path.c_str(), *pk = pubfile.path.c_str();
    struct Case {
        std::vector<const char *> args;
        std::string input;
    };
    const Case cases[] = {
        {{"--help"}, ""},
        {{"keygen", "40"}, ""},
        {{"encrypt", pk}, "Hallo"},
        {{"decrypt", k}, cipher.out},
        {{"trace", "keygen", "24"}, ""},
        {{"--json", "trace", "keygen", "24"}, ""},
        {{"trace", "encrypt", pk}, "Hallo"},
        {{"trace", "decrypt", k}, cipher.out},
        {{"--json", "trace", "decrypt", k}, cipher.out},
        {{"trace", "dlog", pk}, ""},
        {{"recover-key", pk, "--from", "@1766369000", "--to", "@1766369000"}, ""},
        {{"recover-text", pk, "--from", "@1766369000", "--to", "@1766369000"}, cipher.out},
        {{"dlog", pk}, ""},
        {{"leak", k}, cipher.out},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0] + std::string(" ") + (c.args.size() > 1 ? c.args[1] : ""));
        CliRun works = run(c.args, c.input);
        EXPECT_EQ(works.status, 0) << works.err;
        std::vector<const char *> args = c.args;
        args.insert(args.begin(), "vorpelk-cli");
        std::istringstream in(c.input);
        RefusingOutput refusing;
        std::ostream out(&refusing);
        std::ostringstream err;
        EXPECT_EQ(run_cli(static_cast<int>(args.size()), args.data(), in, out, err), 2);
        EXPECT_NE(err.str().find("vorpelk-cli: standard output was not written whole"),
                  std::string::npos)
            << err.str();
    }
}

// A key file is read whole, or refused with the reason: a directory, a zero byte, more than
// 64 KB. Names from it are shown with every control byte and byte that is not UTF-8 escaped.
TEST_F(Cli, KeyFilesReadWholeOrRefusedAndTheirNamesShownEscaped) {
    const std::string key = "p = 23\nalpha = 5\nbeta = 8\n";
    struct Case {
        std::string content;
        int status;
        const char *said;
    };
    const Case cases[] = {
        // Read up to the zero byte, this p would be 23.
        {std::string("p = 23\0"
                     "999\nalpha = 5\nbeta = 8\n",
                     31),
         2, "line 1 holds a zero byte"},
        {std::string("p = 23\nalpha = 5\nbeta = 8\n\0", 27), 2, "line 4 holds a zero byte"},
        {"\033]0;PWNED\007\033[2Jevil = 5\n", 2, "\"\\x1b]0;PWNED\\x07\\x1b[2Jevil\""},
        // C1's CSI, a lone continuation byte, an overlong slash, a byte no UTF-8 has.
        {"\xc2\x9b"
         "2J\x80\xc0\xaf\xff = 5\n",
         2, "\"\\xc2\\x9b2J\\x80\\xc0\\xaf\\xff\""},
        {"gr\xc3\xbc\xc3\x9f"
         "e \xe2\x82\xac = 5\n",
         2,
         "\"gr\xc3\xbc\xc3\x9f"
         "e \xe2\x82\xac\""},
        {key + std::string(MAX_KEY_FILE_BYTES - key.size(), '\n'), 0, nullptr},
        {key + std::string(MAX_KEY_FILE_BYTES + 1 - key.size(), '\n'), 2, "more than 65536 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content.substr(0, 40));
        TempFile keyfile("read_whole_key", c.content);
        CliRun r = run({"encrypt", keyfile.path.c_str()}, "x");
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.said) {
            EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        }
        for (char ch : r.err)
            EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << r.err;
    }
    CliRun folder = run({"encrypt", testing::TempDir().c_str()}, "x");
    EXPECT_EQ(folder.status, 2);
    EXPECT_NE(folder.err.find("cannot read"), std::string::npos) << folder.err;
    EXPECT_NE(folder.err.find("Is a directory"), std::string::npos) << folder.err;
    // Words of the command line are shown escaped as well.
    CliRun option = run({"--\033[2J", "keygen", "40"});
    EXPECT_EQ(option.status, 2);
    EXPECT_NE(option.err.find("unknown option --\\x1b[2J"), std::string::npos) << option.err;
}

// A line without "=" goes on with the value before it only when it holds digits of the radix and
// nothing else; a message about such a value names all its lines.
TEST_F(Cli, ALineWithoutEqualsContinuesOnlyTheDigitsOfANumber) {
    struct Case {
        const char *text;
        int radix;
        const char *p;   // the value read, or nullptr when the file is refused
        const char *why; // the reason's start
    };
    const Case cases[] = {
        {"p = 12\n34\n", 10, "12\r\n34", ""},
        {"p = 12\r\n  34 \r\n\r\n56\r\nalpha = 5", 10, "12\r\n34\r\n56", ""},
        {"p = 12\nfF\n", 16, "12\r\nfF", ""},
        {"p = 12\nff\n", 10, nullptr,
         "line 2 is not \"name = value\", nor digits of radix 10 that continue"},
        {"p = 12\n34x\n", 10, nullptr, "line 2 is not"},
        {"p = 12\n3 4\n", 10, nullptr, "line 2 is not"},
        {"p = 12\n-34\n", 10, nullptr, "line 2 is not"},
        {"beta = 5\n12345 = 6\n", 10, nullptr, "line 2 names \"12345\""},
        {"34\np = 12\n", 10, nullptr, "line 1 is not \"name = value\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        KeyFile key;
        std::string why;
        EXPECT_EQ(parse_key_file(key, why, c.text, c.radix), c.p != nullptr);
        if (c.p) {
            EXPECT_EQ(key.p, c.p);
        } else {
            EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
        }
    }
    TempFile not_number("continued_key", "alpha = 5\np = 1x\n2\n3\nbeta = 8\n");
    CliRun r = run({"encrypt", not_number.path.c_str()}, "x");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("lines 2 to 4: the value of p"), std::string::npos) << r.err;
    TempFile composite("continued_key", "p = 1\n5\nalpha = 5\nbeta = 8\n");
    r = run({"encrypt", composite.path.c_str()}, "x");
    EXPECT_NE(r.err.find("p (lines 1 to 2 of the key file) is not a prime"), std::string::npos)
        << r.err;
}

// Standard input is read up to its end, its first zero byte or just past the limit, and never
// further.
TEST_F(Cli, StandardInputIsReadUpToItsLimitOrItsZeroByte) {
    const size_t none = std::string::npos;
    struct Case {
        std::string input;
        size_t limit;
        ReadEnd end;
        const char *text; // what was read, for an input read whole
        size_t zero;
    };
    const Case cases[] = {
        {"", 0, READ_DONE, "", none},
        {"12_34_", 6, READ_DONE, "12_34_", none},
        {"12_34_5", 6, READ_TOO_LONG, nullptr, none},
        {std::string("12_\0"
                     "34_5678",
                     11),
         3, READ_DONE, "12_", 3},
        {std::string("\0"
                     "12",
                     3),
         0, READ_DONE, "", 0},
        {std::string(100000, '7') + std::string(1, '\0'), 100000, READ_DONE, nullptr, 100000},
        {std::string(100001, '7'), 100000, READ_TOO_LONG, nullptr, none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input.substr(0, 12) + " limit " + std::to_string(c.limit));
        std::istringstream in(c.input);
        std::string text;
        size_t zero = 7;
        EXPECT_EQ(read_input(text, &zero, in, c.limit), c.end);
        if (c.text) {
            EXPECT_EQ(text, c.text);
        }
        if (c.end == READ_DONE) {
            EXPECT_EQ(zero, c.zero);
        }
    }
    // The verbs that read a ciphertext stop at its zero byte and read nothing of what follows.
    CliRun key = run({"--at", "@1766369000", "keygen", "40"});
    TempFile keyfile("endless_key", key.out);
    CliRun cipher = run({"--at", "@1766369000", "encrypt", keyfile.path.c_str()}, "Hallo");
    for (const char *verb : {"decrypt", "leak", "trace decrypt"}) {
        SCOPED_TRACE(verb);
        EndlessInput endless(cipher.out + std::string(1, '\0'), '9');
        std::istream in(&endless);
        std::vector<const char *> args = {"vorpelk-cli", verb, keyfile.path.c_str()};
        if (std::string(verb) == "trace decrypt")
            args = {"vorpelk-cli", "trace", "decrypt", keyfile.path.c_str()};
        std::ostringstream out, err;
        EXPECT_EQ(run_cli(static_cast<int>(args.size()), args.data(), in, out, err), 0)
            << err.str();
        EXPECT_LE(endless.served, size_t(1) << 16);
    }
}

} // namespace
