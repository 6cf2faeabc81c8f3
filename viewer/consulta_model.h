#pragma once
// TfrmConsulta: the read-only viewer of one ERP table. It lists every column and row of the
// table named on the command line, positions on a code, and hands the first column of the row
// the person picks (Enter) to the ERP through the output file. It never changes a table: the
// only SQL it runs is one select, and the grid does not edit.
//
// Controls: cxgConsulta the grid (one column per field of the result, titled with the field's
// name; current row in itemIndex). Keys: Enter in the grid picks, Esc anywhere closes.
#include <filesystem>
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

    // Enter on the grid: the focused row's first column goes to the output file.
    void cxgConsultaEnter();
    // The text Enter writes for a row (from 0); empty when there is no such row.
    std::string primeiraColuna(int linha);

protected:
    void formKeyDown(ui::Key& key) override;
    void formClose() override;

private:
    void abreConsulta();
    void posicionaNoCodigo();

    ConsultaParametros parametros_;
    std::string pastaPadrao_;
    std::filesystem::path drive_;
    std::filesystem::path pasta_;
    std::string sql_;
    store::SqlConnection adsConnection_;
    store::SqlQuery adsq_;
};

}  // namespace viewer
