/*
 * Models the viewer window over one table. FormCreate opens the query and stands on the row of the
 * given code. Each change in a filter box runs the select again, with the folded text as
 * parameters. totalLinhas counts the result once and keeps that count until the query runs again.
 * Enter writes the current row's first column to the output file and closes the window. The grid
 * control's columns and itemIndex are the state the view and this model share.
 */
#include "viewer/consulta_model.h"

#include <exception>

#include "store/codepage.h"
#include "store/date.h"
#include "store/replace_file.h"
#include "store/sql_vtab.h"
#include "store/text.h"
#include "ui/grid_rows.h"

namespace viewer {

// The grid starts with no current row (itemIndex -1). The SQL function registered here is what
// aplicaFiltro's where clause calls for each cell.
TfrmConsulta::TfrmConsulta(ui::UiPort& ui, ConsultaParametros parametros, std::string pastaPadrao,
                           std::filesystem::path drive)
    : FormModel(ui, "TfrmConsulta", std::string(kTitulo)),
      parametros_(std::move(parametros)),
      pastaPadrao_(std::move(pastaPadrao)),
      drive_(std::move(drive)),
      adsq_(adsConnection_) {
    auto& grade = addControl(std::string(kGrade), ui::ControlKind::Grid);
    grade.itemIndex = -1;
    onKeyDown(kGrade, [this](ui::Key& key) {
        if (key == ui::Key::Enter) {
            key = ui::Key::None;
            cxgConsultaEnter();
        }
    });
    setFocus(kGrade);
    // A cell as the grid shows it (its raw text under the Auto format: ISO dates as dd/MM/yyyy),
    // folded as the filter row folds what is typed.
    adsConnection_.addTextFunction(kFuncaoFiltro, [](std::string_view celula) {
        return store::foldForFilter(ui::gridDisplayText(celula));
    });
}

TfrmConsulta::~TfrmConsulta() = default;

void TfrmConsulta::FormCreate() {
    // With no table, the folder given is also replaced by the default folder, and "clientes" is
    // opened there.
    if (parametros_.tabela.empty()) {
        ui::information(ui(), kMsgTabelaNaoInformada, kTitulo);
        parametros_.pasta = pastaPadrao_;
        parametros_.tabela = std::string(kTabelaPadrao);
    }
    // A failure in abreConsulta skips positioning. changed(kGrade) below still runs, so the view
    // refreshes on whatever the grid holds.
    try {
        abreConsulta();
        posicionaNoCodigo();
    } catch (const std::exception&) {
        ui::information(ui(), kMsgErroExecucao, kTitulo);
    }
    changed(kGrade);
}

void TfrmConsulta::abreConsulta() {
    // The query and sql_ are cleared before anything that can throw, so sql() stays empty when
    // quoting the table name fails.
    adsq_.close();
    adsq_.clear();
    sql_.clear();
    pasta_ = pastaLocal(parametros_.pasta, drive_);
    adsConnection_.setFolder(pasta_);
    // The table name comes from outside: it enters the SQL only as a quoted identifier of a
    // table that exists in the folder, never as SQL text.
    sqlTabela_ = "select * from " + adsConnection_.quotedTableName(parametros_.tabela);
    sql_ = sqlTabela_;
    parametros_sql_.clear();
    // A count kept from the previous query would be wrong for this one.
    total_.reset();
    adsq_.add(sql_);
    adsq_.open();
    auto& grade = mutableControl(kGrade);
    grade.columns.clear();
    // Each column's field and caption are both the field name; width 0 means automatic.
    for (int i = 0; i < adsq_.fieldCount(); ++i) grade.columns.push_back({adsq_.fieldName(i), adsq_.fieldName(i), 0});
    // moveTo(0) is false on an empty result, which leaves the grid with no current row.
    grade.itemIndex = adsq_.moveTo(0) ? 0 : -1;
    criaFiltros();
}

void TfrmConsulta::criaFiltros() {
    for (const auto& coluna : control(kGrade).columns) {
        const std::string nome = std::string(kFiltro) + coluna.field;
        // abreConsulta can run again; a box kept from an earlier opening is reused, not added
        // twice.
        if (hasControl(nome)) continue;
        addControl(nome, ui::ControlKind::Edit);
        onChange(nome, [this] { aplicaFiltro(); });
        onKeyDown(nome, [this](ui::Key& key) {
            if (key == ui::Key::Enter) {
                key = ui::Key::None;
                cxgConsultaEnter();
            }
        });
    }
}

std::string TfrmConsulta::filtro(int coluna) const {
    const auto& colunas = control(kGrade).columns;
    // A column out of range reads as an empty box, which aplicaFiltro treats as no filter.
    if (coluna < 0 || coluna >= static_cast<int>(colunas.size())) return {};
    return text(std::string(kFiltro) + colunas[static_cast<std::size_t>(coluna)].field);
}

void TfrmConsulta::aplicaFiltro() {
    // Before a table has been opened there is no query to narrow.
    if (sqlTabela_.empty()) return;
    const auto& colunas = control(kGrade).columns;
    // Field names come from the table and enter as quoted identifiers; what was typed enters
    // only as a parameter.
    std::string onde;
    std::vector<std::pair<std::string, std::string>> valores;
    for (std::size_t i = 0; i < colunas.size(); ++i) {
        std::string dobrado = store::foldForFilter(filtro(static_cast<int>(i)));
        // An empty box adds no condition; with every box empty the SQL is sqlTabela_ unchanged.
        if (dobrado.empty()) continue;
        // Parameters are named after the column index. Boxes on columns 0 and 2 holding "Açu" and
        // "sp" give "where instr(kv_filtro(A), :f0) > 0 and instr(kv_filtro(C), :f2) > 0", with f0
        // = "acu" and f2 = "sp"; instr finds the text anywhere in the cell.
        const std::string parametro = "f" + std::to_string(i);
        onde += (onde.empty() ? " where " : " and ");
        onde += "instr(" + std::string(kFuncaoFiltro) + "(" + store::quoteIdentifier(colunas[i].field) + "), :" +
                parametro + ") > 0";
        valores.emplace_back(parametro, std::move(dobrado));
    }
    auto& grade = mutableControl(kGrade);
    try {
        adsq_.close();
        adsq_.clear();
        total_.reset();
        sql_ = sqlTabela_ + onde;
        // The parameters are kept so that totalLinhas counts with the same values.
        parametros_sql_ = std::move(valores);
        adsq_.add(sql_);
        for (const auto& [nome, valor] : parametros_sql_) adsq_.setParam(nome, valor);
        adsq_.open();
        grade.itemIndex = adsq_.moveTo(0) ? 0 : -1;
    } catch (const std::exception&) {
        // On failure the grid has no current row, and sql_ keeps the SQL that failed.
        grade.itemIndex = -1;
        ui::information(ui(), kMsgErroExecucao, kTitulo);
    }
    changed(kGrade);
}

void TfrmConsulta::posicionaNoCodigo() {
    // With no code, or no fields, the grid stays on the first row that abreConsulta set.
    if (parametros_.sCodigo.empty() || adsq_.fieldCount() == 0) return;
    // The first row whose first field is the code, compared exactly; reading stops there.
    for (std::size_t linha = 0; adsq_.moveTo(linha); ++linha) {
        if (adsq_.textAt(0) == parametros_.sCodigo) {
            mutableControl(kGrade).itemIndex = static_cast<int>(linha);
            return;
        }
    }
}

std::string TfrmConsulta::sql() const { return sql_; }

std::size_t TfrmConsulta::totalLinhas() {
    if (!adsq_.isOpen()) return 0;
    // Once every row has been read, their number is the total and no count query runs.
    if (adsq_.allRead()) return adsq_.rowsRead();
    if (!total_) {
        // The count wraps the current SQL with the same parameters and is kept in total_ until
        // abreConsulta or aplicaFiltro clears it.
        store::SqlQuery contagem(adsConnection_);
        contagem.add("select count(*) from (" + sql_ + ")");
        for (const auto& [nome, valor] : parametros_sql_) contagem.setParam(nome, valor);
        contagem.open();
        total_ = static_cast<std::size_t>(contagem.integer(contagem.fieldName(0)));
    }
    return *total_;
}

int TfrmConsulta::colunas() const { return adsq_.isOpen() ? adsq_.fieldCount() : 0; }

std::string TfrmConsulta::campo(int coluna) const { return adsq_.fieldName(coluna); }

std::string TfrmConsulta::primeiraColuna(int linha) {
    // An empty text comes back for a negative row, a closed query, a result without fields, or a
    // row past the end. moveTo moves the query's current row.
    if (linha < 0 || !adsq_.isOpen() || adsq_.fieldCount() == 0 || !adsq_.moveTo(static_cast<std::size_t>(linha)))
        return {};
    const std::string texto = adsq_.textAt(0);
    // Dates read as the connection shows them: dd/MM/yyyy.
    if (texto.size() == 10 && texto[4] == '-' && texto[7] == '-')
        if (const auto data = store::parseDate(texto)) return data->toDmy();
    return texto;
}

void TfrmConsulta::cxgConsultaEnter() {
    // Without an output file nothing is written and the window stays open.
    if (parametros_.sArquivo.empty()) {
        ui::information(ui(), kMsgArquivoNaoInformado, kTitulo);
        return;
    }
    // With no current row, primeiraColuna gives empty text, so the file gets a bare CR LF.
    const int linha = control(kGrade).itemIndex;
    std::string linhaDoArquivo;
    try {
        linhaDoArquivo = primeiraColuna(linha);
    } catch (const std::exception&) {
        ui::information(ui(), kMsgErroExecucao, kTitulo);
        return;
    }
    // One line for the ERP, a Windows program: the code in its ANSI code page, then CR LF.
    const std::filesystem::path arquivo = pastaLocal(parametros_.sArquivo, drive_);
    try {
        store::writeFileReplacing(arquivo, store::fromUtf8(linhaDoArquivo, store::CodePage::Cp1252) + "\r\n");
    } catch (const std::exception& e) {
        ui::error(ui(), std::string("Não foi possível gravar o arquivo ") + arquivo.string() + "\r\n" + e.what(),
                  kTitulo);
        return;
    }
    // The window closes only after a successful write; after an error it stays open for another
    // try.
    close();
}

void TfrmConsulta::formKeyDown(ui::Key& key) {
    // Esc is consumed here and closes the window.
    if (key == ui::Key::Esc) {
        key = ui::Key::None;
        close();
    }
}

void TfrmConsulta::formClose() {
    // The query is closed before the connection's tables.
    adsq_.close();
    adsConnection_.closeTables();
}

}  // namespace viewer
