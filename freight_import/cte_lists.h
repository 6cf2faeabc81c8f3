#pragma once
// The two in-memory lists of the CT-e screen: cdsXML, the NF-es of the CT-e being prepared (one
// row per NF-e accepted, in reading order; copied into XNOTASCT by the import), and cdsProdutos,
// the items of every NF-e read (shown only). Text values are cut to their field's width when a
// row is made.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nfe/authenticity.h"

namespace freight_import {

struct NotaCte {  // a row of cdsXML
    std::string NUMERO_NF;  // 9
    std::string SERIE_NF;   // 3
    std::string DATA_NF;    // dd/MM/yyyy, "" when the NF-e has no date
    std::string CHAVE_NFE;  // 44
    double PESO_NFE = 0;    // gross weight
    double VLR_PROD = 0;
    double PESO_LIQ = 0;
    double VOLUME = 0;
    double VALOR_NFE = 0;
    nfe::Authenticity autenticidade;  // the check of its file (shown only; not an XNOTASCT field)
};

struct ProdutoCte {  // a row of cdsProdutos
    std::string CODITEM;    // 14
    std::string DESC_ITEM;  // 50
    std::string CFOP;       // 5, dotted
    double QTDE = 0;
    double VL_UNIT = 0;
    double VLR_TOTAL = 0;
    std::string NUMERO_NF;  // 9
};

// Widths of the lists' text fields.
NotaCte notaCte(std::string_view numero, std::string_view serie, std::string_view data, std::string_view chave);
ProdutoCte produtoCte(std::string_view codItem, std::string_view descricao, std::string_view cfop,
                      std::string_view numero);

// The lists as JSON arrays, one object per row under the fields' names (dates "YYYY-MM-DD"),
// each NF-e with its AUTENTICIDADE, and the AUTENTICIDADE of the file last read when there is one.
std::string listsJson(const std::vector<NotaCte>& cdsXML, const std::vector<ProdutoCte>& cdsProdutos,
                      const std::optional<nfe::Authenticity>& lastRead = std::nullopt);

}  // namespace freight_import
