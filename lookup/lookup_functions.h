#pragma once
// The lookup functions the screens call behind their F8 keys and search buttons. Each opens a
// fresh lookup dialog with one search, shows it through the ui port and hands back the chosen
// row's key as text, empty when nothing was chosen. The query is the caller's (the data module's
// auxiliary query on the company folder, or a dialog's own); conditions are SQL text whose values
// the caller wrote with sqlQuoted.
#include <string>
#include <string_view>

#include "lookup/pesquisa_geral.h"
#include "lookup/sql_literal.h"
#include "store/sql_connection.h"
#include "ui/ui_port.h"

namespace lookup {

// Shows a prepared dialog and returns its key (empty when cancelled); closes its in-memory list.
std::string MostraPesquisa(ui::UiPort& ui, TfrmPesquisaGeral& dialog);

std::string PesquisaCFOP(ui::UiPort& ui, bool qryCarregado, store::SqlQuery& query,
                         std::string_view condicao = {});
std::string PesquisaEstado(ui::UiPort& ui, bool qryCarregado, store::SqlQuery& query,
                           std::string_view condicao = {});
std::string PesquisaFilial(ui::UiPort& ui, bool qryCarregado, store::SqlQuery& query);
std::string PesquisaCSTPisCofins(ui::UiPort& ui, bool qryCarregado, store::SqlQuery& query);
std::string PesquisaTipoLancamento(ui::UiPort& ui, bool qryCarregado, store::SqlQuery& query,
                                   std::string_view condicao = {});
std::string PesquisaTransportador(ui::UiPort& ui, bool qryCarregado, store::SqlQuery& query);
// The movement-type search always builds its query (its flag is always false).
std::string PesquisaTipoMovimento(ui::UiPort& ui, store::SqlQuery& query, std::string_view condicao = {});
std::string PesquisaFornecedor(ui::UiPort& ui, bool qryCarregado, store::SqlQuery& query,
                               std::string_view condicao = {});
std::string PesquisaVendedor(ui::UiPort& ui, bool qryCarregado, store::SqlQuery& query,
                             std::string_view condicao = {});
std::string PesquisaCliente(ui::UiPort& ui, bool qryCarregado, store::SqlQuery& query);

// Any other search of the catalogue, by its routine's name (table-backed or code list).
std::string Pesquisa(ui::UiPort& ui, std::string_view searchName, bool qryCarregado, store::SqlQuery& query,
                     std::string_view condicao = {});
std::string PesquisaCodigos(ui::UiPort& ui, std::string_view searchName);

}  // namespace lookup
