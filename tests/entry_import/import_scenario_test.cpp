// Whole imports through the scripted front end, on small company trees: what a person sees and
// what the work tables hold when the run ends.
#include <gtest/gtest.h>

#include <functional>

#include "store/dbf_table.h"

#include "tests/entry_import/scenario_cases.h"

namespace {

using namespace scenario_cases;

TEST(ImportScenario, SameInvoiceUnderTheThreeRootsGivesTheSameTables) {
    // One company tree serves all three reads. Each run reads the same invoice written under a
    // different root element.
    Company c;
    c.build();
    Invoice inv;
    // A second item with its own code and CFOP 5405, so the comparison covers more than one item
    // row.
    inv.items.push_back(Item{});
    inv.items[1].cProd = "B200";
    inv.items[1].cfop = "5405";
    std::string first;
    for (const char* root : {"nfeProc", "NFe", "enviNFe"}) {
        inv.root = root;
        // Each root gets its own file name, so no run reads a file written for another root.
        auto file = c.writeFile(std::string(root) + ".xml", inv.xml());
        RunResult r = c.run(readScenario(file.string()));
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_EQ(r.items().size(), 2u) << root << "\n" << r.output;
        std::string tables = r.tables.dump();
        // The first dump is the reference, and the later roots must match it exactly.
        if (first.empty()) first = tables;
        EXPECT_EQ(tables, first) << root;
    }
}

TEST(ImportScenario, ReadingAnInvoice) {
    runCases({
        {"a same-state invoice of a known supplier", nullptr, "", "",
         [](const RunResult& r, const Company&) {
             // The default invoice with its known supplier gives one header row and one item, with
             // no information box.
             ASSERT_EQ(r.header().size(), 1u);
             const auto& h = ROW0(r, header);
             EXPECT_EQ(field(h, "chave"), nfe_fixture::kKey);
             EXPECT_EQ(field(h, "serie"), "001");
             EXPECT_EQ(field(h, "nf"), "000000123");
             EXPECT_EQ(field(h, "dtemi"), "2010-04-15");
             EXPECT_EQ(field(h, "dtent"), "2010-04-15");
             // Weights are stored as text with a decimal comma: 12,345 and 12,5.
             EXPECT_EQ(field(h, "tpesbruto"), "12,345");
             EXPECT_EQ(field(h, "tpesoliq"), "12,5");
             EXPECT_EQ(field(h, "tqtde"), 5.0);
             EXPECT_EQ(field(h, "tfrete"), "1");
             EXPECT_EQ(field(h, "tuf"), "SP");
             EXPECT_EQ(field(h, "tplaca"), "ABC-1234");
             // Supplier code 1 is right-aligned in five characters. 0010 is proposed for the
             // same-state CFOP 5102.
             EXPECT_EQ(field(h, "codfor"), "    1");
             EXPECT_EQ(field(h, "codmov"), "0010");
             EXPECT_EQ(field(h, "movest"), "S");
             EXPECT_EQ(field(h, "bcicms"), 25.0);
             ASSERT_EQ(r.items().size(), 1u);
             const auto& i = ROW0(r, items);
             // The read CFOP 5102 is stored as the entry CFOP 1102.
             EXPECT_EQ(field(i, "cfop"), 1102);
             EXPECT_EQ(field(i, "cstpis"), "50");
             EXPECT_EQ(field(i, "cstcofins"), "50");
             EXPECT_EQ(field(i, "cstipi"), 49);
             EXPECT_EQ(field(i, "ppis"), 1.65);
             EXPECT_EQ(field(i, "vpis"), 0.41);  // 1.65% of 25.00
             EXPECT_EQ(field(i, "pcofins"), 7.6);
             EXPECT_EQ(field(i, "vcofins"), 1.9);  // 7.6% of 25.00
             EXPECT_EQ(field(i, "vbcpis"), 25.0);
             EXPECT_EQ(field(i, "aprov_st"), "S");
             EXPECT_EQ(field(i, "lap_ipi"), "N");
             // A clean read shows no information message of any kind.
             EXPECT_EQ(r.output.find("information"), std::string::npos);
         }},
        {"a layout 4.00 invoice takes its date from dhEmi", [](Company&, Invoice& inv) { inv.toLayout400(); }, "",
         "", [](const RunResult& r, const Company&) {
             // After the layout 4.00 conversion, the header date is the date part of dhEmi.
             EXPECT_EQ(field(ROW0(r, header), "dtemi"), "2019-08-20");
             EXPECT_EQ(r.items().size(), 1u);
         }},
        {"1234.5 and 1234.50 store alike",
         [](Company&, Invoice& inv) {
             inv.icmsTot = replaced(inv.icmsTot, "<vProd>25.00<", "<vProd>1234.5<");
             inv.icmsTot = replaced(inv.icmsTot, "<vNF>26.25<", "<vNF>1234.50<");
         },
         "", "", [](const RunResult& r, const Company&) {
             // Trailing zeros make no difference: both totals store 1234.5.
             EXPECT_EQ(field(ROW0(r, header), "vrprod"), 1234.5);
             EXPECT_EQ(field(ROW0(r, header), "vrtotnota"), 1234.5);
         }},
        {"quantity and unit price keep their decimals",
         [](Company&, Invoice& inv) {
             inv.items[0].qCom = "1.2345";
             inv.items[0].vUnCom = "10.123456";
             inv.items[0].uCom = "UNID";
         },
         "", "", [](const RunResult& r, const Company&) {
             // Four decimals of quantity and six of unit price survive, while the unit UNID keeps
             // only its first two characters, UN.
             EXPECT_EQ(field(ROW0(r, items), "qtde"), 1.2345);
             EXPECT_EQ(field(ROW0(r, items), "vrunit"), 10.123456);
             EXPECT_EQ(field(ROW0(r, items), "un"), "UN");
         }},
        {"texts longer than their fields are cut by characters, accents included",
         [](Company&, Invoice& inv) {
             inv.issuer = replaced(inv.issuer, "<xNome>Ferragens São João Ltda</xNome>",
                                   "<xNome>Comércio de Ferragens e Ferramentas São João da Boa Vista Ltda ME</xNome>");
         },
         "", "", [](const RunResult& r, const Company&) {
             // The result is exactly 50 characters, with each of é, ã and ã counted as one, so the
             // cut never splits an accented letter.
             EXPECT_EQ(field(ROW0(r, header), "nomee"), "Comércio de Ferragens e Ferramentas São João da Bo");
         }},
        {"freight mode 9", [](Company&, Invoice& inv) { inv.transp = replaced(inv.transp, "<modFrete>0<", "<modFrete>9<"); },
         "", "", [](const RunResult& r, const Company&) { EXPECT_EQ(field(ROW0(r, header), "tfrete"), "9"); }},
        {"a foreign recipient answered No leaves the key only",
         [](Company&, Invoice& inv) { inv.destCnpj = "11111111000191"; }, "answer no\n", "",
         [](const RunResult& r, const Company&) {
             // A recipient CNPJ other than the company's triggers this question. With No, the
             // header keeps only the access key and nothing else is filled.
             EXPECT_TRUE(has(r, "question [KV Importação XML] Destinatário no XML diferente dos dados da "
                                "empresa!\r\n \r\nDeseja Importá-lo? -> no"));
             ASSERT_EQ(r.header().size(), 1u);
             EXPECT_EQ(field(ROW0(r, header), "chave"), nfe_fixture::kKey);
             EXPECT_EQ(field(ROW0(r, header), "nf"), "");
             EXPECT_EQ(field(ROW0(r, header), "codfor"), "");
             EXPECT_TRUE(r.items().empty());
         }},
        {"a foreign recipient answered Yes imports",
         [](Company&, Invoice& inv) { inv.destCnpj = "11111111000191"; }, "answer yes\n", "",
         [](const RunResult& r, const Company&) { EXPECT_EQ(r.items().size(), 1u); }},
        {"a recipient by CPF is never questioned", [](Company&, Invoice& inv) { inv.destCnpj = ""; }, "", "",
         [](const RunResult& r, const Company&) {
             // An empty recipient CNPJ, as with a CPF, is not compared with the company, so no
             // question is asked.
             EXPECT_EQ(r.output.find("question"), std::string::npos);
             EXPECT_EQ(r.items().size(), 1u);
         }},
        {"regime 5 reads no PIS, COFINS or II and applies no movement type",
         [](Company& c, Invoice&) { c.settings["TP_EMPRESA"] = "5"; }, "", "",
         [](const RunResult& r, const Company&) {
             // With TP_EMPRESA 5, PIS, COFINS and II stay zero, no PIS code is set, and no
             // movement type is proposed.
             const auto& h = ROW0(r, header);
             EXPECT_EQ(field(h, "vpis"), 0.0);
             EXPECT_EQ(field(h, "vcofins"), 0.0);
             EXPECT_EQ(field(h, "vii"), 0.0);
             EXPECT_EQ(field(h, "codmov"), "");
             EXPECT_EQ(field(ROW0(r, items), "cstpis"), "");
             EXPECT_EQ(field(ROW0(r, items), "vpis"), 0.0);
         }},
        {"regime 4 sets the codes and keeps the XML's values",
         [](Company& c, Invoice&) {
             // With TP_EMPRESA 4 and ALE_PIS 2, the codes come from 0010, while the 1.65 rate and
             // 0.41 value stay as the XML has them.
             c.settings["TP_EMPRESA"] = "4";
             c.settings["ALE_PIS"] = "2";
         },
         "", "", [](const RunResult& r, const Company&) {
             const auto& i = ROW0(r, items);
             EXPECT_EQ(field(i, "cstpis"), "50");
             EXPECT_EQ(field(i, "ppis"), 1.65);
             EXPECT_EQ(field(i, "vpis"), 0.41);
             EXPECT_EQ(field(ROW0(r, header), "codmov"), "0010");
         }},
        {"Simples Nacional credits sum into icmsimp",
         [](Company&, Invoice& inv) {
             inv.items.resize(2);
             for (auto& item : inv.items)
                 item.icms = "<ICMSSN101><orig>0</orig><CSOSN>101</CSOSN><pCredSN>2.56</pCredSN>"
                             "<vCredICMSSN>5.12</vCredICMSSN></ICMSSN101>";
         },
         "", "", [](const RunResult& r, const Company&) {
             // Two items with vCredICMSSN 5.12 each add up to 10.24 in icmsimp, while the normal
             // ICMS credit stays 0.
             EXPECT_EQ(field(ROW0(r, header), "icmsimp"), 10.24);
             EXPECT_EQ(field(ROW0(r, header), "vricms"), 0.0);
             // A CSOSN item stores ICMS CST 0 and its CSOSN in csson, and is not marked for ICMS
             // credit.
             EXPECT_EQ(field(ROW0(r, items), "cst"), 0);
             EXPECT_EQ(field(ROW0(r, items), "csson"), "101");
             EXPECT_EQ(field(ROW0(r, items), "aprov_icms"), "N");
         }},
        {"an association gives product, CST and its movement type, and keeps the CFOP when it has none",
         [](Company& c, Invoice&) {
             // Product 501 is associated with A100, together with movement type 0040, an empty
             // CFOP and ICMS CST 60.
             c.products = {{{"CODITEM", "           501"}, {"DESCRICAO", "PARAFUSO"}}};
             c.associations = {{{"CNPJ", nfe_fixture::kIssuerCnpj}, {"CODPXML", "A100"}, {"CODITEM", "           501"},
                                {"TIPOMOV", "0040"}, {"CFOP", ""}, {"CST_ICMS", "60"}}};
         },
         "", "", [](const RunResult& r, const Company& c) {
             const auto& i = ROW0(r, items);
             EXPECT_EQ(field(i, "coditem"), "           501");
             // The empty CFOP in the association leaves the read 1102, while the CST comes from
             // the association.
             EXPECT_EQ(field(i, "cfop"), 1102);
             EXPECT_EQ(field(i, "cst"), 60);
             // The association's movement type wins over 0010 (CFOP 1.102): 0040 has PIS CST 70.
             EXPECT_EQ(field(ROW0(r, header), "codmov"), "0040");
             // 0040's PIS CST 70 zeroes the PIS value and its base, while COFINS CST 50 keeps 1.9.
             EXPECT_EQ(field(i, "cstpis"), "70");
             EXPECT_EQ(field(i, "vpis"), 0.0);
             EXPECT_EQ(field(i, "vbcpis"), 0.0);
             EXPECT_EQ(field(i, "cstcofins"), "50");
             EXPECT_EQ(field(i, "vcofins"), 1.9);  // 7.6% of 25.00
             // This item stores no IPI code: the field is null, unlike the 49 of the plain read.
             EXPECT_TRUE(field(i, "cstipi").is_null());
             // The association row still holds 0040 after the read.
             auto rows = c.rowsOf(c.company(), "SIFPROD.DBF", {"TIPOMOV"});
             EXPECT_EQ(rows, std::vector<std::string>{"TIPOMOV=0040"});
         }},
        {"a 13-digit code that is an ERP product is that product, over an association",
         [](Company& c, Invoice& inv) {
             // The 13-digit code equals an ERP product code, right-aligned in 14 characters like
             // CODITEM. It wins over the association that points the same code to 501.
             inv.items[0].cProd = "7891234567895";
             c.products = {{{"CODITEM", " 7891234567895"}, {"DESCRICAO", "PARAFUSO EAN"}},
                           {{"CODITEM", "           501"}, {"DESCRICAO", "PARAFUSO"}}};
             c.associations = {{{"CNPJ", nfe_fixture::kIssuerCnpj}, {"CODPXML", "7891234567895"},
                                {"CODITEM", "           501"}, {"TIPOMOV", "0010"}, {"CFOP", "1403"}}};
         },
         "", "", [](const RunResult& r, const Company&) {
             EXPECT_EQ(field(ROW0(r, items), "coditem"), " 7891234567895");
             // The association still supplies CFOP 1403, even though its product was not used.
             EXPECT_EQ(field(ROW0(r, items), "cfop"), 1403);
         }},
        {"an other-state invoice with CFOP 6102 proposes the 2.102 movement type",
         [](Company&, Invoice& inv) {
             inv.issuer = replaced(inv.issuer, nfe_fixture::kIssuerCnpj, "22333444000181");
             inv.items[0].cfop = "6102";
         },
         "", "", [](const RunResult& r, const Company&) {
             // Issuer CNPJ 22333444000181 is supplier 7. CFOP 6102 becomes entry CFOP 2102 and
             // proposes 0020.
             EXPECT_EQ(field(ROW0(r, header), "codfor"), "    7");
             EXPECT_EQ(field(ROW0(r, header), "codmov"), "0020");
             EXPECT_EQ(field(ROW0(r, items), "cfop"), 2102);
         }},
        {"no movement type for the first CFOP leaves the box empty",
         [](Company&, Invoice& inv) { inv.items[0].cfop = "5910"; }, "", "",
         [](const RunResult& r, const Company&) {
             // With 5910 no type is proposed, so codmov is empty and cstpis is 01, not the 50 that
             // 0010 sets.
             EXPECT_EQ(field(ROW0(r, header), "codmov"), "");
             EXPECT_EQ(field(ROW0(r, items), "cstpis"), "01");
         }},
        {"accounting entry types: product row first, then a CFOP with one row; two rows decide nothing",
         [](Company& c, Invoice& inv) {
             // INTE_CT S turns on the lookup of accounting entry types.
             c.settings["INTE_CT"] = "S";
             inv.items.resize(3);
             inv.items[1].cProd = "B2";
             inv.items[1].cfop = "5405";
             inv.items[2].cProd = "C3";
             inv.items[2].cfop = "5101";
             c.products = {{{"CODITEM", "           501"}, {"DESCRICAO", "PARAFUSO"}}};
             // C3 is the same product under a CFOP it has no row for, and that CFOP has two.
             c.associations = {{{"CNPJ", nfe_fixture::kIssuerCnpj}, {"CODPXML", "A100"},
                                {"CODITEM", "           501"}, {"TIPOMOV", "0010"}},
                               {{"CNPJ", nfe_fixture::kIssuerCnpj}, {"CODPXML", "C3"},
                                {"CODITEM", "           501"}, {"TIPOMOV", "0010"}}};
             // Rows by product take precedence. 501 has a row for 1.102 and one for 1.403.
             c.entryTypesByItem = {{{"CODITM_LAN", "           501"}, {"CODCFO_LAN", "1.102"}, {"CODTP_LAN", "00007"}},
                                   {{"CODITM_LAN", "           501"}, {"CODCFO_LAN", "1.403"}, {"CODTP_LAN", "00008"}}};
             // Rows by CFOP are the fallback, and 1.101 has two rows on purpose.
             c.entryTypesByCfop = {{{"CODIGO_CFS", "1.102"}, {"CODTP_LAN", "00001"}},
                                   {{"CODIGO_CFS", "1.403"}, {"CODTP_LAN", "00002"}},
                                   {{"CODIGO_CFS", "1.101"}, {"CODTP_LAN", "00003"}},
                                   {{"CODIGO_CFS", "1.101"}, {"CODTP_LAN", "00004"}}};
         },
         "", "", [](const RunResult& r, const Company&) {
             ASSERT_EQ(r.items().size(), 3u);
             // A100 is 501 under 1.102, so the product row gives 00007, not the CFOP's 00001.
             EXPECT_EQ(field(r.items()[0], "tp_lc_ct"), "00007");
             // B2 has no product, so the CFOP table decides, and the single row found gives 00002.
             EXPECT_EQ(field(r.items()[1], "tp_lc_ct"), "00002");
             EXPECT_EQ(field(r.items()[2], "coditem"), "           501");
             // C3 is 501 under 1.101, with no product row for it and two CFOP rows, so the field
             // stays empty.
             EXPECT_EQ(field(r.items()[2], "tp_lc_ct"), "");
             EXPECT_EQ(field(ROW0(r, header), "filial"), "");  // the branch box is filled, not stored
         }},
        {"EFD: the product's own PIS/COFINS codes when it has both",
         [](Company& c, Invoice& inv) {
             // CFG_EFDPC S lets a product's own PIS and COFINS codes replace the movement type's
             // codes when both are filled.
             c.settings["CFG_EFDPC"] = "S";
             inv.items.resize(2);
             inv.items[1].cProd = "B2";
             c.products = {{{"CODITEM", "           501"}, {"CST_PIS", "73"}, {"CST_COFINS", "73"}},
                           {{"CODITEM", "           502"}, {"CST_PIS", "73"}, {"CST_COFINS", ""}}};
             c.associations = {{{"CNPJ", nfe_fixture::kIssuerCnpj}, {"CODPXML", "A100"}, {"CODITEM", "           501"},
                                {"TIPOMOV", "0010"}},
                               {{"CNPJ", nfe_fixture::kIssuerCnpj}, {"CODPXML", "B2"}, {"CODITEM", "           502"},
                                {"TIPOMOV", "0010"}}};
         },
         "", "", [](const RunResult& r, const Company&) {
             ASSERT_EQ(r.items().size(), 2u);
             // 501 has 73 for both codes and takes them, and COFINS then carries no value.
             EXPECT_EQ(field(r.items()[0], "cstpis"), "73");
             EXPECT_EQ(field(r.items()[0], "vcofins"), 0.0);
             // 502 has only its PIS code, so both codes come from 0010: 50 and 50.
             EXPECT_EQ(field(r.items()[1], "cstpis"), "50");
             EXPECT_EQ(field(r.items()[1], "cstcofins"), "50");
         }},
    });
}

TEST(ImportScenario, SupplierRegistration) {
    runCases({
        {"a new supplier in upper case, trade name from the name, known CEP, rate chosen",
         [](Company& c, Invoice& inv) {
             // cadForMaiusculo S registers names in upper case. The issuer is removed from the
             // supplier table, and its trade name element is dropped.
             c.cadForMaiusculo = "S";
             c.suppliers.erase(c.suppliers.begin());  // the issuer is not registered
             inv.issuer = replaced(inv.issuer, "<xFant>Ferragens SJ</xFant>", "");
         },
         "answer yes Fornecedor\npick CODIGO_EST=001\n", "",
         [](const RunResult& r, const Company& c) {
             // Yes starts the registration, and the pick answers the state rate search with 001.
             EXPECT_TRUE(has(r, "question [KV Importação XML] Fornecedor não cadastrado. Deseja cadastrá-lo? -> yes"));
             // The new supplier gets code 8, right-aligned in five characters.
             EXPECT_EQ(field(ROW0(r, header), "codfor"), "    8");
             // The user stamp: day and month, the user's first three letters, hour and minute.
             const std::string stamp = c.rowsOf(c.company(), "FORNECED.DBF", {"USUARIO"}).at(1).substr(8);
             EXPECT_EQ(stamp.substr(4, 3), "JOA") << stamp;
             auto rows = c.rowsOf(c.company(), "FORNECED.DBF",
                                  {"CODIGO_FOR", "NOME_FOR", "FANT_FOR", "CIDADE_FOR", "CEP_FOR", "CGC_FOR", "COD_EST"});
             ASSERT_EQ(rows.size(), 2u);
             // Upper case reaches the name, the trade name copied from it and the city, accents
             // included. The CEP is stored as 01001-000.
             EXPECT_EQ(rows[1], "CODIGO_FOR=    8|NOME_FOR=FERRAGENS SÃO JOÃO LTDA|FANT_FOR=FERRAGENS SÃO JOÃO LTDA|"
                                "CIDADE_FOR=SÃO PAULO|CEP_FOR=01001-000|CGC_FOR=12345678000195|COD_EST=001");
             // The CEP prefix was already known, so the postal table still has one row.
             EXPECT_EQ(c.rowsOf(c.root(), "SICEP.DBF", {"COCEP"}).size(), 1u);
         }},
        {"an unknown CEP prefix adds a postal row and leaves the supplier without CEP; integration gives the account",
         [](Company& c, Invoice& inv) {
             c.settings["INTE_CT"] = "S";
             c.suppliers.erase(c.suppliers.begin());
             // CEP 13015082 starts with a prefix that the postal table does not hold.
             inv.issuer = replaced(inv.issuer, "<CEP>01001000</CEP>", "<CEP>13015082</CEP>");
         },
         "answer yes Fornecedor\ncancel\n", "",
         [](const RunResult& r, const Company& c) {
             // cancel answers the rate search. Without cadForMaiusculo, the names keep their case.
             auto rows = c.rowsOf(c.company(), "FORNECED.DBF", {"CODIGO_FOR", "NOME_FOR", "FANT_FOR", "CEP_FOR", "CDCONT_FOR"});
             ASSERT_EQ(rows.size(), 2u);
             // The supplier's CEP stays empty, and the integration account 2.1.1.0008 ends in the
             // supplier code 8.
             EXPECT_EQ(rows[1], "CODIGO_FOR=    8|NOME_FOR=Ferragens São João Ltda|FANT_FOR=Ferragens SJ|CEP_FOR=|"
                                "CDCONT_FOR=2.1.1.0008");
             auto ceps = c.rowsOf(c.root(), "SICEP.DBF", {"COCEP", "COMUNICIPI", "ESTADO", "NOMUNICIPI"});
             ASSERT_EQ(ceps.size(), 2u);
             // The added postal row holds the first five CEP digits, 13015, with the municipality
             // data shown.
             EXPECT_EQ(ceps[1], "COCEP=13015|COMUNICIPI=3550308|ESTADO=SP|NOMUNICIPI=São Paulo");
         }},
        {"no state rate for the supplier's state",
         [](Company& c, Invoice&) {
             c.suppliers.erase(c.suppliers.begin());
             // Erasing the first rate leaves none for SP, the issuer's state.
             c.rates.erase(c.rates.begin());
         },
         "answer yes Fornecedor\n", "",
         [](const RunResult& r, const Company&) {
             EXPECT_TRUE(has(r, "information [KV Importação XML] Favor cadastrar um Estado/Alíquota para o estado SP. -> OK"));
             // The message does not stop the registration: the supplier still gets code 8.
             EXPECT_EQ(field(ROW0(r, header), "codfor"), "    8");
         }},
    });
}

TEST(ImportScenario, DecliningANewSupplierAfterAnEarlierReadLeavesNoSupplier) {
    Company c;
    c.build();
    // The first file has a known supplier; the second has a CNPJ found in no supplier row.
    const auto first = c.writeFile("conhecido.xml", Invoice{}.xml());
    Invoice other;
    other.issuer = replaced(other.issuer, nfe_fixture::kIssuerCnpj, "44555666000199");
    const auto second = c.writeFile("novo.xml", other.xml());
    // One run reads both files in turn. The No written after the first read answers the
    // registration question raised by the second.
    RunResult r = c.run("file " + first.string() + "\npress btnXML\nanswer no Fornecedor\nfile " + second.string() +
                        "\npress btnXML\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(has(r, "Fornecedor não cadastrado. Deseja cadastrá-lo? -> no")) << r.output;
    // No supplier, no state to check the proposal against: it is applied, not refused.
    EXPECT_FALSE(has(r, "Tipo de Movimento/CFOP não está de acordo com o Estado(UF) do Fornecedor!")) << r.output;
    // 0010 is applied, the supplier code from the first read is gone, and the header carries the
    // second issuer's CNPJ.
    EXPECT_EQ(field(ROW0(r, header), "codmov"), "0010");
    EXPECT_EQ(field(ROW0(r, header), "codfor"), "");
    EXPECT_EQ(field(ROW0(r, header), "cnpje"), "44555666000199");
}

TEST(ImportScenario, SupplierTableHeldByAnotherUser) {
    Company c;
    // Removing the issuer makes the read offer to register it.
    c.suppliers.erase(c.suppliers.begin());
    c.build();
    // The snapshot is taken before anything opens the table.
    const std::string before = c.fileBytes(c.company(), "FORNECED.DBF");
    store::DbfTable held;
    // A separate handle, opened shared and then locked, holds the whole table while the run tries
    // to register.
    held.open(c.company(), "FORNECED.DBF", store::OpenMode::Shared);
    held.lockTable();
    const auto file = c.writeFile("nota.xml", Invoice{}.xml());
    RunResult r = c.run(readScenario(file.string(), "answer yes Fornecedor\ncancel\n"));
    // The lock is released only after the run has ended, so the whole run sees the table held.
    held.unlockTable();
    held.close();
    // Registration gives up with this message. The header has no supplier, the item is still
    // imported, and FORNECED.DBF is unchanged byte for byte.
    EXPECT_TRUE(has(r, "information [KV Importação XML] Existe usuário cadastrando/alterando Fornecedor, Tente mais "
                       "tarde! -> OK")) << r.output;
    EXPECT_EQ(field(ROW0(r, header), "codfor"), "");
    EXPECT_EQ(r.items().size(), 1u);
    EXPECT_EQ(c.fileBytes(c.company(), "FORNECED.DBF"), before);
}

}  // namespace
