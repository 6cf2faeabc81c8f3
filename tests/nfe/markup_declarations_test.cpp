// The scan that refuses documents with declarations before any parser reads them.
#include <gtest/gtest.h>

#include "nfe/markup_declarations.h"

namespace {

// The cases require true only for a complete "<!DOCTYPE" or "<!ENTITY", anywhere in the text and
// even at its very end; comments, CDATA, the words without "<", a cut-short keyword and empty
// input give false.
TEST(MarkupDeclarations, FindsDoctypeAndEntityWhereverTheyStandAndNothingElse) {
    const struct {
        const char* what;
        std::string_view xml;
        bool declares;
    } cases[] = {
        {"DOCTYPE first", "<!DOCTYPE nfeProc><nfeProc/>", true},
        {"DOCTYPE after the declaration", "<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ENTITY b \"c\">]><a/>", true},
        {"ENTITY alone at the very end", "<a>Compra!</a><!ENTITY", true},
        {"a comment and a CDATA", "<a><!-- visto --><![CDATA[x]]></a>", false},
        {"exclamation marks in text", "<a>!DOCTYPE! Olá!!</a>", false},
        {"a declaration cut short", "<a/><!DOCTYP", false},
        {"a bare exclamation mark first", "!DOCTYPE", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(nfe::declaresDoctypeOrEntity(c.xml), c.declares) << c.what;
}

}  // namespace
