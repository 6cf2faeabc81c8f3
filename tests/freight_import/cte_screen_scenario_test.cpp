// The CT-e screen through the scripted front end: creation defaults, the work tables it makes,
// adding, removing and folder-reading NF-es, the boxes' rules and the import.
#include <gtest/gtest.h>

#include "tests/freight_import/cte_cases.h"
#include "tests/support/dbfread_oracle.h"

namespace {

using namespace cte_cases;

// Three NF-es of the same parties (numbers 201, 202, 203; vNF 10, 20, 30) in a folder.
fs::path writeThree(const Company& c, const std::string& folder = "lote") {
    // The invoices are numbered 201 to 203. Invoice i has vNF i*10, marca Mi and qCom i. The
    // replacement only works while the fixture's vNF is 26.25 and its marca is ACME.
    for (int i = 1; i <= 3; ++i) {
        Invoice inv = invoiceNumbered(200 + i);
        nfe_fixture::replaceAll(inv.icmsTot, "<vNF>26.25</vNF>", "<vNF>" + std::to_string(i * 10) + ".00</vNF>");
        nfe_fixture::replaceAll(inv.transp, "<marca>ACME</marca>", "<marca>M" + std::to_string(i) + "</marca>");
        inv.items[0].qCom = std::to_string(i) + ".0000";
        c.writeFile(folder + "/nfe" + std::to_string(i) + ".xml", inv.xml());
    }
    return c.drive / folder;
}

TEST(CteScreen, CreatesEmptyWorkTablesWithTheirLayouts) {
    Company c;
    c.build();
    // Leftovers of an earlier run are replaced.
    c.writeFile("QAP/FIRMA001/XDADOSCT.DBF", "old");
    // Esc closes the screen right after it has created the work tables, so nothing is read.
    const RunResult r = c.run("key Esc\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(r.dados().empty());
    EXPECT_TRUE(r.notas().empty());
    const auto dados = fixture::dbfread(c.company() / "XDADOSCT.DBF");
    // The check covers 90 fields in total, then the first, the 75th (index 74) and the last.
    ASSERT_EQ(dados.fields.size(), 90u);
    EXPECT_EQ(dados.fields[0], "CODIGO_CRT C 6 0");
    EXPECT_EQ(dados.fields[74], "OBS C 500 0");
    EXPECT_EQ(dados.fields[89], "CST_ICM C 2 0");
    // The file written with "old" beforehand comes back with the expected layout and no records.
    EXPECT_EQ(dados.records, 0);
    const auto notas = fixture::dbfread(c.company() / "XNOTASCT.DBF");
    EXPECT_EQ(notas.fields, (std::vector<std::string>{"NUMERO_NF C 9 0", "SERIE_NF C 3 0", "DATA_NF D 8 0",
                                                      "CHAVE_NFE C 44 0", "VLR_NFE N 15 2", "VLR_PROD N 15 2",
                                                      "PESO_LIQ N 15 2", "PESO_BRU N 15 2", "VOLUME N 15 2"}));
}

TEST(CteScreen, TablesHeldByAnotherProgramStayAsTheyWere) {
    // The ERP still holding the header table: shared, it is left and used; exclusively, it cannot
    // even be opened and the error box says so.
    for (const auto mode : {store::OpenMode::Shared, store::OpenMode::Exclusive}) {
        const bool exclusive = mode == store::OpenMode::Exclusive;
        SCOPED_TRACE(exclusive ? "exclusive" : "shared");
        Company c;
        c.build();
        // The first run creates the work tables, so the row appended below has a real table to go
        // into.
        ASSERT_EQ(c.run("key Esc\n").status, 0);
        {
            // The row with a 500-character OBS is added in its own scope, and that table goes out
            // of scope before the table is opened again below.
            store::DbfTable held;
            held.open(c.company(), "XDADOSCT.DBF", store::OpenMode::Exclusive);
            held.append();
            held.setText("OBS", std::string(500, 'x'));
            held.post();
        }
        store::DbfTable held;
        held.open(c.company(), "XDADOSCT.DBF", mode);
        const RunResult r = c.run("key Esc\n");
        EXPECT_EQ(r.status, 0) << r.output;
        // The error box is expected only in the exclusive mode, so the bool from shows() is
        // compared with exclusive.
        EXPECT_EQ(r.shows("error [Norvix7 Informa !]          Erro ao abrir as tabelas\r\nFavor, entre em contato com o "
                          "suporte  -> OK"),
                  exclusive)
            << r.output;
        held.close();
        // In both modes the row added beforehand is still there, unchanged, after the screen's
        // run.
        const auto kept = c.rowsOf(c.company(), "XDADOSCT.DBF", {"OBS"});
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0], "OBS=" + std::string(500, 'x'));
    }
}

