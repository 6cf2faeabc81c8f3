// The CT-e reader through the scripted front end: one NF-e or a few, each case on a fresh
// company, checked in the in-memory lists, the screen's boxes (through the import's row) and
// the ERP tables the reader writes.
#include <gtest/gtest.h>

#include "tests/freight_import/cte_cases.h"

namespace {

using namespace cte_cases;

struct Case {
    std::string label;
    std::function<void(Company&)> setUp;
    // The scenario; it writes the files it reads.
    std::function<std::string(Company&)> scenario;
    std::function<void(const RunResult&, const Company&)> check;
};

// Each case gets a new Company, so no file or table carries over from one case to the next. setUp
// runs before build(), so what it changes in the company's lists and settings is in place when the
// company is built. An ASSERT inside a check lambda only leaves that lambda, and the loop goes on
// to the next case.
void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Company company;
        if (c.setUp) c.setUp(company);
        company.build();
        const RunResult r = company.run(c.scenario(company));
        EXPECT_EQ(r.status, 0) << r.output;
        c.check(r, company);
        // HasFailure reports on the whole test so far, so once one case has failed, every later
        // case in the same test also prints its label and output.
        if (::testing::Test::HasFailure()) std::cerr << c.label << ":\n" << r.output << "\n";
    }
}

// Reads one invoice and imports it (the import's row shows the boxes the reader filled).
std::function<std::string(Company&)> readAndImport(Invoice inv, std::string answers = "") {
    // inv and answers are captured by value, so the scenario outlives readAndImport. Each call
    // writes nota.xml into the company it is given.
    return [inv, answers](Company& c) {
        return readFile(c.writeFile("nota.xml", inv.xml()), answers) + "press btnImportar\n";
    };
}

// Replaces the fixture's items with one default Item per CFOP, in the given order. Only cfop
// differs between them, so the CFOP is the only thing the cases vary.
Invoice withItems(const std::vector<std::string>& cfops) {
    Invoice inv;
    inv.items.clear();
    for (const auto& cfop : cfops) {
        Item it;
        it.cfop = cfop;
        inv.items.push_back(it);
    }
    return inv;
}

TEST(CteReader, DocumentShapesReadAlike) {
    std::vector<Case> cases;
    // The same content under three different root elements must give the same row and ask nothing.
    for (const char* root : {"nfeProc", "NFe", "enviNFe"}) {
        Invoice inv;
        inv.root = root;
        cases.push_back({std::string("root ") + root, nullptr, readAndImport(inv), [](const RunResult& r, const Company&) {
                             ASSERT_EQ(r.notas().size(), 1u);
                             const auto& d = r.dados().at(0);
                             EXPECT_EQ(field(d, "CHAVE_NFE"), nfe_fixture::kKey);
                             EXPECT_EQ(field(d, "NFISCAL"), "000000123");
                             EXPECT_EQ(field(d, "SERIE_NF"), "001");
                             EXPECT_EQ(field(d, "DTEM_NF"), "2010-04-15");
                             // Client codes are expected right-aligned in five characters, as "
                             // 1" here and "   42" in the screen tests.
                             EXPECT_EQ(field(d, "REMETENTE"), "    1");
                             EXPECT_EQ(field(d, "DESTINATA"), "    2");
                             EXPECT_EQ(field(d, "VALOR"), 26.25);
                             EXPECT_EQ(field(d, "VLPROD_NF"), 25.0);
                             // The file's pesoB of 12.345 is expected as 12.35, and pesoL 12.500
                             // as 12.5.
                             EXPECT_EQ(field(d, "PBRUTO_NF"), 12.35);
                             EXPECT_EQ(field(d, "PESO"), 12.35);
                             EXPECT_EQ(field(d, "PLIQ_NF"), 12.5);
                             EXPECT_EQ(field(d, "QTDVOL_NF"), 5);
                             EXPECT_EQ(field(d, "QTDE"), 10.0);
                             EXPECT_EQ(field(d, "MARCA"), "ACME");
                             EXPECT_EQ(field(d, "ESPECIE"), "CAI");
                             EXPECT_EQ(field(d, "MODELO_NF"), "55");
                             EXPECT_EQ(field(d, "CFOP_NF"), "5.102");
                             // The seven-character plate ABC1234 is expected with a hyphen. The
                             // 8-character plate in PlatesVolumesAndDates stays as read.
                             EXPECT_EQ(field(d, "PLACA_TRA"), "ABC-1234");
                             EXPECT_EQ(field(d, "VR_FRETE"), 150.0);  // the sender's freight price
                             EXPECT_EQ(r.output.find("question"), std::string::npos) << "nothing to ask";
                         }});
    }
    runCases(cases);
}

