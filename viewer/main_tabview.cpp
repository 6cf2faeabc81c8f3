// tabview: started by the ERP as
//   tabview FOLDER TABLE [OUTPUT [CODE]]
// or without a display, driven by a scenario:
//   tabview --scenario FILE FOLDER [TABLE [OUTPUT [CODE]]]
// The scripted run prints one line when the window opens and after every step that moves the
// grid: "consulta [KV Consulta] columns=A|B rows=N focused=K first=CODE sql=SQL". The filter
// row's box over a column is filtro<FIELD>: "type filtroNOME joao" narrows the rows.
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "startup/locations.h"
#include "store/text.h"
#include "store/whole_file.h"
#include "ui/scripted_port.h"
#include "viewer/consulta_model.h"
#include "viewer/consulta_parametros.h"

#ifdef NOTADESK_WITH_QT
#include <QApplication>

#include "ui/qt_ui_port_qt.h"
#include "ui/theme.h"
#include "viewer/consulta_view_qt.h"
#endif

namespace {

// Resolves the running program's folder from the /proc/self/exe link, falling back to argv[0] made
// absolute when that link can't be read.
std::filesystem::path programFolder(const char* argv0) {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) self = std::filesystem::absolute(argv0, ec);
    return self.parent_path();
}

// Builds the one-line report a scripted run prints. Rows are 0 while the query isn't open, and
// focused is itemIndex plus one, so an itemIndex of -1 prints focused=0. The SQL has its line
// breaks escaped so the report stays on one line.
std::string summary(viewer::TfrmConsulta& form) {
    const ui::Control& grade = form.control(viewer::kGrade);
    std::ostringstream line;
    line << "consulta [" << form.caption() << "] columns=";
    for (std::size_t i = 0; i < grade.columns.size(); ++i) line << (i ? "|" : "") << grade.columns[i].caption;
    const std::size_t rows = form.aberta() ? form.adsq().rowCount() : 0;
    line << " rows=" << rows << " focused=" << grade.itemIndex + 1;
    line << " first=" << form.primeiraColuna(grade.itemIndex);
    line << " sql=" << ui::escapeLineBreaks(form.sql());
    return line.str();
}

// Exit codes: 2 for bad usage or a missing scenario file, 3 when the scenario aborts, 1 for any
// other exception, and 0 otherwise.
int runScenario(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "uso: tabview --scenario ARQUIVO PASTA [TABELA [SAIDA [CODIGO]]]\n";
        return 2;
    }
    const std::optional<std::string> text = store::tryReadWholeFile(argv[2]);
    if (!text) {
        std::cerr << "cenário não encontrado: " << argv[2] << "\n";
        return 2;
    }
    std::vector<std::string> parameters;
    // Parameters start after the scenario path, so they line up with argv[1..] in window mode.
    for (int i = 3; i < argc; ++i) parameters.emplace_back(argv[i]);
    try {
        ui::ScriptedPort port(ui::parseScenario(*text), std::cout);
        const auto folder = programFolder(argv[0]);
        viewer::TfrmConsulta form(port, viewer::lerParametros(parameters), viewer::pastaPadrao(folder),
                                  startup::programDrive(folder));
        form.FormCreate();
        // Reports after each change to the whole form (empty control name) or to the grid, matched
        // without case, and stays silent once the form has closed.
        form.setObserver([&](std::string_view control) {
            if (!form.closed() && (control.empty() || store::equalsNoCase(control, viewer::kGrade)))
                std::cout << summary(form) << "\n";
        });
        // When the scenario ends with the form still open, closing it here still runs the form's
        // close path.
        const bool stillOpen = port.runMain(form);
        if (stillOpen) form.close();
    } catch (const ui::ScenarioAbort& a) {
        std::cout.flush();
        std::cerr << "cenário, linha " << a.line << ": " << a.reason << "\n";
        return 3;
    } catch (const std::exception& e) {
        // Other failures go to stdout in the same shape as a scripted message box, so the scenario
        // output records them.
        std::cout << "error [" << viewer::kTitulo << "] " << ui::escapeLineBreaks(e.what()) << " -> OK\n";
        return 1;
    }
    std::cout.flush();
    return 0;
}

#ifdef NOTADESK_WITH_QT
// The port gets its translations and theme before the form is built, and FormCreate runs before
// the window is laid over the model.
int runWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(viewer::kTitulo.data(), int(viewer::kTitulo.size())));
    QApplication::setApplicationDisplayName(QApplication::applicationName());
    ui::QtUiPort port;
    port.installTranslations();
    port.applyTheme(ui::kDefaultTheme);
    std::vector<std::string> parameters;
    for (int i = 1; i < argc; ++i) parameters.emplace_back(argv[i]);
    const auto folder = programFolder(argv[0]);
    viewer::TfrmConsulta form(port, viewer::lerParametros(parameters), viewer::pastaPadrao(folder),
                              startup::programDrive(folder));
    form.FormCreate();
    viewer::ConsultaWindow window(form, port);
    form.show();
    window.show();
    window.raise();
    window.activateWindow();
    app.exec();
    return 0;  // the ERP reads the output file, not an exit code
}
#endif

}  // namespace

// A first argument of --scenario selects the headless run. Otherwise, a build without Qt can only
// refuse.
int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--scenario") == 0) return runScenario(argc, argv);
#ifdef NOTADESK_WITH_QT
    return runWindow(argc, argv);
#else
    std::cerr << "tabview foi compilado sem janelas: use --scenario\n";
    return 2;
#endif
}
