/*
 * Runs one search of the general lookup: it builds the SQL for a table or picks a fixed code list,
 * reads the result lazily into one flat text buffer and gives back the key of the row the clerk
 * confirms. PreparaPesquisa or PreparaPesquisaCodigos set the title, columns and key, then call
 * CarregaPesquisa. The grid reads rows through the Rows adapter; confirm records the row and
 * RetornaChavePesquisa joins its key fields. The last table and condition are statics shared by
 * every dialog, so the date-range reload queries whichever table was loaded last.
 */
#include "lookup/pesquisa_geral.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "lookup/sql_literal.h"
#include "store/date.h"
#include "store/text.h"

namespace lookup {

namespace {

using store::trimmed;

// The fixed base query of a table that is not read with the plain select, and where its
// condition goes.
struct BaseQuery {
    std::string select;
    std::string ownOrdering;         // a base text with its own ordering keeps the condition before it
    // With this set, the caller's condition is added right after "where 1=1 " with no connective
    // of its own, so it has to start with one, e.g. " and CDCLI_PVE='1' ".
    bool conditionAppended = false;  // the base ends in "where 1=1": the condition follows as is
};

// Joined tables are read in SQLite's own forms (CASE for the per-row choice, CAST, ||).
bool baseQueryFor(const std::string& table, std::string_view tableAsGiven, BaseQuery& base) {
    // table arrives upper-cased and trimmed for these comparisons, while tableAsGiven keeps the
    // caller's spelling for the FROM clauses of ITEM and SIRBDOC.
    if (table == "ITEM") {
        base.select = " SELECT trim(coditem)coditem,i.*  FROM " + std::string(tableAsGiven) +
                      " i LEFT JOIN SIGRUPO ON CODIGO_GRU=GRUPO ";
    } else if (table == "CLIENTES") {
        base.select =
            " select CODIGO_CLI, STATUS_CLI, Nome_CLI, FANT_CLI, RET_ISS, CIDADE_CLI, ESTADO_CLI, BAIRRO_CLI, "
            "end_CLI, Nro_CLI, CEP_CLI, Fone_CLI, CPF_CLI, CGC_CLI, insest_CLI, email from CLIENTES ";
    } else if (table == "FORNECED") {
        base.select =
            " select Codigo_For, nome_for, CIDADE_FOR, end_FOR, nro_FOR, BAIRRO_FOR, CEP_FOR, ESTADO_FOR, "
            "Fone_FOR, CPF_FOR, CGC_FOR, insest_FOR, email from FORNECED ";
    } else if (table == "CTTPLAN") {
        base.select = " SELECT C.CODIGO_LAN, C.DESC_LAN FROM CTTPLAN C   LEFT JOIN CTCFO O ON O.CODTP_LAN = C.CODIGO_LAN ";
    } else if (table == "CTHISTOR") {
        base.select = " select * from cthistor ";
        base.ownOrdering = " order by codigo_his ";
    } else if (table == "SIRBDOC") {
        base.select = " SELECT * FROM " + std::string(tableAsGiven) + " ";
        base.ownOrdering = " ORDER BY CODIGO_DOC ";
    } else if (table == "SINF") {
        // Name, city and state come from CLIENTES when the first character of S.CODFISCAL is 5, 6
        // or 7, and from FORNECED otherwise. Both tables are left-joined on the same code, so a
        // note found in only one of them still gets a row.
        base.select =
            " SELECT S.CODIGO_NF, S.SERIE_NF, S.DATA_NF, S.DT_SAI, S.NATOPER_NF, S.VRTOTAL_NF, S.PLACA_UF, "
            "S.NF_CAN, CODIGO_CLI,"
            " CASE WHEN substr(S.CODFISCAL,1,1) IN ('5','6','7') THEN CLIENTES.NOME_CLI ELSE FORNECED.NOME_FOR END AS nome_cli,"
            " CASE WHEN substr(S.CODFISCAL,1,1) IN ('5','6','7') THEN CLIENTES.CIDADE_CLI ELSE FORNECED.CIDADE_FOR END AS cidade_cli,"
            " CASE WHEN substr(S.CODFISCAL,1,1) IN ('5','6','7') THEN CLIENTES.ESTADO_CLI ELSE FORNECED.ESTADO_FOR END AS estado_cli,"
            " S.NF_CAN, S.PLACA_nf, T.DESC_TM, S.MENSAGEM"
            " FROM SINF s LEFT JOIN CLIENTES ON CODIGO_CLI=S.CODCLI_NF LEFT JOIN FORNECED ON CODIGO_FOR=S.CODCLI_NF"
            " INNER JOIN TIPOMOV T ON T.CODIGO_TM=S.NATOPER_NF ";
    } else if (table == "SINFENT2") {
        base.select =
            " SELECT S.CODIGO_NF, S.NUMERO_NF, S.MODELO_ENT, S.SERIE_NF, S.DATA_NF, S.DT_ENT_NF, S.VRTOT_NF, "
            "CODIGO_FOR, nome_for, cidade_for, estado_for, T.CODIGO_TM, T.DESC_TM"
            " FROM SINFENT2 s LEFT JOIN FORNECED ON CODIGO_FOR=S.COD_FOR_NF INNER JOIN TIPOMOV T ON T.CODIGO_TM=S.TP_MOV_NF ";
    } else if (table == "SIESTRPA") {
        base.select =
            " SELECT CODIGO_RPA, DATA_RPA, CODTRA_RPA, T.NOME_TRA, VRRPA, VRINSS, VRSENAT, DESC_IR, SERVICO1"
            " FROM SIESTRPA LEFT JOIN SIESTTRA T ON T.CODIGO_TRA = CODTRA_RPA ";
    } else if (table == "SINFSERV") {
        base.select =
            " SELECT S.CODIGO_NF, S.SERIE_NF, S.DATA_NF, S.DT_SAI, S.VRTOTAL_NF, CODIGO_CLI, NOME_CLI, CIDADE_CLI, "
            "ESTADO_CLI, T.CODIGO_TM, T.DESC_TM, CAST(S.NO_REG AS TEXT) AS NO_REG, S.NF_CAN"
            " FROM SINFSERV S LEFT JOIN CLIENTES ON CODIGO_CLI=S.CODCLI_NF INNER JOIN TIPOMOV T ON T.CODIGO_TM=S.NATOPER_NF ";
    } else if (table == "SINFES") {
        base.select =
            " SELECT CAST(S.NO_REG AS TEXT) AS NO_REG, S.SERIE_RPS, S.DATA_NF, S.VRTOTAL_NF, S.VR_LIQUIDO, CODIGO_CLI, "
            "NOME_CLI, S.NO_RPS, CIDADE_CLI, ESTADO_CLI, S.PROTOCOLO, S.NF_CAN, CAST(S.NO_NFES AS TEXT) AS NO_NFES, "
            "S.VRISS_NF FROM SINFES S LEFT JOIN CLIENTES ON CODIGO_CLI = S.CODCLI_NF ";
    } else if (table == "COBRANCA") {
        // CODIGO_CLI is cast to an integer to match CODCLI_DUP, and only bills with a non-empty
        // NOSSO_NUME are listed.
        base.select =
            " SELECT NUM_DUP, CODCLI_DUP, DATA_DUP, VENC_DUP, VALOR_DUP, NOME_CLI, NOSSO_NUME FROM COBRANCA"
            " INNER JOIN CLIENTES ON CODCLI_DUP = CAST(CODIGO_CLI AS INTEGER) AND NOSSO_NUME <> '' ";
    } else if (table == "SIPVENDA") {
        base.select =
            " SELECT COD_TM_PVE, T.DESC_TM, VRTOT_PVE - VRDES_PVE AS TOTAL, CDCLI_PVE, NOME_CLI, CIDADE_CLI, "
            "ESTADO_CLI, CODIGO_PVE, DATA_PVE, DAV_CAN FROM SIPVENDA INNER JOIN CLIENTES ON CDCLI_PVE=CODIGO_CLI"
            " INNER JOIN TIPOMOV T ON T.CODIGO_TM=COD_TM_PVE where 1=1 ";
        base.conditionAppended = true;
    } else if (table == "SICRTC") {
        base.select =
            " SELECT CT.REMETENTE, C.NOME_CLI AS NOME_REM, CT.DESTINATA, F.NOME_CLI AS NOME_DEST, CT.* FROM SICRTC CT"
            " INNER JOIN CLIENTES C ON C.CODIGO_CLI = CT.REMETENTE INNER JOIN CLIENTES F ON F.CODIGO_CLI = CT.DESTINATA ";
    } else {
        // With no fixed base, CarregaPesquisa falls back to SELECT * FROM the upper-cased table
        // name.
        return false;
    }
    return true;
}

// Used only when the base query has no ordering of its own; any other table comes back in whatever
// order the database gives.
std::string_view orderingFor(const std::string& table) {
    if (table == "LFCODCFO") return " ORDER BY CODIGO_CFS ";
    if (table == "CLIENTES") return " ORDER BY CODIGO_CLI ";
    if (table == "FORNECED") return " ORDER BY CODIGO_FOR ";
    if (table == "ITEM") return " ORDER BY CODITEM ";
    if (table == "TIPOMOV") return " ORDER BY CODIGO_TM ";
    if (table == "VENDEDOR") return " ORDER BY CODIGO_VEN ";
    if (table == "CTCONTAS") return " ORDER BY CODIGO_CT ";
    return {};
}

// Shared by every dialog for the life of the program: the date reload reuses them.
std::string& lastTable() {
    static std::string value;
    return value;
}
std::string& lastCondition() {
    static std::string value;
    return value;
}

// A date box shows its separators even when empty.
bool hasDigit(std::string_view text) {
    // e.g. "  /  /    " holds no digit and counts as empty, while "1 /  /    " does not.
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Splits a key list on ';' and trims each field, so "CODIGO_NF; SERIE_NF" gives two fields. An
// empty text gives one empty field, and a trailing ';' adds an empty last one. prepareSlots skips
// empty fields, but RetornaChavePesquisa still joins an empty value for them.
std::vector<std::string> splitKey(std::string_view list) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start <= list.size()) {
        auto end = list.find(';', start);
        if (end == std::string_view::npos) end = list.size();
        fields.emplace_back(trimmed(list.substr(start, end - start)));
        start = end + 1;
    }
    return fields;
}

}  // namespace

