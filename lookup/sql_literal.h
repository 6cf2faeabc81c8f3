#pragma once
// Conditions that screens hand to the lookup searches are SQL text. Every value a screen puts into
// such a condition goes through sqlQuoted, so a value typed by a person or read from an XML file
// stays a literal and can never become SQL of its own.
#include <string>
#include <string_view>

namespace lookup {

// The value as an SQL string literal: wrapped in single quotes, each quote inside doubled.
// "D'ÁVILA" -> 'D''ÁVILA'.
std::string sqlQuoted(std::string_view value);

// A date typed as "dd/MM/yyyy" as the engine's date literal ('yyyy-MM-dd'); empty when the text
// is not a valid date.
std::string sqlDateLiteral(std::string_view dmy);

}  // namespace lookup
