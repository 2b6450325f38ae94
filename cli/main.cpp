// Entry of vorpelk-cli.
#include "cli/cli.h"

#include <iostream>

int main(int argc, char **argv) {
    std::ios::sync_with_stdio(false);
    int status = run_cli(argc, argv, std::cin, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