// The fetched rows as the grid reads them.
class TfrmPesquisaGeral::Rows : public ui::GridSource {
public:
    // Adapts the model to the grid's source interface. Each call goes back to the model, so the
    // grid always sees the rows read so far.
    explicit Rows(TfrmPesquisaGeral& model) : model_(model) {}
    int rowsLoaded() const override { return static_cast<int>(model_.rowsFetched()); }
    bool canFetchMore() const override { return model_.canFetchMore(); }
    int fetchMore(int maxRows) override {
        try {
            // A negative request becomes zero.
            return static_cast<int>(model_.fetchMore(static_cast<std::size_t>(std::max(maxRows, 0))));
        } catch (const std::exception& e) {
            // A failed read goes to onFetchError when a view has set one, as the dialog does
            // because the grid fetches while painting, and counts as nothing read. With no
            // handler, the exception propagates.
            if (!model_.onFetchError) throw;
            model_.onFetchError(e.what());
            return 0;
        }
    }
    std::string text(int row, int column) const override {
        return std::string(model_.cell(static_cast<std::size_t>(row), static_cast<std::size_t>(column)));
    }

private:
    TfrmPesquisaGeral& model_;
};

TfrmPesquisaGeral::TfrmPesquisaGeral(ui::UiPort& port)
    : ui::FormModel(port, "TfrmPesquisaGeral", "Pesquisa"), port_(port), gridSource_(std::make_unique<Rows>(*this)) {
    ui::Control& grid = addControl(kGrid, ui::ControlKind::Grid);
    grid.emptyText = "Nenhum Registro Encontrado";
    for (auto [label, box, caption] : {std::tuple{kRotuloDataInicial, kDataInicial, "Data Inicial:"},
                                       std::tuple{kRotuloDataFinal, kDataFinal, "Data Final:"}}) {
        // The date labels and boxes stay hidden until mostraPeriodo shows them for the
        // service-invoice searches.
        addControl(label, ui::ControlKind::Label, caption).visible = false;
        ui::Control& date = addControl(box, ui::ControlKind::DateEdit);
        date.label = caption;
        date.visible = false;
    }
    addControl(kRecursoAvancado, ui::ControlKind::CheckBox, std::string(kAdvancedCaption));
    addControl(kConfirmar, ui::ControlKind::Button, "&Confirmar");
    addControl(kFechar, ui::ControlKind::Button, "&Fechar").causesValidation = false;

    gridRows(kGrid).setSource(gridSource_.get());
    onClick(kGrid, [this] { confirmaLinhaAtual(); });
    onKeyDown(kGrid, [this](ui::Key& key) {
        // Setting key to None consumes Enter, Plus and Minus so that nothing else handles them.
        // Plus and Minus move one row, as far as moveLinha allows.
        if (key == ui::Key::Enter) key = ui::Key::None, confirmaLinhaAtual();
        else if (key == ui::Key::Plus) key = ui::Key::None, moveLinha(1);
        else if (key == ui::Key::Minus) key = ui::Key::None, moveLinha(-1);
    });
    onClick(kRecursoAvancado, [this] {
        // When checked, the grid reads the whole result at once; unchecked, it reads on demand.
        gridRows(kGrid).setWholeResult(checked(kRecursoAvancado));
        changed(kGrid);
    });
    onExit(kDataInicial, [this] { edtdtIniExit(); });
    onExit(kDataFinal, [this] { edtdtFimExit(); });
    for (const char* box : {kDataInicial, kDataFinal})
        onKeyDown(box, [this](ui::Key& key) {
            // Enter moves the focus on, which runs the box's exit handler; for the final date,
            // that reloads the search.
            if (key == ui::Key::Enter) key = ui::Key::None, focusNext();
        });
    onClick(kConfirmar, [this] { confirmaLinhaAtual(); });
    // Leaves without confirming: Confirma stays false, so RetornaChavePesquisa returns an empty
    // key.
    onClick(kFechar, [this] {
        fechaLista();
        close();
    });
}

