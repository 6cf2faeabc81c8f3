// Reading values off the page text: sections, fields, numbers, and the page text itself.
#include <gtest/gtest.h>

#include "portal/pagina_para_xml.h"
#include "portal/remove_tags.h"

namespace {

using portal::SecaoAntesDe;
using portal::TextoParaValor;
using portal::ValorDoCampo;

// Each row gives the page text, the label, a width and the expected value. A width of 0 takes the
// value up to the "|&|" separator and trims it. A value with no separator after it comes back
// empty. The label matches regardless of case only for unaccented letters, so "MUNICÍPIO" misses
// "Município" while "MUNICíPIO" finds it. A width counts characters, not bytes, so width 3 after
// "Nome" gives "ção".
TEST(PageReading, FieldValues) {
    struct Case {
        const char* label;
        std::string text;
        std::string field;
        int width;
        std::string value;
    };
    const Case cases[] = {
        {"value up to the separator, trimmed", "CEP 01001-000 |&|UFSP|&|", "CEP", 0, "01001-000"},
        {"value at the end without separator is empty", "UFSP|&|CEP01001000", "CEP", 0, ""},
        {"absent label", "UFSP|&|", "CEP", 0, ""},
        {"letters a-z fold", "uf SP|&|", "UF", 0, "SP"},
        {"first occurrence counts", "UFSP|&|UFRJ|&|", "UF", 0, "SP"},
        {"capital accented I does not match", "MUNICÍPIO3550308|&|", "Município", 0, ""},
        {"capitals without accent fold", "MUNICíPIO3550308|&|", "Município", 0, "3550308"},
        {"label trimmed", "UFSP|&|", "  UF ", 0, "SP"},
        {"width counts characters", "Município3550308 - São Paulo|&|", "Município", 7, "3550308"},
        {"width 2", "Município3550308 - São Paulo|&|", "Município", 2, "35"},
        {"width past the end", "Processo0", "Processo", 3, "0"},
        {"width over accented letters", "Nomeçãoxyz|&|", "Nome", 3, "ção"},
    };
    for (const Case& c : cases) EXPECT_EQ(ValorDoCampo(c.text, c.field, c.width), c.value) << c.label;
}

// The section name matches regardless of case, and SecaoAntesDe returns the text before it. The
// text from the match onward goes into rest. When the name is not found, as here where "Á" does
// not fold to "á", it returns empty and leaves rest as it was.
TEST(PageReading, SectionsCutTheRest) {
    std::string rest = "unchanged";
    EXPECT_EQ(SecaoAntesDe("EMITENTE", "abc|&|Emitente|&|def", rest), "abc|&|");
    EXPECT_EQ(rest, "Emitente|&|def");
    rest = "unchanged";
    EXPECT_EQ(SecaoAntesDe("DESTINATÁRIO", "Dados do destinatário|&|", rest), "");
    EXPECT_EQ(rest, "unchanged");
}

// The comma is the decimal separator and the dot groups thousands, so "10.000" is 10000. Text the
// parse rejects, such as a second comma, an exponent or a currency prefix, comes back as 0.
TEST(PageReading, BrazilianNumbers) {
    const std::pair<const char*, double> cases[] = {
        {"1.234,56", 1234.56}, {"0,5", 0.5}, {" 12 ", 12}, {"-3,10", -3.1}, {"", 0},
        {"abc", 0}, {"1,2,3", 0}, {"1e5", 0}, {"R$ 10,00", 0}, {"10.000", 10000},
    };
    for (const auto& [text, value] : cases) EXPECT_DOUBLE_EQ(TextoParaValor(text), value) << text;
}

// Tags and whole script blocks are removed, even across lines. &amp; and &lt;/&gt; are decoded,
// while &nbsp; disappears, so "3510&nbsp;0412" becomes "35100412". Lines left blank are dropped,
// and the kept lines are joined with CRLF, with none after the last. A "<" that never closes stays
// as text.
TEST(PageReading, RemoveTagsLeavesTheLinesOfText) {
    const std::string html =
        "<div>\n"
        "  <script>function x() {\n document.write('a');\n }</script>\n"
        "<span>Chave de acesso</span><span>3510&nbsp;0412</span>\n"
        "   \n"
        "<td>Nome</td><td>Ferragens &amp; Cia &lt;ME&gt;</td>\r\n"
        "</div>";
    EXPECT_EQ(portal::RemoveTags(html), "Chave de acesso35100412\r\nNomeFerragens & Cia <ME>");
    EXPECT_EQ(portal::RemoveTags("x <unclosed"), "x <unclosed");
}

}  // namespace