TEST(CteReader, RefusalsAndIssuedCtes) {
    const std::string key = nfe_fixture::kKey;
    runCases({
        {"the same file twice: message, one row",
         nullptr,
         [](Company& c) {
             const auto f = c.writeFile("nota.xml", Invoice().xml());
             // The same file is read twice, first by readFile and then through btnVariosXML, so
             // the second read meets the first one's row.
             return readFile(f) + "file " + f.string() + "\npress btnVariosXML\n";
         },
         [](const RunResult& r, const Company&) {
             EXPECT_TRUE(r.shows("XML já importado para geração do CTe.")) << r.output;
             EXPECT_EQ(r.cdsXML().size(), 1u);
             EXPECT_EQ(r.cdsProdutos().size(), 1u);
         }},
        {"a valid issued CT-e refuses the NF-e",
         [key](Company& c) {
             // The header row carries no key here. The NF-e is tied to CT-e 123 only through
             // issuedNotes, whose CODIGO_CTE matches CODIGO_CRT. CRTC_CAN "N" makes that CT-e a
             // valid one.
             c.issued = {{{"CODIGO_CRT", "123"}, {"SERIE_CRT", "1"}, {"CHAVE_NFE", ""}, {"CRTC_CAN", "N"}}};
             c.issuedNotes = {{{"CODIGO_CTE", "123"}, {"CHAVE_NF", key}}};
         },
         [](Company& c) { return readFile(c.writeFile("nota.xml", Invoice().xml())); },
         [](const RunResult& r, const Company&) {
             EXPECT_TRUE(r.shows("Conhecimento já emitido para esta NFe.  \r\rNúmero do CRTC: 123 Série: 1")) << r.output;
             EXPECT_TRUE(r.cdsXML().empty());
         }},
        {"a cancelled issued CT-e warns and reads on",
         [key](Company& c) {
             // Here the key sits in the header row itself and CRTC_CAN is "S", so the read warns
             // and still adds the row.
             c.issuedManual = {{{"CODIGO_CRT", "77"}, {"SERIE_CRT", "2"}, {"CHAVE_NFE", key}, {"CRTC_CAN", "S"}}};
         },
         [](Company& c) { return readFile(c.writeFile("nota.xml", Invoice().xml())); },
         [](const RunResult& r, const Company&) {
             EXPECT_TRUE(r.shows("Conhecimento já emitido para esta NFe.  \r\rCRTC Cancelado - Número: 77 Série: 2"))
                 << r.output;
             EXPECT_EQ(r.cdsXML().size(), 1u);
         }},
        {"another carrier: asked, No refuses",
         [](Company& c) { c.settings["CGC"] = "99888777000100"; },
         [](Company& c) { return readFile(c.writeFile("nota.xml", Invoice().xml()), "answer no\n"); },
         [](const RunResult& r, const Company&) {
             EXPECT_TRUE(r.shows("question [KV Importação XML] CNPJ do Transportador no XML diferente dos dados da "
                                 "empresa! Deseja Importá-lo? -> no"))
                 << r.output;
             EXPECT_TRUE(r.cdsXML().empty());
         }},
        {"another carrier under subcontracting: nothing asked",
         [](Company& c) { c.settings["CGC"] = "99888777000100"; },
         [](Company& c) {
             // The transport type is chosen before the read, so the different carrier CNPJ set in
             // setUp is never asked about.
             return "choose cbbTipoTransp 1 - Subcontratação\n" + readFile(c.writeFile("nota.xml", Invoice().xml()));
         },
         [](const RunResult& r, const Company&) {
             EXPECT_EQ(r.output.find("question"), std::string::npos) << r.output;
             EXPECT_EQ(r.cdsXML().size(), 1u);
         }},
        {"a second file of another issuer is refused",
         nullptr,
         [](Company& c) {
             Invoice other = invoiceNumbered(124);
             // Only the issuer fragment gets the other CNPJ, so the two files differ in their
             // sender alone.
             nfe_fixture::replaceAll(other.issuer, nfe_fixture::kIssuerCnpj, "44555666000181");
             return readFile(c.writeFile("a.xml", Invoice().xml())) + "file " +
                    c.writeFile("b.xml", other.xml()).string() + "\npress btnVariosXML\n";
         },
         [](const RunResult& r, const Company&) {
             EXPECT_TRUE(r.shows("CNPJ do Remetente deve ser iguais em todos os XML!")) << r.output;
             ASSERT_EQ(r.cdsXML().size(), 1u);
             // The row kept is the first file's (number 123), not the refused 124.
             EXPECT_EQ(r.cdsXML().at(0).at("NUMERO_NF"), "000000123");
         }},
        {"a second file failing part-way leaves lists and totals as they were",
         nullptr,
         [](Company& c) {
             Invoice bad = invoiceNumbered(125);
             // The appended item's non-numeric qCom makes b.xml fail after its first item has been
             // read. The expectations below show that nothing from that part-read file reaches the
             // lists or the totals.
             bad.items.push_back(Item{});
             bad.items.back().qCom = "dez";
             return readFile(c.writeFile("a.xml", Invoice().xml())) + "file " +
                    c.writeFile("b.xml", bad.xml()).string() + "\npress btnVariosXML\npress btnImportar\n";
         },
         [](const RunResult& r, const Company&) {
             EXPECT_TRUE(r.shows(" Erro ao abrir o Arquivo XML \r")) << r.output;
             EXPECT_EQ(r.notas().size(), 1u);
             // 26.25 and 12.35 are a single file's values, so b.xml added nothing to the totals.
             EXPECT_EQ(field(r.dados().at(0), "VALOR"), 26.25);
             EXPECT_EQ(field(r.dados().at(0), "PBRUTO_NF"), 12.35);
         }},
    });
}

