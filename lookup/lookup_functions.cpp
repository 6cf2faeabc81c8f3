/*
 * Each lookup function builds a fresh TfrmPesquisaGeral on the caller's ui port and prepares one
 * named search of the catalogue, or one code list, on the caller's query. It then shows the dialog
 * modally through the port and returns the confirmed row's key. Nothing carries from one call to
 * the next except what the dialog model keeps in its own statics, the last table and condition.
 */
#include "lookup/lookup_functions.h"

namespace lookup {

std::string MostraPesquisa(ui::UiPort& ui, TfrmPesquisaGeral& dialog) {
    ui.runLookup(dialog);
    // The key is read before fechaLista because, for a code list, closing the list stops any
    // further reading, and the key may need rows not yet read.
    std::string key = dialog.RetornaChavePesquisa();
    dialog.fechaLista();
    return key;
}

namespace {

std::string run(ui::UiPort& ui, std::string_view search, bool qryCarregado, store::SqlQuery& query,
                std::string_view condicao) {
    TfrmPesquisaGeral dialog(ui);
    // PreparaPesquisa throws invalid_argument for a name the catalogue lacks, and that exception
    // reaches the caller before anything is shown.
    dialog.PreparaPesquisa(search, qryCarregado, query, condicao);
    return MostraPesquisa(ui, dialog);
}

}  // namespace

std::string PesquisaCFOP(ui::UiPort& ui, bool qryCarregado, store::SqlQuery& query, std::string_view condicao) {
    return run(ui, "PreparaPesquisaLFCODCFO", qryCarregado, query, condicao);
}
std::string PesquisaEstado(ui::UiPort& ui, bool qryCarregado, store::SqlQuery& query, std::string_view condicao) {
    return run(ui, "PreparaPesquisaSIESTEST", qryCarregado, query, condicao);
}
std::string PesquisaFilial(ui::UiPort& ui, bool qryCarregado, store::SqlQuery& query) {
    return run(ui, "PreparaPesquisaCTFilial", qryCarregado, query, {});
}
std::string PesquisaCSTPisCofins(ui::UiPort& ui, bool qryCarregado, store::SqlQuery& query) {
    return run(ui, "PreparaPesquisaCSTPisCof", qryCarregado, query, {});
}
std::string PesquisaTipoLancamento(ui::UiPort& ui, bool qryCarregado, store::SqlQuery& query,
                                   std::string_view condicao) {
    return run(ui, "PreparaPesquisaCTTPLAN", qryCarregado, query, condicao);
}
std::string PesquisaTransportador(ui::UiPort& ui, bool qryCarregado, store::SqlQuery& query) {
    return run(ui, "PreparaPesquisaTransportador", qryCarregado, query, {});
}
std::string PesquisaTipoMovimento(ui::UiPort& ui, store::SqlQuery& query, std::string_view condicao) {
    return run(ui, "PreparaPesquisaTipoMov", false, query, condicao);
}
std::string PesquisaFornecedor(ui::UiPort& ui, bool qryCarregado, store::SqlQuery& query,
                               std::string_view condicao) {
    return run(ui, "PreparaPesquisaFornecedor", qryCarregado, query, condicao);
}
std::string PesquisaVendedor(ui::UiPort& ui, bool qryCarregado, store::SqlQuery& query, std::string_view condicao) {
    return run(ui, "PreparaPesquisaVendedor", qryCarregado, query, condicao);
}
std::string PesquisaCliente(ui::UiPort& ui, bool qryCarregado, store::SqlQuery& query) {
    return run(ui, "PreparaPesquisaCliente", qryCarregado, query, {});
}

std::string Pesquisa(ui::UiPort& ui, std::string_view searchName, bool qryCarregado, store::SqlQuery& query,
                     std::string_view condicao) {
    return run(ui, searchName, qryCarregado, query, condicao);
}

std::string PesquisaCodigos(ui::UiPort& ui, std::string_view searchName) {
    // Code lists need no query because their rows come from the fixed tables; an unknown name
    // throws as for the other searches.
    TfrmPesquisaGeral dialog(ui);
    dialog.PreparaPesquisaCodigos(searchName);
    return MostraPesquisa(ui, dialog);
}

}  // namespace lookup
