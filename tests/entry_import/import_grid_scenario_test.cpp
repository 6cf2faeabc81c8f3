// The import screen's grids and amounts as the scripted front end sees them: the product
// description looked up in the ERP's item table, numbers in the Brazilian form with the field's
// decimals, dates as dd/MM/yyyy, and sorting by value.
#include <gtest/gtest.h>

#include "tests/entry_import/scenario_cases.h"

namespace {

using namespace scenario_cases;

// Cells of a screen.json grid column, top to bottom.
std::vector<std::string> columnOf(const nlohmann::json& grid, const std::string& caption) {
    std::vector<std::string> cells;
    const auto& columns = grid.at("columns");
    std::size_t at = 0;
    while (at < columns.size() && columns[at] != caption) ++at;
    if (at == columns.size()) return {"<no column " + caption + ">"};
    for (const auto& row : grid.at("rows")) cells.push_back(row[at].get<std::string>());
    return cells;
}

TEST(ImportGridScenario, ItemGridShowsTheDescriptionBrazilianNumbersAndSortsByValue) {
    Company c;
    c.associations = {{{"CNPJ", "12345678000195"}, {"CODPXML", "B2"}, {"CODITEM", "000123"}}};
    c.products = {{{"CODITEM", "000123"}, {"DESCRICAO", "QUEIJO MINAS"}, {"STATUS_ITM", "A"}}};
    Invoice inv;
    inv.items.resize(3);
    inv.items[0].qCom = "9.5";
    inv.items[1].cProd = "B2";
    inv.items[1].qCom = "28080";
    inv.items[2].cProd = "C3";
    inv.items[2].qCom = "100";
    const RunResult r = importInvoice(c, inv, "", "sort cxGrid1 Quantidade desc\ngrid cxGrid1\n");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(r.screen.is_object()) << r.output;
    const auto& items = r.screen.at("cxGrid1");
    EXPECT_EQ(columnOf(items, "Quantidade"), (std::vector<std::string>{"28.080,0000", "100,0000", "9,5000"}));
    EXPECT_EQ(columnOf(items, "Cód. Prod. XML"), (std::vector<std::string>{"B2", "C3", "A100"}));
    EXPECT_EQ(columnOf(items, "Descrição Produto"), (std::vector<std::string>{"QUEIJO MINAS", "", ""}));
    EXPECT_EQ(columnOf(items, "Vlr. Unitário"), (std::vector<std::string>{"2,500000", "2,500000", "2,500000"}));
    EXPECT_EQ(columnOf(items, "CFOP"), (std::vector<std::string>{"1102", "1102", "1102"}));
    // The grid step prints what the grid shows, in the order chosen.
    EXPECT_NE(r.output.find("grid cxGrid1 (3 linhas): Cód. Prod. XML | Descrição Produto XML | Cód. Produto | "
                            "Descrição Produto |"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("  1: B2 | PARAFUSO SEXTAVADO | 000123 | QUEIJO MINAS | 1102 |"), std::string::npos)
        << r.output;

    const auto& header = r.screen.at("cxGrid2");
    EXPECT_EQ(columnOf(header, "Data Emissão"), (std::vector<std::string>{"15/04/2010"}));
    EXPECT_EQ(columnOf(header, "Vlr. Total NF"), (std::vector<std::string>{"26,25"}));
    EXPECT_EQ(r.screen.at("labels").at("Valor NF:"), "R$ 26,25");
    EXPECT_EQ(r.screen.at("labels").at("Valor IPI:"), "R$ 1,25");
}

}  // namespace
