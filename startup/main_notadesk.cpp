// notadesk: started by the ERP as
//   notadesk \QAP\FIRMA001 XDADOS XITEM [USER]        (entry import)
//   notadesk \QAP\FIRMA001 XDADOSCT USER              (CT-e from NF-e)
//   notadesk \QAP\FIRMA001 CAIXANFE USER              (the inbox of NF-e issued to the company)
// or without a display, driven by a scenario:
//   notadesk --scenario FILE PARAMETERS... [--dump FOLDER]
//   (the dump folder gets worktables.json, the work tables, and screen.json, the grids and
//   amounts as the screen shows them)
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "entry_import/authenticity_check.h"
#include "entry_import/import_screen_actions.h"
#include "entry_import/import_screen_model.h"
#include "entry_import/manifestation_nfe.h"
#include "freight_import/cte_screen_model.h"
#include "inbox/inbox_open.h"
#include "startup/data_module.h"
#include "startup/locations.h"
#include "startup/program_start.h"
#include "startup/work_table_dump.h"
#include "store/whole_file.h"
#include "ui/scripted_port.h"

#ifdef NOTADESK_WITH_QT
#include <QApplication>

#include "entry_import/import_screen_view_qt.h"
#include "freight_import/cte_screen_view_qt.h"
#include "inbox/inbox_view_qt.h"
#include "lookup/lookup_dialog_qt.h"
#include "portal/portal_views_qt.h"
#include "ui/qt_ui_port_qt.h"
#ifdef NOTADESK_WITH_WEBENGINE
#include "portal/webengine_browser_qt.h"
#endif
#endif

namespace {

std::filesystem::path programFolder(const char* argv0) { return startup::executableFolder(argv0); }

std::vector<std::pair<std::string, startup::TableObject*>> workTablesOf(startup::TDM1& dm, bool cteMode) {
    if (cteMode) return {{"XDADOSCT", &dm.ibdxDadosCTe}, {"XNOTASCT", &dm.ibdXNOTASCT}};
    return {{"XDADOS", &dm.ibdxDados}, {"XITEM", &dm.ibdProduto}};
}

// Members of two JSON objects as one object ("" stands for none).
std::string joinedObjects(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const auto close = a.find_last_of('}');
    const auto open = b.find('{');
    if (close == std::string::npos || open == std::string::npos) return a;
    const bool aEmpty = a.find_first_not_of(" \n{", a.find('{')) == close;
    return a.substr(0, close) + (aEmpty ? "" : ",") + b.substr(open + 1);
}

std::string inboxDump(startup::TDM1& dm) {
    try {
        return inbox::inboxDumpJson(dm);
    } catch (const std::exception& e) {
        std::cerr << "dump: " << e.what() << "\n";
        return {};
    }
}

// notadesk --scenario FILE \QAP\FIRMA001 CAIXANFE USER: the inbox is the main window; "Importar"
// opens the import screen on the file, as a modal window of the inbox.
int runInboxScenario(ui::ScriptedPort& port, const std::vector<std::string>& parameters,
                     const std::filesystem::path& dumpFolder, const char* argv0) {
    startup::TDM1 dm(port);
    std::unique_ptr<inbox::StandaloneInbox> standalone;
    auto dump = [&] {
        if (dumpFolder.empty()) return;
        try {
            std::vector<std::pair<std::string, startup::TableObject*>> tables;
            if (standalone && standalone->importacao) tables = workTablesOf(dm, false);
            startup::writeWorkTablesDump(dumpFolder, tables, inboxDump(dm));
        } catch (const std::exception& e) {
            std::cerr << "dump: " << e.what() << "\n";
        }
    };
    int status = 0;
    try {
        startup::DataModuleCreate(dm, parameters, programFolder(argv0));
        standalone = std::make_unique<inbox::StandaloneInbox>(dm, port, parameters);
        standalone->runImport = [&port](entry_import::TfrmImportacaoXML& f) {
            port.showModal(f);
            // A batch run ends a window left open as its close button would.
            if (!f.closed() && !f.close()) f.btnFecharClick();
        };
        const bool stillOpen = port.runMain(*standalone->caixa);
        dump();
        if (stillOpen) standalone->caixa->close();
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
    const std::optional<std::string> text = store::tryReadWholeFile(argv[2]);
    if (!text) {
        std::cerr << "cenário não encontrado: " << argv[2] << "\n";
        return 2;
    }

    std::vector<ui::ScenarioStep> steps;
    try {
        steps = ui::parseScenario(*text);
    } catch (const ui::ScenarioAbort& a) {
        std::cerr << "cenário, linha " << a.line << ": " << a.reason << "\n";
        return 3;
    }

#ifdef NOTADESK_WITH_WEBENGINE
    // The portal screens drive a real browser here too; it makes the application object (off
    // screen without a display) when it is first needed.
    portal::installWebEngineBrowser();
    struct EndBrowser {
        ~EndBrowser() { portal::endWebEngineBrowser(); }
    } endBrowser;
#endif
    ui::ScriptedPort port(std::move(steps), std::cout);
    if (startup::hasModeWord(parameters, inbox::kModeWord)) return runInboxScenario(port, parameters, dumpFolder, argv[0]);
    startup::TDM1 dm(port);
    bool cteMode = startup::hasModeWord(parameters, "XDADOSCT");
    std::unique_ptr<freight_import::TfrmImportacaoNFeCTe> cte;
    // The verdict of the last NF-e read, kept here so a dump after the window is gone has it.
    std::string verdictJson;
    auto dump = [&] {
        if (dumpFolder.empty()) return;
        try {
            startup::writeWorkTablesDump(dumpFolder, workTablesOf(dm, cteMode),
                                         joinedObjects(cte ? cte->listsJson() : verdictJson, inboxDump(dm)));
            // The CT-e window's grids as shown (closing it ends the program, so here).
            if (cte) startup::writeScreenDump(dumpFolder, *cte, {});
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
    // The portal screens' web engine shares the windows' OpenGL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ui::QtUiPort port;
    port.installTranslations();
    entry_import::registerQtViews();
    freight_import::registerQtViews();
    portal::registerQtViews();
    lookup::installLookupDialog();
    inbox::registerQtViews();
    std::vector<std::string> parameters;
    for (int i = 1; i < argc; ++i) parameters.emplace_back(argv[i]);
    startup::TDM1 dm(port);
    try {
        startup::DataModuleCreate(dm, parameters, programFolder(argv[0]));
        if (startup::hasModeWord(parameters, inbox::kModeWord)) {
            inbox::StandaloneInbox standalone(dm, port, parameters);
            standalone.runImport = [&port](entry_import::TfrmImportacaoXML& f) { inbox::runImportWindow(f, port); };
            port.showModal(*standalone.caixa);
            return port.exitStatus();
        }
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
    entry_import::registerInboxOpener(inbox::openFromImportScreen);
    if (argc >= 2 && std::strcmp(argv[1], "--scenario") == 0) return runScenario(argc, argv);
#ifdef NOTADESK_WITH_QT
    return runWindows(argc, argv);
#else
    std::cerr << "notadesk foi compilado sem janelas: use --scenario\n";
    return 2;
#endif
}
