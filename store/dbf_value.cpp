/*
 * Turns numeric text written with a point or a comma into one canonical decimal string, and writes
 * a double in plain fixed notation. canonicalDecimal trims blanks and a sign, decides which
 * separator is the decimal point, keeps only digits, and returns nullopt for anything else.
 */
#include "store/dbf_value.h"

#include <charconv>
#include <cmath>

namespace store::dbfvalue {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Only spaces and tabs are stripped; it runs again after the sign so "- 5" reads as -5.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<std::string> canonicalDecimal(std::string_view text) {
    text = trimmed(text);
    if (text.empty()) return std::nullopt;
    bool negative = false;
    if (text.front() == '-' || text.front() == '+') {
        negative = text.front() == '-';
        text.remove_prefix(1);
        text = trimmed(text);
    }
    // One separator, once: the decimal point ("1.5", "1,5"). The same separator repeated
    // groups thousands ("1.234.567"). Both kinds: the last one is the point ("1.234,56").
    std::size_t points = 0, commas = 0;
    for (char c : text) {
        if (c == '.') ++points;
        if (c == ',') ++commas;
    }
    std::size_t decimalAt = std::string_view::npos;
    if (points > 0 && commas > 0)
        decimalAt = text.find_last_of(".,");
    else if (points + commas == 1)
        decimalAt = text.find_first_of(".,");
    if (decimalAt != std::string_view::npos && points > 0 && commas > 0) {
        // the decimal separator must not occur before the last position
        char sep = text[decimalAt];
        if (text.find(sep) != decimalAt) return std::nullopt;
    }
    std::string intPart, fracPart;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // With no decimal point every digit joins the integer part, so "1.234.567" gives
        // "1234567".
        if (isDigit(c))
            (decimalAt != std::string_view::npos && i > decimalAt ? fracPart : intPart).push_back(c);
        else if (c != '.' && c != ',')
            return std::nullopt;
    }
    // A bare sign or separator has no digits and is rejected; ".5" becomes "0.5", and "5." becomes
    // "5".
    if (intPart.empty() && fracPart.empty()) return std::nullopt;
    if (intPart.empty()) intPart = "0";
    std::string out;
    if (negative) out.push_back('-');
    out += intPart;
    if (!fracPart.empty()) {
        out.push_back('.');
        out += fracPart;
    }
    return out;
}

std::string shortestDecimal(double value) {
    char buf[400];
    // With no precision, fixed to_chars writes the shortest digits that read back as the same
    // double, so 0.1 gives "0.1".
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

}  // namespace store::dbfvalue