TEST(CteScreen, DefaultsFromTheCompanyAndTheIni) {
    struct DefaultCase {
        std::string label, tipoNF, tipoFat, ini, cst;
        std::string frete, faturar, cstChosen;
        bool previsaoHoje;
    };
    const std::vector<DefaultCase> cases = {
        {"SINF004", "SINF004", "", "", "", "2", "R", "", false},
        {"SINF016 and SIFAT016", "SINF016", "SIFAT016", "", "20", "2", "", "20", true},
        {"INI overrides", "SINF004", "", "[CONF_IMP_CTE]\r\nFRETE=1\r\nFATURAR=X\r\n", "77", "1", "P", "", false},
        {"INI FRETE 2, FATURAR D", "", "", "[CONF_IMP_CTE]\r\nFRETE=2\r\nFATURAR=D\r\n", "90", "2", "D", "90", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        Company c;
        c.settings["TIPONF"] = k.tipoNF;
        c.settings["TIPOFAT"] = k.tipoFat;
        c.settings["CT_CST"] = k.cst;
        c.companyIni = k.ini;
        c.build();
        // The import's row shows the choices (the per-NF-e boxes are filled by a read first).
        const RunResult r =
            c.run(readFile(c.writeFile("nota.xml", Invoice().xml())) + "type edtEmissaoCTe 01/01/2000\npress btnImportar\n");
        ASSERT_EQ(r.dados().size(), 1u) << r.output;
        const auto& d = r.dados().at(0);
        EXPECT_EQ(field(d, "FRETE_CRT"), k.frete);
        EXPECT_EQ(field(d, "FAT_CONS"), k.faturar);
        EXPECT_EQ(field(d, "CST_ICM"), k.cstChosen);
        // DT_P_ENT is expected to be filled only in the SINF016 case and null in all the others.
        EXPECT_EQ(field(d, "DT_P_ENT").is_null(), !k.previsaoHoje);
        EXPECT_EQ(field(d, "TIPO_EMIS"), "");
    }
}

TEST(CteScreen, FolderOfThreeNfesMakesOneCte) {
    Company c;
    c.build();
    const fs::path folder = writeThree(c);
    // The text file in the folder is ignored, so only the three NF-es reach the notes table.
    c.writeFile("lote/leia-me.txt", "não é XML");
    const RunResult r = c.run("type edtDir " + folder.string() + "\npress btnVisualizaDir\n" +
                              "choose cbbTipoTransp 0\npress btnImportar\n");
    EXPECT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(r.notas().size(), 3u) << r.output;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(field(r.notas().at(i), "NUMERO_NF"), "000000" + std::to_string(201 + i));
        EXPECT_EQ(field(r.notas().at(i), "VLR_NFE"), 10.0 * (i + 1));
    }
    ASSERT_EQ(r.dados().size(), 1u);
    const auto& d = r.dados().at(0);
    // VALOR sums the vNF values (10+20+30 = 60) and VLPROD_NF sums the products (3 × 25 = 75).
    // NFISCAL, the key, MARCA and QTDE come from the last file, 203, so QTDE is 3 and not 1+2+3.
    // QTDVOL_NF sums 3 × 5 = 15.
    EXPECT_EQ(field(d, "VALOR"), 60.0);
    EXPECT_EQ(field(d, "VLPROD_NF"), 75.0);
    EXPECT_EQ(field(d, "NFISCAL"), "000000203");
    EXPECT_EQ(field(d, "CHAVE_NFE"), keyFor(203));
    EXPECT_EQ(field(d, "MARCA"), "M3");
    EXPECT_EQ(field(d, "QTDE"), 3.0);
    EXPECT_EQ(field(d, "QTDVOL_NF"), 15);
    EXPECT_EQ(field(d, "TIPO_EMIS"), "0");
    EXPECT_EQ(field(d, "TIPO_SERV"), "0");
}

