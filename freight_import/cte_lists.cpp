/*
 * Builds the rows of the CT-e screen's two lists and turns both lists into one JSON text. notaCte
 * and produtoCte cut each text argument to its field's width through entry_import::cutToCharacters
 * and leave the numeric fields at zero for the caller to fill. listsJson writes cdsXML and then
 * cdsProdutos as arrays whose keys follow field order, because ordered_json keeps insertion order.
 * It converts each NF-e's date to ISO or null and nests each authenticity verdict as an object.
 */
#include "freight_import/cte_lists.h"

#include <nlohmann/json.hpp>

#include "entry_import/authenticity_check.h"
#include "entry_import/work_row.h"
#include "store/date.h"

namespace freight_import {

namespace {

std::string cut(std::string_view text, int width) { return entry_import::cutToCharacters(text, width); }

nlohmann::ordered_json verdictJson(const nfe::Authenticity& verdict) {
    // authenticityJson returns text, so it is parsed back here; otherwise the verdict would be
    // nested as one escaped string instead of an object.
    return nlohmann::ordered_json::parse(entry_import::authenticityJson(verdict));
}

nlohmann::ordered_json dateJson(const std::string& dmy) {
    const auto d = store::parseDate(dmy);
    // A date that store::parseDate refuses, such as the "" kept for an NF-e without a date,
    // becomes JSON null rather than an empty string.
    return d ? nlohmann::ordered_json(d->toIso()) : nlohmann::ordered_json(nullptr);
}

}  // namespace

NotaCte notaCte(std::string_view numero, std::string_view serie, std::string_view data, std::string_view chave) {
    NotaCte n;
    n.NUMERO_NF = cut(numero, 9);
    n.SERIE_NF = cut(serie, 3);
    // The date is kept as given and is not cut; listsJson converts it from dd/MM/yyyy when the
    // lists are written out.
    n.DATA_NF = std::string(data);
    n.CHAVE_NFE = cut(chave, 44);
    return n;
}

ProdutoCte produtoCte(std::string_view codItem, std::string_view descricao, std::string_view cfop,
                      std::string_view numero) {
    ProdutoCte p;
    p.CODITEM = cut(codItem, 14);
    p.DESC_ITEM = cut(descricao, 50);
    p.CFOP = cut(cfop, 5);
    p.NUMERO_NF = cut(numero, 9);
    return p;
}

std::string listsJson(const std::vector<NotaCte>& cdsXML, const std::vector<ProdutoCte>& cdsProdutos,
                      const std::optional<nfe::Authenticity>& lastRead) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    nlohmann::ordered_json notas = nlohmann::ordered_json::array();
    for (const NotaCte& n : cdsXML)
        notas.push_back({{"NUMERO_NF", n.NUMERO_NF}, {"SERIE_NF", n.SERIE_NF}, {"DATA_NF", dateJson(n.DATA_NF)},
                         {"CHAVE_NFE", n.CHAVE_NFE}, {"PESO_NFE", n.PESO_NFE}, {"VLR_PROD", n.VLR_PROD},
                         {"PESO_LIQ", n.PESO_LIQ}, {"VOLUME", n.VOLUME}, {"VALOR_NFE", n.VALOR_NFE},
                         {"AUTENTICIDADE", verdictJson(n.autenticidade)}});
    nlohmann::ordered_json produtos = nlohmann::ordered_json::array();
    for (const ProdutoCte& p : cdsProdutos)
        produtos.push_back({{"CODITEM", p.CODITEM}, {"DESC_ITEM", p.DESC_ITEM}, {"CFOP", p.CFOP}, {"QTDE", p.QTDE},
                            {"VL_UNIT", p.VL_UNIT}, {"VLR_TOTAL", p.VLR_TOTAL}, {"NUMERO_NF", p.NUMERO_NF}});
    out["cdsXML"] = std::move(notas);
    out["cdsProdutos"] = std::move(produtos);
    // The top-level AUTENTICIDADE key appears only when a file has been read; otherwise the object
    // holds just the two arrays.
    if (lastRead) out["AUTENTICIDADE"] = verdictJson(*lastRead);
    return out.dump();
}

}  // namespace freight_import