TfrmPesquisaGeral::~TfrmPesquisaGeral() = default;

void TfrmPesquisaGeral::formShow() {
    // Reset on each show, so a dialog shown again does not report an earlier choice.
    Confirma = false;
    // The grid reads every row at once only when shown with the advanced features: a search
    // that is only prepared reads nothing.
    gridRows(kGrid).setWholeResult(recursoAvancado());
    setFocus(kGrid);
    if (gridRows(kGrid).rowCount() > 0) setItemIndex(kGrid, 0);
}

void TfrmPesquisaGeral::formKeyDown(ui::Key& key) {
    // The window sees Esc before its controls do: it leaves without a choice.
    if (key == ui::Key::Esc) {
        key = ui::Key::None;
        close();
    }
}

void TfrmPesquisaGeral::confirmaLinhaAtual() {
    // Records the row gridSourceRow gives for the grid, then closes. Confirma, set by confirm, is
    // what makes RetornaChavePesquisa return a key.
    confirm(gridSourceRow(kGrid));
    close();
}

void TfrmPesquisaGeral::moveLinha(int delta) {
    ui::GridRows& rows = gridRows(kGrid);
    // e.g. at row 0 with -1 the row stays 0. Past the last row read, the loop fetches 256 rows at
    // a time until the target exists or the source runs dry, and the row is then clamped to the
    // last one. With no rows at all the row becomes -1 and the selection is left alone.
    int row = std::max(0, control(kGrid).itemIndex + delta);
    // Moving past the last row read reads on, as the arrow keys do in a buffered grid.
    while (row >= rows.rowCount() && rows.canFetchMore())
        if (rows.fetchMore(256).sourceDry) break;
    row = std::min(row, rows.rowCount() - 1);
    if (row >= 0) setItemIndex(kGrid, row);
}