TEST(CteScreen, FolderSkipsFilesAlreadyReadAndStopsAtABrokenOne) {
    Company c;
    c.build();
    const fs::path folder = writeThree(c);
    // nfe1 is read first by hand; the folder then skips it without a word.
    std::string scenario = readFile(folder / "nfe1.xml") + "type edtDir " + folder.string() + "\npress btnVisualizaDir\n";
    RunResult r = c.run(scenario);
    EXPECT_EQ(r.output.find("XML já importado"), std::string::npos) << r.output;
    // nfe1 appears once, so the folder read added only nfe2 and nfe3.
    EXPECT_EQ(r.cdsXML().size(), 3u);

    // A broken file ends the folder import, naming it; the files before it stay.
    c.writeFile("lote/nfe2.xml", "<nfeProc><NFe>");
    // This is a new run on the same company: nfe1 is read from the folder, and the broken nfe2
    // ends the read before nfe3.
    r = c.run("type edtDir " + folder.string() + "\npress btnVisualizaDir\n");
    EXPECT_TRUE(r.shows("nfe2.xml")) << r.output;
    EXPECT_EQ(r.cdsXML().size(), 1u);
}

TEST(CteScreen, AddingRemovingAndStartingAgain) {
    Company c;
    c.build();
    const fs::path folder = writeThree(c);
    // nfe1 is read singly and then nfe2 is added, with vNF 10 and 20.
    const std::string two = readFile(folder / "nfe1.xml") + "file " + (folder / "nfe2.xml").string() + "\npress btnVariosXML\n";
    struct Step {
        std::string label, scenario;
        std::size_t rows;
        double valor;  // of the import
        std::string shown;
    };
    // A valor of 0 means the step checks the size of the in-memory list instead of the import's
    // row.
    const std::vector<Step> steps = {
        {"two read: single file disabled", two + "press btnArquivoXML\n", 2, 0,
         "o controle btnArquivoXML está desabilitado"},
        {"delete the current (last) row subtracts it", two + "press btnExcluirXML\npress btnImportar\n", 1, 10, ""},
        {"delete the first row", two + "press cxGridXML\nrow 1\npress btnExcluirXML\npress btnImportar\n", 1, 20, ""},
        {"the only NF-e cannot go", readFile(folder / "nfe1.xml") + "press btnExcluirXML\n", 1, 0,
         "Não é permitido a exclusão de todas Notas Fiscais!"},
        {"a cancelled dialog empties the CT-e", two + "file -\npress btnExcluirXML\npress btnArquivoXML\n", 0, 0, ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        const RunResult r = c.run(s.scenario);
        if (r.status == 3) {
            // The scenario stopped at a disabled control, which is what the case shows.
        } else if (s.valor > 0) {
            ASSERT_EQ(r.dados().size(), 1u) << r.output;
            EXPECT_EQ(field(r.dados().at(0), "VALOR"), s.valor);
            EXPECT_EQ(r.notas().size(), s.rows);
        } else {
            EXPECT_EQ(r.cdsXML().size(), s.rows) << r.output;
        }
        if (!s.shown.empty()) EXPECT_TRUE(r.shows(s.shown)) << r.output;
    }
}

TEST(CteScreen, BoxesRewriteTheirCodes) {
    Company c;
    // Client 42 carries the issuer's CNPJ, so typing 42 as the sender passes the CNPJ check.
    c.clients.push_back({{"CODIGO_CLI", "   42"}, {"NOME_CLI", "CLIENTE 42"}, {"CGC_CLI", nfe_fixture::kIssuerCnpj},
                         {"ESTADO_CLI", "SP"}, {"STATUS_CLI", "A"}});
    c.salesmen = {{{"CODIGO_VEN", "00042"}, {"NOME_VEN", "VENDEDOR 42"}}, {{"CODIGO_VEN", "00001"}, {"NOME_VEN", "OUTRO"}}};
    c.carriers = {{{"CODIGO_TRA", "00042"}, {"NOME_TRA", "TRANSP 42"}, {"PLACA_TRA", "XYZ-9999"}}};
    // Index 1 is taken here to be the recipient. The read registers it again under the next code,
    // 43, and the "answer yes" in the scenario accepts that.
    c.clients.erase(c.clients.begin() + 1);  // the recipient is registered by the read
    c.build();
    const RunResult r = c.run(readFile(c.writeFile("nota.xml", Invoice().xml()), "answer yes\ncancel\n") +
                              "type btnCodRemetente 42\nleave btnCodRemetente\n"
                              "type btnVendedor 42\nleave btnVendedor\n"
                              "type btnCodTransp 42\nleave btnCodTransp\n"
                              "type btnTipoMov 7\nleave btnTipoMov\n"
                              "type btnEstDestinatario 5\nleave btnEstDestinatario\n"
                              "type edtEmissaoCTe 10/05/2024\ntype edtPrevEntrega 10/05/2024\n"
                              "press btnImportar\n");
    ASSERT_EQ(r.dados().size(), 1u) << r.output;
    const auto& d = r.dados().at(0);
    EXPECT_EQ(field(d, "REMETENTE"), "   42");
    EXPECT_EQ(field(d, "CODVEND1"), "00042");
    EXPECT_EQ(field(d, "COD_TRANS"), "00042");
    // Type 7 is expected as "0007", the same four-digit padding as TM_CTES.
    EXPECT_EQ(field(d, "TIPO_MOV"), "0007");
    EXPECT_EQ(field(d, "CDFIS_CRT"), "5.353");
    EXPECT_EQ(field(d, "DT_P_ENT"), "2024-05-10");
    EXPECT_EQ(field(d, "DESTINATA"), "   43");
    // 005 is Minas Gerais: the recipient is in São Paulo.
    EXPECT_TRUE(r.shows("Alíquota do Estado diferente do Estado do Destinatário!")) << r.output;
}

TEST(CteScreen, ChecksBeforeTheImport) {
    Company c;
    c.build();
    // One read scenario is shared by every case, and each case adds its own steps and the import
    // on a fresh run.
    const std::string read = readFile(c.writeFile("nota.xml", Invoice().xml()));
    struct CheckCase {
        std::string label, steps, message;
    };
    for (const auto& k : std::vector<CheckCase>{
             {"delivery before the CT-e date", "type edtEmissaoCTe 10/05/2024\ntype edtPrevEntrega 09/05/2024\n",
              "Previsão de Entrega não pode ser menor que a Data de Emissão."},
             {"no recipient", "type btnCodDest \nleave btnCodDest\n", "Favor informar o Destinatário!"},
             {"a client of another CNPJ", "type btnCodDest 1\nleave btnCodDest\n",
              "CNPJ do Destinatário no XML diferente do Destinatário informado!"},
             {"an unknown client", "type btnCodRemetente 9\nleave btnCodRemetente\n", "Cliente não cadastrado no sistema!"},
         }) {
        SCOPED_TRACE(k.label);
        const RunResult r = c.run(read + k.steps + "press btnImportar\n");
        EXPECT_TRUE(r.shows(k.message)) << r.output;
        // Only the unknown-client case leaves the import's row unchecked.
        if (k.label != "an unknown client") EXPECT_TRUE(r.dados().empty());
    }
}

// A grid of screen.json: each row's cells joined by " | ", top to bottom.
std::vector<std::string> gridLines(const nlohmann::json& screen, const std::string& grid) {
    std::vector<std::string> lines;
    // A missing grid gives a single marker line, so the comparison fails with that line in its
    // output.
    if (!screen.is_object() || !screen.contains(grid)) return {"<no grid " + grid + ">"};
    for (const auto& row : screen.at(grid).at("rows")) {
        std::string line;
        // The first cell goes in without a separator, and later cells are joined by " | ".
        for (const auto& cell : row) line += (line.empty() ? "" : " | ") + cell.get<std::string>();
        lines.push_back(line);
    }
    return lines;
}

TEST(CteScreen, GridsSortByValueAndDeleteTheNfeShown) {
    // Dates and quantities whose text order is not their order by value.
    const std::pair<const char*, const char*> dateAndQuantity[] = {
        {"2010-12-01", "9"}, {"2011-01-02", "100"}, {"2010-01-15", "10"}};
    Company c;
    c.build();
    for (int i = 0; i < 3; ++i) {
        Invoice inv = invoiceNumbered(201 + i);
        nfe_fixture::replaceAll(inv.ide, "<dEmi>2010-04-15</dEmi>",
                                std::string("<dEmi>") + dateAndQuantity[i].first + "</dEmi>");
        inv.items[0].qCom = dateAndQuantity[i].second;
        c.writeFile("lote/nfe" + std::to_string(i + 1) + ".xml", inv.xml());
    }
    const RunResult r = c.run("type edtDir " + (c.drive / "lote").string() + "\npress btnVisualizaDir\n" +
                              "sort cxGridXML DATA_NF asc\ngrid cxGridXML\nsort cxGridProdutos Quantidade desc\n" +
                              "grid cxGridProdutos\nrow 1 cxGridXML\npress btnExcluirXML\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("grid cxGridXML (3 linhas): Número NFe | Série | Data Emissão | Chave NFe |"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("  1: 000000203 | 001 | 15/01/2010 | " + keyFor(203)), std::string::npos) << r.output;
    // After the deletion of the first row shown (203, the earliest), two NF-es in date order.
    EXPECT_EQ(gridLines(r.screen, "cxGridXML"),
              (std::vector<std::string>{"000000201 | 001 | 01/12/2010 | " + keyFor(201) + " | 12,345 | 25,00",
                                        "000000202 | 001 | 02/01/2011 | " + keyFor(202) + " | 12,345 | 25,00"}))
        << r.output;
    ASSERT_EQ(r.cdsXML().size(), 2u);
    EXPECT_EQ(field(r.cdsXML().at(0), "NUMERO_NF"), "000000201");
    EXPECT_EQ(field(r.cdsXML().at(1), "NUMERO_NF"), "000000202");
    // Quantities by value, amounts in reais; the deleted NF-e's items stay (as before the grid).
    const auto produtos = gridLines(r.screen, "cxGridProdutos");
    // Three product rows remain, so the deleted NF-e's item is still listed.
    ASSERT_EQ(produtos.size(), 3u) << r.output;
    EXPECT_NE(produtos[0].find("000000202 |"), std::string::npos) << produtos[0];
    EXPECT_NE(produtos[0].find("| 100,0000 | R$ "), std::string::npos) << produtos[0];
    EXPECT_NE(produtos[1].find("| 10,0000 |"), std::string::npos) << produtos[1];
    EXPECT_NE(produtos[2].find("| 9,0000 |"), std::string::npos) << produtos[2];
}

}  // namespace
