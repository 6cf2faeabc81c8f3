#include "entry_import/authenticity_check.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "entry_import/import_screen_actions.h"
#include "entry_import/import_screen_model.h"
#include "nfe/nfe_error.h"
#include "startup/ini_file.h"

namespace entry_import {

namespace fs = std::filesystem;

namespace {

startup::IniFile toolIni(const TfrmImportacaoXML& f) {
    return startup::IniFile(f.dm.locations.programFolder / kIniFileName);
}

void showLines(TfrmImportacaoXML& f, const nfe::Authenticity* verdict) {
    const bool authentic = verdict && verdict->authentic();
    f.setText(kAuthenticLine, authentic ? "NF-e " + verdict->verdict() : std::string());
    f.setVisible(kAuthenticLine, authentic);
    f.setText(kFindingsLine, verdict && !authentic ? "NF-e: " + verdict->verdict() : std::string());
    f.setVisible(kFindingsLine, verdict && !authentic);
}

}  // namespace

void attachAuthenticityHandlers(TfrmImportacaoXML& f) {
    for (const char* name : {kAuthenticLine, kFindingsLine}) {
        ui::Control& line = f.addControl(name, ui::ControlKind::Label, "");
        line.visible = false;
        line.tabStop = false;
    }
}

fs::path schemaFolder(const TfrmImportacaoXML& f) {
    const std::string setting = toolIni(f).readString(kIniSecaoAutenticidade, kIniEsquemas, "esquemas");
    const fs::path folder(setting);
    return folder.is_absolute() ? folder : f.dm.locations.programFolder / folder;
}

void limpaAutenticidade(TfrmImportacaoXML& f) {
    f.autenticidade.reset();
    showLines(f, nullptr);
}

bool confereAutenticidade(TfrmImportacaoXML& f, const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    f.autenticidade = nfe::checkAuthenticity(xml, schemaFolder(f));
    const nfe::Authenticity& verdict = *f.autenticidade;
    // The scripted front end and the log read the same line the screen shows.
    f.ui().note("Autenticidade: " + verdict.verdict());
    showLines(f, &verdict);
    if (!verdict.brokenSignature()) return true;
    if (toolIni(f).readString(kIniSecaoAutenticidade, kIniRecusarAssinaturaInvalida) == "S")
        throw nfe::NfeError(std::string(kMsgAssinaturaInvalidaRecusada));
    if (f.ui().question(TfrmImportacaoXML::kQuestionTitle, kMsgAlteradaDepoisDeAssinada)) return true;
    showLines(f, nullptr);  // the verdict stays for the dump; the screen holds no file now
    return false;
}

std::string authenticityProblems(const TfrmImportacaoXML& f) {
    if (!f.autenticidade || f.autenticidade->authentic() ||
        f.autenticidade->signature == nfe::SignatureState::Absent)
        return {};
    std::string text = std::string(kProblemasAutenticidade) + "\r\n \r\n";
    for (const std::string& finding : f.autenticidade->findings) text += finding + "\r\n";
    return text;
}

std::string authenticityJson(const nfe::Authenticity& verdict) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["assinatura"] = verdict.signatureText();
    out["achados"] = verdict.findings;
    return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace entry_import
