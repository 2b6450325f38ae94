// The traces of key generation, encryption and decryption as records: every step the program's
// own code takes, its numbers in a radix, and what the run shows about them (a start drawn again,
// k equal to alpha, c1 equal to beta), for any front end to render; and each trace as one JSON
// document, the same for every front end.
#pragma once

#include "engine/keygen.h"

#include <gmp.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// text as a JSON string, quoted and escaped; text is UTF-8.
std::string json_text(const std::string &text);

// x in the radix, lower-case, as the fields and the ciphertext show it.
std::string radix_text(mpz_srcptr x, int radix);

// ---- Key pairs --------------------------------------------------------------------------------

struct KeyTraceStep {
    KeyStepKind kind;
    KeyVerdict verdict;
    uint32_t second;     // KEY_STEP_SEED
    size_t words;        // the words drawn
    uint64_t candidates; // KEY_STEP_PRIME_SEARCH: the numbers the search tested
    std::string start;   // KEY_STEP_PRIME_SEARCH: the start, and the first number tested
    std::string first_tested;
    std::string value; // the safe prime, the candidate, the draw, or beta
    std::string square, half_power;
    bool has_square, has_half_power;
    bool half_power_is_minus_one; // alpha^q = p - 1
    // A generator candidate or an exponent draw that is a prime search's start again (after the
    // second seeding with the same second the stream repeats): that search's number from 1, or
    // 0; and p - value where it is the kept search's start, else "".
    size_t repeats_search;
    std::string below_p;
};

struct KeyTrace {
    int radix;
    unsigned bits;
    size_t width; // digits of 2^bits in the radix, for aligned columns
    std::string p, q, alpha, beta, a;
    std::vector<KeyTraceStep> steps;
};

// Makes a key pair of bits bits as generate_key_pair does, at the random source's clock as it
// stands (a front end holds it at a second), and records every step into trace; sets the key's
// numbers, which the caller may compare with the command's own.
void trace_key_pair(KeyTrace &trace, unsigned bits, int radix);

// The trace as one JSON document: second, bits, radix, the key's numbers and the steps.
std::string key_trace_json(const KeyTrace &trace);

// ---- Encryption -------------------------------------------------------------------------------

struct BlockTrace {
    size_t index, draws;          // draws: the exponent draws it took, the last one kept
    uint64_t first_bit, last_bit; // the bits of the text the block holds
    std::string bytes;            // the text's bytes those bits lie in (Windows-1252)
    std::string m, k, c1, beta_k, c2;
    bool k_is_alpha, c1_is_beta; // the key's own draws again: its second's stream
};

struct EncryptionTrace {
    int radix;
    size_t bits;
    unsigned long width; // w = bits - 1
    uint32_t second;     // the reseed's
    std::string p, alpha, beta;
    std::vector<BlockTrace> blocks;
    std::string ciphertext;
    size_t text_bytes;
};

// Encrypts the field bytes of a text as encrypt_blocks does with p, alpha, beta at the random
// source's clock as it stands, recording every block; false when the memory cannot be obtained.
// A p of one bit forms no block: then second is set to empty_second, the one the reseed would
// have read.
bool trace_encryption(EncryptionTrace &trace, const std::string &bytes, const mpz_t p,
                      const mpz_t alpha, const mpz_t beta, int radix, uint32_t empty_second);

// The trace as one JSON document.
std::string encryption_trace_json(const EncryptionTrace &trace);

// ---- Decryption -------------------------------------------------------------------------------

struct PairTrace {
    size_t index;
    bool invertible; // c1^a has an inverse modulo p; otherwise the block is 0
    std::string c1, c2, power, inverse, m;
    uint64_t first_bit, last_bit;
    std::string bytes; // the block's bytes, its zero filling included
};

struct DecryptionTrace {
    int radix;
    size_t bits;
    unsigned long width;
    size_t numbers;       // in the ciphertext
    std::string unpaired; // its last number, where it has no pair, else ""
    std::string p;
    std::vector<PairTrace> pairs;
    std::string plaintext; // the field's bytes: the blocks' up to the first zero byte
};

// Decrypts the ciphertext text as the decrypt command does with p and a, recording its first
// `most` pairs (0: every pair) and the whole plaintext; false when the memory cannot be obtained.
bool trace_decryption(DecryptionTrace &trace, const std::string &ciphertext, const mpz_t p,
                      const mpz_t a, int radix, size_t most);

// The trace as one JSON document, with alpha and beta as the front end knows them (JSON strings,
// or null) and the plaintext as text (UTF-8 with LF line breaks, as decrypt prints it).
std::string decryption_trace_json(const DecryptionTrace &trace, const std::string &alpha_json,
                                  const std::string &beta_json, const std::string &text);
