// Clock seconds as the command line and the page read and write them: Unix seconds within the range
// of the random source's seed (0 to 2^32 - 1), and the same seconds as UTC dates.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// Sets *second from "@SECONDS" (decimal digits), "YYYY-MM-DD" (midnight UTC) or
// "YYYY-MM-DDTHH:MM:SSZ" (UTC); false, *second unchanged, for any other text, an impossible date
// or time, or a second outside 0 to 2^32 - 1.
bool parse_clock_second(uint32_t *second, const char *text);

// Returns the second as "YYYY-MM-DDTHH:MM:SSZ" (UTC).
std::string format_clock_second(uint32_t second);

// The clock's time as a second of that range: 0 before 1970, 2^32 - 1 after early 2106.
uint32_t clock_second_of(time_t now);
