/*
 * Opens the inbox screen modally over the import screen, which then loads the whole XML the clerk
 * chose. It also runs the inbox as the program's own window, where each import builds a fresh
 * import screen. Separately, it reads the rows with no distribution service for the scripted dump.
 */
#include "inbox/inbox_open.h"

#include "entry_import/import_screen_actions.h"
#include "startup/user_theme.h"
#include "store/find_file.h"

namespace inbox {

void openFromImportScreen(entry_import::TfrmImportacaoXML& f) {
    std::string chosen;
    {
        TfrmCaixaNFe caixa(f.dm, f.ui(), servicesFor(f.dm, f.ui()), inboxFolder(f.dm));
        try {
            caixa.FormCreate();
        } catch (const std::exception& e) {
            ui::error(f.ui(), e.what());
            // If the inbox fails to load, the error is shown and the import screen is left as it
            // was.
            return;
        }
        f.ui().showModal(caixa);
        chosen = caixa.arquivoImportar;
    }
    if (!chosen.empty()) entry_import::carregaArquivoEscolhido(f, chosen);
}

StandaloneInbox::StandaloneInbox(startup::TDM1& dm, ui::UiPort& ui, std::vector<std::string> parameters)
    : dm_(dm), ui_(ui), parameters_(std::move(parameters)) {
    // The user's look, as the import screen takes it when the program starts on it.
    startup::applyUserTheme(dm.locations.userIni, parameters_.size() > 2 ? parameters_[2] : std::string(), ui);
    caixa = std::make_unique<TfrmCaixaNFe>(dm, ui, servicesFor(dm, ui), inboxFolder(dm));
    caixa->importa = [this](const std::string& file) { return importa(file); };
    caixa->FormCreate();
}

bool StandaloneInbox::importa(const std::string& file) {
    // The import hands its result over in the work tables the ERP reads by convention.
    const std::string user = parameters_.size() > 2 ? parameters_[2] : std::string();
    // The previous import screen is destroyed before the next one is built, so only one is alive
    // at a time.
    importacao.reset();
    importacao = std::make_unique<entry_import::TfrmImportacaoXML>(
        dm_, ui_, std::vector<std::string>{parameters_.empty() ? std::string() : parameters_[0], "XDADOS", "XITEM", user});
    importacao->FormCreate();
    importacao->arquivoInicial = file;
    // Without runImport nothing is shown, and the result is importConfirmed as FormCreate left it.
    if (runImport) runImport(*importacao);
    return importacao->importConfirmed;
}

std::string inboxDumpJson(startup::TDM1& dm) {
    // A company with no inbox table has no inbox, so nothing is dumped.
    if (!store::findFileNoCase(dm.companyDirectory(), std::string(InboxStore::kTable) + ".dbf")) return {};
    TfrmCaixaNFe caixa(dm, dm.ui(), InboxServices{}, inboxFolder(dm));
    caixa.FormCreate();
    return caixa.dumpJson();
}

}  // namespace inbox
