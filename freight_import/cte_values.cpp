/*
 * Converts between the numbers and codes the CT-e screen uses and the texts in its boxes. Amounts
 * and quantities are formatted by the nfe helpers. Reading back accepts both comma and dot
 * decimals. Codes are padded with spaces or zeros to a width.
 */
#include "freight_import/cte_values.h"

#include <charconv>

#include "nfe/nfe_values.h"
#include "store/text.h"
#include "startup/erp_code.h"

namespace freight_import {

std::string moneyText(double value) { return nfe::twoDecimalsComma(value); }

std::string quantityText(double value) { return nfe::shortestCommaText(value); }

std::optional<double> boxNumber(std::string_view text) {
    std::string t = std::string(store::trimmed(text));
    if (t.empty()) return 0.0;
    // When a comma is present, dots are thousands separators and are dropped, and the comma
    // becomes the decimal point. For example, "1.234,56" becomes "1234.56". A text without a comma
    // goes to the parser unchanged.
    if (t.find(',') != std::string::npos) {
        std::string plain;
        for (char c : t) {
            if (c == '.') continue;
            plain += c == ',' ? '.' : c;
        }
        t = plain;
    }
    return nfe::tryParseDecimal(t);
}

std::string clientCode(std::string_view text) {
    const std::string t = std::string(store::trimmed(text));
    return t.empty() ? t : startup::rightAlignedCode(t, 5);
}

// from_chars must consume the whole trimmed text, so "12a", "-3" and "" give nullopt. A number
// wider than width is not cut: "123456" in width 5 stays "123456".
std::optional<std::string> zeroFilledCode(std::string_view text, int width) {
    const std::string t = std::string(store::trimmed(text));
    long long n = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size() || n < 0) return std::nullopt;
    std::string digits = std::to_string(n);
    if (digits.size() < static_cast<std::size_t>(width)) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return digits;
}

std::string dottedCfop(std::string_view cfop) {
    // For example, "5102" becomes "5.102".
    if (cfop.size() != 4) return std::string(cfop);
    return std::string(cfop.substr(0, 1)) + "." + std::string(cfop.substr(1));
}

}  // namespace freight_import
