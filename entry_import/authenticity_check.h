#pragma once
// The import screen's side of the NF-e authenticity check: run by the reader after the parse and
// before any table is written. A broken signature asks whether to go on (or refuses the file when
// the tool's ImportacaoXML.ini says so); the verdict is a line under the file label, green when
// the file is authentic and amber otherwise, and the findings of a signed file go into the
// problem list of the import check.
//
// Controls: lblAutenticidadeOk        the green line ("NF-e autêntica ...")
//           lblAutenticidadeAchados   the amber line (what failed)
//
// ImportacaoXML.ini [AUTENTICIDADE]
//   ESQUEMAS=folder of the NF-e schema packages (absolute, or relative to the program's folder;
//            default "esquemas"); without it the schema check is skipped and the line says so
//   RECUSAR_ASSINATURA_INVALIDA=S   a broken signature refuses the file without asking
#include <filesystem>
#include <string>
#include <string_view>

#include "nfe/authenticity.h"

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

void attachAuthenticityHandlers(TfrmImportacaoXML& f);

// The schema folder the settings name (empty path when none is set and the default is missing).
std::filesystem::path schemaFolder(const TfrmImportacaoXML& f);

// Checks the file (already read by the parser, so within the size cap), keeps the verdict on the screen and asks about a broken signature.
// False when the file is abandoned (answer No): nothing was written and the lines are hidden.
// Throws nfe::NfeError when the settings refuse a broken signature outright.
bool confereAutenticidade(TfrmImportacaoXML& f, const std::filesystem::path& file);
// Clears the verdict and its lines (a new read starts).
void limpaAutenticidade(TfrmImportacaoXML& f);

// The problem-list text of the findings of the last read; empty when there is nothing to list
// (an authentic file, or an unsigned one, which the line already describes).
std::string authenticityProblems(const TfrmImportacaoXML& f);

// {"assinatura": "válida" | "inválida" | "ausente", "achados": [texts]} for the work-table dump.
std::string authenticityJson(const nfe::Authenticity& verdict);

}  // namespace entry_import
