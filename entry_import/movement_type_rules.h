#pragma once
// Movement type, CFOP and accounting rules of the import screen: proposing a movement type from
// the NF-e's first item, applying one to every item (state check, PIS/COFINS/IPI codes, company
// rates, the association's movement type, the header's CODMOV), the F8 search restricted to the
// right CFOP family, copying the movement type's CFOP onto every item, and the accounting entry
// type of an item.
#include <map>
#include <string>
#include <string_view>

namespace store {
class DbfTable;
}

namespace entry_import {

class TfrmImportacaoXML;

// Positions SIFPROD on the association of a supplier CNPJ and a supplier product code; false
// (cursor unspecified) when there is none. Uses the SICDFPRO tag when it is open.
bool findAssociation(store::DbfTable& sifprod, std::string_view cnpj, std::string_view codpxml);

// Positions ITEM on the product of an ERP item code (as the work tables hold it); false when
// there is none. Uses the CODITEM tag when it is open.
bool findProduct(store::DbfTable& item, std::string_view coditem);

// Proposes a movement type into edtTipoMov from the first XITEM row (called by the reader).
void tipomov(TfrmImportacaoXML& f);
// Applies the code in edtTipoMov to the whole NF-e (the box loses focus; the screen also calls
// it right after a read).
void edtTipoMovExit(TfrmImportacaoXML& f);
// F8 / the box's button: the movement-type search for the supplier's CFOP family.
void edtTipoMovPropertiesButtonClick(TfrmImportacaoXML& f);
// "Associar CFOP TM": asks, then copies the movement type's CFOP onto every item.
void btnAssociarCFOPTMClick(TfrmImportacaoXML& f);
void associarcfoptm(TfrmImportacaoXML& f);
// The accounting entry types of one pass over the items: the rows of ctcfoitm and CTCFO are
// read once per CFOP instead of once per item.
class EntryTypes {
public:
    explicit EntryTypes(TfrmImportacaoXML& f) : f_(f) {}
    // The entry type of a product under a dotted CFOP: the first ctcfoitm row of the product
    // and CFOP, else the CFOP's only CTCFO row, else empty.
    std::string of(const std::string& coditem, const std::string& cfop);

private:
    struct Cfop {
        std::map<std::string, std::string> byProduct;  // first row of each product
        std::string single;                            // CTCFO, when exactly one row
    };
    TfrmImportacaoXML& f_;
    std::map<std::string, Cfop> cache_;
};

// The accounting entry type TP_LC_CT of the current XITEM row, which the caller has in append or
// edit state and posts. A pass over many rows hands in its EntryTypes.
void TipoLancamentoContabil(TfrmImportacaoXML& f, EntryTypes* pass = nullptr);

// A rule refused the value of a box: the box takes the focus back and keeps it (Enter does not
// move on).
void retemFoco(TfrmImportacaoXML& f, std::string_view box);

// Hangs the handlers above on their controls.
void attachMovementTypeHandlers(TfrmImportacaoXML& f);

// Messages, exact.
inline constexpr std::string_view kMsgTipoMovNaoCadastrado = "Tipo de Movimento não cadastrado!";
inline constexpr std::string_view kMsgTipoMovEstado =
    "Tipo de Movimento/CFOP não está de acordo com o Estado(UF) do Fornecedor!";
inline constexpr std::string_view kMsgCstPisCofins =
    "CST PIS/COFINS não informado no Produto/Tipo Movimento.\r\n\rFavor informar o CST PIS/COFINS antes de "
    "importar o XML.";
inline constexpr std::string_view kMsgTipoMovConverter =
    "Tipo de Movimento precisa ser convertido!\rFavor entrar em contato com o Suporte!";
inline constexpr std::string_view kMsgInformeTipoMov = "Favor informar o Tipo de Movimento!";
inline constexpr std::string_view kMsgAssociarCfopTm = "Deseja associar o CFOP do tipo de movimento ao dos produtos?";

}  // namespace entry_import
