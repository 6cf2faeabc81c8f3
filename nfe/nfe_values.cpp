/*
 * Converts NF-e text values into the forms the ERP expects, and numbers back into text: decimal
 * parsing, zero filling, day/month/year dates, comma-separated numbers, the freight code, the
 * plate and XML escaping. Parsing runs a hand-written grammar check before std::from_chars, and
 * output uses std::to_chars, so neither reads the process locale. A failed conversion throws
 * NfeError with the element path and a quoted, shortened copy of the bad text.
 */
#include "nfe/nfe_values.h"

#include <array>
#include <charconv>
#include <cmath>

#include "nfe/nfe_error.h"
#include "store/text.h"

namespace nfe {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

using store::trimmed;

// Wraps text in double quotes, cut to its first 40 characters with "..." added when it is longer:
// 50 characters show as 40 plus the ellipsis.
std::string quoted(std::string_view text) {
    // Long junk would swamp the message box; the start is enough to recognise it.
    constexpr std::size_t shown = 40;
    std::string out = "\"";
    out += text.substr(0, shown);
    if (text.size() > shown) out += "...";
    out += "\"";
    return out;
}

}  // namespace

// Walks the text once, counting digits on each side of the point. "-.5" passes with one digit
// after the point. "." and "-" fail because no digit was counted. "1e3" fails because i stops at
// 'e' and never reaches the end.
std::optional<double> tryParseDecimal(std::string_view text) {
    text = trimmed(text);
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    std::size_t digitsBefore = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++digitsBefore;
    std::size_t digitsAfter = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, ++digitsAfter;
    }
    // The grammar check comes first: from_chars alone would take "inf", "nan" and a bare prefix.
    if (i != text.size() || digitsBefore + digitsAfter == 0) return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
                                     std::chars_format::fixed);
    // Even after the grammar check, a result that is out of range, stops early or is not finite
    // gives nullopt.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double parseDecimal(std::string_view text, std::string_view path) {
    if (auto value = tryParseDecimal(text)) return *value;
    throw NfeError("Valor numérico inválido em " + std::string(path) + ": " + quoted(text));
}

std::string zeroFill(std::string_view digits, int width, std::string_view path) {
    // The trimmed text is checked and padded, but the error quotes the text as it came.
    std::string_view t = trimmed(digits);
    if (t.empty()) throw NfeError("Número vazio em " + std::string(path));
    for (char c : t)
        if (!isDigit(c)) throw NfeError("Número inválido em " + std::string(path) + ": " + quoted(digits));
    std::string out(t);
    // Only pads, never cuts: "7" in width 3 gives "007", while "12345" in width 3 stays "12345".
    if (static_cast<int>(out.size()) < width) out.insert(0, width - out.size(), '0');
    return out;
}

// Checks the YYYY-MM-DD shape at fixed positions, then the calendar. "2011-02-29" fails because
// 2011 is not a leap year and its last February day is 28. "2000-02-29" passes because 2000 is
// divisible by 400. After position 10 only a 'T' may follow, and the time itself is not checked.
std::string isoDateToDmy(std::string_view text, std::string_view path) {
    auto bad = [&]() { return NfeError("Data inválida em " + std::string(path) + ": " + quoted(text)); };
    std::string_view t = trimmed(text);
    if (t.size() < 10 || t[4] != '-' || t[7] != '-') throw bad();
    // After the date only a time part may follow (dhEmi of the newer layouts).
    if (t.size() > 10 && t[10] != 'T') throw bad();
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!isDigit(t[i])) throw bad();
    int year = (t[0] - '0') * 1000 + (t[1] - '0') * 100 + (t[2] - '0') * 10 + (t[3] - '0');
    int month = (t[5] - '0') * 10 + (t[6] - '0');
    int day = (t[8] - '0') * 10 + (t[9] - '0');
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1) throw bad();
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int last = days[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day > last) throw bad();
    std::string out;
    out.reserve(10);
    // The result is built from the original digit substrings, so a year such as "0995" keeps its
    // leading zero.
    out.append(t.substr(8, 2)).append("/").append(t.substr(5, 2)).append("/").append(t.substr(0, 4));
    return out;
}

std::string shortestCommaText(double value) {
    std::array<char, 64> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                   std::chars_format::fixed);
    std::string out = ec == std::errc() ? std::string(buffer.data(), end) : std::string("0");
    if (out == "-0") out = "0";
    for (char& c : out)
        if (c == '.') c = ',';
    return out;
}

std::string shortestCommaText(std::string_view decimalText, std::string_view path) {
    return shortestCommaText(parseDecimal(decimalText, path));
}

std::string twoDecimalsComma(double value) {
    // to_chars, not printf: printf follows LC_NUMERIC, which a Qt program sets from the machine.
    std::array<char, 64> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                   std::chars_format::fixed, 2);
    std::string out = ec == std::errc() ? std::string(buffer.data(), end) : std::string("0.00");
    // A small negative value rounds to "-0.00", for example -0.001, and is written as "0.00".
    if (out == "-0.00") out = "0.00";
    for (char& c : out)
        if (c == '.') c = ',';
    return out;
}

std::string freightModeToErp(std::string_view modFrete) {
    if (modFrete == "0") return "1";
    if (modFrete == "1") return "2";
    if (modFrete == "2") return "0";
    return "9";
}

// substr clamps to the text's length, so "AB" gives "AB-". Only characters 4 to 7 are kept, so
// "ABC12345" gives "ABC-1234".
std::string plateText(std::string_view placa) {
    std::string out(placa.substr(0, 3));
    out += "-";
    if (placa.size() > 3) out += placa.substr(3, 4);
    return out;
}

// The apostrophe is not escaped, so the result fits element text and double-quoted attributes
// only.
std::string xmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace nfe
