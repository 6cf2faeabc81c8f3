// The folder import in process, where a test can stand in for the person at the progress bar:
// it moves once per file read of the files found, and stopping it keeps what was read.
#include <gtest/gtest.h>

#include <cstdlib>

#include "freight_import/cte_screen_actions.h"
#include "freight_import/cte_screen_model.h"
#include "startup/data_module.h"
#include "startup/program_start.h"
#include "tests/freight_import/cte_cases.h"
#include "tests/support/recording_port.h"

namespace {

using namespace cte_cases;

struct ProgressPort : fixture::RecordingPort {
    std::vector<std::pair<int, int>> reports;
    int stopAfter = -1;  // files read when the person presses Cancel
    bool progress(std::string_view, int done, int total) override {
        reports.emplace_back(done, total);
        return done != stopAfter;
    }
};

TEST(CteFolderImport, ProgressMovesAndCanBeStopped) {
    for (const int stopAfter : {-1, 2}) {
        SCOPED_TRACE(stopAfter);
        Company c;
        c.build();
        for (int i = 1; i <= 4; ++i) c.writeFile("lote/n" + std::to_string(i) + ".xml", invoiceNumbered(i).xml());
        ::setenv("NOTADESK_DRIVE", c.drive.c_str(), 1);
        ProgressPort port;
        port.stopAfter = stopAfter;
        startup::TDM1 dm(port);
        startup::DataModuleCreate(dm, {"\\QAP\\FIRMA001", "XDADOSCT", "JOAO"}, c.drive);
        freight_import::TfrmImportacaoNFeCTe form(dm, port);
        form.FormCreate();
        form.setText("edtDir", (c.drive / "lote").string());
        freight_import::btnVisualizaDirClick(form);
        ::unsetenv("NOTADESK_DRIVE");

        const std::size_t read = stopAfter < 0 ? 4u : 2u;
        EXPECT_EQ(form.cdsXML.size(), read);
        ASSERT_FALSE(port.reports.empty());
        EXPECT_EQ(port.reports.front(), std::make_pair(0, 4));
        EXPECT_EQ(port.reports.back(), std::make_pair(4, 4)) << "the bar is closed at the end";
        if (stopAfter > 0) {
            ASSERT_FALSE(port.boxes.empty());
            EXPECT_EQ(port.boxes.back().text, "Importação do diretório interrompida: 2 de 4 arquivos lidos.");
        }
        EXPECT_FALSE(form.enabled("btnVisualizaDir")) << "a folder is imported once per screen";
        EXPECT_EQ(form.text("edtVlrTotalNFe"), read == 4 ? "105,00" : "52,50");
    }
}

}  // namespace

namespace {

using namespace cte_cases;

// The installation rule of a company whose NF-es all go to one client: both keys of [CTE] in
// ImportacaoXML.ini name the company and the client; with one of them missing it never applies.
TEST(CteFixedRecipient, AppliesOnlyWithBothKeys) {
    struct RuleCase {
        std::string ini;
        bool applies;
    };
    for (const RuleCase& k : std::vector<RuleCase>{
             {"[CTE]\r\nCNPJ_EMPRESA_DEST_FIXO=" + std::string(kCarrierCnpj) + "\r\nCLIENTE_DEST_FIXO=9\r\n", true},
             {"[CTE]\r\nCLIENTE_DEST_FIXO=9\r\n", false},
             {"[CTE]\r\nCNPJ_EMPRESA_DEST_FIXO=" + std::string(kCarrierCnpj) + "\r\n", false}}) {
        SCOPED_TRACE(k.ini);
        Company c;
        c.clients.push_back({{"CODIGO_CLI", "    9"}, {"NOME_CLI", "DESTINO FIXO"}, {"CGC_CLI", "77666555000100"},
                             {"ESTADO_CLI", "SP"}, {"STATUS_CLI", "A"}});
        c.clients.push_back({{"CODIGO_CLI", "    3"}, {"NOME_CLI", "OUTRO REMETENTE"}, {"CGC_CLI", "44555666000181"},
                             {"ESTADO_CLI", "SP"}, {"STATUS_CLI", "A"}});
        c.build();
        c.writeFile("ImportacaoXML.ini", k.ini);
        Invoice other = invoiceNumbered(2);
        nfe_fixture::replaceAll(other.issuer, nfe_fixture::kIssuerCnpj, "44555666000181");
        const auto first = c.writeFile("a.xml", Invoice().xml());
        const auto second = c.writeFile("b.xml", other.xml());
        ::setenv("NOTADESK_DRIVE", c.drive.c_str(), 1);
        fixture::RecordingPort port;
        port.answers = {true, true};
        startup::TDM1 dm(port);
        startup::DataModuleCreate(dm, {"\\QAP\\FIRMA001", "XDADOSCT", "JOAO"}, c.drive);
        freight_import::TfrmImportacaoNFeCTe form(dm, port);
        form.FormCreate();
        for (const auto& file : {first, second}) {
            form.sArquivo = file.string();
            freight_import::btnVariosXMLClick(form);
        }
        ::unsetenv("NOTADESK_DRIVE");
        EXPECT_EQ(form.cdsXML.size(), k.applies ? 2u : 1u);
        EXPECT_EQ(form.text("btnCodDest"), k.applies ? "    9" : "    2");
        EXPECT_EQ(form.text("edtNomeDest"), k.applies ? "DESTINO FIXO" : "EMPRESA DESTINO");
    }
}

// SICHAVES held by another station for longer than the reader waits: the client is left
// unregistered, the person is told, and the NF-e is still read.
TEST(CteClientCounter, LockedCounterLeavesTheClientUnregistered) {
    Company c;
    c.settings["CFG_CLIAUT"] = "S";
    c.clients.erase(c.clients.begin());
    c.build();
    store::DbfTable held;
    held.open(c.company(), "SICHAVES.DBF", store::OpenMode::Exclusive);
    const RunResult r = c.run(readFile(c.writeFile("nota.xml", Invoice().xml()), "answer yes\n"));
    held.close();
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(r.shows("              Registro SICHAVES Bloqueado!           ")) << r.output;
    EXPECT_TRUE(r.shows("O cliente não foi cadastrado")) << r.output;
    EXPECT_EQ(r.cdsXML().size(), 1u);
    EXPECT_EQ(c.rowsOf(c.company(), "CLIENTES.DBF", {"CODIGO_CLI"}).size(), 1u);
    EXPECT_EQ(c.rowsOf(c.company(), "SICHAVES.DBF", {"U_CODCLI"}), std::vector<std::string>{"U_CODCLI=41"});
}

}  // namespace