void TfrmPesquisaGeral::refreshGrids() {
    ui::GridRows& rows = gridRows(kGrid);
    // Reads the whole result in blocks of 4096 and, when nothing is selected yet, selects the
    // first row.
    while (rows.canFetchMore())
        if (rows.fetchMore(4096).sourceDry) break;
    if (control(kGrid).itemIndex < 0 && rows.rowCount() > 0) mutableControl(kGrid).itemIndex = 0;
}

std::string TfrmPesquisaGeral::ultimaTabela() { return lastTable(); }

void TfrmPesquisaGeral::preparaPesquisaGeral(store::SqlQuery* DataSet, std::string_view TituloPesquisa,
                                             std::string_view chavePrimaria) {
    dataSet_ = DataSet;
    // An empty title falls back to "Pesquisa".
    setCaption(TituloPesquisa.empty() ? std::string("Pesquisa") : std::string(TituloPesquisa));
    campoChavePrimaria = std::string(chavePrimaria);
}

void TfrmPesquisaGeral::adicionaCampo(std::string_view tituloCampo, std::string_view Nomecampo, int largura) {
    // Adds the column to the model and to the grid control together, so column indexes match in
    // both. Clearing slots_ makes the next fetch rebuild the row layout; rows already read would
    // no longer match it, which is why CarregaPesquisa resets them after the columns are set.
    columns_.push_back(Column{std::string(Nomecampo), std::string(tituloCampo), largura});
    mutableControl(kGrid).columns.push_back(ui::GridColumn{std::string(tituloCampo), std::string(Nomecampo)});
    slots_.clear();  // the kept fields follow the columns
}

void TfrmPesquisaGeral::focaColuna(int index) {
    // Out-of-range indexes are ignored, so the columns must be added first.
    if (index >= 0 && index < static_cast<int>(columns_.size())) focusedColumn_ = index;
}

