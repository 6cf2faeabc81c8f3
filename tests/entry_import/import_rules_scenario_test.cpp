// The movement-type rules, the credit choices and failed reads, driven through the screen.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/entry_import/scenario_cases.h"

namespace {

using namespace scenario_cases;

// Three items: CST 00 (same-state CFOP 5102), CST 10 with ST, CST 60.
void threeItems(Company&, Invoice& inv) {
    // resize adds two default Items after the first; below, only their product code and ICMS group
    // are changed.
    inv.items.resize(3);
    inv.items[1].cProd = "B2";
    // The CST 10 numbers agree with each other. Own ICMS is 18% of 25.00 = 4.50. The ST base 35.00
    // is 25.00 with the 40% MVA. ST is 18% of 35.00 = 6.30, less the 4.50 already counted, which
    // gives 1.80.
    inv.items[1].icms = "<ICMS10><orig>0</orig><CST>10</CST><vBC>25.00</vBC><pICMS>18.00</pICMS><vICMS>4.50</vICMS>"
                        "<pMVAST>40.00</pMVAST><vBCST>35.00</vBCST><pICMSST>18.00</pICMSST><vICMSST>1.80</vICMSST>"
                        "</ICMS10>";
    inv.items[2].cProd = "C3";
    // CST 20 with a 41.67% base reduction: 25.00 × (1 − 0.4167) = 14.5825, stored as 14.58. 18% of
    // 14.58 = 2.6244, stored as 2.62, the credit the credit cases expect this item to keep.
    inv.items[2].icms = "<ICMS20><orig>0</orig><CST>20</CST><modBC>3</modBC><pRedBC>41.67</pRedBC><vBC>14.58</vBC>"
                        "<pICMS>18.00</pICMS><vICMS>2.62</vICMS></ICMS20>";
}

TEST(RulesScenario, MovementType) {
    // As the cases below use them, each entry holds a label, an optional setup of company and
    // invoice, answers for the read, a screen script, and a check on the run result and the
    // company afterwards.
    runCases({
        {"typing 10 applies 0010", nullptr, "", "type edtTipoMov 40\nleave edtTipoMov\ntype edtTipoMov 10\nleave edtTipoMov\n",
         [](const RunResult& r, const Company&) {
             // Typing 40 first puts PIS CST 70 in place, so this checks that 10 undoes it. The
             // item gets CST 50 back and 0.41, which is 1.65% of 25.00 (0.4125) rounded.
             EXPECT_EQ(field(ROW0(r, header), "codmov"), "0010");
             EXPECT_EQ(field(ROW0(r, items), "cstpis"), "50");
             EXPECT_EQ(field(ROW0(r, items), "vpis"), 0.41);
         }},
        {"a movement type of the other state is refused", nullptr, "", "type edtTipoMov 20\nleave edtTipoMov\n",
         [](const RunResult& r, const Company&) {
             // The proposed 0010 suits a same-state supplier. 20 belongs to the other-state
             // family, so the box refuses it and goes back to 0010.
             EXPECT_TRUE(has(r, "information [KV Importação XML] Tipo de Movimento/CFOP não está de acordo com o "
                                "Estado(UF) do Fornecedor! -> OK"));
             EXPECT_EQ(field(ROW0(r, header), "codmov"), "0010");
         }},
        {"an import movement type (3.102) is refused for every supplier",
         [](Company&, Invoice& inv) {
             // With this CNPJ the supplier is the other-state one (code 7 in ReadingAnInvoice),
             // and CFOP 6102 makes the proposal 0020. Typing 30 is then refused and 0020 stays.
             inv.issuer = replaced(inv.issuer, nfe_fixture::kIssuerCnpj, "22333444000181");
             inv.items[0].cfop = "6102";
         },
         "", "type edtTipoMov 30\nleave edtTipoMov\n",
         [](const RunResult& r, const Company&) {
             EXPECT_TRUE(has(r, "Tipo de Movimento/CFOP não está de acordo com o Estado(UF) do Fornecedor!"));
             EXPECT_EQ(field(ROW0(r, header), "codmov"), "0020");
         }},
        {"an unknown code", nullptr, "", "type edtTipoMov 99\nleave edtTipoMov\n",
         [](const RunResult& r, const Company&) {
             // An unknown code gets its own message, and the proposal stays in the box.
             EXPECT_TRUE(has(r, "information [KV Importação XML] Tipo de Movimento não cadastrado! -> OK"));
             EXPECT_EQ(field(ROW0(r, header), "codmov"), "0010");
         }},
        {"F8 searches the same-state family and the chosen type applies on leaving", nullptr, "",
         "pick CODIGO_TM=0040\nkey F8 edtTipoMov\nleave edtTipoMov\n",
         [](const RunResult& r, const Company&) {
             // The recorded lookup query limits the search to movement types whose CFOP starts
             // with 1. The pick line comes before the F8 key that opens the search, just as answer
             // lines come before the presses that ask.
             EXPECT_TRUE(has(r, "substring(cod_cfo_tm,1,1) = '1'"));
             EXPECT_EQ(field(ROW0(r, header), "codmov"), "0040");
             // PIS CST 70 zeroes PIS only; COFINS CST 50 keeps its values.
             EXPECT_EQ(field(ROW0(r, items), "vpis"), 0.0);
             EXPECT_EQ(field(ROW0(r, items), "ppis"), 0.0);
             EXPECT_EQ(field(ROW0(r, items), "vcofins"), 1.9);  // 7.6% of 25.00
         }},
        {"a movement type without PIS/COFINS codes warns once for all items",
         [](Company& c, Invoice& inv) {
             threeItems(c, inv);
             // movementTypes[0] is the 0010 row as field/value pairs. Emptying its fifth pair
             // leaves 0010 without a PIS code for all three items.
             c.movementTypes[0][4].second = "";  // 0010's COD_PIS
         },
         "", "",
         [](const RunResult& r, const Company&) {
             const std::string message = shown("CST PIS/COFINS não informado no Produto/Tipo Movimento.\r\n\rFavor "
                                               "informar o CST PIS/COFINS antes de importar o XML.");
             // The message is searched for again after its first position, which proves it was
             // shown exactly once although three items lack the code.
             auto first = r.output.find(message);
             ASSERT_NE(first, std::string::npos);
             EXPECT_EQ(r.output.find(message, first + 1), std::string::npos);
             // With the code missing, the PIS value read from the XML, 0.41, is left as it was.
             EXPECT_EQ(field(r.items().at(2), "vpis"), 0.41);
         }},
        {"the movement type's CFOP onto every item", threeItems, "",
         "type edtTipoMov 40\nleave edtTipoMov\nanswer yes associar\npress btnAssociarCFOPTM\n",
         [](const RunResult& r, const Company&) {
             // The answer line given before the press is the reply to this question. With yes,
             // each of the three items takes 0040's CFOP 1403, whatever its own was.
             EXPECT_TRUE(has(r, "question [KV Importação XML] Deseja associar o CFOP do tipo de movimento ao dos "
                                "produtos? -> yes"));
             for (const auto& item : r.items()) EXPECT_EQ(field(item, "cfop"), 1403);
         }},
        {"applying another movement type rewrites the association's",
         [](Company& c, Invoice&) {
             // A single association for this issuer's product A100, stored with movement type
             // 0010.
             c.associations = {{{"CNPJ", nfe_fixture::kIssuerCnpj}, {"CODPXML", "A100"}, {"TIPOMOV", "0010"}}};
         },
         "", "type edtTipoMov 40\nleave edtTipoMov\n",
         [](const RunResult& r, const Company& c) {
             EXPECT_EQ(field(ROW0(r, header), "codmov"), "0040");
             // Applying 0040 on screen also writes 0040 back into the association row, not only
             // into the header.
             EXPECT_EQ(c.rowsOf(c.company(), "SIFPROD.DBF", {"TIPOMOV"}), std::vector<std::string>{"TIPOMOV=0040"});
         }},
        {"a proposed code that is not four characters ends the program",
         [](Company& c, Invoice&) { c.movementTypes[0][0].second = "10"; }, "", "",
         [](const RunResult& r, const Company&) {
             // The code field of the 0010 row holds only two characters, so the proposal cannot be
             // used. The run shows this box and closes the window instead of continuing.
             EXPECT_TRUE(has(r, "information [KV Importação XML] Tipo de Movimento precisa ser convertido!\rFavor "
                                "entrar em contato com o Suporte! -> OK"));
             // The closing shows no error box, and the work tables it leaves are empty.
             EXPECT_EQ(r.output.find("error"), std::string::npos);
             EXPECT_TRUE(r.items().empty());  // the window closed: the work tables were emptied
         }},
        {"the movement type's CFOP without a movement type", [](Company&, Invoice& inv) { inv.items[0].cfop = "5910"; },
         "", "press btnAssociarCFOPTM\n",
         [](const RunResult& r, const Company&) {
             // CFOP 5910 has no movement type, so the box is empty. The button then asks nothing,
             // and the item keeps its read CFOP, 5910 turned into 1910 by its first digit, the
             // same way 5102 becomes 1102.
             EXPECT_TRUE(has(r, "information [KV Importação XML] Favor informar o Tipo de Movimento! -> OK"));
             EXPECT_EQ(r.output.find("question"), std::string::npos);
             EXPECT_EQ(field(ROW0(r, items), "cfop"), 1910);
         }},
        {"the movement type's CFOP declined", threeItems, "",
         "answer no associar\npress btnAssociarCFOPTM\n",
         [](const RunResult& r, const Company&) {
             // Declining keeps each item's CFOP as read and converted, 5102 to 1102.
             for (const auto& item : r.items()) EXPECT_EQ(field(item, "cfop"), 1102);
         }},
    });
}

TEST(RulesScenario, CreditChoices) {
    runCases({
        {"ICMS and PIS credits dropped: by CST, hint shown once", threeItems, "",
         "check cbICMS off\ncheck cbPIS off\npress btnRecalcular\n",
         [](const RunResult& r, const Company&) {
             // The hint must appear once, even though two boxes are unticked before Recalcular.
             const std::string hint = shown("Click no botão Recaular para efetuar os novos cálculos!");
             auto at = r.output.find(hint);
             ASSERT_NE(at, std::string::npos);
             EXPECT_EQ(r.output.find(hint, at + 1), std::string::npos);
             EXPECT_TRUE(has(r, "information [KV Importação XML] Alterações realizadas com sucesso! -> OK"));
             const auto& items = r.items();
             ASSERT_EQ(items.size(), 3u);
             // Item 0 (CST 00) loses its ICMS credit and its rate, and is marked N.
             EXPECT_EQ(field(items[0], "vricms"), 0.0);
             EXPECT_EQ(field(items[0], "aliqicms"), 0.0);
             EXPECT_EQ(field(items[0], "aprov_icms"), "N");
             // Item 1 (CST 10) loses only its own credit; MVA 40, ST base 35.00 and the 18% rate
             // stay.
             EXPECT_EQ(field(items[1], "vricms"), 0.0);
             EXPECT_EQ(field(items[1], "mva"), 40.0);
             EXPECT_EQ(field(items[1], "vbcst"), 35.0);
             EXPECT_EQ(field(items[1], "aliqicms"), 18.0);
             // Item 2 (CST 20) keeps its reduced-base credit of 2.62 and stays marked S, so
             // dropping ICMS works per CST.
             EXPECT_EQ(field(items[2], "vricms"), 2.62);
             EXPECT_EQ(field(items[2], "aprov_icms"), "S");
             for (const auto& item : items) {
                 // With PIS off, every item's PIS code becomes 0 and its value 0, while COFINS
                 // keeps CST 50.
                 EXPECT_EQ(field(item, "cstpis"), "0");
                 EXPECT_EQ(field(item, "vpis"), 0.0);
                 EXPECT_EQ(field(item, "cstcofins"), "50");
             }
             const auto& h = ROW0(r, header);
             // The header follows the items, with no ICMS base and no PIS.
             EXPECT_EQ(field(h, "bcicms"), 0.0);
             EXPECT_EQ(field(h, "vpis"), 0.0);
             EXPECT_EQ(field(h, "vcofins"), 1.9);
             EXPECT_EQ(field(h, "movest"), "S");
         }},
        {"stock choice off, then own use on another state's invoice",
         [](Company& c, Invoice& inv) {
             threeItems(c, inv);
             // Item 1 becomes CST 60, which decides its own-use CFOP below.
             inv.items[1].icms = "<ICMS60><orig>0</orig><CST>60</CST></ICMS60>";
             // The new CNPJ and state MG make the issuer an other-state supplier, and every item
             // is given CFOP 6102.
             inv.issuer = replaced(inv.issuer, nfe_fixture::kIssuerCnpj, "22333444000181");
             inv.issuer = replaced(inv.issuer, "<UF>SP</UF>", "<UF>MG</UF>");
             for (auto& item : inv.items) item.cfop = "6102";
         },
         "", "check cbMovEst off\npress btnRecalcular\npress btnConsumo\n",
         [](const RunResult& r, const Company&) {
             const auto& items = r.items();
             ASSERT_EQ(items.size(), 3u);
             // Own use on an other-state invoice gives 2556 for the plain items and 2407 for the
             // CST 60 item.
             EXPECT_EQ(field(items[0], "cfop"), 2556);
             EXPECT_EQ(field(items[1], "cfop"), 2407);
             EXPECT_EQ(field(items[2], "cfop"), 2556);
             for (const auto& item : items) {
                 // Own use clears the ICMS base, the per-item IPI and the COFINS code on every
                 // item.
                 EXPECT_EQ(field(item, "baseicms"), 0.0);
                 EXPECT_EQ(field(item, "valoripi"), 0.0);
                 EXPECT_EQ(field(item, "cstcofins"), "0");
             }
             EXPECT_EQ(field(items[2], "aliqicms"), 18.0);  // rates stay as read
             EXPECT_EQ(field(ROW0(r, header), "movest"), "S");
             EXPECT_EQ(field(ROW0(r, header), "vripi"), 1.25);  // the header keeps the IPI total
         }},
        {"own use on a same-state invoice", threeItems, "", "press btnConsumo\n",
         [](const RunResult& r, const Company&) {
             // On a same-state invoice the same button gives the 1 family: 1556 and, for the CST
             // 10 item, 1407.
             EXPECT_EQ(field(r.items().at(0), "cfop"), 1556);
             EXPECT_EQ(field(r.items().at(1), "cfop"), 1407);
         }},
        {"Recalcular without a movement type", [](Company&, Invoice& inv) { inv.items[0].cfop = "5910"; }, "",
         "check cbPIS off\npress btnRecalcular\n",
         [](const RunResult& r, const Company&) {
             // Without a movement type, Recalcular stops at this message, so unticking PIS changes
             // nothing and 0.41 stays.
             EXPECT_TRUE(has(r, "information [KV Importação XML] Favor informar o Tipo de Movimento! -> OK"));
             EXPECT_EQ(field(ROW0(r, items), "vpis"), 0.41);
         }},
        {"NCM into products that lack one",
         [](Company& c, Invoice& inv) {
             threeItems(c, inv);
             // CODITEM values are right-aligned in 14 characters. Product 501 has an empty NCM,
             // and 502 already has one.
             c.products = {{{"CODITEM", "           501"}, {"COD_NCM", ""}},
                           {{"CODITEM", "           502"}, {"COD_NCM", "11112222"}}};
             c.associations = {{{"CNPJ", nfe_fixture::kIssuerCnpj}, {"CODPXML", "A100"}, {"CODITEM", "           501"}},
                               {{"CNPJ", nfe_fixture::kIssuerCnpj}, {"CODPXML", "B2"}, {"CODITEM", "           502"}}};
         },
         "", "press btnAssociarNCM\n",
         [](const RunResult& r, const Company& c) {
             EXPECT_TRUE(has(r, "information [KV Importação XML] NCM associados com sucesso! -> OK"));
             // Only the empty NCM is filled, with the code read for A100, while 502 keeps its
             // 11112222.
             auto rows = c.rowsOf(c.company(), "ITEM.DBF", {"CODITEM", "COD_NCM"});
             EXPECT_EQ(rows, (std::vector<std::string>{"CODITEM=           501|COD_NCM=73181500",
                                                       "CODITEM=           502|COD_NCM=11112222"}));
         }},
        {"NCM with no product associated", nullptr, "", "press btnAssociarNCM\n",
         [](const RunResult& r, const Company&) {
             // With no product associated, the button only asks for associations and changes
             // nothing else.
             EXPECT_TRUE(has(r, "information [KV Importação XML] Favor associar os produtos! -> OK"));
         }},
    });
}

// Files that cannot be read: the error box, empty work tables, and no ERP table touched.
TEST(RulesScenario, FilesThatCannotBeRead) {
    // The default invoice is the base text. body is everything after the XML declaration, so a
    // case can put its own prolog in front of it.
    const std::string good = Invoice{}.xml();
    const std::string body = good.substr(good.find("?>") + 2);
    struct Case {
        std::string label;
        // write gets the company and the target path, so a case can build the file in any way, not
        // only from a single string.
        std::function<void(const Company&, const std::filesystem::path&)> write;
        std::string says;
    };
    // text turns a fixed XML string into such a writer. The string is captured by copy and written
    // in binary, so the bytes stay exactly as given.
    auto text = [](std::string xml) {
        return [xml](const Company&, const std::filesystem::path& p) { std::ofstream(p, std::ios::binary) << xml; };
    };
    // says is a fragment that must appear somewhere on the error line, not the whole line.
    const Case cases[] = {
        {"malformed", text(good.substr(0, good.size() - 40)), "XML malformado"},
        {"missing element", text(replaced(good, "<nNF>123</nNF>", "")),
         "Elemento obrigatório não encontrado no XML: infNFe/ide/nNF"},
        {"not a number", text(replaced(good, "<qCom>10.0000</qCom>", "<qCom>10,5</qCom>")),
         "Valor numérico inválido em det[1]/prod/qCom: \"10,5\""},
        {"DOCTYPE", text("<?xml version=\"1.0\"?><!DOCTYPE nfeProc>" + body), "DOCTYPE"},
        {"external entity",
         text("<?xml version=\"1.0\"?><!DOCTYPE nfeProc [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" +
              replaced(body, "<xNome>Ferragens", "<xNome>&x;Ferragens")),
         "DOCTYPE"},
        {"50 MB",
         [good](const Company&, const std::filesystem::path& p) {
             // The invoice itself stays valid but is padded. 50 chunks of 1 << 20 = 1,048,576
             // spaces (52,428,800 bytes) sit in a comment before nfeProc, so only the size can
             // make the read fail.
             std::ofstream out(p, std::ios::binary);
             out << good.substr(0, good.find("<nfeProc")) << "<!--";
             const std::string chunk(1 << 20, ' ');
             for (int i = 0; i < 50; ++i) out << chunk;
             out << "-->" << good.substr(good.find("<nfeProc"));
         },
         "grande demais"},
        {"an item value beyond its field",
         text(replaced(replaced(good, "<vProd>25.00</vProd><cEANTrib>", "<vProd>12345678901234.00</vProd><cEANTrib>"),
                       "", "")),
         "det[1]/prod/vProd: \"12345678901234.00\""},
        {"not an NF-e", text("<?xml version=\"1.0\"?><cteProc><CTe><infCte/></CTe></cteProc>"), "infNFe"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.label);
        // Each case starts from a fresh company tree.
        Company c;
        c.suppliers.erase(c.suppliers.begin());  // a read that got far would ask to register
        c.build();
        const auto file = c.drive / "ruim.xml";
        tc.write(c, file);
        std::vector<std::string> before;
        // Byte snapshots of the three company tables and the root postal table, taken after the
        // file is written and before the run.
        for (const char* t : {"FORNECED.DBF", "SIFPROD.DBF", "ITEM.DBF"}) before.push_back(c.fileBytes(c.company(), t));
        before.push_back(c.fileBytes(c.root(), "SICEP.DBF"));
        RunResult r = c.run(readScenario(file.string()));
        // The run still ends with status 0; the failure shows only as the error box.
        EXPECT_EQ(r.status, 0) << r.output;
        const std::string prefix = shown("error [KV Importação XML]  Erro ao abrir o Arquivo XML \r");
        const auto at = r.output.find(prefix);
        ASSERT_NE(at, std::string::npos) << r.output;
        // The error line runs up to the next newline. If none follows, find returns npos and
        // substr stops at the end of the output.
        const std::string line = r.output.substr(at, r.output.find('\n', at) - at);
        EXPECT_NE(line.find(shown(tc.says)), std::string::npos) << line;
        // No question of any kind appears, so nothing after the failed read offers to register the
        // supplier erased above.
        EXPECT_EQ(r.output.find("question"), std::string::npos) << r.output;
        EXPECT_TRUE(r.header().empty());
        EXPECT_TRUE(r.items().empty());
        std::vector<std::string> after;
        for (const char* t : {"FORNECED.DBF", "SIFPROD.DBF", "ITEM.DBF"}) after.push_back(c.fileBytes(c.company(), t));
        after.push_back(c.fileBytes(c.root(), "SICEP.DBF"));
        // Byte-identical tables show that the failed read wrote to none of them.
        EXPECT_TRUE(before == after);
    }
}

}  // namespace
