// Entry of vorpelk-cli.
#include "cli/cli.h"

#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

int main(int argc, char **argv) {
    std::ios::sync_with_stdio(false);
#ifdef _WIN32
    error_is_terminal = _isatty(_fileno(stderr)) != 0;
#else
    error_is_terminal = isatty(STDERR_FILENO) != 0;
#endif
    int status = run_cli(argc, argv, std::cin, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
