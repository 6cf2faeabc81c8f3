// notadesk: started by the ERP as
//   notadesk \QAP\FIRMA001 XDADOS XITEM [USER]        (entry import)
//   notadesk \QAP\FIRMA001 XDADOSCT USER              (CT-e from NF-e)
// or without a display, driven by a scenario:
//   notadesk --scenario FILE PARAMETERS... [--dump FOLDER]
//   (the dump folder gets worktables.json, the work tables, and screen.json, the grids and
//   amounts as the screen shows them)
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "entry_import/authenticity_check.h"
#include "entry_import/import_screen_model.h"
#include "entry_import/manifestation_nfe.h"
#include "freight_import/cte_screen_model.h"
#include "startup/data_module.h"
#include "startup/locations.h"
#include "startup/program_start.h"
#include "startup/work_table_dump.h"
#include "ui/scripted_port.h"

#ifdef NOTADESK_WITH_QT
#include <QApplication>

#include "entry_import/import_screen_view_qt.h"
#include "freight_import/cte_screen_view_qt.h"
#include "lookup/lookup_dialog_qt.h"
#include "ui/qt_ui_port_qt.h"
#endif

namespace {

std::filesystem::path programFolder(const char* argv0) { return startup::executableFolder(argv0); }

std::vector<std::pair<std::string, startup::TableObject*>> workTablesOf(startup::TDM1& dm, bool cteMode) {
    if (cteMode) return {{"XDADOSCT", &dm.ibdxDadosCTe}, {"XNOTASCT", &dm.ibdXNOTASCT}};
    return {{"XDADOS", &dm.ibdxDados}, {"XITEM", &dm.ibdProduto}};
}

int runScenario(int argc, char** argv) {
    // notadesk --scenario FILE PARAMETERS... [--dump FOLDER]
    if (argc < 3) {
        std::cerr << "uso: notadesk --scenario ARQUIVO PARAMETROS... [--dump PASTA]\n";
        return 2;
    }
    std::vector<std::string> parameters;
    std::filesystem::path dumpFolder;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc) {
            dumpFolder = argv[++i];
            continue;
        }
        parameters.emplace_back(argv[i]);
    }
    std::ifstream file(argv[2], std::ios::binary);
    if (!file) {
        std::cerr << "cenário não encontrado: " << argv[2] << "\n";
        return 2;
    }
    std::stringstream text;
    text << file.rdbuf();

    std::vector<ui::ScenarioStep> steps;
    try {
        steps = ui::parseScenario(text.str());
    } catch (const ui::ScenarioAbort& a) {
        std::cerr << "cenário, linha " << a.line << ": " << a.reason << "\n";
        return 3;
    }

    ui::ScriptedPort port(std::move(steps), std::cout);
    startup::TDM1 dm(port);
    bool cteMode = startup::hasModeWord(parameters, "XDADOSCT");
    std::unique_ptr<freight_import::TfrmImportacaoNFeCTe> cte;
    // The verdict of the last NF-e read, kept here so a dump after the window is gone has it.
    std::string verdictJson;
    auto dump = [&] {
        if (dumpFolder.empty()) return;
        try {
            startup::writeWorkTablesDump(dumpFolder, workTablesOf(dm, cteMode), cte ? cte->listsJson() : verdictJson);
        } catch (const std::exception& e) {
            std::cerr << "dump: " << e.what() << "\n";
        }
    };
    int status = 0;
    try {
        startup::DataModuleCreate(dm, parameters, programFolder(argv[0]));
        entry_import::TfrmImportacaoXML form(dm, port, parameters);
        form.FormCreate();
        cteMode = form.cteMode;
        ui::FormModel* mainWindow = &form;
        if (cteMode) {
            cte = std::make_unique<freight_import::TfrmImportacaoNFeCTe>(dm, port);
            cte->FormCreate();
            mainWindow = cte.get();
        }
        const auto keepVerdict = [&] {
            if (form.autenticidade)
                verdictJson = "{\"AUTENTICIDADE\":" + entry_import::authenticityJson(*form.autenticidade) + "}";
        };
        struct KeepVerdict {
            std::function<void()> keep;
            ~KeepVerdict() { keep(); }
        } keepOnLeaving{keepVerdict};
        const bool stillOpen = port.runMain(*mainWindow);
        keepVerdict();
        dump();
        if (!dumpFolder.empty() && !cteMode) {
            std::vector<std::pair<std::string, std::string>> amounts;
            for (const auto& amount : entry_import::TfrmImportacaoXML::amounts())
                amounts.emplace_back(amount.caption, form.amountText(amount.field));
            try {
                startup::writeScreenDump(dumpFolder, form, amounts);
            } catch (const std::exception& e) {
                std::cerr << "dump: " << e.what() << "\n";
            }
        }
        // The program ends as if the window's close button had been pressed. A batch run ends
        // even where a person would be kept on the screen (Esc answered No): then the import is
        // abandoned as the close button abandons it, never handed over unconfirmed.
        if (stillOpen && !mainWindow->close() && !cteMode) form.btnFecharClick();
    } catch (const ui::EndProgram& end) {
        status = end.status;
        dump();
    } catch (const ui::ScenarioAbort& a) {
        std::cout.flush();
        std::cerr << "cenário, linha " << a.line << ": " << a.reason << "\n";
        return 3;
    } catch (const std::exception& e) {
        port.message(ui::MessageKind::Error, ui::kAppTitle, e.what());
        dump();
        return 1;
    }
    std::cout.flush();
    return status;
}

#ifdef NOTADESK_WITH_QT
int runWindows(int argc, char** argv) {
    QApplication app(argc, argv);
    ui::QtUiPort port;
    port.installTranslations();
    entry_import::registerQtViews();
    freight_import::registerQtViews();
    lookup::installLookupDialog();
    std::vector<std::string> parameters;
    for (int i = 1; i < argc; ++i) parameters.emplace_back(argv[i]);
    startup::TDM1 dm(port);
    try {
        startup::DataModuleCreate(dm, parameters, programFolder(argv[0]));
        entry_import::TfrmImportacaoXML form(dm, port, parameters);
        form.FormCreate();
        if (form.cteMode) {
            freight_import::TfrmImportacaoNFeCTe cte(dm, port);
            cte.FormCreate();
            port.showModal(cte);
            return port.exitStatus();
        }
        entry_import::ImportScreenView view(form, port);
        form.show();
        view.show();
        view.raise();
        view.activateWindow();
        app.exec();
        return port.exitStatus();
    } catch (const ui::EndProgram& end) {
        return end.status;
    } catch (const std::exception& e) {
        // Nothing may leave the program without a word to the person.
        port.message(ui::MessageKind::Error, ui::kAppTitle, e.what());
        return 1;
    }
}
#endif

}  // namespace

int main(int argc, char** argv) {
    entry_import::registerManifestationSender(entry_import::nfeManifestationSender);
    if (argc >= 2 && std::strcmp(argv[1], "--scenario") == 0) return runScenario(argc, argv);
#ifdef NOTADESK_WITH_QT
    return runWindows(argc, argv);
#else
    std::cerr << "notadesk foi compilado sem janelas: use --scenario\n";
    return 2;
#endif
}
