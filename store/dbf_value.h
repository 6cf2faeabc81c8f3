#pragma once
// Numbers as people and programs write them, on their way into a field (whose bytes the codec
// in field_codec.h reads and writes).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>


namespace store::dbfvalue {

// A number written as a person or a program writes it ("12.5", "-3", "1.234,56", "1,5")
// reduced to sign, digits and point ("1234.56"); nullopt when it is not a number.
std::optional<std::string> canonicalDecimal(std::string_view text);

// Shortest decimal text that reads back as the same double ("0.1", "1.005", "-3").
std::string shortestDecimal(double value);

}  // namespace store::dbfvalue