void TfrmPesquisaGeral::forcaRecursoAvancado() {
    ui::Control& box = mutableControl(kRecursoAvancado);
    // Checked and disabled, so the clerk cannot turn whole-result reading off for this search.
    box.checked = true;
    box.enabled = false;
    changed(kRecursoAvancado);
}

void TfrmPesquisaGeral::CarregaPesquisa(std::string_view tabela, std::string_view condicao, store::SqlQuery* query,
                                        bool qryCarregado) {
    // Stored as given, untrimmed, for the date reload to use.
    lastTable() = std::string(tabela);
    fechaLista();
    const std::string table = store::upperCase(trimmed(tabela));

    if (query) dataSet_ = query;
    // Rows already read are dropped even when a loaded query is reused as it is.
    resetRows();

    // With qryCarregado, the caller's query is used as it is; otherwise its SQL is rebuilt here.
    // e.g. table "clientes" with condition "ESTADO_CLI='MG'" gives the CLIENTES base select, then
    // " where ESTADO_CLI='MG'", then " ORDER BY CODIGO_CLI ".
    if (!qryCarregado && query) {
        query->close();
        query->clear();
        BaseQuery base;
        const bool hasBase = baseQueryFor(table, trimmed(tabela), base);
        query->add(hasBase ? std::string_view(base.select) : std::string_view(" SELECT * FROM " + table));

        // A condition made only of spaces counts as none.
        const std::string_view condition = trimmed(condicao).empty() ? std::string_view{} : condicao;
        if (!condition.empty()) {
            if (hasBase && base.conditionAppended) {
                query->add(condition);
            } else if (dateRangeVisible_) {
                std::string start = sqlDateLiteral(dataInicial());
                std::string end = sqlDateLiteral(dataFinal());
                // The leave handlers keep both boxes valid; a stray value never reaches the SQL.
                if (start.empty() || end.empty())
                    throw std::invalid_argument("Período inválido: " + dataInicial() + " a " + dataFinal());
                // e.g. condition "NF_CAN<>'S'" becomes " where data_nf between <start> and <end>
                // and NF_CAN<>'S'", with both literals from sqlDateLiteral. With no condition at
                // all, the date range is not applied.
                query->add(" where data_nf between " + start + " and " + end + " and " + std::string(condition));
            } else {
                query->add(" where " + std::string(condition));
            }
        }
        // A base's own ordering takes precedence over the per-table one.
        if (hasBase && !base.ownOrdering.empty()) {
            query->add(base.ownOrdering);
        } else if (auto ordering = orderingFor(table); !ordering.empty()) {
            query->add(ordering);
        }
        query->open();
    }

    // Code lists are read only while listOpen_ is set, and fechaLista clears it again.
    if (!dataSet_ && cdsPesquisa_) listOpen_ = true;  // positioned on the first row by fetching
    // The rows read so far are gone: the grid reads the new ones (filters and order stay).
    gridRows(kGrid).reload();
    // No row is selected until the grid or formShow picks one.
    mutableControl(kGrid).itemIndex = -1;
    changed(kGrid);
}

void TfrmPesquisaGeral::fechaLista() { listOpen_ = false; }

std::string TfrmPesquisaGeral::RetornaChavePesquisa() {
    // Empty when nothing was confirmed or the search has no key field.
    if (!Confirma || trimmed(campoChavePrimaria).empty()) return {};
    std::string result;
    for (const auto& field : splitKey(campoChavePrimaria)) {
        std::string text = currentRow_ >= 0 ? value(currentRow_, field) : std::string();
        // e.g. key "CODIGO_NF;SERIE_NF" with values "123" and "1" gives "123-1", and with "" and
        // "1" it gives "1". An empty middle value leaves "A--B".
        if (result.empty())
            result = text;  // empty leading values vanish
        else
            result += "-" + text;
    }
    return result;
}

// ---- date range ------------------------------------------------------------------------

void TfrmPesquisaGeral::mostraPeriodo(store::SqlQuery& query, std::string_view condition) {
    // Shows both labels and boxes and defaults the range to the 90 days ending today. It also
    // shortens the grid to 360 and keeps the query and condition that edtdtFimExit reloads with.
    dateRangeVisible_ = true;
    for (const char* name : {kRotuloDataInicial, kDataInicial, kRotuloDataFinal, kDataFinal}) setVisible(name, true);
    const store::Date today = store::Date::today();
    setText(kDataInicial, store::Date::fromJulianDay(today.julianDay() - 90).toDmy());
    setText(kDataFinal, today.toDmy());
    gridHeight_ = 360;
    ibqAux_ = &query;
    lastCondition() = std::string(condition);
}

