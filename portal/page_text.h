#pragma once
// Searching and cutting the page text. The page is UTF-8; positions the portal's layout gives in
// characters ("the 10 characters after the comma") are counted in characters here, never bytes.
#include <cstddef>
#include <string>
#include <string_view>

namespace portal {

// Labels and values are trimmed with store::trimmed (store/text.h).

// Where label first occurs in text, comparing a to z without case and everything else exactly
// (so "Município" does not match "MUNICÍPIO"); npos when absent. The label is trimmed first.
std::size_t findFolded(std::string_view text, std::string_view label);
// The same with case and accents compared exactly.
std::size_t findExact(std::string_view text, std::string_view label);

// The text from the first occurrence of label on (folded or exact); the whole text when absent.
std::string_view fromFolded(std::string_view text, std::string_view label);
std::string_view fromExact(std::string_view text, std::string_view label);

// count characters from the 1-based character position from (count npos: to the end).
std::string characters(std::string_view text, std::size_t from, std::size_t count = std::string_view::npos);
// text without its first count characters.
std::string_view dropCharacters(std::string_view text, std::size_t count);

// Only the digits 0-9.
std::string digitsOnly(std::string_view text);
// Only ASCII letters and digits.
std::string lettersAndDigits(std::string_view text);

}  // namespace portal
