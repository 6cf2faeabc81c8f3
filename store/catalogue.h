#pragma once
// The ERP tables the program knows: each table's single-tag CDX files (tag name and key) and the
// code page of its character data. The SQL engine opens these tags with the table; the data
// module opens the same ones; the sample company builds them.
#include <string>
#include <string_view>
#include <vector>

#include "store/codepage.h"

namespace store {

struct CatalogueTag {
    std::string name;        // file name without extension, e.g. "LFCODFOR"
    std::string expression;  // key expression, e.g. "CODIGO_FOR"
};

struct CatalogueTable {
    std::string name;  // upper case, e.g. "FORNECED"
    CodePage codePage = CodePage::Cp850;
    std::vector<CatalogueTag> tags;
};

// Every table of the catalogue.
const std::vector<CatalogueTable>& tableCatalogue();
// The entry for a table name (any case, with or without ".dbf"); nullptr when not listed.
const CatalogueTable* findCatalogueTable(std::string_view tableName);

}  // namespace store
