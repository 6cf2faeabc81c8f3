/*
 * Validates, formats, parses and converts Gregorian dates held as plain year, month and day.
 * valid() bounds the year to 1-9999 and the day to the length of its month, and every formatter
 * checks it first. An invalid date therefore gives blanks or an empty string instead of digits.
 * parseDate trims spaces, picks one of three layouts by length and separators, and returns a date
 * only after the same check.
 */
#include "store/date.h"

#include <cstdio>
#include <ctime>

namespace store {

namespace {

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must already be 1-12; valid() tests the month before this call, and && stops it otherwise.
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Reads exactly n digits at text[pos]; -1 when any is not a digit.
int digits(std::string_view text, std::size_t pos, std::size_t n) {
    // Also rejects digits that would run past the end of the text, so callers need not check its
    // length.
    if (pos + n > text.size()) return -1;
    int v = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

std::optional<Date> checked(int y, int m, int d) {
    Date date{y, m, d};
    if (!date.valid()) return std::nullopt;
    return date;
}

}  // namespace

bool Date::valid() const {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(year, month);
}

std::string Date::toDbf() const {
    // Eight blanks is how an empty date field is stored.
    if (!valid()) return std::string(8, ' ');
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", year, month, day);
    return buf;
}

std::string Date::toDmy() const {
    if (!valid()) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", day, month, year);
    return buf;
}

std::string Date::toIso() const {
    if (!valid()) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return buf;
}

long Date::julianDay() const {
    // Example, 1970-01-01: a = 1, yy = 6769, mm = 10, and 1 + 306 + 2470685 + 1692 - 67 + 16 -
    // 32045 = 2440588.
    if (!valid()) return 0;
    // Gregorian calendar to Julian day number (Fliegel and Van Flandern).
    long y = year, m = month, d = day;
    // a is 1 only for January and February, which become months 10 and 11 of the year before, so a
    // leap day falls at the end of the counted year.
    long a = (14 - m) / 12;
    long yy = y + 4800 - a;
    long mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

Date Date::fromJulianDay(long jd) {
    // Zero or a negative number gives the all-zero Date, which is invalid, matching the 0 that
    // julianDay returns for an invalid date.
    if (jd <= 0) return {};
    long a = jd + 32044;
    long b = (4 * a + 3) / 146097;
    long c = a - 146097 * b / 4;
    long d = (4 * c + 3) / 1461;
    long e = c - 1461 * d / 4;
    long m = (5 * e + 2) / 153;
    Date out;
    out.day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
    out.month = static_cast<int>(m + 3 - 12 * (m / 10));
    out.year = static_cast<int>(100 * b + d - 4800 + m / 10);
    return out;
}

Date Date::today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r is the POSIX reentrant form, which fills local instead of a shared buffer.
    localtime_r(&now, &local);
    return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::optional<Date> parseDate(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // Eight characters with no slash are read as YYYYMMDD; "1/2/2024" is also eight characters
    // long, hence the slash test.
    if (text.size() == 8 && text.find('/') == std::string_view::npos) {
        int y = digits(text, 0, 4), m = digits(text, 4, 2), d = digits(text, 6, 2);
        if (y < 0 || m < 0 || d < 0) return std::nullopt;
        return checked(y, m, d);
    }
    if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
        int y = digits(text, 0, 4), m = digits(text, 5, 2), d = digits(text, 8, 2);
        if (y < 0 || m < 0 || d < 0) return std::nullopt;
        return checked(y, m, d);
    }
    // dd/MM/yyyy, also with one-digit day or month as people type them (1/2/2024).
    auto s1 = text.find('/');
    // The day has one or two digits before the first slash.
    if (s1 == std::string_view::npos || s1 == 0 || s1 > 2) return std::nullopt;
    auto s2 = text.find('/', s1 + 1);
    if (s2 == std::string_view::npos || s2 - s1 - 1 == 0 || s2 - s1 - 1 > 2) return std::nullopt;
    // Example, "1/2/2024": s1 = 1 and s2 = 3, which leaves 8 - 3 - 1 = 4 year digits, with day 1
    // and month 2.
    if (text.size() - s2 - 1 != 4) return std::nullopt;
    int d = digits(text, 0, s1), m = digits(text, s1 + 1, s2 - s1 - 1), y = digits(text, s2 + 1, 4);
    if (y < 0 || m < 0 || d < 0) return std::nullopt;
    return checked(y, m, d);
}

}  // namespace store
