// The benchmark program: runs the benchmarks, then prints the ratios that the speed goals name,
// each from measurements taken side by side in the same run, as a Markdown table.
#include "bench/bench.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Keeps every result as the console shows it: for repeated runs the fastest where the
// benchmark computes it (the texts), else the median (the key pairs, whose repetitions are the
// seeds); a single run as it is.
class CollectingReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            const std::string &name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "min")
                    fastest.insert(name);
                else if (run.aggregate_name != "median" || fastest.count(name))
                    continue;
            }
            times[name] = run.GetAdjustedRealTime();
            for (const auto &counter : run.counters)
                counters[name + ":" + counter.first] = counter.second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times; // milliseconds
    std::map<std::string, double> counters;
    std::set<std::string> fastest;
};

bool has(const std::map<std::string, double> &m, const std::string &key) {
    return m.find(key) != m.end();
}

std::string cell(double value, const char *format = "%.2f") {
    char text[64];
    snprintf(text, sizeof(text), format, value);
    return text;
}

struct Goal {
    std::string what;
    bool measured, met;
    std::string value;
};

void print_summary(const CollectingReporter &r) {
    const auto &t = r.times;
    std::vector<Goal> goals;
    auto goal = [&](const std::string &what, bool measured, bool met, const std::string &value) {
        goals.push_back({what, measured, met, value});
    };

    printf("\n## Key pairs: median over %d clock seconds (ms)\n\n", KEY_SEEDS);
    printf("| bits | this program | plain search | OpenSSL safe prime | plain / this | OpenSSL / "
           "this |\n");
    printf("| ---: | ---: | ---: | ---: | ---: | ---: |\n");
    for (unsigned bits : KEY_BITS) {
        std::string b = std::to_string(bits);
        std::string fast = "keypair/fast/" + b, plain = "keypair/plain/" + b;
        std::string openssl = "safeprime/openssl/" + b;
        bool f = has(t, fast), p = has(t, plain), o = has(t, openssl);
        printf("| %u | %s | %s | %s | %s | %s |\n", bits,
               f ? cell(t.at(fast), "%.3f").c_str() : "-",
               p ? cell(t.at(plain), "%.3f").c_str() : "-",
               o ? cell(t.at(openssl), "%.3f").c_str() : "-",
               f && p ? cell(t.at(plain) / t.at(fast), "%.1f").c_str() : "-",
               f && o ? cell(t.at(openssl) / t.at(fast), "%.1f").c_str() : "-");
        if (bits == 200)
            goal("200-bit key pair at least 10 times the plain search", f && p,
                 f && p && t.at(plain) / t.at(fast) >= 10,
                 f && p ? cell(t.at(plain) / t.at(fast), "%.1f") : "-");
        if (bits >= 200)
            goal(b + "-bit key pair faster than OpenSSL's safe prime", f && o,
                 f && o && t.at(openssl) > t.at(fast),
                 f && o ? cell(t.at(openssl) / t.at(fast), "%.1f") : "-");
    }

    printf("\n## Encryption and decryption at 200 bits: fastest of five runs (ms)\n\n");
    printf("| text | encrypt plain | encrypt fast | plain / fast | decrypt plain | decrypt fast "
           "| plain / fast |\n");
    printf("| ---: | ---: | ---: | ---: | ---: | ---: | ---: |\n");
    for (unsigned long bytes : TEXT_SIZES) {
        std::string s = size_name(bytes);
        std::string ep = "encrypt/plain/" + s, ef = "encrypt/fast/" + s;
        std::string dp = "decrypt/plain/" + s, df = "decrypt/fast/" + s;
        bool e = has(t, ep) && has(t, ef), d = has(t, dp) && has(t, df);
        printf("| %s | %s | %s | %s | %s | %s | %s |\n", s.c_str(),
               has(t, ep) ? cell(t.at(ep), "%.3f").c_str() : "-",
               has(t, ef) ? cell(t.at(ef), "%.3f").c_str() : "-",
               e ? cell(t.at(ep) / t.at(ef)).c_str() : "-",
               has(t, dp) ? cell(t.at(dp), "%.3f").c_str() : "-",
               has(t, df) ? cell(t.at(df), "%.3f").c_str() : "-",
               d ? cell(t.at(dp) / t.at(df)).c_str() : "-");
        if (bytes == (1ul << 20)) {
            goal("encryption of 1 MB at least 3 times the plain form", e,
                 e && t.at(ep) / t.at(ef) >= 3, e ? cell(t.at(ep) / t.at(ef)) : "-");
            goal("decryption of 1 MB at least 1.4 times the plain form", d,
                 d && t.at(dp) / t.at(df) >= 1.4, d ? cell(t.at(dp) / t.at(df)) : "-");
        }
    }

    printf("\n## Cost per byte, relative to 1 KB (fast forms)\n\n");
    printf("| text | encrypt | decrypt | encrypt command's engine work | decrypt command's "
           "engine work |\n");
    printf("| ---: | ---: | ---: | ---: | ---: |\n");
    const char *families[] = {"encrypt/fast/", "decrypt/fast/", "encrypt-text/fast/",
                              "decrypt-text/fast/"};
    std::map<std::string, std::pair<double, double>> spread; // lowest and highest relative cost
    for (unsigned long bytes : TEXT_SIZES) {
        printf("| %s |", size_name(bytes).c_str());
        for (const char *family : families) {
            std::string first = family + size_name(TEXT_SIZES[0]);
            std::string here = family + size_name(bytes);
            if (!has(t, first) || !has(t, here)) {
                printf(" - |");
                continue;
            }
            double relative = (t.at(here) / bytes) / (t.at(first) / TEXT_SIZES[0]);
            printf(" %s |", cell(relative).c_str());
            auto &s = spread.emplace(family, std::make_pair(relative, relative)).first->second;
            s.first = relative < s.first ? relative : s.first;
            s.second = relative > s.second ? relative : s.second;
        }
        printf("\n");
    }
    for (const char *family : families) {
        auto found = spread.find(family);
        bool measured = found != spread.end();
        double highest = measured ? found->second.second : 0;
        double lowest = measured ? found->second.first : 0;
        goal(std::string("cost per byte of ") + family + "* at most 1.2 times that of 1 KB",
             measured, measured && highest <= 1.2,
             measured ? cell(lowest) + " to " + cell(highest) : "-");
    }

    printf("\n## Peak memory of the commands' engine work, per byte of plaintext\n\n");
    printf("Held: the allocations live at once; resident: the process's pages, which also keep "
           "the freed memory that the allocator holds on to.\n\n");
    printf("| text | encrypt, held | encrypt, resident | decrypt, held | decrypt, resident |\n");
    printf("| ---: | ---: | ---: | ---: | ---: |\n");
    for (unsigned long bytes : {1ul << 20, 1ul << 23}) {
        std::string s = size_name(bytes);
        printf("| %s |", s.c_str());
        for (const char *what : {"encrypt", "decrypt"}) {
            std::string name = std::string("peak/") + what + "/" + s;
            std::string held = name + ":held_per_byte", resident = name + ":resident_per_byte";
            bool m = has(r.counters, held) && has(r.counters, resident);
            printf(" %s | %s |", m ? cell(r.counters.at(held), "%.1f").c_str() : "-",
                   m ? cell(r.counters.at(resident), "%.1f").c_str() : "-");
            goal(std::string("peak memory of ") + what + " " + s +
                     " held at most 12 times the text (resident in brackets)",
                 m, m && r.counters.at(held) <= 12,
                 m ? cell(r.counters.at(held), "%.1f") + " (" +
                         cell(r.counters.at(resident), "%.1f") + ")"
                   : "-");
        }
        printf("\n");
    }

    printf("\n## Goals\n\n| goal | measured | met |\n| --- | ---: | --- |\n");
    for (const Goal &g : goals)
        printf("| %s | %s | %s |\n", g.what.c_str(), g.value.c_str(),
               !g.measured ? "not run"
               : g.met     ? "yes"
                           : "NO");
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 4 && strcmp(argv[1], "--peak-memory") == 0)
        return run_peak_memory_child(argv[2], strtoul(argv[3], nullptr, 10));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    register_key_pair_benchmarks();
    register_cipher_benchmarks();
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_summary(reporter);
    benchmark::Shutdown();
    return 0;
}
