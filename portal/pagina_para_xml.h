#pragma once
// The text of the portal's complete-consultation page turned into an NF-e file. The page is read
// by its fixed Portuguese labels: the text is cut into sections at section labels, and inside a
// section each value follows its field label on the same line.
//
// Label matching (sections and fields alike): the label is trimmed, the letters a to z are
// compared without case and every other character (accented letters included) exactly; the
// first occurrence counts.
//
// The page text keeps its lines joined by "\r\n"; the converter works on one line in which the
// separator "|&|" marks where each line ended, and a value runs from its label to the next one.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace portal {

// A conversion that cannot go on ("Conteúdo inválido. " + the value). Nothing has been written.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where each former line of the page ended.
inline constexpr std::string_view kSeparator = "|&|";

// Converts the page text (lines separated by "\r\n") into an NF-e XML file in folder, named
// after the 44 digits of the access key followed by "-nfe.xml", and returns its full path.
// Throws ConversionError, before anything is written, when a value cannot be converted.
std::filesystem::path PaginaParaXML(const std::string& pageText, const std::filesystem::path& folder);

// Finds the section label in text. Found: returns the text before it and sets rest to the text
// from the label to the end. Not found: returns "" and leaves rest as it was.
std::string SecaoAntesDe(std::string_view label, const std::string& text, std::string& rest);

// The value of a field: with width > 0, the next width characters after the label; with width 0,
// the text after the label up to the next separator ("" when no separator follows). "" when the
// label is absent. Surrounding blanks are removed.
std::string ValorDoCampo(std::string_view text, std::string_view label, int width = 0);

// A Brazilian number: thousands points dropped, comma as the decimal separator. 0 when the text
// is not a number (empty text included).
double TextoParaValor(std::string_view text);

}  // namespace portal