bool TfrmPesquisaGeral::teclaDataAceita(char32_t key) {
    // Accepts digits plus the ASCII codes of Enter (13), Escape (27) and Backspace (8).
    return (key >= U'0' && key <= U'9') || key == 13 || key == 27 || key == 8;
}

void TfrmPesquisaGeral::edtdtIniExit() {
    // An empty box becomes today. An invalid date warns and keeps the focus here; a valid one is
    // copied to the final box, so every exit from the start date resets the end date.
    if (!hasDigit(dataInicial())) setText(kDataInicial, store::Date::today().toDmy());
    if (sqlDateLiteral(dataInicial()).empty()) {
        port_.message(ui::MessageKind::Warning, kDateWarningTitle, "Data inicial inválida.");
        setFocus(kDataInicial);
        return;
    }
    setText(kDataFinal, dataInicial());
}

void TfrmPesquisaGeral::edtdtFimExit() {
    // An empty end takes the start date, and an invalid one warns and is reset to the start.
    if (!hasDigit(dataFinal())) setText(kDataFinal, dataInicial());
    auto start = store::parseDate(dataInicial());
    auto end = store::parseDate(dataFinal());
    if (sqlDateLiteral(dataFinal()).empty() || !end) {
        port_.message(ui::MessageKind::Warning, kDateWarningTitle, "Data final inválida.");
        setText(kDataFinal, dataInicial());
        setFocus(kDataFinal);
        return;
    }
    // An end on or after the start reloads the last table with the last condition on ibqAux_,
    // always rebuilding the SQL. If the start does not parse, the order warning is shown instead.
    if (start && !(*end < *start)) {
        CarregaPesquisa(lastTable(), lastCondition(), ibqAux_, false);
        return;
    }
    port_.message(ui::MessageKind::Warning, kDateWarningTitle, kDateOrderWarning);
    setText(kDataFinal, dataInicial());
    setFocus(kDataFinal);
}

// ---- rows ------------------------------------------------------------------------------

void TfrmPesquisaGeral::resetRows() {
    // Clears the buffer and the slot layout. Because reading_ is false again, the next fetch
    // starts from the query's first row.
    text_.clear();
    cellEnd_.clear();
    rows_ = 0;
    reading_ = false;
    exhausted_ = false;
    currentRow_ = 0;
    slots_.clear();
}

void TfrmPesquisaGeral::prepareSlots() {
    // Each row holds one cell per slot: the columns' fields first, then the key fields, then the
    // fields value asked for, each name once regardless of case. e.g. columns CODIGO_CLI and
    // NOME_CLI with key "codigo_cli" give two slots and columnSlot_ {0,1}. With no names at all, a
    // single CODIGO slot is used.
    if (!slots_.empty()) return;
    columnSlot_.clear();
    auto addSlot = [this](std::string_view field) {
        for (std::size_t i = 0; i < slots_.size(); ++i)
            if (store::equalsNoCase(slots_[i], field)) return static_cast<int>(i);
        slots_.emplace_back(field);
        return static_cast<int>(slots_.size() - 1);
    };
    for (const auto& column : columns_) columnSlot_.push_back(addSlot(column.field));
    for (const auto& field : splitKey(campoChavePrimaria))
        if (!field.empty()) addSlot(field);
    for (const auto& field : extraFields_) addSlot(field);
    if (slots_.empty()) slots_.emplace_back("CODIGO");

    // Resolved once: rows are then read by position, not by name.
    slotField_.assign(slots_.size(), -1);
    // A slot whose field the query lacks stays -1 and reads as empty text.
    if (dataSet_ && dataSet_->isOpen()) {
        const int count = dataSet_->fieldCount();
        for (std::size_t s = 0; s < slots_.size(); ++s)
            for (int i = 0; i < count; ++i)
                if (store::equalsNoCase(dataSet_->fieldName(i), slots_[s])) {
                    slotField_[s] = i;
                    break;
                }
    } else if (cdsPesquisa_) {
        // A code-list row has only two values: CODIGO maps to the code and DESCRICAO to the
        // description.
        for (std::size_t s = 0; s < slots_.size(); ++s)
            slotField_[s] = store::equalsNoCase(slots_[s], "CODIGO")      ? 0
                            : store::equalsNoCase(slots_[s], "DESCRICAO") ? 1
                                                                          : -1;
    }
}

