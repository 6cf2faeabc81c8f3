/*
 * Turns the text and binary bytes of DBF fields into values and back. readNumber scans N and F
 * text once, using one exact division for short numbers and from_chars for longer ones, and
 * decodeWholeNumber builds on it. encodeNumber rounds a decimal as digit text, never through a
 * double, then right-aligns it. Dates are eight ASCII digits, and the binary kinds are bit
 * patterns moved through the little-endian get/put helpers.
 */
#include "store/field_codec.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace store::codec {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\0'; }

// Powers of ten a double holds exactly.
constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

NumberRead readNumber(const char* p, std::size_t n) {
    std::size_t i = 0;
    while (i < n && isBlank(p[i])) ++i;
    // All blanks, or no bytes at all, return the default: value 0, form Blank.
    if (i == n) return {};
    bool negative = false;
    if (p[i] == '-' || p[i] == '+') {
        negative = p[i] == '-';
        ++i;
    }
    // The sign is consumed before start, so length counts only digits and the point: "- 5" stops
    // at the blank with length 0.
    const std::size_t start = i;
    // Up to 15 significant digits the mantissa and the power of ten are exact doubles, so one
    // division gives the correctly rounded value; longer numbers go through from_chars.
    std::uint64_t mantissa = 0;
    int digits = 0, fraction = 0;
    bool point = false;
    for (; i < n; ++i) {
        const char c = p[i];
        if (isDigit(c)) {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            // Leading zeros are not significant: "0.000001" has one digit and six of fraction. The
            // mantissa is used only while digits stay within 15.
            if (mantissa != 0) ++digits;
            if (point) ++fraction;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    const std::size_t end = i;
    const std::size_t length = end - start;
    // Nothing, or a point alone, where the number should start is Unreadable: "*****", "-" and "."
    // all read 0.
    if (length == 0 || (point && length == 1)) return {0.0, NumberForm::Unreadable};
    double value;
    if (digits <= 15 && fraction <= 22) {
        // "12.50" gives mantissa 1250 and fraction 2, so 1250 / 100 = 12.5.
        value = static_cast<double>(mantissa) / kExactPow10[fraction];
    } else {
        // Fixed notation only: an exponent is not part of a field's number.
        const auto result = std::from_chars(p + start, p + end, value, std::chars_format::fixed);
        if (result.ec != std::errc() || !std::isfinite(value)) return {0.0, NumberForm::Unreadable};
    }
    if (negative) value = -value;
    if (value == 0) value = 0.0;  // no negative zero
    while (i < n && isBlank(p[i])) ++i;
    // Only blanks may follow an Exact number. "1,50" stops at the comma with 1 read, which makes
    // it Trailing.
    return {value, i == n ? NumberForm::Exact : NumberForm::Trailing};
}

std::int64_t decodeWholeNumber(std::string_view bytes) {
    const NumberRead read = readNumber(bytes);
    if (read.form == NumberForm::Exact) {
        // Beyond 15 digits a double loses units; read the digits themselves when they are all.
        std::string_view t = bytes;
        while (!t.empty() && isBlank(t.front())) t.remove_prefix(1);
        while (!t.empty() && isBlank(t.back())) t.remove_suffix(1);
        // from_chars does not take a leading plus, so it is dropped. A minus stays and is parsed.
        if (!t.empty() && t.front() == '+') t.remove_prefix(1);
        std::int64_t whole = 0;
        const auto result = std::from_chars(t.data(), t.data() + t.size(), whole);
        // The whole text must be an integer: "12.0", or a number past the int64 range, fails here
        // and falls back to rounding the double.
        if (result.ec == std::errc() && result.ptr == t.data() + t.size()) return whole;
    }
    // Magnitudes at or above 9.2e18, near the int64 limit, read 0 before llround is reached.
    if (!(std::fabs(read.value) < 9.2e18)) return 0;
    return static_cast<std::int64_t>(std::llround(read.value));
}

std::optional<std::string> encodeNumber(std::string_view canonical, int width, int decimals) {
    bool negative = !canonical.empty() && canonical.front() == '-';
    if (negative) canonical.remove_prefix(1);
    auto point = canonical.find('.');
    std::string intPart(canonical.substr(0, point));
    std::string fracPart(point == std::string_view::npos ? std::string_view{} : canonical.substr(point + 1));
    if (intPart.empty()) intPart = "0";
    if (decimals < 0) decimals = 0;

    bool roundUp = false;
    if (static_cast<int>(fracPart.size()) > decimals) {
        // "-2.345" in N(6,2) keeps "34" and rounds up on the '5'. The digits become "235", which
        // builds " -2.35".
        roundUp = fracPart[decimals] >= '5';  // half away from zero: the sign is applied after
        fracPart.resize(decimals);
    } else {
        fracPart.append(decimals - fracPart.size(), '0');
    }
    std::string digits = intPart + fracPart;
    if (roundUp) {
        // The carry runs through the joined digits and across the point: "9.995" in two decimals
        // turns "999" into "1000", which is 10.00.
        int i = static_cast<int>(digits.size()) - 1;
        while (i >= 0 && digits[i] == '9') digits[i--] = '0';
        if (i >= 0)
            ++digits[i];
        else
            digits.insert(digits.begin(), '1');
    }
    // The split counts decimals from the right, so it still holds after a carry adds a digit on
    // the left.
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

std::optional<Date> decodeDate(const char* p) {
    int v[kDateBytes];
    for (std::size_t i = 0; i < kDateBytes; ++i) {
        // Any non-digit, a blank included, gives the empty date. p must hold kDateBytes readable
        // bytes.
        if (!isDigit(p[i])) return std::nullopt;
        v[i] = p[i] - '0';
    }
    const Date d{v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]};
    // Eight digits that d.valid() refuses also read as the empty date.
    if (!d.valid()) return std::nullopt;
    return d;
}

bool isBlankDate(std::string_view bytes) {
    for (char c : bytes)
        if (!isBlank(c)) return false;
    return true;
}

std::string encodeDate(const std::optional<Date>& date) {
    return date ? date->toDbf() : std::string(kDateBytes, ' ');
}

double decodeDouble(const std::uint8_t* p) {
    // The eight little-endian bytes are the double's bit pattern, copied unchanged.
    const std::uint64_t bits = getLe64(p);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void encodeDouble(std::uint8_t* p, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putLe64(p, bits);
}

std::optional<DateTime> decodeDateTime(const std::uint8_t* p) {
    const std::uint32_t jd = getLe32(p);
    if (jd == 0) return std::nullopt;
    // Milliseconds round to the nearest second: 1500 gives 2, 1499 gives 1.
    std::uint32_t seconds = (getLe32(p + 4) + 500) / 1000;
    DateTime dt;
    dt.date = Date::fromJulianDay(static_cast<long>(jd));
    dt.hour = static_cast<int>(seconds / 3600);
    dt.minute = static_cast<int>(seconds / 60 % 60);
    dt.second = static_cast<int>(seconds % 60);
    return dt;
}

void encodeDateTime(std::uint8_t* p, const std::optional<DateTime>& value) {
    if (!value) {
        // An empty value writes day 0 and time 0, which decodeDateTime reads back as nullopt.
        putLe32(p, 0);
        putLe32(p + 4, 0);
        return;
    }
    putLe32(p, static_cast<std::uint32_t>(value->date.julianDay()));
    // Time is written as whole seconds times 1000, so no part of a second is stored.
    putLe32(p + 4, static_cast<std::uint32_t>((value->hour * 3600 + value->minute * 60 + value->second) * 1000));
}

}  // namespace store::codec
