#include "store/dbf_value.h"

#include <charconv>
#include <cmath>

namespace store::dbfvalue {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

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
        if (isDigit(c))
            (decimalAt != std::string_view::npos && i > decimalAt ? fracPart : intPart).push_back(c);
        else if (c != '.' && c != ',')
            return std::nullopt;
    }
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

std::optional<std::string> formatDecimal(std::string_view canonical, int width, int decimals) {
    bool negative = !canonical.empty() && canonical.front() == '-';
    if (negative) canonical.remove_prefix(1);
    auto point = canonical.find('.');
    std::string intPart(canonical.substr(0, point));
    std::string fracPart(point == std::string_view::npos ? std::string_view{} : canonical.substr(point + 1));
    if (intPart.empty()) intPart = "0";
    if (decimals < 0) decimals = 0;

    bool roundUp = false;
    if (static_cast<int>(fracPart.size()) > decimals) {
        roundUp = fracPart[decimals] >= '5';  // half away from zero: the sign is applied after
        fracPart.resize(decimals);
    } else {
        fracPart.append(decimals - fracPart.size(), '0');
    }
    std::string digits = intPart + fracPart;
    if (roundUp) {
        int i = static_cast<int>(digits.size()) - 1;
        while (i >= 0 && digits[i] == '9') digits[i--] = '0';
        if (i >= 0)
            ++digits[i];
        else
            digits.insert(digits.begin(), '1');
    }
    intPart = digits.substr(0, digits.size() - decimals);
    fracPart = digits.substr(digits.size() - decimals);
    auto firstNonZero = intPart.find_first_not_of('0');
    intPart = firstNonZero == std::string::npos ? "0" : intPart.substr(firstNonZero);
    // No negative zero: -0.004 in two decimals is 0.00.
    if (digits.find_first_not_of('0') == std::string::npos) negative = false;

    auto build = [&](bool leadingZero) {
        std::string s;
        if (negative) s.push_back('-');
        if (leadingZero || intPart != "0" || decimals == 0) s += intPart;
        if (decimals > 0) {
            s.push_back('.');
            s += fracPart;
        }
        return s;
    };
    std::string text = build(true);
    if (static_cast<int>(text.size()) > width) text = build(false);  // ".50" in N(3,2)
    if (static_cast<int>(text.size()) > width) return std::nullopt;
    return std::string(width - text.size(), ' ') + text;
}

std::string shortestDecimal(double value) {
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

double parseNumeric(std::string_view raw, bool* blank) {
    std::size_t i = 0;
    while (i < raw.size() && raw[i] == ' ') ++i;
    if (i == raw.size()) {
        if (blank) *blank = true;
        return 0.0;
    }
    if (blank) *blank = false;
    const char* p = raw.data() + i;
    const char* end = raw.data() + raw.size();
    if (*p == '+') ++p;
    double value = 0.0;
    auto res = std::from_chars(p, end, value);
    if (res.ec != std::errc()) {
        // Some writers leave ".5" or "5." or a comma; read what can be read.
        std::string tmp(p, end);
        for (char& c : tmp)
            if (c == ',') c = '.';
        char* stop = nullptr;
        value = std::strtod(tmp.c_str(), &stop);
        if (stop == tmp.c_str()) return 0.0;
    }
    return value;
}

std::optional<Date> parseDbfDate(std::string_view raw) {
    if (raw.size() < 8) return std::nullopt;
    int v[8];
    for (int i = 0; i < 8; ++i) {
        if (!isDigit(raw[i])) return std::nullopt;
        v[i] = raw[i] - '0';
    }
    Date d{v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]};
    if (!d.valid()) return std::nullopt;
    return d;
}

}  // namespace store::dbfvalue