int TfrmPesquisaGeral::slotOf(std::string_view field) const {
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (store::equalsNoCase(slots_[i], field)) return static_cast<int>(i);
    return -1;
}

std::size_t TfrmPesquisaGeral::rowsFetched() const { return rows_; }

bool TfrmPesquisaGeral::canFetchMore() const {
    // Reading stops for good once the source has run out or a read has failed.
    if (exhausted_) return false;
    if (dataSet_) return dataSet_->isOpen();
    return cdsPesquisa_ && listOpen_;
}

std::size_t TfrmPesquisaGeral::fetchMore(std::size_t maxRows) {
    if (!canFetchMore()) return 0;
    prepareSlots();
    const std::size_t slotCount = slots_.size();
    std::size_t added = 0;
    // Cells are stored end to end in text_, and cellEnd_ holds where each one ends, so cells "12"
    // and "Ana" give text_ "12Ana" and cellEnd_ {2,5}. The offsets are 32-bit, so a buffer past
    // that size throws rather than wraps.
    auto endCell = [this] {
        if (text_.size() > 0xFFFFFFFFu) throw std::length_error("resultado grande demais para a pesquisa");
        cellEnd_.push_back(static_cast<std::uint32_t>(text_.size()));
    };
    if (dataSet_) {
        store::SqlQuery& query = *dataSet_;
        try {
            // first() runs only on the first call of a load; later calls continue from wherever
            // the cursor stopped.
            if (!reading_) {
                query.first();
                reading_ = true;
            }
            while (added < maxRows && !query.eof()) {
                for (std::size_t s = 0; s < slotCount; ++s) {
                    if (slotField_[s] >= 0) text_ += query.textAt(slotField_[s]);
                    endCell();
                }
                ++rows_;
                ++added;
                query.next();
            }
            if (query.eof()) exhausted_ = true;
        } catch (...) {
            // A read that fails half-way (a table changed under us) keeps the whole rows read so
            // far and stops reading; the caller reports the error.
            cellEnd_.resize(rows_ * slotCount);
            text_.resize(cellEnd_.empty() ? 0 : cellEnd_.back());
            exhausted_ = true;
            throw;
        }
    } else {
        const auto& rows = cdsPesquisa_->rows;
        // Reads the fixed pairs on from where the last call stopped.
        while (added < maxRows && rows_ < rows.size()) {
            const auto& [code, description] = rows[rows_];
            for (std::size_t s = 0; s < slotCount; ++s) {
                if (slotField_[s] == 0)
                    text_ += code;
                else if (slotField_[s] == 1)
                    text_ += description;
                endCell();
            }
            ++rows_;
            ++added;
        }
        if (rows_ >= rows.size()) exhausted_ = true;
    }
    return added;
}

void TfrmPesquisaGeral::fetchAll() {
    // The loop stops when a call returns nothing, so an empty result cannot loop.
    while (canFetchMore() && fetchMore(4096) > 0) {
    }
}

std::string_view TfrmPesquisaGeral::cell(std::size_t row, std::size_t column) const {
    // An out-of-range cell reads as empty.
    if (row >= rows_ || column >= columnSlot_.size()) return {};
    // e.g. with 3 slots, row 2 and a column in slot 1, the index is 7 and the cell spans
    // cellEnd_[6] to cellEnd_[7].
    const std::size_t index = row * slots_.size() + static_cast<std::size_t>(columnSlot_[column]);
    const std::size_t begin = index == 0 ? 0 : cellEnd_[index - 1];
    return std::string_view(text_).substr(begin, cellEnd_[index] - begin);
}

std::string TfrmPesquisaGeral::sql() const {
    if (dataSet_) return dataSet_->sql();
    return {};
}

int TfrmPesquisaGeral::rowCount() {
    // Reads the whole result first, so the count is the full one.
    fetchAll();
    return static_cast<int>(rows_);
}

