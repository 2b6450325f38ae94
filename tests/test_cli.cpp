// Tests of vorpelk-cli run in process: verbs, options, messages and exit statuses.
#include "cli/cli.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/leak_check.h"

#include <gtest/gtest.h>

#include <gmp.h>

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
    for (std::vector<const char *> args : {std::vector<const char *>{"--radix", "16", "keygen", "20"},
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
