// Discrete logarithms modulo a prime: the private exponent a from p, alpha and beta = alpha^a mod p
// alone. The work splits by the prime factors of alpha's order (Pohlig-Hellman); a safe prime
// leaves one factor q = (p - 1) / 2, whose part must be solved whole: by baby-step giant-step or
// Pollard's rho, generic methods whose cost grows with sqrt(q), or by index calculus
// (lab/index_calculus.h), which uses the prime field's own structure and grows subexponentially.
// The plan measures each on this machine and takes the fastest.
#pragma once

#include "lab/index_calculus.h"
#include "lab/work.h"

#include <gmp.h>

#include <cstddef>

// The largest p the logarithm takes: the Montgomery arithmetic's bound.
constexpr size_t DLOG_MAX_BITS = 256;

enum DlogMethod {
    DLOG_BSGS,     // baby-step giant-step with a hash table of the baby steps
    DLOG_RHO_64,   // Pollard's rho on 64-bit words (p below 2^64)
    DLOG_RHO_WIDE, // Pollard's rho on the engine's Montgomery arithmetic (p up to 256 bits)
    DLOG_INDEX,    // index calculus, for every such part of the order at once
};

// The method a plan takes for its large parts: the fastest by its estimates, or one forced.
enum DlogChoice {
    DLOG_CHOOSE_FASTEST,
    DLOG_CHOOSE_RHO,
    DLOG_CHOOSE_BSGS,
    DLOG_CHOOSE_INDEX, // index calculus, its field chosen by the estimates
    DLOG_CHOOSE_NFS,   // index calculus by the number field sieve
};

enum DlogCheck {
    DLOG_READY,
    DLOG_P_NOT_PRIME,        // p is below 3 or not a probable prime
    DLOG_P_TOO_LARGE,        // p has more than DLOG_MAX_BITS bits
    DLOG_ALPHA_OUT_OF_RANGE, // alpha is not from 1 to p - 1
    DLOG_BETA_OUT_OF_RANGE,  // beta is not from 1 to p - 1
    DLOG_ORDER_NOT_SPLIT,    // p - 1 has a composite factor that the plan could not split
    DLOG_NO_LOGARITHM,       // beta is not a power of alpha
    DLOG_BSGS_TOO_LARGE,     // the forced baby-step giant-step needs a table beyond its limit
    DLOG_INDEX_UNAVAILABLE,  // the forced index calculus has no part to solve, or p is too small
    DLOG_NFS_TOO_SMALL,      // the forced number field sieve, for a p below NFS_MIN_BITS bits
    DLOG_NFS_UNAVAILABLE,    // the forced number field sieve could not plan this p
    DLOG_PLAN_NO_MEMORY,     // the plan's calibration could not obtain its memory
};

// The most baby steps that baby-step giant-step takes: its table of 2^26 slots, 12 bytes each,
// is 805 MB. A part of order above (2^25)^2 = 2^50 needs more: the method cannot run there.
constexpr uint64_t BSGS_MAX_BABY = uint64_t(1) << 25;
constexpr double BSGS_MAX_TABLE_BYTES = 24.0 * BSGS_MAX_BABY;

// One part of the logarithm: a modulo prime^exponent, found digit by digit, each digit a
// logarithm in the subgroup of order prime.
struct DlogPart {
    mpz_t prime;
    unsigned exponent;
    DlogMethod method;
    double steps;        // expected group operations of the generic method chosen, all digits
    double rho_seconds;  // expected time of Pollard's rho on the plan's threads
    double bsgs_seconds; // expected time of baby-step giant-step (one thread); < 0: cannot run
    double bsgs_baby;    // the baby steps of its full table: the square root of the prime
    double bsgs_bytes;   // that table's memory
    bool index_possible; // index calculus can solve this part (exponent 1, prime above 2^16)
};

