#pragma once
// TfrmConsulta: the read-only viewer of one ERP table. It lists every column and row of the
// table named on the command line, positions on a code, and hands the first column of the row
// the person picks (Enter) to the ERP through the output file. It never changes a table: the
// only SQL it runs is one select, and the grid does not edit.
//
// Controls: cxgConsulta the grid (one column per field of the result, titled with the field's
// name; current row in itemIndex); filtro<FIELD> the filter row's box over each column (the rows
// whose column holds the text, without regard to case or accents). Keys: Enter in the grid or
// in a filter box picks, Esc anywhere closes.
#include <filesystem>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "store/sql_connection.h"
#include "ui/form_model.h"
#include "viewer/consulta_parametros.h"

namespace viewer {

inline constexpr std::string_view kTitulo = "KV Consulta";
inline constexpr std::string_view kMsgTabelaNaoInformada = "Tabela não informada";
inline constexpr std::string_view kMsgErroExecucao = "Erro na execução";
inline constexpr std::string_view kMsgArquivoNaoInformado = "Arquivo não informado";
inline constexpr std::string_view kGrade = "cxgConsulta";
inline constexpr std::string_view kFiltro = "filtro";  // + field name: the filter box of a column
// The SQL function a filter compares through: a cell as the grid shows it, folded for filtering.
inline constexpr std::string_view kFuncaoFiltro = "kv_filtro";
inline constexpr int kLargura = 984;
inline constexpr int kAltura = 657;

class TfrmConsulta : public ui::FormModel {
public:
    // pastaPadrao: the folder used when no table is given (see pastaPadrao()); drive: the
    // folder that plays the program drive, for folders named the Windows way.
    TfrmConsulta(ui::UiPort& ui, ConsultaParametros parametros, std::string pastaPadrao,
                 std::filesystem::path drive);
    ~TfrmConsulta() override;

    // Start-up: opens the table and positions on the code; failures are shown, the window
    // opens anyway.
    void FormCreate();

    const ConsultaParametros& parametros() const { return parametros_; }
    const std::filesystem::path& pasta() const { return pasta_; }
    // The query's SQL (the table name quoted), empty when it never got that far.
    std::string sql() const;

    // The rows, read as they are asked for (a large table is never read whole to show it).
    store::SqlQuery& adsq() { return adsq_; }
    int colunas() const;
    std::string campo(int coluna) const;  // field name = column title
    bool aberta() const { return adsq_.isOpen(); }
    // Rows of the result (filter row applied): the rows read when the grid read them all,
    // otherwise counted once by SQLite, without keeping them.
    std::size_t totalLinhas();

    // The filter box over a column (from 0).
    std::string filtro(int coluna) const;
    // The filter row changed: the query runs again with the rows that pass it. SQLite compares
    // each row as the grid shows it, so a rare match in a large table is found without reading
    // every row into memory; the grid still reads the result as it shows it.
    void aplicaFiltro();

    // Enter on the grid: the focused row's first column goes to the output file.
    void cxgConsultaEnter();
    // The text Enter writes for a row (from 0); empty when there is no such row.
    std::string primeiraColuna(int linha);

protected:
    void formKeyDown(ui::Key& key) override;
    void formClose() override;

private:
    void abreConsulta();
    void criaFiltros();
    void posicionaNoCodigo();

    ConsultaParametros parametros_;
    std::string pastaPadrao_;
    std::filesystem::path drive_;
    std::filesystem::path pasta_;
    std::string sql_;
    std::string sqlTabela_;  // the query of every row, without the filter row
    std::vector<std::pair<std::string, std::string>> parametros_sql_;  // of the filter row
    std::optional<std::size_t> total_;
    store::SqlConnection adsConnection_;
    store::SqlQuery adsq_;
};

}  // namespace viewer
