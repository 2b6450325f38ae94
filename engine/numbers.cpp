// NumberArray: the owning array of GMP integers, its memory from the program's own allocator.
#include "engine/numbers.h"

#include "engine/memory.h"

#include <cstdint>

NumberArray::NumberArray(NumberArray &&other) noexcept
    : items_(other.items_), count_(other.count_), obtained_(other.obtained_) {
    other.items_ = nullptr;
    other.count_ = 0;
    other.obtained_ = false;
}

NumberArray &NumberArray::operator=(NumberArray &&other) noexcept {
    if (this != &other) {
        release();
        items_ = other.items_;
        count_ = other.count_;
        obtained_ = other.obtained_;
        other.items_ = nullptr;
        other.count_ = 0;
        other.obtained_ = false;
    }
    return *this;
}

bool NumberArray::obtain(size_t count) {
    release();
    if (count > SIZE_MAX / sizeof(__mpz_struct))
        return false;
    // An empty array still takes a (one-byte) buffer, so that "obtained" always means that the
    // allocator said yes.
    void *memory = memory_alloc(count * sizeof(__mpz_struct));
    if (!memory)
        return false;
    items_ = static_cast<__mpz_struct *>(memory);
    for (size_t i = 0; i < count; ++i)
        mpz_init(&items_[i]);
    count_ = count;
    obtained_ = true;
    return true;
}

void NumberArray::release() {
    if (items_) {
        for (size_t i = 0; i < count_; ++i)
            mpz_clear(&items_[i]);
        memory_free(items_);
    }
    items_ = nullptr;
    count_ = 0;
    obtained_ = false;
}
