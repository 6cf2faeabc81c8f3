/*
 * Turns the product code a person types into the form the ERP stores. normalizaCodigoItem reads
 * the item-code type from dadossis on every call, then keeps type-4 text as typed or sends it
 * through codigoNumerico.
 */
#include "entry_import/item_code.h"

#include <cmath>
#include <stdexcept>

#include "nfe/nfe_values.h"
#include "startup/data_module.h"
#include "store/sql_connection.h"
#include "store/text.h"
#include "startup/erp_code.h"

namespace entry_import {

int tipoItemAtual(startup::TDM1& dm) {
    store::SqlQuery q(dm.DB());
    q.add("select tipo_item from dadossis");
    q.open();
    // With no dadossis row, the type falls back to the settings value read at startup.
    if (q.eof()) return dm.settings.vgbTipoItem;
    return static_cast<int>(q.integer("tipo_item"));
}

std::string codigoNumerico(std::string_view typed, int width) {
    const std::string text = std::string(store::trimmed(typed));
    std::string decimal = text;
    // A comma is taken as the decimal separator, so "12,7" parses as 12.7 and is truncated below
    // to 12.
    for (char& c : decimal)
        if (c == ',') c = '.';
    const auto number = nfe::tryParseDecimal(decimal);
    // The 1e14 bound keeps the whole part within 14 digits. A negative number or text that is not
    // a number throws.
    if (!number || *number < 0 || *number >= 1e14)
        throw std::runtime_error("'" + text + "' não é um código de produto válido");
    const auto whole = static_cast<long long>(std::trunc(*number));
    return startup::rightAlignedCode(std::to_string(whole), width);
}

std::string normalizaCodigoItem(startup::TDM1& dm, std::string_view typed) {
    if (store::trimmed(typed).empty()) return {};
    // Type 4 returns the text untrimmed, exactly as typed.
    if (tipoItemAtual(dm) == 4) return std::string(typed);
    return codigoNumerico(typed, dm.settings.vgbTamItem);
}

std::string codigoLivre13(std::string_view typed) {
    std::string code = std::string(store::trimmed(typed));
    // Padding only lengthens the text, so a code longer than 13 characters is kept whole rather
    // than cut.
    if (code.size() < 13) code.append(13 - code.size(), ' ');
    for (char& c : code)
        if (c == '-') c = ' ';
    return code;
}

}  // namespace entry_import
