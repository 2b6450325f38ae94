// The benchmark program's parts: the benchmarks each file registers, and the results the summary
// reads back.
#pragma once

#include <string>

// Registers the key pair benchmarks: this program's, the plain search's and OpenSSL's safe
// primes of the same sizes.
void register_key_pair_benchmarks();

// Registers encryption and decryption at 200 bits, plain and fast, of each text size, and the
// peak memory of the commands' engine work.
void register_cipher_benchmarks();

// Registers the attacks of the teaching lab: the key and ciphertext searches over clock seconds
// and the discrete logarithm, on one thread and on attack_threads() threads.
void register_attack_benchmarks();
unsigned attack_threads();

// Registers the relation filter on a system shaped like a 200-bit sieve's: relation_excess, and
// every step with its sizes, times and peak memory.
void register_filter_benchmarks();

// The key sizes whose rho rate is measured; the expected time of a logarithm follows from it.
constexpr unsigned DLOG_BENCH_BITS[] = {48, 56, 64, 200};

// Runs one command's engine work on a text of `bytes` bytes in this process and prints its peak
// memory above the starting point, resident and held, in bytes; `what` is "encrypt" or
// "decrypt". For the child process that measures it.
int run_peak_memory_child(const std::string &what, unsigned long bytes);

// The peak memory of a command's engine work above its start, in bytes: resident, as the system
// counts the process's pages (freed memory the allocator keeps included), and held, the
// allocations live at once (allocator headers included). Negative when it could not be measured.
struct PeakMemory {
    double resident, held;
};
PeakMemory measure_peak_memory(const std::string &what, unsigned long bytes);

// A field of /proc/self/status ("VmRSS", "VmHWM") in bytes (the kernel gives kB), or -1.
long status_bytes(const char *field);

// The text sizes of the cipher benchmarks, and their names.
constexpr unsigned long TEXT_SIZES[] = {1ul << 10, 1ul << 16, 1ul << 20, 1ul << 23};
std::string size_name(unsigned long bytes);

// The key pair sizes, and how many clock seconds (seeds) each is measured over.
constexpr unsigned KEY_BITS[] = {20, 64, 200, 512, 1024};
constexpr int KEY_SEEDS = 50;
// The plain search runs only up to this size; beyond it a key pair takes seconds.
constexpr unsigned PLAIN_KEY_BITS_MAX = 200;
