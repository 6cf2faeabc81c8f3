// The table catalogue: found by any spelling of a table's file name; tag files unique; the OEM
// tables read as CP850.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "store/catalogue.h"

namespace {

TEST(TableCatalogue, FindsATableByAnySpellingOfItsFileName) {
    struct Case {
        const char* spelling;
        const char* table;  // nullptr: not in the catalogue
    };
    const Case cases[] = {
        {"FORNECED", "FORNECED"},       {"forneced.dbf", "FORNECED"}, {"ITEM.dbf", "ITEM"},
        {"siestest.dbf", "SIESTEST"},   {"SIFPROD.DBF", "SIFPROD"},   {"sicep", "SICEP"},
        {"C:\\QAP\\CADEMAIL.DBF", "CADEMAIL"}, {"/tmp/QAP/FIRMA001/ctcfoitm.dbf", "CTCFOITM"},
        {"XDADOS", nullptr},            {"FORNECED2", nullptr},       {".dbf", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const store::CatalogueTable* found = store::findCatalogueTable(c.spelling);
        if (c.table == nullptr) {
            EXPECT_EQ(found, nullptr) << c.spelling;
        } else {
            ASSERT_NE(found, nullptr) << c.spelling;
            EXPECT_EQ(found->name, c.table) << c.spelling;
        }
    }
}

TEST(TableCatalogue, TagsAreUniqueFileNamesAndTheOemTablesAreCp850) {
    // Each tag is its own CDX file beside the tables, so two tags of one folder may not share a
    // name; and the ERP's OEM tables must be read as CP850.
    std::set<std::string> tagFiles;
    for (const auto& table : store::tableCatalogue()) {
        for (const auto& tag : table.tags) {
            EXPECT_LE(tag.name.size(), 10u) << tag.name;
            EXPECT_TRUE(tagFiles.insert(tag.name).second) << "tag " << tag.name << " twice";
        }
    }
    for (const char* oem : {"FORNECED", "SIGRUPO", "SIESTUNI", "LFCODCFO", "SIESTEST", "CLIENTES"}) {
        const auto* table = store::findCatalogueTable(oem);
        ASSERT_NE(table, nullptr) << oem;
        EXPECT_EQ(table->codePage, store::CodePage::Cp850) << oem;
    }
    const auto* association = store::findCatalogueTable("SIFPROD");
    ASSERT_NE(association, nullptr);
    ASSERT_EQ(association->tags.size(), 1u);
    EXPECT_EQ(association->tags[0].name, "SICDFPRO");
    EXPECT_EQ(association->tags[0].expression, "CNPJ+CODPXML");
}

}  // namespace
