#pragma once
// Field values as the record bytes hold them: numbers right-aligned with a fixed count of
// decimals, dates as YYYYMMDD, logicals as T/F. Used by DbfTable and the command-line tool.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/date.h"

namespace store::dbfvalue {

// A number written as a person or a program writes it ("12.5", "-3", "1.234,56", "1,5")
// reduced to sign, digits and point ("1234.56"); nullopt when it is not a number.
std::optional<std::string> canonicalDecimal(std::string_view text);

// A canonical decimal ("-12.345") rounded half away from zero to `decimals` places and
// right-aligned in `width`; nullopt when it does not fit (the caller reports the error).
std::optional<std::string> formatDecimal(std::string_view canonical, int width, int decimals);

// Shortest decimal text that reads back as the same double ("0.1", "1.005", "-3").
std::string shortestDecimal(double value);

// Field bytes of an N/F field to a double; blank gives 0 and *blank = true.
double parseNumeric(std::string_view raw, bool* blank = nullptr);

// 8 bytes YYYYMMDD; nullopt when blank or not a real date.
std::optional<Date> parseDbfDate(std::string_view raw);

}  // namespace store::dbfvalue
