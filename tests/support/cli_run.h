// Runs vorpelk-cli in process on a given standard input, and files for it to read.
#pragma once

#include "cli/cli.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

struct CliRun {
    int status;
    std::string out, err;
};

inline CliRun run_cli_with(std::vector<const char *> args, const std::string &input = "") {
    args.insert(args.begin(), "vorpelk-cli");
    std::istringstream in(input);
    std::ostringstream out, err;
    int status = run_cli(static_cast<int>(args.size()), args.data(), in, out, err);
    return {status, out.str(), err.str()};
}

// A file in the test's temporary folder, removed again at the end of the test. The test runner
// runs several test processes at once, so the name holds the process's number.
struct CliTempFile {
    std::string path;
    CliTempFile(const std::string &name, const std::string &content, int mode = 0600)
        : path(testing::TempDir() + "vorpelk_" + std::to_string(getpid()) + "_" + name) {
        FILE *f = fopen(path.c_str(), "wb");
        fwrite(content.data(), 1, content.size(), f);
        fclose(f);
        chmod(path.c_str(), static_cast<mode_t>(mode));
    }
    ~CliTempFile() { remove(path.c_str()); }
    CliTempFile(const CliTempFile &) = delete;
    CliTempFile &operator=(const CliTempFile &) = delete;
};
