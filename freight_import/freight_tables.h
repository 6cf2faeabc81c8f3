#pragma once
// The CT-e mode's work tables and the client counter. XDADOSCT (one header row, 90 fields) and
// XNOTASCT (one row per NF-e carried, 9 fields) lie in the company directory without index
// files; the ERP reads them after the program has ended. SICHAVES is the ERP's table of key
// counters, shared with every station and taken only while held exclusively.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "startup/data_module.h"
#include "store/field.h"
#include "ui/ui_port.h"

namespace freight_import {

std::vector<store::FieldDef> xdadosctLayout();  // 90 fields, in order
std::vector<store::FieldDef> xnotasctLayout();  // 9 fields, in order

// Deletes and recreates both work tables empty. A table that cannot be deleted (another
// program holds it) is left as it is when it still opens, else the error box is shown and
// nothing is created.
void CriaTabela(startup::TDM1& dm);

// Takes the next value of the counter field `campo` of SICHAVES: adds 1 under an exclusive open
// and returns the new value. When the table stays held by another station (a few tries over
// about two seconds), shows the locked message and returns nothing: no code was obtained.
std::optional<long long> lerSiChaves(startup::TDM1& dm, std::string_view campo);

inline constexpr std::string_view kMsgSiChavesBloqueado = "              Registro SICHAVES Bloqueado!           ";

}  // namespace freight_import
