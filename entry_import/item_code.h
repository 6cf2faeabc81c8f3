#pragma once
// The ERP's product code as the screens take it from a person: with the company's item-code
// type other than 4 the code is a number, stored without leading zeros right-aligned in the
// item-code width ("0012" in width 6 is "    12"); with type 4 it is free text.
#include <string>
#include <string_view>

namespace startup {
class TDM1;
}

namespace entry_import {

// TIPO_ITEM of the company settings table, read afresh (the ERP may change it while we run).
int tipoItemAtual(startup::TDM1& dm);

// The numeric form: the text read as a number, without leading zeros or decimals, right-aligned
// in width. Throws std::runtime_error with a Portuguese message when the text is not a number.
std::string codigoNumerico(std::string_view typed, int width);

// The code a person typed, normalised by the current TIPO_ITEM; empty stays empty.
std::string normalizaCodigoItem(startup::TDM1& dm, std::string_view typed);

// Registration's own rule for width 13 and type 4: trimmed, padded with blanks to 13 and every
// "-" turned into a blank ("AB-12" -> "AB 12        ").
std::string codigoLivre13(std::string_view typed);

}  // namespace entry_import
