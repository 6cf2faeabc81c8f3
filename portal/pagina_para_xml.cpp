/*
 * Turns consultation-page text into an NF-e XML file. PaginaParaXML builds the invoice data from
 * the page, renders it as XML, names the file after the access-key digits and only then writes it.
 * SecaoAntesDe, ValorDoCampo and TextoParaValor are the reading helpers for sections, field values
 * and Brazilian-format amounts.
 */
#include "portal/pagina_para_xml.h"

#include <charconv>

#include "nfe/nfe_writer.h"
#include "portal/page_converter.h"
#include "portal/page_text.h"
#include "store/text.h"
#include "store/replace_file.h"

namespace portal {

std::string SecaoAntesDe(std::string_view label, const std::string& text, std::string& rest) {
    // The match may sit anywhere in text, so rest always starts at the label itself and before
    // keeps everything ahead of it.
    const std::size_t at = findFolded(text, label);
    if (at == std::string_view::npos) return {};
    std::string before = text.substr(0, at);
    rest = text.substr(at);
    return before;
}

std::string ValorDoCampo(std::string_view text, std::string_view label, int width) {
    const std::size_t at = findFolded(text, label);
    if (at == std::string_view::npos) return {};
    // The skip uses the trimmed label's length, because matching is done on the trimmed label and
    // blanks around it are not part of the match.
    const std::string_view after = text.substr(at + store::trimmed(label).size());
    if (width > 0) return std::string(store::trimmed(characters(after, 1, static_cast<std::size_t>(width))));
    const std::size_t end = after.find(kSeparator);
    if (end == std::string_view::npos) return {};
    return std::string(store::trimmed(after.substr(0, end)));
}

// Example: "1.234,56" loses its point and turns its comma into a point, giving "1234.56", which
// parses as 1234.56.
double TextoParaValor(std::string_view text) {
    std::string number;
    for (char c : store::trimmed(text)) {
        if (c == '.') continue;
        number += c == ',' ? '.' : c;
    }
    if (number.empty()) return 0;
    const char* first = number.data();
    const char* last = number.data() + number.size();
    if (*first == '+') ++first;
    // Plain decimal digits only: "inf", "nan" and exponents are not amounts on a page.
    for (const char* c = first; c != last; ++c)
        if (!((*c >= '0' && *c <= '9') || *c == '.' || (*c == '-' && c == first))) return 0;
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // A partial parse also gives 0: "1,2,3" becomes "1.2.3", and from_chars stops at the second
    // point, so end is not last.
    if (error != std::errc() || end != last) return 0;
    return value;
}

}  // namespace portal

namespace portal {

std::filesystem::path PaginaParaXML(const std::string& pageText, const std::filesystem::path& folder) {
    const nfe::NfeData nfe = nfeFromPage(pageText);
    const std::string xml = nfe::nfeXmlText(nfe);
    // The name keeps only the key's digits (the last 44), whatever else the page put in that field.
    std::string digits = digitsOnly(nfe.id);
    // Keeping the last 44 means any digits the field carries before the key are dropped.
    if (digits.size() > 44) digits.erase(0, digits.size() - 44);
    if (digits.empty()) throw ConversionError("Conteúdo inválido. " + nfe.id);
    const std::filesystem::path file = folder / (digits + "-nfe.xml");
    // Every conversion step runs before this write, so a ConversionError thrown earlier leaves the
    // folder untouched; write failures are rethrown as the same error type.
    try {
        store::writeFileReplacing(file, xml);
    } catch (const std::exception& error) {
        throw ConversionError(error.what());
    }
    return file;
}

}  // namespace portal
