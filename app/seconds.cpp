// Reads and writes clock seconds as Unix seconds and as UTC dates, with the calendar worked out
// here rather than by the C library, whose time functions depend on the time zone and on the
// width of time_t.
#include "app/seconds.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int64_t SECONDS_PER_DAY = 86400;
constexpr int64_t LAST_SECOND = 0xFFFFFFFF;

bool is_leap(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int64_t year, int month) {
    static const int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : DAYS[month - 1];
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar, for years from
// 1970 on.
int64_t days_since_epoch(int64_t year, int month, int day) {
    int64_t days = 0;
    for (int64_t y = 1970; y < year; ++y)
        days += is_leap(y) ? 366 : 365;
    for (int m = 1; m < month; ++m)
        days += days_in_month(year, m);
    return days + day - 1;
}

// Reads exactly `digits` decimal digits at text; false when one of them is not a digit.
bool read_digits(int64_t *value, const char *text, int digits) {
    int64_t v = 0;
    for (int i = 0; i < digits; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        v = v * 10 + (text[i] - '0');
    }
    *value = v;
    return true;
}

bool parse_unix_seconds(int64_t *value, const char *digits) {
    if (*digits == '\0')
        return false;
    int64_t v = 0;
    for (const char *c = digits; *c; ++c) {
        if (*c < '0' || *c > '9')
            return false;
        v = v * 10 + (*c - '0');
        if (v > LAST_SECOND)
            return false;
    }
    *value = v;
    return true;
}

bool parse_date_time(int64_t *value, const char *text) {
    size_t length = strlen(text);
    if (length != 10 && length != 20)
        return false;
    int64_t year, month, day, hour = 0, minute = 0, second = 0;
    if (!read_digits(&year, text, 4) || text[4] != '-' || !read_digits(&month, text + 5, 2) ||
        text[7] != '-' || !read_digits(&day, text + 8, 2))
        return false;
    if (length == 20 && (text[10] != 'T' || !read_digits(&hour, text + 11, 2) || text[13] != ':' ||
                         !read_digits(&minute, text + 14, 2) || text[16] != ':' ||
                         !read_digits(&second, text + 17, 2) || text[19] != 'Z'))
        return false;
    if (year < 1970 || month < 1 || month > 12 || day < 1 ||
        day > days_in_month(year, static_cast<int>(month)) || hour > 23 || minute > 59 ||
        second > 59)
        return false;
    int64_t total =
        days_since_epoch(year, static_cast<int>(month), static_cast<int>(day)) * SECONDS_PER_DAY +
        hour * 3600 + minute * 60 + second;
    if (total > LAST_SECOND)
        return false;
    *value = total;
    return true;
}

} // namespace

bool parse_clock_second(uint32_t *second, const char *text) {
    int64_t value;
    bool ok = text[0] == '@' ? parse_unix_seconds(&value, text + 1) : parse_date_time(&value, text);
    if (!ok)
        return false;
    *second = static_cast<uint32_t>(value);
    return true;
}

std::string format_clock_second(uint32_t second) {
    int64_t days = second / SECONDS_PER_DAY;
    int64_t rest = second % SECONDS_PER_DAY;
    int64_t year = 1970;
    while (days >= (is_leap(year) ? 366 : 365))
        days -= is_leap(year++) ? 366 : 365;
    int month = 1;
    while (days >= days_in_month(year, month))
        days -= days_in_month(year, month++);
    char text[64];
    snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", static_cast<int>(year), month,
             static_cast<int>(days + 1), static_cast<int>(rest / 3600),
             static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    return text;
}

uint32_t clock_second_of(time_t now) {
    if (now < 0)
        return 0;
    return static_cast<uint64_t>(now) > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(now);
}
