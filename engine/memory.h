// Memory for the program's own texts and arrays: every request can fail and says so, and tests
// can make a chosen request fail.
#pragma once

#include <cstddef>

// Returns a zero-filled buffer of size bytes (size 0 counts as 1), or nullptr when the memory
// cannot be obtained; the caller releases it with memory_free.
void *memory_alloc(size_t size);

// Releases a buffer from memory_alloc; nullptr is ignored.
void memory_free(void *block);

// Returns a zero-filled text buffer of size bytes, or nullptr when the memory cannot be
// obtained; the caller releases it with text_free.
char *text_alloc(size_t size);

// Releases a text from text_alloc (or from any function documented to return one); nullptr is
// ignored.
void text_free(char *text);

// Test hook: the n-th request from now (1 = the next) fails; 0 makes none fail.
void memory_fail_at(unsigned long n);

// Test hook: the number of requests made so far, failed ones included.
unsigned long memory_request_count();

// Test hook: the number of buffers obtained and not yet released.
long memory_live_blocks();
