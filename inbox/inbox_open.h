#pragma once
// Where the inbox screen is opened from: the import screen (its button and F6), which then
// reads the whole XML the clerk chose as a chosen file; and the command line
// (notadesk \QAP\FIRMA001 CAIXANFE USER), where "Importar" opens the import screen on the file.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "entry_import/import_screen_model.h"
#include "inbox/inbox_screen_model.h"

namespace inbox {

inline constexpr const char* kModeWord = "CAIXANFE";

// The import screen's opener (entry_import::registerInboxOpener).
void openFromImportScreen(entry_import::TfrmImportacaoXML& f);

// The inbox as the program's own window. runImport shows the import screen made for a file and
// returns when it closed. parameters: the command line without the program.
struct StandaloneInbox {
    StandaloneInbox(startup::TDM1& dm, ui::UiPort& ui, std::vector<std::string> parameters);
    // Shows an import screen modally; the front end decides how.
    std::function<void(entry_import::TfrmImportacaoXML&)> runImport;
    std::unique_ptr<TfrmCaixaNFe> caixa;
    std::unique_ptr<entry_import::TfrmImportacaoXML> importacao;  // the last import screen opened

private:
    bool importa(const std::string& file);
    startup::TDM1& dm_;
    ui::UiPort& ui_;
    std::vector<std::string> parameters_;
};

// The inbox rows for the scripted front end's dump: {"CAIXA": [...]}; "" when the company has
// no inbox.
std::string inboxDumpJson(startup::TDM1& dm);

}  // namespace inbox
