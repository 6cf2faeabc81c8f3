#pragma once
// How NF-e values become the ERP's values: decimals with a point whatever the locale, dates,
// zero-filled numbers, weights as text with a comma, the freight mode and the vehicle plate.
// Every conversion that can fail throws NfeError naming the element it came from.
#include <optional>
#include <string>
#include <string_view>

namespace nfe {

// An NF-e decimal: optional minus, digits, optional point and digits ("1234.5", "0", "-3.10").
// Surrounding blanks are ignored. nullopt when the text is anything else (exponents, commas,
// "inf", "nan" and empty text included). Never depends on the machine's locale.
std::optional<double> tryParseDecimal(std::string_view text);
// The same, throwing NfeError("Valor numérico inválido em <path>: \"<text>\"") on failure.
double parseDecimal(std::string_view text, std::string_view path);

// "1" in width 3 gives "001". The text must be whole digits (blanks around are ignored);
// anything else throws NfeError naming path. A longer number is kept whole.
std::string zeroFill(std::string_view digits, int width, std::string_view path);

// Text made safe for an XML element or a double-quoted attribute (&, <, >, ").
std::string xmlEscaped(std::string_view text);

// "2010-04-15" (or the date part of "2010-04-15T10:20:30-03:00") -> "15/04/2010". Throws
// NfeError naming path when the text does not start with a real calendar date.
std::string isoDateToDmy(std::string_view text, std::string_view path);

// The number in its shortest form with a comma as the decimal separator:
// 12.500 -> "12,5", 3.000 -> "3", 12.345 -> "12,345".
std::string shortestCommaText(double value);
// The same, from an NF-e decimal text (throws NfeError naming path when it is not one).
std::string shortestCommaText(std::string_view decimalText, std::string_view path);

// A value with two decimals and a comma ("#0.00": 12.5 -> "12,50", -0.5 -> "-0,50").
std::string twoDecimalsComma(double value);

// modFrete of the NF-e to the ERP's freight code: "0" -> "1", "1" -> "2", "2" -> "0", else "9".
std::string freightModeToErp(std::string_view modFrete);

// Characters 1-3, "-", characters 4-7 of the plate: "ABC1234" -> "ABC-1234", "" -> "-".
std::string plateText(std::string_view placa);

}  // namespace nfe
