#pragma once
// The program's one text helper. Names (of fields, tables, tags, searches, keys, controls) are
// compared and folded without regard to the case of their letters; values are trimmed of their
// blanks; names and addresses are put in upper case with the accented letters of the code page
// (Latin-1, written as UTF-8); grid filters fold case and accents away. None of it depends on
// the process locale (a window switches LC_CTYPE to the environment's; a scripted run does not).
#include <string>
#include <string_view>

namespace store {

// Space, tab, CR and LF.
constexpr bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline std::string_view trimmedLeft(std::string_view text) {
    while (!text.empty() && isWhiteSpace(text.front())) text.remove_prefix(1);
    return text;
}
inline std::string_view trimmedRight(std::string_view text) {
    while (!text.empty() && isWhiteSpace(text.back())) text.remove_suffix(1);
    return text;
}
inline std::string_view trimmed(std::string_view text) { return trimmedRight(trimmedLeft(text)); }

constexpr char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// a and b hold the same letters but for their case (ASCII letters; other bytes must match).
inline bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    return true;
}

// ASCII upper and lower case: names, codes and units (accented letters are left as they are).
inline std::string upperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upperAscii(c);
    return out;
}
inline std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lowerAscii(c);
    return out;
}

// Upper case for names and addresses, the Latin-1 letters written as UTF-8 included
// ("joão" -> "JOÃO").
std::string upperLatin(std::string_view utf8);

// Text folded for filtering a grid: lower case, accents dropped (Latin letters), other text
// unchanged, so "acucar" finds "AÇÚCAR". Every grid's filter row folds through here.
std::string foldForFilter(std::string_view utf8);

}  // namespace store
