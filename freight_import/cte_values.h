#pragma once
// How the CT-e screen shows and reads back its numbers and codes: amounts with two decimals and
// a comma, weights and quantities in their shortest form, client codes right-aligned in 5, the
// other codes zero-filled.
#include <optional>
#include <string>
#include <string_view>

namespace freight_import {

std::string moneyText(double value);     // 1234.5 -> "1234,50"
std::string quantityText(double value);  // 12.5 -> "12,5", 3 -> "3"
// A box's number: "1.234,56", "1234,56" and "1234.56" all read 1234.56; "" reads 0. nullopt
// when the text is not a number.
std::optional<double> boxNumber(std::string_view text);
// 42 -> "   42"; blank text stays "".
std::string clientCode(std::string_view text);
// "42" in width 5 -> "00042"; nullopt when the text is not a whole number.
std::optional<std::string> zeroFilledCode(std::string_view text, int width);
// "5102" -> "5.102"; a text that is not four characters is returned as it is.
std::string dottedCfop(std::string_view cfop);

}  // namespace freight_import
