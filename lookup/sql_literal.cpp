#include "lookup/sql_literal.h"

#include "store/date.h"

namespace lookup {

std::string sqlQuoted(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 2);
    out += '\'';
    for (char c : value) {
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

std::string sqlDateLiteral(std::string_view dmy) {
    // Only the shown form is accepted here: an ISO or DBF text would be a different date order.
    if (dmy.size() != 10 || dmy[2] != '/' || dmy[5] != '/') return {};
    auto date = store::parseDate(dmy);
    if (!date) return {};
    return sqlQuoted(date->toIso());
}

}  // namespace lookup
