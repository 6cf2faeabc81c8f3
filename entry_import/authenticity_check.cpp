/*
 * Runs the NF-e authenticity check for a screen and turns its verdict into two label lines, a UI
 * note, problem-list text and a JSON dump. confirmAuthenticity reads the whole file, checks it
 * against the schema folder named in the tool's ini, stores the verdict in the caller's optional
 * and then shows it. The import screen's wrappers pass its program folder and its own
 * autenticidade member, so limpaAutenticidade clears the state before a new read and
 * authenticityProblems reports what the last check left.
 */
#include "entry_import/authenticity_check.h"

#include <nlohmann/json.hpp>

#include "entry_import/import_screen_actions.h"
#include "entry_import/import_screen_model.h"
#include "nfe/nfe_error.h"
#include "startup/tool_ini.h"
#include "store/whole_file.h"

namespace entry_import {

namespace fs = std::filesystem;

void addAuthenticityLines(ui::FormModel& form) {
    for (const char* name : {kAuthenticLine, kFindingsLine}) {
        ui::Control& line = form.addControl(name, ui::ControlKind::Label, "");
        line.visible = false;
        line.tabStop = false;
    }
}

void showAuthenticityLines(ui::FormModel& form, const nfe::Authenticity* verdict) {
    // A null verdict empties and hides both lines; a verdict that is not authentic shows only the
    // amber line, prefixed "NF-e: ".
    const bool authentic = verdict && verdict->authentic();
    form.setText(kAuthenticLine, authentic ? "NF-e " + verdict->verdict() : std::string());
    form.setVisible(kAuthenticLine, authentic);
    form.setText(kFindingsLine, verdict && !authentic ? "NF-e: " + verdict->verdict() : std::string());
    form.setVisible(kFindingsLine, verdict && !authentic);
}

fs::path schemaFolder(const fs::path& programFolder) {
    const std::string setting =
        startup::toolIni(programFolder).readString(kIniSecaoAutenticidade, kIniEsquemas, "esquemas");
    const fs::path folder(setting);
    // A relative setting resolves against the program folder: the default "esquemas" becomes
    // programFolder/esquemas, while an absolute setting is used as it stands.
    return folder.is_absolute() ? folder : programFolder / folder;
}

bool confirmAuthenticity(ui::FormModel& form, const fs::path& programFolder, const fs::path& file,
                         std::optional<nfe::Authenticity>& verdict) {
    // The verdict is stored before any question, so the caller keeps it even when the answer is No
    // or the refusal throws.
    verdict = nfe::checkAuthenticity(store::readWholeFile(file), schemaFolder(programFolder));
    // The scripted front end and the log read the same line the screen shows.
    form.ui().note("Autenticidade: " + verdict->verdict());
    showAuthenticityLines(form, &*verdict);
    // Any verdict whose brokenSignature() is false goes on without asking, whatever its findings.
    if (!verdict->brokenSignature()) return true;
    // Only the exact value "S" refuses the file; any other value leads to the question.
    if (startup::toolIni(programFolder).readString(kIniSecaoAutenticidade, kIniRecusarAssinaturaInvalida) == "S")
        throw nfe::NfeError(std::string(kMsgAssinaturaInvalidaRecusada));
    if (form.ui().question(ui::kAppTitle, kMsgAlteradaDepoisDeAssinada)) return true;
    showAuthenticityLines(form, nullptr);
    return false;
}

std::string authenticityFindingLines(const nfe::Authenticity& verdict) {
    // Authentic and unsigned files give empty text; otherwise each finding becomes one
    // CRLF-terminated line.
    if (verdict.authentic() || verdict.signature == nfe::SignatureState::Absent) return {};
    std::string text;
    for (const std::string& finding : verdict.findings) text += finding + "\r\n";
    return text;
}

std::string authenticityJson(const nfe::Authenticity& verdict) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["assinatura"] = verdict.signatureText();
    out["achados"] = verdict.findings;
    // Compact output; invalid UTF-8 in a finding is replaced with U+FFFD instead of throwing.
    return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// ---- the import screen ----------------------------------------------------------------------

void attachAuthenticityHandlers(TfrmImportacaoXML& f) { addAuthenticityLines(f); }

void limpaAutenticidade(TfrmImportacaoXML& f) {
    f.autenticidade.reset();
    showAuthenticityLines(f, nullptr);
}

bool confereAutenticidade(TfrmImportacaoXML& f, const fs::path& file) {
    return confirmAuthenticity(f, f.dm.locations.programFolder, file, f.autenticidade);
}

std::string authenticityProblems(const TfrmImportacaoXML& f) {
    if (!f.autenticidade) return {};
    const std::string lines = authenticityFindingLines(*f.autenticidade);
    // Heading, then a line holding one space, then the findings.
    return lines.empty() ? std::string() : std::string(kProblemasAutenticidade) + "\r\n \r\n" + lines;
}

}  // namespace entry_import