std::string TfrmPesquisaGeral::value(int row, std::string_view field) {
    if (row < 0) return {};
    prepareSlots();
    // Reads on in blocks of 256 until the requested row exists.
    while (static_cast<std::size_t>(row) >= rows_ && canFetchMore())
        if (fetchMore(256) == 0) break;
    if (static_cast<std::size_t>(row) >= rows_) return {};
    int slot = slotOf(field);
    // A field outside the layout but present in the query is added as an extra slot. The rows are
    // then read again from the start, as many as before, with currentRow_ kept, and later calls
    // find the field directly.
    if (slot < 0 && dataSet_ && dataSet_->isOpen() && dataSet_->hasField(field)) {
        const std::size_t had = rows_;
        const int current = currentRow_;
        extraFields_.emplace_back(field);
        resetRows();
        currentRow_ = current;
        prepareSlots();
        fetchMore(had);
        slot = slotOf(field);
    }
    if (slot < 0 || static_cast<std::size_t>(row) >= rows_) return {};
    const std::size_t index = static_cast<std::size_t>(row) * slots_.size() + static_cast<std::size_t>(slot);
    const std::size_t begin = index == 0 ? 0 : cellEnd_[index - 1];
    return text_.substr(begin, cellEnd_[index] - begin);
}

void TfrmPesquisaGeral::confirm(int row) {
    currentRow_ = row;
    Confirma = true;
}

// ---- the catalogue ---------------------------------------------------------------------

void TfrmPesquisaGeral::runSearch(const SearchDefinition& search, bool qryCarregado, store::SqlQuery& query,
                                  std::string_view condition) {
    const bool hasCondition = !trimmed(condition).empty();
    // ForcedWithCondition forces whole-result reading only when a non-blank condition was given.
    if (search.advanced == AdvancedMode::Forced ||
        (search.advanced == AdvancedMode::ForcedWithCondition && hasCondition))
        forcaRecursoAvancado();
    // Order matters: title and key come first, then the columns, then the focus once the columns
    // exist. The date range or kept condition must be set before CarregaPesquisa, which reads
    // dateRangeVisible_ and the date boxes.
    preparaPesquisaGeral(&query, search.title, search.key);
    for (const auto& column : search.columns) adicionaCampo(column.caption, column.field, column.width);
    focaColuna(search.focus);
    if (search.extra == SearchDefinition::Extra::FitColumns) fitColumns_ = true;
    if (search.extra == SearchDefinition::Extra::DateRange) {
        mostraPeriodo(query, condition);
    } else if (search.extra == SearchDefinition::Extra::KeepCondition) {
        ibqAux_ = &query;
        lastCondition() = std::string(condition);
    }
    // The caller's qryCarregado counts only for searches whose definition allows it.
    CarregaPesquisa(search.table, condition, &query, search.passesLoadedFlag && qryCarregado);
}

void TfrmPesquisaGeral::PreparaPesquisa(std::string_view searchName, bool qryCarregado, store::SqlQuery& query,
                                        std::string_view filtroAdicional) {
    const SearchDefinition* search = findSearch(searchName);
    if (!search) throw std::invalid_argument("pesquisa desconhecida: " + std::string(searchName));
    runSearch(*search, qryCarregado, query, filtroAdicional);
}

void TfrmPesquisaGeral::PreparaPesquisaSINFENT2(bool qryCarregado, store::SqlQuery& query,
                                                std::string_view filtroAdicional, bool IngnorarConhecimentos) {
    std::string condition(filtroAdicional);
    // e.g. "" becomes " vrtot_NF<>0 ", and "CODIGO_FOR='1'" becomes "CODIGO_FOR='1' AND
    // vrtot_NF<>0 ".
    if (IngnorarConhecimentos) {
        // Freight documents are posted as entries with a zero total; they are not invoices to pick.
        if (trimmed(condition).empty())
            condition = " vrtot_NF<>0 ";
        else
            condition += " AND vrtot_NF<>0 ";
    }
    PreparaPesquisa("PreparaPesquisaSINFENT2", qryCarregado, query, condition);
}

void TfrmPesquisaGeral::PreparaPesquisaCodigos(std::string_view searchName) {
    const CodeTable* table = findCodeTable(searchName);
    if (!table) throw std::invalid_argument("pesquisa desconhecida: " + std::string(searchName));
    forcaRecursoAvancado();
    // The code list must be set before CarregaPesquisa, which opens it only when there is no
    // query. The key is CODIGO, so the code is what comes back.
    cdsPesquisa_ = table;
    preparaPesquisaGeral(nullptr, table->title, "CODIGO");
    adicionaCampo("Código", "CODIGO", table->codeColumnWidth);
    adicionaCampo("Descrição", "DESCRICAO", table->descriptionColumnWidth);
    focaColuna(1);
    CarregaPesquisa("", "", nullptr, false);
}

void TfrmPesquisaGeral::PreparaPesquisaCodigoReceita(std::string_view) {
    // The argument is ignored.
    PreparaPesquisaCodigos("PreparaPesquisaCodigoReceita");
}

}  // namespace lookup
