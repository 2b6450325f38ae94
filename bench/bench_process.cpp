// Times whole vorpelk-cli processes: a 200-bit keygen at different clock seconds against
// --help, started alternately, so that both meet the same machine; prints the medians and
// their ratio, the goal being at most 1.5.
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char **environ;

namespace {

// Runs the program with its standard output thrown away; returns the wall time in ms, or a
// negative value when it did not run or failed.
double run_ms(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    int status = 0;
    bool ok = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
              waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    return ok ? std::chrono::duration<double, std::milli>(end - start).count() : -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: vorpelk-bench-process PATH-OF-VORPELK-CLI\n");
        return 2;
    }
    const std::string cli = argv[1];
    constexpr int RUNS = 40;
    constexpr int ROUNDS = 5;
    // A first run of each puts the program and its libraries into the page cache.
    run_ms({cli, "--help"});
    run_ms({cli, "--at", "@1766369000", "keygen", "200"});
    std::vector<double> ratios;
    printf("## Whole vorpelk-cli processes: median of %d runs (ms)\n\n", RUNS);
    printf("| round | --help | keygen 200 | keygen / --help |\n| ---: | ---: | ---: | ---: |\n");
    for (int round = 0; round < ROUNDS; ++round) {
        std::vector<double> help, keygen;
        for (int i = 0; i < RUNS; ++i) {
            std::string at = "@" + std::to_string(1766369000 + 7919 * (RUNS * round + i));
            double h = run_ms({cli, "--help"});
            double k = run_ms({cli, "--at", at, "keygen", "200"});
            if (h < 0 || k < 0) {
                fprintf(stderr, "vorpelk-bench-process: %s did not run\n", cli.c_str());
                return 1;
            }
            help.push_back(h);
            keygen.push_back(k);
        }
        double ratio = median(keygen) / median(help);
        ratios.push_back(ratio);
        printf("| %d | %.2f | %.2f | %.2f |\n", round + 1, median(help), median(keygen), ratio);
    }
    double ratio = median(ratios);
    printf("\n| Goal | Measured | Met |\n| --- | ---: | :---: |\n");
    printf("| a whole 200-bit keygen within 1.5 times --help (median round) | %.2f | %s |\n", ratio,
           ratio <= 1.5 ? "yes" : "no");
    return 0;
}
