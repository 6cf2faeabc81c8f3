// Reads that used to put wrong data into the ERP's books without a word: a second new supplier
// of a run, the CFOP copied from an empty box, ICMS groups beyond the common ones.
#include <gtest/gtest.h>

#include "tests/entry_import/scenario_cases.h"

namespace {

using namespace scenario_cases;

// The default invoice with the issuer's CNPJ and state replaced, so the company knows no such
// supplier.
Invoice newSupplier(const std::string& cnpj, const std::string& state) {
    Invoice inv;
    inv.issuer = replaced(inv.issuer, nfe_fixture::kIssuerCnpj, cnpj);
    inv.issuer = replaced(inv.issuer, "<UF>SP</UF>", "<UF>" + state + "</UF>");
    return inv;
}

TEST(WrongDataScenario, EachNewSupplierOfARunIsAskedForItsOwnStateRate) {
    Company c;
    c.build();
    const auto sp = c.writeFile("sp.xml", newSupplier("44555666000199", "SP").xml());
    const auto mg = c.writeFile("mg.xml", newSupplier("55666777000188", "MG").xml());
    // Both files are read in one run. Each answers yes to registering the supplier and picks its
    // own state rate, 001 for SP and 002 for MG.
    RunResult r = c.run("file " + sp.string() + "\nanswer yes Fornecedor\npick CODIGO_EST=001\npress btnXML\n" +
                        "file " + mg.string() + "\nanswer yes Fornecedor\npick CODIGO_EST=002\npress btnXML\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const auto rows = c.rowsOf(c.company(), "FORNECED.DBF", {"CGC_FOR", "ESTADO_FOR", "COD_EST"});
    // Four suppliers are expected: the two the company already had, then the two new ones.
    ASSERT_EQ(rows.size(), 4u) << r.output;
    EXPECT_EQ(rows[2], "CGC_FOR=44555666000199|ESTADO_FOR=SP|COD_EST=001");
    EXPECT_EQ(rows[3], "CGC_FOR=55666777000188|ESTADO_FOR=MG|COD_EST=002");
}

TEST(WrongDataScenario, ReadingAgainEmptiesTheStateRateBoxOfTheLastRegistration) {
    Company c;
    c.build();
    const auto fresh = c.writeFile("novo.xml", newSupplier("44555666000199", "SP").xml());
    const auto known = c.writeFile("conhecido.xml", Invoice{}.xml());
    // The box is disabled again after reading a known supplier's invoice: typing into it stops the run.
    RunResult r = c.run("file " + fresh.string() + "\nanswer yes Fornecedor\npick CODIGO_EST=001\npress btnXML\n" +
                        "file " + known.string() + "\npress btnXML\ntype btnAliqFornecedor 1\n");
    // The expected status is 3, not 0, because the run stops at the type step on the disabled
    // btnAliqFornecedor.
    EXPECT_EQ(r.status, 3) << r.output;
}

TEST(WrongDataScenario, AssociarCfopTmWithoutAnAppliedMovementType) {
    runCases({
        {"Esc with No puts 0010 in the type box without applying it: nothing is copied",
         [](Company&, Invoice& inv) { inv.items[0].cfop = "5949"; },  // no movement type of CFOP 1.949
         "", "answer no cancelar\nkey Esc\npress btnAssociarCFOPTM\n",
         [](const RunResult& r, const Company&) {
             // With 5949 there is no movement type for the entry CFOP 1949. Esc with No brings the
             // request for a movement type, and the CFOP question never appears.
             EXPECT_TRUE(has(r, "information [KV Importação XML] Favor informar o Tipo de Movimento! -> OK"));
             EXPECT_FALSE(has(r, "Deseja associar o CFOP"));
             // The item keeps the entry CFOP read from the invoice, compared as the number 1949.
             EXPECT_EQ(field(ROW0(r, items), "cfop"), 1949);
         }},
    });
}

TEST(WrongDataScenario, CancellingTheMovementTypeSearchKeepsTheTypeItsDescriptionAndCfop) {
    runCases({
        {"Esc in the search, then Associar CFOP TM still copies the applied type's CFOP", nullptr, "",
         "cancel\nkey F8 edtTipoMov\nanswer yes associar\npress btnAssociarCFOPTM\n",
         [](const RunResult& r, const Company&) {
             // The queued cancel answers the F8 search, and the later yes confirms copying the
             // CFOP.
             EXPECT_TRUE(has(r, "Deseja associar o CFOP do tipo de movimento ao dos produtos? -> yes"));
             EXPECT_FALSE(has(r, "Favor informar o Tipo de Movimento!"));
             // The applied type 0010 survives the cancelled search, and its CFOP 1102 reaches the
             // items.
             EXPECT_EQ(field(ROW0(r, header), "codmov"), "0010");
             EXPECT_EQ(field(ROW0(r, items), "cfop"), 1102);
         }},
    });
}

// ICMS groups of shared operations, retained ST and single-phase fuel keep their origin, CST and
// figures.
TEST(WrongDataScenario, LessCommonIcmsGroups) {
    // Returns a setUp that switches the invoice to layout 4.00 and puts the given ICMS group in
    // the first item. Each returned lambda keeps its own copy of the xml.
    auto group = [](std::string xml) {
        return [xml](Company&, Invoice& inv) {
            inv.toLayout400();
            inv.items[0].icms = xml;
        };
    };
    runCases({
        {"ICMSPart",
         group("<ICMSPart><orig>1</orig><CST>10</CST><modBC>3</modBC><vBC>25.00</vBC><pICMS>12.00</pICMS>"
               "<vICMS>3.00</vICMS><modBCST>4</modBCST><pMVAST>30.00</pMVAST><vBCST>32.50</vBCST>"
               "<pICMSST>18.00</pICMSST><vICMSST>2.85</vICMSST><pBCOp>100.00</pBCOp><UFST>MG</UFST></ICMSPart>"),
         "", "",
         [](const RunResult& r, const Company&) {
             // The reference to the first item row is reused for every field check below.
             const auto& item = ROW0(r, items);
             EXPECT_EQ(field(item, "orig"), "1");
             EXPECT_EQ(field(item, "cst"), 10);
             EXPECT_EQ(field(item, "baseicms"), 25.0);
             EXPECT_EQ(field(item, "aliqicms"), 12.0);
             EXPECT_EQ(field(item, "vricms"), 3.0);
             EXPECT_EQ(field(item, "vricmsst"), 2.85);
             EXPECT_EQ(field(item, "aliqicmsst"), 18.0);
             EXPECT_EQ(field(item, "vbcst"), 32.5);
             // The ICMSPart group, with its own ICMS of 3.00, leaves APROV_ICMS as S.
             EXPECT_EQ(field(item, "APROV_ICMS"), "S");
         }},
        {"ICMSST with CST 60 is read as CST 60 is",
         group("<ICMSST><orig>2</orig><CST>60</CST><vBCSTRet>20.00</vBCSTRet><vICMSSTRet>1.50</vICMSSTRet>"
               "<vBCSTDest>0.00</vBCSTDest><vICMSSTDest>0.00</vICMSSTDest></ICMSST>"),
         "", "",
         [](const RunResult& r, const Company&) {
             const auto& item = ROW0(r, items);
             EXPECT_EQ(field(item, "orig"), "2");
             EXPECT_EQ(field(item, "cst"), 60);
             // vBCSTRet 20.00 is not taken as the ST base, so vbcst stays 0, and APROV_ICMS is N
             // for CST 60.
             EXPECT_EQ(field(item, "vbcst"), 0.0);
             EXPECT_EQ(field(item, "APROV_ICMS"), "N");
         }},
        {"ICMS61", group("<ICMS61><orig>0</orig><CST>61</CST><qBCMonoRet>100.0000</qBCMonoRet>"
                         "<adRemICMSRet>1.2000</adRemICMSRet><vICMSMonoRet>120.00</vICMSMonoRet></ICMS61>"),
         "", "",
         [](const RunResult& r, const Company&) {
             // Only origin and CST are checked for the single-phase fuel group.
             EXPECT_EQ(field(ROW0(r, items), "orig"), "0");
             EXPECT_EQ(field(ROW0(r, items), "cst"), 61);
         }},
        {"ICMS53",
         group("<ICMS53><orig>0</orig><CST>53</CST></ICMS53>"), "", "",
         [](const RunResult& r, const Company&) { EXPECT_EQ(field(ROW0(r, items), "cst"), 53); }},
    });
}

}  // namespace

namespace {

using namespace scenario_cases;

// What the clerk reads when a table or a file is not what the screen expects: Portuguese
// first, the technical detail after it.
TEST(ClerkMessagesScenario, MissingBranchTable) {
    // INTE_CT S with CTFILIAL removed makes the read reach a missing table.
    Company c;
    c.settings["INTE_CT"] = "S";
    c.build();
    std::filesystem::remove(c.company() / "CTFILIAL.DBF");
    const auto file = c.writeFile("nota.xml", Invoice{}.xml());
    RunResult r = c.run(readScenario(file.string()));
    // The run still ends with status 0 after the error box is acknowledged.
    EXPECT_EQ(r.status, 0) << r.output;
    // The error text joins its parts with \r: the clerk's message first, then the technical detail
    // in parentheses.
    EXPECT_TRUE(has(r, "error [KV Importação XML]  Erro ao abrir o Arquivo XML \rTabela CTFILIAL não encontrada na "
                       "pasta da empresa.\r(no such table: ctfilial) -> OK"))
        << r.output;
}

TEST(ClerkMessagesScenario, TheLastFolderIsRememberedBesideTheProgramThatRan) {
    Company c;
    // importInvoice builds the company, writes nota.xml and reads it through the file button.
    RunResult r = importInvoice(c, Invoice{});
    EXPECT_EQ(r.status, 0) << r.output;
    // The test's own copy of the program, never the one in the build folder.
    EXPECT_NE(c.fileBytes(c.drive / "bin", "ImportacaoXML.ini").find("nota.xml"), std::string::npos);
}

}  // namespace
