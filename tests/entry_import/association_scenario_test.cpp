// The product association dialog driven through the scripted front end: Enter on an item row
// opens it, its boxes and buttons act on the row, the confirmation stores SIFPROD, the close
// discards the row's changes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "store/dbf_table.h"
#include "tests/entry_import/scenario_cases.h"
#include "tests/support/dbfread_oracle.h"

namespace {

using namespace scenario_cases;

// Selects the first row of the item grid and presses Enter on it, which opens the association
// dialog for that row; most cases start their steps with it.
const std::string kOpen = "row 1 cxGrid1\nkey Enter cxGrid1\n";
// The association rows set up below carry this CNPJ, the one the fixture invoice's issuer has, so
// the dialog finds them for the invoice being read.
const std::string kCnpj = nfe_fixture::kIssuerCnpj;

// One dialog case: setUp fills the company and invoice before the read, steps run after it, and
// check inspects the run and the company files.
struct AssociationCase {
    std::string label;
    std::function<void(Company&, Invoice&)> setUp;
    std::string steps;  // after the read; usually opens the dialog first
    Check check;
};

// Each case becomes a ReadCase whose third field is an empty string, so runCases reads the invoice
// with nothing in that slot and then plays the case's steps.
void runAssociationCases(const std::vector<AssociationCase>& cases) {
    std::vector<ReadCase> read;
    for (const auto& c : cases) read.push_back({c.label, c.setUp, "", c.steps, c.check});
    runCases(read);
}

// Lists the SIFPROD.DBF rows of the company folder as "NAME=value|..." strings over these six
// fields; an empty vector means no association was stored.
std::vector<std::string> sifprod(const Company& c) {
    return c.rowsOf(c.company(), "SIFPROD.DBF", {"CNPJ", "CODPXML", "CODITEM", "TIPOMOV", "CFOP", "CST_ICMS"});
}

// Runs dbftool check on the company folder for one table and its space-separated tag names, with
// all output discarded; true only when the command's status is zero.
bool tagsPass(const Company& c, const std::string& table, const std::string& tags) {
    const std::string command = std::string(NOTADESK_BIN_DIR) + "/dbftool check '" + c.company().string() + "' " +
                                table + " " + tags + " > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

TEST(AssociationScenario, CasesOfTheDialog) {
    runAssociationCases({
        {"0012 is stored as 12 right-aligned in the item width, and the association is remembered",
         [](Company& c, Invoice&) {
             // With an item width of 6, the typed 0012 is read as 12 and padded on the left to six
             // characters, four spaces then 12, which is the code the product row below carries.
             c.settings["TAM_ITEM"] = "6";
             c.products = {{{"CODITEM", "    12"}, {"DESCRICAO", "PARAFUSO"}, {"STATUS_ITM", "A"}}};
         },
         kOpen + "type edtCodProduto 0012\nleave edtCodProduto\npress eBitBtn24\n",
         [](const RunResult& r, const Company& c) {
             // The row takes the padded code, not the typed 0012.
             EXPECT_EQ(field(ROW0(r, items), "coditem"), "    12");
             // A100 is the invoice's product code and 1102 the item's CFOP; TIPOMOV stays empty
             // because no step set it.
             EXPECT_EQ(sifprod(c), std::vector<std::string>{"CNPJ=" + kCnpj +
                                                            "|CODPXML=A100|CODITEM=    12|TIPOMOV=|CFOP=1102|CST_ICMS=0"});
             EXPECT_TRUE(tagsPass(c, "SIFPROD", "SICDFPRO"));
             // dbfread reads the file apart from the program's own store and must see exactly one
             // record.
             EXPECT_EQ(fixture::dbfread(c.company() / "SIFPROD.DBF").records, 1);
         }},
        {"a product inactivated since the association loses its code when the dialog opens",
         [](Company& c, Invoice&) {
             c.products = {{{"CODITEM", "           501"}, {"DESCRICAO", "PARAFUSO"}, {"STATUS_ITM", "I"}}};
             c.associations = {{{"CNPJ", kCnpj}, {"CODPXML", "A100"}, {"CODITEM", "           501"}, {"CFOP", "1102"}}};
         },
         kOpen + "press eBitBtn24\npress eBitBtn25\n",
         [](const RunResult& r, const Company&) {
             // Opening the dialog reports the inactive product and empties the product box, so the
             // confirm press that follows asks for the code; eBitBtn25 then closes the dialog.
             EXPECT_TRUE(has(r, "information [KV Importação XML] Produto Inativo. Não é possível associar produto "
                                "inativo! -> OK"));
             EXPECT_TRUE(has(r, "Favor informar o Código do Produto!"));
         }},
        {"confirming over an association overwrites code, CFOP and CST and keeps its movement type",
         [](Company& c, Invoice&) {
             c.products = {{{"CODITEM", "           501"}, {"STATUS_ITM", "A"}},
                           {{"CODITEM", "           777"}, {"STATUS_ITM", "A"}, {"DESCRICAO", "ARRUELA"}}};
             // The existing association already has TIPOMOV 0040, an empty CFOP and CST 60.
             c.associations = {{{"CNPJ", kCnpj}, {"CODPXML", "A100"}, {"CODITEM", "           501"},
                                {"TIPOMOV", "0040"}, {"CFOP", ""}, {"CST_ICMS", "60"}}};
         },
         kOpen + "type edtCodProduto 777\nleave edtCodProduto\ntype edtCFOP 1556\nleave edtCFOP\npress eBitBtn24\n",
         [](const RunResult& r, const Company& c) {
             // One row remains, keyed by the same CNPJ and A100: the code becomes 777, the CFOP
             // the typed 1556, and TIPOMOV 0040 is carried over from the old row.
             EXPECT_EQ(sifprod(c), std::vector<std::string>{"CNPJ=" + kCnpj +
                                                            "|CODPXML=A100|CODITEM=           777|TIPOMOV=0040|CFOP=1556|"
                                                            "CST_ICMS=60"});
             // The item row takes the typed CFOP as a number, so the change reaches the row as
             // well as SIFPROD.
             EXPECT_EQ(field(ROW0(r, items), "cfop"), 1556);
             EXPECT_TRUE(tagsPass(c, "SIFPROD", "SICDFPRO"));
         }},
        {"a product of type U makes the item's APROV_ICMS N",
         [](Company& c, Invoice&) {
             c.products = {{{"CODITEM", "           900"}, {"STATUS_ITM", "A"}, {"TP_PRODUTO", "U"}}};
         },
         kOpen + "type edtCodProduto 900\nleave edtCodProduto\npress eBitBtn24\n",
         [](const RunResult& r, const Company&) {
             EXPECT_EQ(field(ROW0(r, items), "coditem"), "           900");
             // No step touches APROV_ICMS; the N comes only from TP_PRODUTO U of the chosen
             // product.
             EXPECT_EQ(field(ROW0(r, items), "aprov_icms"), "N");
         }},
        {"entry type 12 with integration looks up 00012 and shows its description",
         [](Company& c, Invoice&) {
             // INTE_CT S turns on the entry type lookup, which the next two tables feed.
             c.settings["INTE_CT"] = "S";
             c.products = {{{"CODITEM", "           501"}, {"STATUS_ITM", "A"}}};
             c.entryTypeNames = {{{"CODIGO_LAN", "00012"}, {"DESC_LAN", "COMPRAS A PRAZO"}}};
             // Two entry types are linked to 1.102, the item's CFOP 1102 written with a dot;
             // typing 12 has to find the 00012 one, so the typed code is zero-padded to five
             // digits before the lookup.
             c.entryTypesByCfop = {{{"CODIGO_CFS", "1.102"}, {"CODTP_LAN", "00012"}},
                                   {{"CODIGO_CFS", "1.102"}, {"CODTP_LAN", "00013"}}};
         },
         kOpen + "type edtCodProduto 501\nleave edtCodProduto\ntype edtDBTipoLanc 12\nleave edtDBTipoLanc\n"
                 "press eBitBtn24\n",
         [](const RunResult& r, const Company&) {
             EXPECT_EQ(field(ROW0(r, items), "tp_lc_ct"), "00012");
             EXPECT_EQ(field(ROW0(r, items), "coditem"), "           501");
         }},
        {"an entry type not linked to the CFOP is refused and emptied",
         [](Company& c, Invoice&) {
             c.settings["INTE_CT"] = "S";
             // 00099 has a name but no link to the CFOP, while 55 has neither; the two messages
             // checked below come from those two tries in that order.
             c.entryTypeNames = {{{"CODIGO_LAN", "00099"}, {"DESC_LAN", "OUTRO"}}};
             c.entryTypesByCfop = {{{"CODIGO_CFS", "1.102"}, {"CODTP_LAN", "00012"}}};
         },
         kOpen + "type edtDBTipoLanc 99\nleave edtDBTipoLanc\ntype edtDBTipoLanc 55\nleave edtDBTipoLanc\n"
                 "press eBitBtn25\n",
         [](const RunResult& r, const Company&) {
             EXPECT_TRUE(has(r, "Tipo de Lançamento Contábil não esta associando ao CFOP 1.102."));
             EXPECT_TRUE(has(r, "Tipo de Lançamento Contábil não cadastrado!"));
         }},
        {"CST 49 in the COFINS box is refused and leaves the COFINS values as they were",
         [](Company& c, Invoice&) { c.products = {{{"CODITEM", "           501"}, {"STATUS_ITM", "A"}}}; },
         kOpen + "type cxDBCurrencyEdit23 49\nleave cxDBCurrencyEdit23\ntype edtCodProduto 501\n"
                 "leave edtCodProduto\npress eBitBtn24\n",
         [](const RunResult& r, const Company&) {
             EXPECT_TRUE(has(r, "Favor informar um CST de entrada!"));
             // 1.9 and 7.6 are the row's COFINS value and rate as the fixture gives them,
             // unchanged by the refused CST.
             EXPECT_EQ(field(ROW0(r, items), "vcofins"), 1.9);
             EXPECT_EQ(field(ROW0(r, items), "pcofins"), 7.6);
         }},
        {"PIS CST 70 zeroes rate, base and value; CST 50 takes the company rate over the item total",
         [](Company& c, Invoice&) { c.products = {{{"CODITEM", "           501"}, {"STATUS_ITM", "A"}}}; },
         kOpen + "type cxDBCurrencyEdit18 70\nleave cxDBCurrencyEdit18\ntype cxDBCurrencyEdit23 50\n"
                 "leave cxDBCurrencyEdit23\ntype edtCodProduto 501\nleave edtCodProduto\npress eBitBtn24\n",
         [](const RunResult& r, const Company&) {
             const auto& i = ROW0(r, items);
             // cxDBCurrencyEdit18 is the PIS CST box; CST 70 sets the PIS value, rate and base to
             // zero rather than keeping the fixture's figures.
             EXPECT_EQ(field(i, "vpis"), 0.0);
             EXPECT_EQ(field(i, "ppis"), 0.0);
             EXPECT_EQ(field(i, "vbcpis"), 0.0);
             // The 7.6 rate comes from the company once COFINS CST 50 is typed.
             EXPECT_EQ(field(i, "pcofins"), 7.6);
             EXPECT_EQ(field(i, "vcofins"), 1.9);  // 7.6% of 25.00
         }},
        {"a quantity of zero is refused; another recomputes the unit value",
         [](Company& c, Invoice&) { c.products = {{{"CODITEM", "           501"}, {"STATUS_ITM", "A"}}}; },
         kOpen + "type cxDBCurrencyEdit4 0\nleave cxDBCurrencyEdit4\ntype cxDBCurrencyEdit4 4\n"
                 "leave cxDBCurrencyEdit4\ntype edtCodProduto 501\nleave edtCodProduto\npress eBitBtn24\n",
         [](const RunResult& r, const Company&) {
             // Zero is refused and the quantity stays; typing 4 then divides the item total by it:
             // 25.00 / 4 = 6.25.
             EXPECT_TRUE(has(r, "Favor informar quantidade maior que Zero!"));
             EXPECT_EQ(field(ROW0(r, items), "qtde"), 4.0);
             EXPECT_EQ(field(ROW0(r, items), "vrunit"), 6.25);
         }},
        {"Esc discards every change of the row and stores nothing",
         [](Company& c, Invoice&) { c.products = {{{"CODITEM", "           501"}, {"STATUS_ITM", "A"}}}; },
         kOpen + "type edtCodProduto 501\nleave edtCodProduto\ntype cxDBCurrencyEdit4 4\nkey Esc\n",
         [](const RunResult& r, const Company& c) {
             // Esc restores the row as it was before the dialog, no product code and the fixture's
             // quantity of 10, even though 501 and 4 were typed.
             EXPECT_EQ(field(ROW0(r, items), "coditem"), "");
             EXPECT_EQ(field(ROW0(r, items), "qtde"), 10.0);
             EXPECT_TRUE(sifprod(c).empty());
         }},
        {"an exit CFOP and an unknown one are refused; confirming without a CFOP asks for it",
         [](Company& c, Invoice&) { c.products = {{{"CODITEM", "           501"}, {"STATUS_ITM", "A"}}}; },
         kOpen + "type edtCFOP 9999\nleave edtCFOP\ntype edtCFOP 5102\nleave edtCFOP\ntype edtCodProduto 501\n"
                 "leave edtCodProduto\npress eBitBtn24\npress eBitBtn25\n",
         [](const RunResult& r, const Company& c) {
             // 9999 is not in the CFOP table; 5102 begins with 5, an exit CFOP, and is refused
             // too; the box is then empty, so confirming asks for a CFOP and nothing reaches
             // SIFPROD.
             EXPECT_TRUE(has(r, "CFOP informado não cadastrado!"));
             EXPECT_TRUE(has(r, "Favor informar CFOP de Entrada!"));
             EXPECT_TRUE(has(r, "Favor informar o Código CFOP!"));
             EXPECT_TRUE(sifprod(c).empty());
             // The item keeps its own CFOP 1102 because eBitBtn25 closes the dialog without a
             // confirmed change.
             EXPECT_EQ(field(ROW0(r, items), "cfop"), 1102);
         }},
        {"F8 opens the product search; the filter row narrows without regard to case or accents; Enter picks",
         [](Company& c, Invoice&) {
             // "porca aco" is not a contiguous part of "PORCA DE AÇO", so the expected pick shows
             // the filter's words need not be adjacent and the Ç matches c; 502 is left as the
             // only row, so row 1 of the search grid is that product.
             c.products = {{{"CODITEM", "           501"}, {"DESCRICAO", "PARAFUSO SEXTAVADO"}, {"STATUS_ITM", "A"}},
                           {{"CODITEM", "           502"}, {"DESCRICAO", "PORCA DE AÇO"}, {"STATUS_ITM", "A"}},
                           {{"CODITEM", "           503"}, {"DESCRICAO", "PORCA DE LATAO"}, {"STATUS_ITM", "A"}}};
         },
         kOpen + "key F8 edtCodProduto\ntype filtroDESCRICAO porca aco\nrow 1 cxGrid1\nkey Enter cxGrid1\n"
                 "press eBitBtn24\n",
         [](const RunResult& r, const Company& c) {
             EXPECT_EQ(field(ROW0(r, items), "coditem"), "           502");
             EXPECT_EQ(c.rowsOf(c.company(), "SIFPROD.DBF", {"CODITEM"}),
                       std::vector<std::string>{"CODITEM=           502"});
         }},
        {"Esc in the product search leaves the product box as it was",
         [](Company& c, Invoice&) {
             // Esc closes the search without a pick, so the product box stays empty and the
             // confirm press asks for the code.
             c.products = {{{"CODITEM", "           501"}, {"DESCRICAO", "PARAFUSO SEXTAVADO"}, {"STATUS_ITM", "A"}}};
         },
         kOpen + "key F8 edtCodProduto\nkey Esc\npress eBitBtn24\npress eBitBtn25\n",
         [](const RunResult& r, const Company& c) {
             EXPECT_TRUE(has(r, "Favor informar o Código do Produto!"));
             EXPECT_TRUE(sifprod(c).empty());
         }},
        {"an unknown product is refused",
         nullptr, kOpen + "type edtCodProduto 4242\nleave edtCodProduto\npress eBitBtn24\nkey Esc\n",
         [](const RunResult& r, const Company&) {
             EXPECT_TRUE(has(r, "Código do Produto não cadastrado!"));
             EXPECT_TRUE(has(r, "Favor informar o Código do Produto!"));
         }},
        {"NCM and EAN are written once into the product; the price is written and logged",
         [](Company& c, Invoice&) {
             // VENDANORM 2 is the price before the dialog; the case replaces it with 3,5, typed
             // with a decimal comma and stored as 3.5000.
             c.products = {{{"CODITEM", "           501"}, {"STATUS_ITM", "A"}, {"VENDANORM", "2"}}};
         },
         kOpen + "type edtCodProduto 501\nleave edtCodProduto\npress btnNCM\npress btnNCM\ntype edtCODBAR 789\n"
                 "press btnGravarEAN\npress btnGravarEAN\ntype edtPrecoVenda 3,5\npress btn1\npress eBitBtn25\n",
         [](const RunResult& r, const Company& c) {
             // The NCM is never typed, so 73181500 comes from the invoice item; the NCM and EAN
             // buttons are each pressed twice, and the second press only reports that the code is
             // already there.
             EXPECT_TRUE(has(r, "Código NCM cadastrado com sucesso!"));
             EXPECT_TRUE(has(r, "Código NCM já cadastrado no sistema!"));
             EXPECT_TRUE(has(r, "Código EAN cadastrado com sucesso!"));
             EXPECT_TRUE(has(r, "Código EAN já cadastrado no sistema!"));
             EXPECT_TRUE(has(r, "Preço atualizado com sucesso!"));
             const auto rows = c.rowsOf(c.company(), "ITEM.DBF", {"COD_NCM", "COD_BARRA", "VENDANORM"});
             EXPECT_EQ(rows, std::vector<std::string>{"COD_NCM=73181500|COD_BARRA=789|VENDANORM=3.5000"});
             // The price log lives in SILOG.DBF under the root folder, not the company folder, and
             // its module text carries the product code as padded.
             const auto log = c.rowsOf(c.root(), "SILOG.DBF", {"USER", "MODULO", "SINC"});
             EXPECT_EQ(log, std::vector<std::string>{"USER=JOAO|MODULO=Importação XML: Alterou Preço de Venda do "
                                                     "Produto            501|SINC="});
             // The three ITEM tags must still pass after the writes.
             EXPECT_TRUE(tagsPass(c, "ITEM", "CODITEM SIDESCIT SIORIGIT"));
         }},
    });
}

// The product's group 01.01.002 leaves the price button disabled, so pressing it is a failing
// step.
TEST(AssociationScenario, AGroupWithOnePriceLeavesThePriceAlone) {
    Company c;
    c.products = {{{"CODITEM", "           501"}, {"STATUS_ITM", "A"}, {"GRUPO", "01.01.002"}}};
    Invoice inv;
    const RunResult r = importInvoice(c, inv, "", kOpen + "type edtCodProduto 501\nleave edtCodProduto\npress btn1\n");
    EXPECT_EQ(r.status, 3);  // the price button is disabled: the step stops the run
    EXPECT_NE(r.output.find("btn1 está desabilitado"), std::string::npos) << r.output;
}

TEST(AssociationScenario, TheNextReadOfTheInvoiceFillsTheItemFromTheAssociation) {
    Company c;
    c.products = {{{"CODITEM", "           501"}, {"STATUS_ITM", "A"}}};
    // This test calls c.run directly, so the company is built by hand before the invoice file is
    // written.
    c.build();
    Invoice inv;
    const auto file = c.writeFile("nota.xml", inv.xml()).string();
    // After confirming, the same file is read again with btnXML and no code is typed, so the row's
    // 501 can only come from the stored SIFPROD row.
    const RunResult r = c.run(readScenario(file, "", kOpen + "type edtCodProduto 501\nleave edtCodProduto\n"
                                                     "press eBitBtn24\nfile " + file + "\npress btnXML\n"));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(field(ROW0(r, items), "coditem"), "           501");
}

TEST(AssociationScenario, ARecordHeldByAnotherStationIsToldAndNothingIsWritten) {
    Company c;
    c.products = {{{"CODITEM", "           501"}, {"STATUS_ITM", "A"}},
                  {{"CODITEM", "           777"}, {"STATUS_ITM", "A"}}};
    c.associations = {{{"CNPJ", kCnpj}, {"CODPXML", "A100"}, {"CODITEM", "           501"}, {"CFOP", "1102"}}};
    c.build();
    // The file's bytes are taken before the lock so any write during the run shows as a
    // difference.
    const std::string before = c.fileBytes(c.company(), "SIFPROD.DBF");
    store::DbfTable held;
    held.open(c.company(), "SIFPROD.DBF");
    held.first();
    held.edit();  // another station is editing the association
    Invoice inv;
    const auto file = c.writeFile("nota.xml", inv.xml()).string();
    const RunResult r = c.run(readScenario(file, "", kOpen + "type edtCodProduto 777\nleave edtCodProduto\n"
                                                     "press eBitBtn24\npress eBitBtn25\n"));
    // The lock is released only after the run, so it is held through the whole import.
    held.cancel();
    // Status 0: the held record is reported to the clerk and the run carries on rather than
    // failing.
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(has(r, "O registro está em uso por outra estação (tabela SIFPROD). Nada foi gravado; tente novamente."))
        << r.output;
    EXPECT_EQ(c.fileBytes(c.company(), "SIFPROD.DBF"), before);
    EXPECT_EQ(field(ROW0(r, items), "coditem"), "           501");  // the row's change was discarded
}

}  // namespace
