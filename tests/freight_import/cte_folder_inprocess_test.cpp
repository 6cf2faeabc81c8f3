// The folder import in process, where a test can stand in for the person at the progress bar:
// it moves once per file read of the files found, and stopping it keeps what was read.
#include <gtest/gtest.h>

#include <cstdlib>

#include "freight_import/cte_screen_actions.h"
#include "freight_import/cte_screen_model.h"
#include "startup/data_module.h"
#include "startup/program_start.h"
#include "tests/freight_import/cte_fixture.h"
#include "tests/support/recording_port.h"

namespace {

using namespace cte_fixture;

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
        for (int i = 1; i <= 4; ++i) c.writeFile("lote/n" + std::to_string(i) + ".xml", invoiceNumbered(i, keyFor(i)).xml());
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