constexpr size_t MAX_DLOG_FACTORS = 64;
struct DlogPlan {
    bool safe_prime;     // p - 1 = 2q with q prime
    mpz_t order;         // the order of alpha; p - 1 when alpha is a generator
    size_t factor_count; // the prime factors of p - 1 and their exponents
    mpz_t factors[MAX_DLOG_FACTORS];
    unsigned factor_exponents[MAX_DLOG_FACTORS];
    size_t part_count; // one part per prime factor of the order
    DlogPart parts[MAX_DLOG_FACTORS];
    unsigned threads;
    double rho_rate;  // rho steps per second of one thread, from a calibration run; 0 if none ran
    double bsgs_rate; // baby and giant steps per second, likewise
    double steps;     // expected group operations of the generic parts
    double seconds;   // expected time in all
    DlogChoice choice;
    bool index_planned; // index_estimate holds the plan of index calculus for its parts
    IcEstimate index_estimate;
    double index_seconds;   // its expected time, for the parts index_possible
    double generic_seconds; // the fastest generic methods' for the same parts
    size_t index_parts;
    mpz_t index_moduli[IC_MAX_MODULI]; // the primes of the parts DLOG_INDEX solves
};

// Initialises every number of plan; dlog_plan_clear clears them.
void dlog_plan_init(DlogPlan &plan);
void dlog_plan_clear(DlogPlan &plan);

// Fills plan (initialised) for the logarithm of beta to the base alpha modulo p, to run on up to
// threads threads: factors p - 1, finds the order of alpha, and chooses each part's method by a
// short calibration of each on this machine (or takes the one choice forces). The plan is usable
// only when DLOG_READY returns.
DlogCheck dlog_plan(DlogPlan &plan, const mpz_t p, const mpz_t alpha, const mpz_t beta,
                    unsigned threads, DlogChoice choice = DLOG_CHOOSE_FASTEST);

// Runs the plan: on SEARCH_FOUND sets a (initialised by the caller) to the least a >= 0 with
// alpha^a = beta mod p, checked before it returns (dlog_combine); a < plan.order. On any other
// status a is left as it was: SEARCH_NOTHING when the parts' residues give no such a. The result
// never depends on the number of threads. Progress: the generic parts count group operations in
// control.done against plan.steps with phase 0; index calculus shows its own phases (IcPhase). run,
// when given (initialised), keeps what index calculus made, for a trace.
SearchStatus dlog_run(mpz_t a, const DlogPlan &plan, const mpz_t p, const mpz_t alpha,
                      const mpz_t beta, WorkControl &control, IcRun *run = nullptr);

// The last step of dlog_run: sets a (initialised) to the x below plan.order with x =
// residues[i] modulo plan.parts[i].prime^exponent for every part (Chinese remainders) and returns
// true, when alpha^x = beta mod p; false, with a unchanged, when the residues give no such x (a
// part left out of the plan, a residue wrong). That x is then the least a with alpha^a = beta.
bool dlog_combine(mpz_t a, const DlogPlan &plan, const mpz_t *residues, const mpz_t p,
                  const mpz_t alpha, const mpz_t beta);

// Sets x (initialised) to the logarithm of h to the base g in the subgroup of prime order l modulo
// the prime p, by the method given (DLOG_RHO_64 only for p below 2^64), on up to threads threads;
// g of order l and h in its subgroup. SEARCH_FOUND with x checked, or SEARCH_STOPPED, or
// SEARCH_NO_MEMORY.
SearchStatus dlog_prime_order(mpz_t x, DlogMethod method, const mpz_t p, const mpz_t l,
                              const mpz_t g, const mpz_t h, unsigned threads, WorkControl &control);

// Rho steps per second of one thread on the group modulo p (DLOG_RHO_64 or DLOG_RHO_WIDE), from a
// run of a few milliseconds.
double dlog_rho_rate(DlogMethod method, const mpz_t p);

// The steps rho expects for a subgroup of prime order l (1.35 sqrt(l) for its walk, measured),
// from which its time at a rate follows.
double dlog_rho_expected_steps(const mpz_t l);

// Baby and giant steps per second modulo p, from a run of a few milliseconds.
double dlog_bsgs_rate(const mpz_t p);