TEST(CteReader, PredominantCfopAndItsRegistration) {
    struct CfopCase {
        std::vector<std::string> items;
        std::string predominant;
        std::string tipo;  // TIPO_CFS registered, "" when already known
    };
    std::vector<Case> cases;
    // In these cases the predominant CFOP is the most frequent one. On a tie it is the later of
    // the tied codes, which here is also the larger one. An expected type of "" means the code is
    // already registered. Codes starting with 5 or 6 are registered as S, and those starting with
    // 1 or 2 as E.
    for (const CfopCase& k : std::vector<CfopCase>{{{"5102", "5102", "6102"}, "5.102", ""},
                                                 {{"5102", "6102", "6108"}, "6.108", "S"},
                                                 {{"5102", "6102"}, "6.102", "S"},
                                                 {{"1102"}, "1.102", "E"},
                                                 {{"2102", "2102"}, "2.102", "E"}}) {
        std::string label;
        for (const auto& c : k.items) label += c + " ";
        cases.push_back({label, nullptr, readAndImport(withItems(k.items)),
                         [k](const RunResult& r, const Company& c) {
                             EXPECT_EQ(field(r.dados().at(0), "CFOP_NF"), k.predominant);
                             // LFCODCFO holds one row before the read, so a newly registered CFOP
                             // is the second row, written under the user IMP-CTE.
                             const auto rows = c.rowsOf(c.company(), "LFCODCFO.DBF", {"CODIGO_CFS", "TIPO_CFS", "USUARIO"});
                             if (k.tipo.empty()) {
                                 EXPECT_EQ(rows.size(), 1u);
                             } else {
                                 ASSERT_EQ(rows.size(), 2u);
                                 EXPECT_EQ(rows[1], "CODIGO_CFS=" + k.predominant + "|TIPO_CFS=" + k.tipo + "|USUARIO=IMP-CTE");
                             }
                         }});
    }
    runCases(cases);
}

