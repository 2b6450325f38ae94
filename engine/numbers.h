// NumberArray: an owning array of GMP integers, the unit in which blocks and ciphertext numbers
// pass between the engine and the commands.
#pragma once

#include <gmp.h>

#include <cstddef>

// Owns count GMP integers, each initialised when obtained and cleared exactly once on release.
// A default-constructed array is "nothing": no memory was obtained. An obtained array may hold
// zero numbers, which is no failure. Move-only: exactly one owner at a time.
class NumberArray {
  public:
    NumberArray() = default;
    ~NumberArray() { release(); }
    NumberArray(NumberArray &&other) noexcept;
    NumberArray &operator=(NumberArray &&other) noexcept;
    NumberArray(const NumberArray &) = delete;
    NumberArray &operator=(const NumberArray &) = delete;

    // Makes this array own count numbers, all 0, after releasing what it held; false (and
    // nothing held) when the memory cannot be obtained.
    bool obtain(size_t count);
    // Clears every number and releases the memory; afterwards the array is nothing.
    void release();

    bool obtained() const { return obtained_; }
    size_t size() const { return count_; }
    mpz_ptr operator[](size_t i) { return &items_[i]; }
    mpz_srcptr operator[](size_t i) const { return &items_[i]; }

  private:
    __mpz_struct *items_ = nullptr;
    size_t count_ = 0;
    bool obtained_ = false;
};
