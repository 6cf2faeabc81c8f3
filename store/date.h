#pragma once
// Calendar dates as the tables keep them (YYYYMMDD) and as the screens show them (dd/MM/yyyy).
#include <optional>
#include <string>
#include <string_view>

namespace store {

struct Date {
    int year = 0;
    int month = 0;
    int day = 0;

    bool valid() const;
    std::string toDbf() const;  // "YYYYMMDD"
    std::string toDmy() const;  // "dd/MM/yyyy"
    std::string toIso() const;  // "YYYY-MM-DD"
    long julianDay() const;     // 2440588 = 1970-01-01
    static Date fromJulianDay(long jd);
    static Date today();
    auto operator<=>(const Date&) const = default;
};

// "dd/MM/yyyy", "YYYY-MM-DD" or "YYYYMMDD"; nullopt when not a valid date.
std::optional<Date> parseDate(std::string_view text);

// A date and a time of day, for the date-time reads and writes of a field.
struct DateTime {
    Date date;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

}  // namespace store