TEST(CteReader, PlatesVolumesAndDates) {
    // Rewrites a fragment of the fixture's transport group. Passing "" as to deletes it.
    auto withTransp = [](std::string from, std::string to) {
        Invoice inv;
        nfe_fixture::replaceAll(inv.transp, from, to);
        return inv;
    };
    Invoice layout400;
    layout400.toLayout400();
    runCases({
        {"an 8-character plate stays as read",
         [](Company& c) { c.carriers = {{{"CODIGO_TRA", "00042"}, {"NOME_TRA", "JOSE MOTORISTA"}, {"PLACA_TRA", "ABC1D234"}}}; },
         readAndImport(withTransp("ABC1234", "ABC1D234")),
         [](const RunResult& r, const Company&) {
             EXPECT_EQ(field(r.dados().at(0), "PLACA_TRA"), "ABC1D234");
             EXPECT_EQ(field(r.dados().at(0), "COD_TRANS"), "00042");
         }},
        {"no vol group: no volumes, weights or brand",
         nullptr,
         readAndImport(withTransp("<vol><qVol>5</qVol><esp>CAIXA</esp><marca>ACME</marca><nVol>1-5</nVol>"
                                  "<pesoL>12.500</pesoL><pesoB>12.345</pesoB></vol>",
                                  "")),
         [](const RunResult& r, const Company&) {
             const auto& d = r.dados().at(0);
             EXPECT_EQ(field(d, "QTDVOL_NF"), 0);
             EXPECT_EQ(field(d, "PBRUTO_NF"), 0.0);
             EXPECT_EQ(field(d, "PLIQ_NF"), 0.0);
             EXPECT_EQ(field(d, "MARCA"), "");
             EXPECT_EQ(field(d, "ESPECIE"), "");
         }},
        {"gross weight from the net weight",
         nullptr,
         readAndImport(withTransp("<pesoB>12.345</pesoB>", "")),
         [](const RunResult& r, const Company&) {
             // Without pesoB, the gross weight takes pesoL 12.500 as 12.5, both in the row and in
             // the in-memory list.
             EXPECT_EQ(field(r.dados().at(0), "PBRUTO_NF"), 12.5);
             EXPECT_EQ(field(r.cdsXML().at(0), "PESO_NFE"), 12.5);
         }},
        {"layout 4.00: the date of dhEmi",
         nullptr,
         readAndImport(layout400),
         [](const RunResult& r, const Company&) {
             // The layout 4.00 file gives its date through dhEmi. Only the date part reaches
             // DTEM_NF and DATA_NF.
             EXPECT_EQ(field(r.dados().at(0), "DTEM_NF"), "2019-08-20");
             EXPECT_EQ(field(r.cdsXML().at(0), "DATA_NF"), "2019-08-20");
         }},
        {"company defaults for cargo nature and packing, salesman and movement type proposed",
         [](Company& c) {
             c.settings["NATCARG_CT"] = "DIVERSOS";
             c.settings["ESPECIE_CT"] = "VOL";
             c.settings["TM_CTES"] = "7";
             c.salesmen = {{{"CODIGO_VEN", "00003"}, {"NOME_VEN", "ANA"}}};
         },
         readAndImport(Invoice()),
         [](const RunResult& r, const Company&) {
             const auto& d = r.dados().at(0);
             EXPECT_EQ(field(d, "NAT_CARGA"), "DIVERSOS");
             EXPECT_EQ(field(d, "ESPECIE"), "VOL");
             EXPECT_EQ(field(d, "CODVEND1"), "00003");
             // TM_CTES "7" is expected back as "0007", padded to four digits.
             EXPECT_EQ(field(d, "TIPO_MOV"), "0007");
             EXPECT_EQ(field(d, "CDFIS_CRT"), "5.353");
         }},
    });
}

