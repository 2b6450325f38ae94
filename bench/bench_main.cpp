// The benchmark program: runs the benchmarks, then prints the ratios and rates that the speed
// goals name, each from measurements taken side by side in the same run, as Markdown tables.
#include "bench/bench.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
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

using GoalAdder = std::function<void(const std::string &, bool, bool, const std::string &)>;

// A number with its thousands marked, or in powers of ten beyond a billion.
std::string amount(double value) {
    if (value >= 1e9)
        return cell(value, "%.3g");
    char text[64];
    snprintf(text, sizeof(text), "%.0f", value);
    std::string digits = text, out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

// The attacks of the teaching lab, on one thread and on all of them, beside their goals.
void print_attacks(const CollectingReporter &r, const GoalAdder &goal) {
    const auto &c = r.counters;
    const std::string all = std::to_string(attack_threads());
    const double year = 366 * 86400.0, day = 86400.0;
    auto value = [&](const std::string &name, const char *counter, double *out) {
        auto found = c.find(name + ":" + counter);
        if (found == c.end())
            return false;
        *out = found->second;
        return true;
    };

    printf("\n## Attacks: seconds scanned per second, on one thread and on %s threads\n\n",
           all.c_str());
    printf("Every candidate of every second is looked at (a key or ciphertext from outside the "
           "window); a year is 366 days.\n\n");
    printf("| search | candidates a second | one thread | %s threads | a year, one thread (s) | "
           "a year, %s threads (s) |\n",
           all.c_str(), all.c_str());
    printf("| --- | ---: | ---: | ---: | ---: | ---: |\n");
    double worst_key_year = -1;
    for (unsigned bits : {20u, 64u, 200u}) {
        std::string name = "attack/recover-key/" + std::to_string(bits) + "/";
        double one = 0, many = 0, positions = 0;
        bool m1 = value(name + "1", "rate", &one), mn = value(name + all, "rate", &many);
        value(name + "1", "positions", &positions);
        printf("| recover-key, %u-bit key | %s | %s | %s | %s | %s |\n", bits,
               m1 ? cell(positions, "%.0f").c_str() : "-", m1 ? amount(one).c_str() : "-",
               mn ? amount(many).c_str() : "-", m1 ? cell(year / one).c_str() : "-",
               mn ? cell(year / many).c_str() : "-");
        if (m1)
            worst_key_year = std::max(worst_key_year, year / one);
    }
    goal("recover-key: a year of seconds in under 10 s on one core (slowest key size)",
         worst_key_year >= 0, worst_key_year >= 0 && worst_key_year < 10,
         worst_key_year >= 0 ? cell(worst_key_year) + " s" : "-");
    double text_one = 0, text_many = 0;
    bool t1 = value("attack/recover-text/200/1", "rate", &text_one);
    bool tn = value("attack/recover-text/200/" + all, "rate", &text_many);
    printf("| recover-text, 200-bit key | 1 | %s | %s | %s | %s |\n",
           t1 ? amount(text_one).c_str() : "-", tn ? amount(text_many).c_str() : "-",
           t1 ? cell(year / text_one).c_str() : "-", tn ? cell(year / text_many).c_str() : "-");
    goal("recover-text, 200-bit key: a day in under 0.5 s on one core", t1,
         t1 && day / text_one < 0.5, t1 ? cell(day / text_one, "%.3f") + " s" : "-");
    goal("recover-text, 200-bit key: a year in under 2 minutes on one core", t1,
         t1 && year / text_one < 120, t1 ? cell(year / text_one, "%.1f") + " s" : "-");

    printf("\n## Attacks: discrete logarithm\n\n");
    printf("Pollard's rho on one thread; expected steps 1.35 sqrt(q) for a key's q = (p - 1) / "
           "2.\n\n");
    printf("| key | rho steps per second | expected steps | expected time, one thread |\n");
    printf("| ---: | ---: | ---: | ---: |\n");
    for (unsigned bits : DLOG_BENCH_BITS) {
        std::string name = "attack/rho/" + std::to_string(bits);
        double rate = 0, steps = 0, seconds = 0;
        bool m = value(name, "rate", &rate) && value(name, "expected_steps", &steps) &&
                 value(name, "expected_seconds", &seconds);
        std::string shown = !m                        ? "-"
                            : seconds > 3.156e7 * 1e3 ? cell(seconds / 3.156e7, "%.3g") + " years"
                            : seconds > 3.156e7       ? cell(seconds / 3.156e7, "%.1f") + " years"
                                                      : cell(seconds, "%.3g") + " s";
        printf("| %u bits | %s | %s | %s |\n", bits, m ? amount(rate).c_str() : "-",
               m ? amount(steps).c_str() : "-", shown.c_str());
        double limit = bits == 48 ? 1 : bits == 56 ? 10 : bits == 64 ? 120 : -1;
        if (limit > 0)
            goal("dlog, " + std::to_string(bits) + "-bit key: under " +
                     (limit >= 60 ? cell(limit / 60, "%.0f") + " minutes"
                                  : cell(limit, "%.0f") + " s") +
                     " on one core, expected",
                 m, m && seconds < limit, m ? cell(seconds, "%.3g") + " s" : "-");
    }
    double bsgs = 0;
    if (value("attack/bsgs/48", "rate", &bsgs))
        printf("\nBaby-step giant-step, 48-bit key: %s steps per second (table of 2^15).\n",
               amount(bsgs).c_str());
    printf("\n| whole logarithm | one thread (median s) | %s threads (median s) | steps walked / "
           "expected |\n",
           all.c_str());
    printf("| ---: | ---: | ---: | ---: |\n");
    for (unsigned bits : {48u, 56u, 64u}) {
        std::string name = "attack/dlog/" + std::to_string(bits) + "/";
        double one = 0, many = 0, ratio = 0;
        bool m1 = value(name + "1", "median_seconds", &one);
        bool mn = value(name + all, "median_seconds", &many);
        bool mr = value(name + (m1 ? "1" : all), "steps_per_expected", &ratio);
        printf("| %u bits | %s | %s | %s |\n", bits, m1 ? cell(one, "%.3f").c_str() : "-",
               mn ? cell(many, "%.3f").c_str() : "-", mr ? cell(ratio).c_str() : "-");
    }
}

// The relation filter on two million rows: each step's system and time, and the peak memory.
void print_filter(const CollectingReporter &r, const GoalAdder &goal) {
    const auto &c = r.counters;
    printf("\n## Relation filter: two million rows shaped like a 200-bit sieve's\n\n");
    double excess_ms = 0;
    bool measured = has(c, "filter/relation-excess/2M:fastest_s");
    if (measured) {
        excess_ms = 1000 * c.at("filter/relation-excess/2M:fastest_s");
        printf("relation_excess (duplicates and singletons, counted), fastest of five runs: %s "
               "ms.\n\n",
               cell(excess_ms, "%.0f").c_str());
    }
    goal("relation_excess of two million rows in under a second", measured,
         measured && excess_ms < 1000, measured ? cell(excess_ms, "%.0f") + " ms" : "-");
    for (const char *run : {"filter/excess-40/2M", "filter/all-kept/2M"}) {
        std::string name = std::string(run) + ":";
        if (!has(c, name + "peak_bytes"))
            continue;
        printf("%s: peak memory %s MB above the input's, recovery of every column modulo a "
               "200-bit prime %s s.\n\n",
               run, cell(c.at(name + "peak_bytes") / 1e6, "%.0f").c_str(),
               cell(c.at(name + "recover_s"), "%.2f").c_str());
        printf("| step | rows | columns | entries | cols * entries | seconds |\n");
        printf("| --- | ---: | ---: | ---: | ---: | ---: |\n");
        const char *steps[] = {"input", "unique", "pruned", "trimmed", "merged"};
        const char *seconds[] = {"", "duplicates_s", "singletons_s", "cliques_s", "merge_s"};
        for (int k = 0; k < 5; ++k) {
            std::string step = name + steps[k];
            double cols = c.at(step + "_cols"), entries = c.at(step + "_entries");
            printf("| %s | %s | %s | %s | %s | %s |\n", steps[k],
                   amount(c.at(step + "_rows")).c_str(), amount(cols).c_str(),
                   amount(entries).c_str(), cell(cols * entries, "%.3g").c_str(),
                   k == 0 ? "" : cell(c.at(name + seconds[k]), "%.3f").c_str());
        }
        printf("\n");
    }
}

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
    // The verb does more than decrypt_pairs (it reads and converts the text and warns about the
    // ciphertext), which the plain form leaves out: a second decryption shows here, not above.
    const std::string verb = "decrypt-verb/fast/1M", plain = "decrypt/plain/1M";
    const bool v = has(t, verb) && has(t, plain);
    printf("\nThe decrypt verb's whole work on 1M (key file, text, the dialog's command, its "
           "warnings): %s ms, plain decrypt_pairs / verb = %s\n",
           has(t, verb) ? cell(t.at(verb), "%.3f").c_str() : "-",
           v ? cell(t.at(plain) / t.at(verb)).c_str() : "-");
    goal("decrypt verb's whole work on 1 MB, warnings included, at least 1.5 times the plain form",
         v, v && t.at(plain) / t.at(verb) >= 1.5, v ? cell(t.at(plain) / t.at(verb)) : "-");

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

    print_attacks(r, goal);
    print_filter(r, goal);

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
    register_attack_benchmarks();
    register_filter_benchmarks();
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_summary(reporter);
    benchmark::Shutdown();
    return 0;
}
