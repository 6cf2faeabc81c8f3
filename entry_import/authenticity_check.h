#pragma once
// The screens' side of the NF-e authenticity check, shared by the import screen's reader and the
// CT-e screen's reader: run after the parse and before anything is written. A broken signature
// asks whether to go on (or refuses the file when the tool's ImportacaoXML.ini says so); the
// verdict is a line under the file, green when the file is authentic and amber otherwise, and
// the findings of a signed file go into the problem list shown before the hand-off.
//
// Controls: lblAutenticidadeOk        the green line ("NF-e autêntica ...")
//           lblAutenticidadeAchados   the amber line (what failed)
//
// ImportacaoXML.ini [AUTENTICIDADE]
//   ESQUEMAS=folder of the NF-e schema packages (absolute, or relative to the program's folder;
//            default "esquemas"); without it the schema check is skipped and the line says so
//   RECUSAR_ASSINATURA_INVALIDA=S   a broken signature refuses the file without asking
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "nfe/authenticity.h"
#include "ui/form_model.h"

namespace entry_import {

class TfrmImportacaoXML;

inline constexpr const char* kAuthenticLine = "lblAutenticidadeOk";
inline constexpr const char* kFindingsLine = "lblAutenticidadeAchados";
inline constexpr const char* kIniSecaoAutenticidade = "AUTENTICIDADE";
inline constexpr const char* kIniEsquemas = "ESQUEMAS";
inline constexpr const char* kIniRecusarAssinaturaInvalida = "RECUSAR_ASSINATURA_INVALIDA";

// Messages, exact.
inline constexpr std::string_view kMsgAlteradaDepoisDeAssinada =
    "O conteúdo desta NF-e foi alterado depois de assinado pelo emitente.\r\nDeseja continuar a importação?";
inline constexpr std::string_view kMsgAssinaturaInvalidaRecusada =
    "O conteúdo desta NF-e foi alterado depois de assinado pelo emitente. O arquivo não pode ser importado.";
inline constexpr std::string_view kProblemasAutenticidade = "Autenticidade da NF-e:";

// ---- for any screen that reads an NF-e ----------------------------------------------------

// Adds the two verdict lines (hidden) to a screen.
void addAuthenticityLines(ui::FormModel& form);
// Shows the verdict on the lines; nullptr hides both.
void showAuthenticityLines(ui::FormModel& form, const nfe::Authenticity* verdict);

// The schema folder the settings in programFolder's ImportacaoXML.ini name.
std::filesystem::path schemaFolder(const std::filesystem::path& programFolder);

// Checks the file (already read by the parser, so within the size cap) with the settings of the
// tool's ImportacaoXML.ini in programFolder, notes the verdict line, shows it on the form's lines
// and asks about a broken signature. verdict holds the result before anything is asked. False
// when the person answered No (the lines are hidden then: the screen holds no file). Throws
// nfe::NfeError when the settings refuse a broken signature outright.
bool confirmAuthenticity(ui::FormModel& form, const std::filesystem::path& programFolder,
                         const std::filesystem::path& file, std::optional<nfe::Authenticity>& verdict);

// The problem-list lines of a verdict's findings; empty when there is nothing to list (an
// authentic file, or an unsigned one, which the line already describes).
std::string authenticityFindingLines(const nfe::Authenticity& verdict);

// {"assinatura": "válida" | "inválida" | "ausente", "achados": [texts]} for the work-table dump.
std::string authenticityJson(const nfe::Authenticity& verdict);

// ---- the import screen ----------------------------------------------------------------------

void attachAuthenticityHandlers(TfrmImportacaoXML& f);

// Checks the file, keeps the verdict on the screen and asks about a broken signature.
// False when the file is abandoned (answer No): nothing was written and the lines are hidden.
// Throws nfe::NfeError when the settings refuse a broken signature outright.
bool confereAutenticidade(TfrmImportacaoXML& f, const std::filesystem::path& file);
// Clears the verdict and its lines (a new read starts).
void limpaAutenticidade(TfrmImportacaoXML& f);

// The problem-list text of the findings of the last read; empty when there is nothing to list.
std::string authenticityProblems(const TfrmImportacaoXML& f);

}  // namespace entry_import