TEST(CteReader, ClientRegistration) {
    auto cpfIssuer = [] {
        Invoice inv;
        // The issuer is given a CPF in place of its CNPJ. Its postal code becomes 13010111 and an
        // email is added.
        nfe_fixture::replaceAll(inv.issuer, "<CNPJ>12345678000195</CNPJ>", "<CPF>12345678909</CPF>");
        nfe_fixture::replaceAll(inv.issuer, "<CEP>01001000</CEP>", "<CEP>13010111</CEP><email>a@b.c</email>");
        return inv;
    };
    const std::vector<std::string> fields = {"CODIGO_CLI", "CGC_CLI", "CPF_CLI", "CEP_CLI", "COD_EST", "STATUS_CLI",
                                             "PAIS_CLI",   "USUARIO"};
    runCases({
        {"a CPF issuer is registered with CPF_CLI, its postal prefix with it",
         [](Company& c) { c.clients.erase(c.clients.begin()); },
         readAndImport(cpfIssuer(), "answer yes Remetente\npick CODIGO_EST=001\n"),
         [fields](const RunResult& r, const Company& c) {
             EXPECT_TRUE(r.shows("Favor informar Alíquota/Estado do Remetente!")) << r.output;
             const auto rows = c.rowsOf(c.company(), "CLIENTES.DBF", fields);
             ASSERT_EQ(rows.size(), 2u);
             // The postal code 13010111 is stored as 13010-111, and CGC_CLI stays empty because
             // the issuer has only a CPF.
             EXPECT_EQ(rows[1], "CODIGO_CLI=    3|CGC_CLI=|CPF_CLI=12345678909|CEP_CLI=13010-111|COD_EST=001|"
                                "STATUS_CLI=A|PAIS_CLI=1058|USUARIO=JOAO");
             EXPECT_EQ(field(r.dados().at(0), "REMETENTE"), "    3");
             // SICEP in the root folder gets the first five digits, 13010, together with the
             // municipality code and state from the file.
             EXPECT_EQ(c.rowsOf(c.root(), "SICEP.DBF", {"COCEP", "COMUNICIPI", "ESTADO"}),
                       std::vector<std::string>{"COCEP=13010|COMUNICIPI=3550308|ESTADO=SP"});
         }},
        {"no client at all: the first code is 1",
         [](Company& c) { c.clients.clear(); },
         [](Company& c) {
             // The answers are yes to register the sender, cancel the dialog that follows, and no
             // to the recipient.
             return readFile(c.writeFile("nota.xml", Invoice().xml()),
                             "answer yes Remetente\ncancel\nanswer no Destinatário\n");
         },
         [](const RunResult& r, const Company& c) {
             const auto rows = c.rowsOf(c.company(), "CLIENTES.DBF", {"CODIGO_CLI", "CGC_CLI"});
             EXPECT_EQ(rows, std::vector<std::string>{"CODIGO_CLI=    1|CGC_CLI=12345678000195"});
         }},
        {"automatic codes: SICHAVES 41 gives 42",
         [](Company& c) {
             // CFG_CLIAUT "S" takes the new client's code from SICHAVES. The check expects both
             // the client row and the SICHAVES counter to hold 42.
             c.settings["CFG_CLIAUT"] = "S";
             c.clients.erase(c.clients.begin());
         },
         [](Company& c) { return readFile(c.writeFile("nota.xml", Invoice().xml()), "answer yes\ncancel\n"); },
         [](const RunResult& r, const Company& c) {
             const auto rows = c.rowsOf(c.company(), "CLIENTES.DBF", {"CODIGO_CLI"});
             ASSERT_EQ(rows.size(), 2u);
             EXPECT_EQ(rows[1], "CODIGO_CLI=   42");
             EXPECT_EQ(c.rowsOf(c.company(), "SICHAVES.DBF", {"U_CODCLI"}), std::vector<std::string>{"U_CODCLI=42"});
         }},
        {"registration refused: the boxes stay empty and the import asks for the sender",
         [](Company& c) { c.clients.erase(c.clients.begin()); },
         readAndImport(Invoice(), "answer no\n"),
         [](const RunResult& r, const Company&) {
             // With the sender's registration refused, the import stops at the missing sender and
             // writes no row.
             EXPECT_TRUE(r.shows("Favor informar o Remetente!")) << r.output;
             EXPECT_TRUE(r.dados().empty());
         }},
    });
}

}  // namespace
