// The product registration dialog driven through the scripted front end, opened from the
// association dialog: the prefill, the rules of its boxes, the five refusals before anything is
// posted, the CST list, and a registration that associates the item in the same step.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/entry_import/scenario_cases.h"
#include "tests/support/dbfread_oracle.h"

namespace {

using namespace scenario_cases;

// These steps select row 1 of cxGrid1, press Enter on it, then press btnCadastrarProduto, which
// opens the registration dialog for that item. Cases append their own steps after them.
const std::string kRegister = "row 1 cxGrid1\nkey Enter cxGrid1\npress btnCadastrarProduto\n";

// Runs dbftool's check on one table with a blank-separated list of tags and discards its output.
// The result is true only when the command exits with 0. The company path is single-quoted for the
// shell.
bool tagsPass(const Company& c, const std::string& table, const std::string& tags) {
    const std::string command = std::string(NOTADESK_BIN_DIR) + "/dbftool check '" + c.company().string() + "' " +
                                table + " " + tags + " > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Each row is the asked fields of the company's ITEM.DBF in the NAME=value form joined by "|" that
// the expectations compare.
std::vector<std::string> items(const Company& c, const std::vector<std::string>& fields) {
    return c.rowsOf(c.company(), "ITEM.DBF", fields);
}

TEST(RegistrationScenario, CasesOfTheDialog) {
    // The single row the product table holds before the refusals case. It is captured by value so
    // that case can show nothing else was posted.
    const std::vector<std::string> existing = {"CODITEM=           501"};
    runCases({
        {"a registration posts the prefilled product, associates the item and keeps every tag",
         [](Company& c, Invoice& inv) {
             // Product 501 already exists, and the new product is expected to get the next code,
             // 502.
             c.products = {{{"CODITEM", "           501"}, {"STATUS_ITM", "A"}}};
             inv.items[0].uCom = "cx";
             inv.items[0].cfop = "6102";  // entry 2102: the sale CFOP 5.102 is registered already
         },
         "", kRegister + "press eBitBtn21\n",
         [](const RunResult& r, const Company& c) {
             const auto rows = items(c, {"CODITEM", "DESCRICAO", "COD_CFO", "UNIDADE", "CODTRIBUT", "GRUPO",
                                         "TP_PRODUTO", "STATUS_ITM", "VENDANORM", "COD_NCM", "CDTRIBI", "MOV_EST"});
             // Two rows are expected: the existing 501 and the newly posted 502.
             ASSERT_EQ(rows.size(), 2u);
             EXPECT_EQ(rows[1], "CODITEM=           502|DESCRICAO=PARAFUSO SEXTAVADO|COD_CFO=5.102|UNIDADE=CX|"
                                "CODTRIBUT=00|GRUPO=01.01.001|TP_PRODUTO=1|STATUS_ITM=A|VENDANORM=2.5000|"
                                "COD_NCM=73181500|CDTRIBI=0|MOV_EST=S");
             // Only the length of USUARIO is checked, ten characters after the "USUARIO=" prefix,
             // not its content.
             EXPECT_EQ(items(c, {"USUARIO"})[1].size(), std::string("USUARIO=").size() + 10);
             // ROW0 expands to r.items().at(0). The work table's first item now carries the new
             // code, which is what associates it.
             EXPECT_EQ(field(ROW0(r, items), "coditem"), "           502");
             // SIFPROD links the supplier's code A100 to the new product under the entry CFOP
             // 2102.
             EXPECT_EQ(c.rowsOf(c.company(), "SIFPROD.DBF", {"CODPXML", "CODITEM", "CFOP"}),
                       std::vector<std::string>{"CODPXML=A100|CODITEM=           502|CFOP=2102"});
             // The unit typed as cx is stored upper-cased, and it is the last unit row.
             EXPECT_EQ(c.rowsOf(c.company(), "SIESTUNI.DBF", {"CODIGO_UNI", "NOME_UNI"}).back(),
                       "CODIGO_UNI=CX|NOME_UNI=CX");
             // The CFOP table holds four rows, the same count the cancel case below expects.
             EXPECT_EQ(c.rowsOf(c.company(), "LFCODCFO.DBF", {"CODIGO_CFS"}).size(), 4u);
             // dbftool check must find each listed tag consistent with its table after the posts.
             EXPECT_TRUE(tagsPass(c, "ITEM", "CODITEM SIDESCIT SIORIGIT"));
             EXPECT_TRUE(tagsPass(c, "SIFPROD", "SICDFPRO"));
             EXPECT_TRUE(tagsPass(c, "SIESTUNI", "SICODUNI"));
             EXPECT_TRUE(tagsPass(c, "LFCODCFO", "LFCDCFO"));
             // An independent DBF reader sees the same two records.
             EXPECT_EQ(fixture::dbfread(c.company() / "ITEM.DBF").records, 2);
         }},
        {"CFOP 1556 prefills 5.556 and registers it at once; a cancel keeps it but posts no product",
         [](Company&, Invoice&) {}, "", kRegister + "key Esc\npress eBitBtn25\n",
         [](const RunResult& r, const Company& c) {
             // Esc closes the registration before eBitBtn25 is pressed. No product row is posted.
             EXPECT_TRUE(items(c, {"CODITEM"}).empty());
             // The CFOP registered when the dialog opened is kept. The count matches the first
             // case's four rows.
             EXPECT_EQ(c.rowsOf(c.company(), "LFCODCFO.DBF", {"CODIGO_CFS"}).size(), 4u);
             // The item stays without a product code.
             EXPECT_EQ(field(ROW0(r, items), "coditem"), "");
         }},
        {"after Uso Consumo the registration opens on type U with stock N, and the CFOP box goes off",
         [](Company&, Invoice&) {}, "",
         "press btnConsumo\n" + kRegister + "leave EDbComboBox3\npress eBitBtn21\n",
         [](const RunResult& r, const Company& c) {
             // After btnConsumo is pressed, exactly one product is posted, with type U and MOV_EST
             // N.
             EXPECT_EQ(items(c, {"TP_PRODUTO", "MOV_EST"}), std::vector<std::string>{"TP_PRODUTO=U|MOV_EST=N"});
             EXPECT_EQ(field(ROW0(r, items), "aprov_icms"), "N");
         }},
        {"with width 13 and free codes the supplier's code AB-12 becomes AB 12 padded to 13",
         [](Company& c, Invoice& inv) {
             // TAM_ITEM 13 and TIPO_ITEM 4 are the width and code mode that the case label calls
             // width 13 and free codes.
             c.settings["TAM_ITEM"] = "13";
             c.settings["TIPO_ITEM"] = "4";
             inv.items[0].cProd = "AB-12";
             // This company registers new products under the supplier's code.
             std::filesystem::create_directories(c.drive / "bin");
             // The ini sits under bin on the company's drive. Its CNPJ_CODIGO_XML entry holds the
             // company's own CNPJ.
             c.writeFile("bin/ImportacaoXML.ini", "[PRODUTO]\r\nCNPJ_CODIGO_XML=" +
                                                      std::string(nfe_fixture::kCompanyCnpj) + "\r\n");
         },
         "", kRegister + "leave edtCodigo\npress eBitBtn21\n",
         [](const RunResult& r, const Company& c) {
             // The stored code shows the hyphen turned into a blank, AB 12, without the leading
             // blanks that the numeric code 502 has above.
             EXPECT_EQ(items(c, {"CODITEM"}), std::vector<std::string>{"CODITEM=AB 12"});
             EXPECT_EQ(field(ROW0(r, items), "coditem"), "AB 12");
             EXPECT_TRUE(tagsPass(c, "ITEM", "CODITEM SIDESCIT SIORIGIT"));
         }},
        {"CST IPI 49 and 99 are refused, 90 kept; revenue code 099 refused, 100 kept",
         [](Company& c, Invoice&) { c.settings["CFG_EFDPC"] = "S"; }, "",
         kRegister + "type edtCST 49\nleave edtCST\ntype edtCST 99\nleave edtCST\ntype edtCST 90\nleave edtCST\n"
                     "type edtTribReceita 099\nleave edtTribReceita\ntype edtTribReceita 100\nleave edtTribReceita\n"
                     "press eBitBtn21\n",
         [](const RunResult& r, const Company& c) {
             // Each occurrence of the CST IPI refusal is counted by searching again one byte past
             // the last hit. Two are expected, for 49 and 99, while 90 passes.
             std::size_t refusals = 0;
             for (auto at = r.output.find("Favor informar CST IPI entre"); at != std::string::npos;
                  at = r.output.find("Favor informar CST IPI entre", at + 1))
                 ++refusals;
             EXPECT_EQ(refusals, 2u);
             EXPECT_TRUE(has(r, "Informar Código Tributação da Receita entre 100 a 999."));
             // Only the accepted values reach the posted row: CST 90 and revenue code 100.
             EXPECT_EQ(items(c, {"CST_IPI", "CDCOF_REC"}), std::vector<std::string>{"CST_IPI=90|CDCOF_REC=100"});
         }},
        {"a taken code, no description, no price and no code are refused before anything is posted",
         [](Company& c, Invoice&) { c.products = {{{"CODITEM", "           501"}, {"STATUS_ITM", "A"}}}; }, "",
         kRegister + "type edtCodigo 501\nleave edtCodigo\npress eBitBtn21\ntype edtCodigo 600\nleave edtCodigo\n"
                     "type edtDescricao \npress eBitBtn21\ntype edtDescricao ARRUELA\ntype edtPrecoVenda \n"
                     "press eBitBtn21\ntype edtCodigo \nleave edtCodigo\nkey Esc\npress eBitBtn25\n",
         [existing](const RunResult& r, const Company& c) {
             // The script fails four times in order: taken code 501, then code 600 with an empty
             // description, then an empty price, then an empty code before Esc. Three messages are
             // checked.
             EXPECT_TRUE(has(r, "Código do produto já cadastrado. Favor utilizar outro código!"));
             EXPECT_TRUE(has(r, "Informe a descrição do produto antes de cadastrá-lo!"));
             EXPECT_TRUE(has(r, "Informe o preço do produto antes de cadastrá-lo!"));
             // After every refusal, ITEM.DBF still holds only the product that was there before.
             EXPECT_EQ(items(c, {"CODITEM"}), existing);
         }},
        {"a state rate is required when the company asks for one",
         [](Company& c, Invoice&) { c.settings["CFG_ALPROD"] = "S"; }, "",
         kRegister + "press eBitBtn21\nchoose cxDBLookupComboBox3 001\npress eBitBtn21\n",
         [](const RunResult&, const Company& c) {
             // The single row shows that the first press, made before a rate was chosen, posted
             // nothing. The second press posted rate 001.
             EXPECT_EQ(items(c, {"ICMS_EST"}), std::vector<std::string>{"ICMS_EST=001"});
         }},
        {"an entry CFOP in the sale CFOP box is refused",
         [](Company& c, Invoice&) { c.settings["CFG_CFOPRO"] = "S"; }, "",
         kRegister + "type edtCFOP 1.102\nleave edtCFOP\ntype edtCFOP 5.102\nleave edtCFOP\npress eBitBtn21\n",
         [](const RunResult& r, const Company& c) {
             // 1.102 is refused as an entry CFOP, and the retyped 5.102 is the one posted.
             EXPECT_TRUE(has(r, "Favor informar CFOP de Saída!"));
             EXPECT_EQ(items(c, {"COD_CFO"}), std::vector<std::string>{"COD_CFO=5.102"});
         }},
        {"with CFG_EFDPC S the CST list is created with its 33 rows",
         [](Company& c, Invoice&) { c.settings["CFG_EFDPC"] = "S"; }, "", kRegister + "key Esc\npress eBitBtn25\n",
         [](const RunResult&, const Company& c) {
             // The CST list is written under the root folder, not the company folder.
             EXPECT_EQ(fixture::dbfread(c.root() / "TABCSTPC.dbf").records, 33);
             // at(9) is the tenth row of the list.
             EXPECT_EQ(c.rowsOf(c.root(), "TABCSTPC.dbf", {"CODIGO"}).at(9), "CODIGO=49");
         }},
        {"with CFG_EFDPC N the CST list is neither created nor filled",
         [](Company&, Invoice&) {}, "", kRegister + "key Esc\npress eBitBtn25\n",
         [](const RunResult&, const Company& c) { EXPECT_FALSE(std::filesystem::exists(c.root() / "TABCSTPC.dbf")); }},
    });
}

TEST(RegistrationScenario, AnEmptyCstListIsFilledOnTheNextOpening) {
    Company c;
    c.settings["CFG_EFDPC"] = "S";
    c.build();
    // An existing TABCSTPC with its two fields and no rows stands in the root before the run.
    fixture::writeTable(c.root(), {"TABCSTPC.dbf",
                                           {fixture::C("CODIGO", 2), fixture::C("DESCRICAO", 254)},
                                           {},
                                           {}});
    Invoice inv;
    const auto file = c.writeFile("nota.xml", inv.xml()).string();
    // The registration dialog is only opened and cancelled. Opening it is enough to fill the list.
    const RunResult r = c.run(readScenario(file, "", kRegister + "key Esc\npress eBitBtn25\n"));
    EXPECT_EQ(r.status, 0) << r.output;
    // The table that already existed, empty, now holds all 33 rows.
    EXPECT_EQ(fixture::dbfread(c.root() / "TABCSTPC.dbf").records, 33);
}

}  // namespace
