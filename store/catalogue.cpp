#include "store/catalogue.h"

#include <algorithm>
#include <cctype>

namespace store {

namespace {

// The ERP keeps its character data in the OEM code page; every table here is read and written
// as CP850, including those whose screens never said so, because the company's SQL queries
// treat every table as OEM and the two paths must agree on the bytes.
std::vector<CatalogueTable> buildCatalogue() {
    const CodePage oem = CodePage::Cp850;
    return {
        // Company settings, one row.
        {"DADOSSIS", oem, {}},
        // Mail accounts in the root directory.
        {"CADEMAIL", oem, {{"EMAILCOD", "CODIGO"}}},
        // Supplier product -> ERP product association memory.
        {"SIFPROD", oem, {{"SICDFPRO", "CNPJ+CODPXML"}}},
        // Products.
        {"ITEM", oem, {{"CODITEM", "CODITEM"}, {"SIDESCIT", "DESCRICAO"}, {"SIORIGIT", "DESCNUM"}}},
        // Suppliers.
        {"FORNECED",
         oem,
         {{"LFNOMFOR", "NOME_FOR"},
          {"LFFATFOR", "FANT_FOR"},
          {"LFCGCFOR", "CGC_FOR"},
          {"LFCODFOR", "CODIGO_FOR"}}},
        // Postal-code prefixes in the root directory.
        {"SICEP", oem, {{"SICODCEP", "COCEP"}, {"SINOMCEP", "NOMUNICIPI"}}},
        // States and ICMS rates.
        {"SIESTEST", oem, {}},
        // Product groups and units.
        {"SIGRUPO", oem, {{"SICODGRU", "CODIGO_GRU"}, {"SIDESGRU", "DESC_GRU"}}},
        {"SIESTUNI", oem, {{"SICODUNI", "CODIGO_UNI"}}},
        // CFOP register.
        {"LFCODCFO", oem, {{"LFCDCFO", "CODIGO_CFS"}}},
        // Customers.
        {"CLIENTES",
         oem,
         {{"INDCODCL", "CODIGO_CLI"},
          {"INDNOMCL", "NOME_CLI"},
          {"INDCGCCL", "CGC_CLI"},
          {"INDFATCL", "FANT_CLI"},
          {"INDCPFCL", "CPF_CLI"}}},
        // Key counters, PIS/COFINS CST list, manifestation log, root log.
        {"SICHAVES", oem, {}},
        {"TABCSTPC", oem, {}},
        {"SICONFDES", oem, {}},
        {"SILOG", oem, {}},
        // Movement types and the accounting tables behind them.
        {"TIPOMOV", oem, {}},
        {"CTCFOITM", oem, {}},
        {"CTCFO", oem, {}},
        {"CTTPLAN", oem, {}},
        {"CTFILIAL", oem, {}},
        {"CTHISTOR", oem, {}},
        {"CTCONTAS", oem, {}},
        // Posted documents the checks and searches look into.
        {"SINFENT2", oem, {}},
        {"SINF", oem, {}},
        {"SINFSERV", oem, {}},
        {"SINFES", oem, {}},
        {"SIPVENDA", oem, {}},
        {"COBRANCA", oem, {}},
        {"SIRBDOC", oem, {}},
        {"SIESTRPA", oem, {}},
        // Salesmen and carriers.
        {"VENDEDOR", oem, {}},
        {"SIESTTRA", oem, {}},
        // Issued freight documents and the NF-es they carry.
        {"SICRTC", oem, {}},
        {"SICRTMAN", oem, {}},
        {"SICTENF", oem, {}},
    };
}

std::string upperBaseName(std::string_view name) {
    // Only the file's own name counts: a folder in front is dropped.
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".DBF") == 0)
        upper.resize(upper.size() - 4);
    return upper;
}

}  // namespace

const std::vector<CatalogueTable>& tableCatalogue() {
    static const std::vector<CatalogueTable> catalogue = buildCatalogue();
    return catalogue;
}

const CatalogueTable* findCatalogueTable(std::string_view tableName) {
    const std::string wanted = upperBaseName(tableName);
    for (const auto& table : tableCatalogue())
        if (table.name == wanted) return &table;
    return nullptr;
}

}  // namespace store
