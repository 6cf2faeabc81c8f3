#pragma once
// The general lookup dialog as a window model: a search (the catalogue below) gives it a title, a
// key field list, columns, a focused column and a data source, then loads it; a front end shows it
// through ui::LookupSession (the Qt dialog over this model's controls, or the scripted front end,
// which picks a row by value or runs its steps on the window) and a row is confirmed; the caller
// reads the key with RetornaChavePesquisa.
//
// Controls (glossary: cx... the grid, chk... a check box, lbl... a label, edt... a text box; btn1
// and eBitBtn21 are the confirm and close buttons): cxGrid the rows with their filter row;
// chkRecursoAvancado the advanced features (whole result, filter and sorting over every row);
// lbldtIni/edtdtIni and lbldtFim/edtdtFim the date range of the service-invoice searches.
//
// Rows are read from the query only as far as someone asks for them (fetchMore), so a buffered
// grid over a table of a million rows reads one screenful. Only the fields of the columns and of
// the key are kept per row, in one text arena; another field of the result asked for by value()
// joins them (the rows read so far are read again from the query, which keeps them).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/sql_connection.h"
#include "ui/form_model.h"
#include "ui/ui_port.h"

namespace lookup {

inline constexpr std::string_view kAdvancedCaption =
    "Habilitar Filtros e  Recursos Avan\u00e7ados do \"Grid\"";
inline constexpr std::string_view kDateWarningTitle = "Quelvar Informa !";
inline constexpr std::string_view kDateOrderWarning = "Data inicial maior que a data final.";

// How a search sets the advanced-features check box.
enum class AdvancedMode {
    Forced,               // checked and disabled before loading
    User,                 // left unchecked and free
    ForcedWithCondition,  // forced only when the search got a condition
};

struct SearchDefinition {
    std::string_view name;   // the routine's name, e.g. "PreparaPesquisaFornecedor"
    std::string_view table;  // as handed to the load routine (upper-cased there)
    std::string_view title;
    std::string_view key;    // ";"-separated field list
    std::vector<ui::LookupSession::Column> columns;
    int focus = 0;  // focused column, from 0
    AdvancedMode advanced = AdvancedMode::Forced;
    bool passesLoadedFlag = false;  // false: the search always builds and opens its query
    enum class Extra { None, DateRange, KeepCondition, FitColumns } extra = Extra::None;
};

// Every table-backed search of the catalogue, in the catalogue's order.
const std::vector<SearchDefinition>& searchCatalogue();
const SearchDefinition* findSearch(std::string_view name);

// A fixed code list shown instead of a table (CODIGO, DESCRICAO).
struct CodeTable {
    std::string_view name;
    std::string_view title;
    int codeWidth = 2;
    int codeColumnWidth = 50;
    int descriptionColumnWidth = 650;
    std::vector<std::pair<std::string_view, std::string_view>> rows;
};
const std::vector<CodeTable>& codeTables();
// The revenue codes behind PreparaPesquisaCodigoReceita: a description only with its source.
struct CodigoReceita {
    std::string_view codigo;
    std::string_view descricao;  // empty where no source gives one
    std::string_view fonte;      // where the description comes from; empty with it
};
const std::vector<CodigoReceita>& codigosReceita();
const CodeTable* findCodeTable(std::string_view name);

class TfrmPesquisaGeral : public ui::FormModel, public ui::LookupSession {
public:
    static constexpr const char* kGrid = "cxGrid";
    static constexpr const char* kRecursoAvancado = "chkRecursoAvancado";
    static constexpr const char* kRotuloDataInicial = "lbldtIni";
    static constexpr const char* kDataInicial = "edtdtIni";
    static constexpr const char* kRotuloDataFinal = "lbldtFim";
    static constexpr const char* kDataFinal = "edtdtFim";
    static constexpr const char* kConfirmar = "btn1";
    static constexpr const char* kFechar = "eBitBtn21";

    explicit TfrmPesquisaGeral(ui::UiPort& port);
    ~TfrmPesquisaGeral() override;
    TfrmPesquisaGeral(const TfrmPesquisaGeral&) = delete;
    TfrmPesquisaGeral& operator=(const TfrmPesquisaGeral&) = delete;

    // ---- what a search calls, in this order ---------------------------------------------
    void preparaPesquisaGeral(store::SqlQuery* DataSet, std::string_view TituloPesquisa,
                              std::string_view chavePrimaria);
    void adicionaCampo(std::string_view tituloCampo, std::string_view Nomecampo, int largura);
    void focaColuna(int index);  // from 0
    void CarregaPesquisa(std::string_view tabela, std::string_view condicao, store::SqlQuery* query,
                         bool qryCarregado);
    // The key of the current row when a row was confirmed; empty otherwise.
    std::string RetornaChavePesquisa();

    bool Confirma = false;
    std::string campoChavePrimaria;

    // ---- advanced-features check box (chkRecursoAvancado) -------------------------------
    bool recursoAvancado() const { return checked(kRecursoAvancado); }
    bool recursoAvancadoHabilitado() const { return enabled(kRecursoAvancado); }
    void forcaRecursoAvancado();  // checked and locked
    // Columns sized to fill the grid's width (a few searches ask for it).
    bool ajustaColunas() const { return fitColumns_; }

    // ---- date range of the service-invoice searches -------------------------------------
    bool periodoVisivel() const { return dateRangeVisible_; }
    // The boxes' texts, "dd/MM/yyyy" as shown (blanks where nothing was typed).
    std::string dataInicial() const { return text(kDataInicial); }
    std::string dataFinal() const { return text(kDataFinal); }
    int gridHeight() const { return gridHeight_; }  // 0 = the form's default
    // Keys the date boxes take: the digits, Enter, Esc and Backspace.
    static bool teclaDataAceita(char32_t key);
    void edtdtIniExit();
    void edtdtFimExit();
    static std::string ultimaTabela();

    // ---- rows ---------------------------------------------------------------------------
    std::size_t rowsFetched() const;
    bool canFetchMore() const;
    std::size_t fetchMore(std::size_t maxRows);  // rows added
    void fetchAll();
    // Text of a fetched row's cell, by column of columns(); empty for a field the result lacks.
    std::string_view cell(std::size_t row, std::size_t column) const;
    int currentRow() const { return currentRow_; }
    void setCurrentRow(int row) { currentRow_ = row; }
    // A read of rows that failed inside a view's painting, where it cannot be thrown: the view
    // shows it later. Unset (the scripted front end), the error is thrown.
    std::function<void(const std::string& error)> onFetchError;

    // ---- the window ---------------------------------------------------------------------
    // Reads every row into the grid (the scripted front end prints them all); a Qt grid reads
    // them as they come into view instead.
    void refreshGrids() override;

    // ---- ui::LookupSession --------------------------------------------------------------
    std::string title() const override { return caption(); }
    std::vector<Column> columns() const override { return columns_; }
    int focusedColumn() const override { return focusedColumn_; }
    std::string sql() const override;
    int rowCount() override;  // reads every row
    std::string value(int row, std::string_view field) override;
    void confirm(int row) override;
    int confirmedRow() const override { return Confirma ? currentRow_ : -1; }

    // ---- the catalogue --------------------------------------------------------------------
    // Any table-backed search by its routine's name; std::invalid_argument for an unknown name.
    void PreparaPesquisa(std::string_view searchName, bool qryCarregado, store::SqlQuery& query,
                         std::string_view filtroAdicional = {});
    // Any code-table search by its routine's name.
    void PreparaPesquisaCodigos(std::string_view searchName);

    void PreparaPesquisaSINFENT2(bool qryCarregado, store::SqlQuery& query, std::string_view filtroAdicional,
                                 bool IngnorarConhecimentos);
    void PreparaPesquisaCodigoReceita(std::string_view Estado = {});

    // Closes the in-memory list (the lookup functions do it after reading the key).
    void fechaLista();

protected:
    void formShow() override;
    void formKeyDown(ui::Key& key) override;

private:
    class Rows;
    void confirmaLinhaAtual();  // Enter, double-click, btn1
    void moveLinha(int delta);  // keypad + and -
    void runSearch(const SearchDefinition& search, bool qryCarregado, store::SqlQuery& query,
                   std::string_view condition);
    void mostraPeriodo(store::SqlQuery& query, std::string_view condition);
    void resetRows();
    void prepareSlots();
    int slotOf(std::string_view field) const;

    ui::UiPort& port_;
    std::vector<Column> columns_;
    int focusedColumn_ = 0;
    bool fitColumns_ = false;
    bool dateRangeVisible_ = false;
    int gridHeight_ = 0;

    store::SqlQuery* dataSet_ = nullptr;  // the caller's query the grid shows
    store::SqlQuery* ibqAux_ = nullptr;   // the query a date reload uses
    const CodeTable* cdsPesquisa_ = nullptr;  // the in-memory list, when a code search runs
    bool listOpen_ = false;
    std::unique_ptr<Rows> gridSource_;  // the fetched rows as the grid reads them

    // Fetched rows: slots_ are the field names kept, each row's cells sit in text_.
    std::vector<std::string> slots_;
    std::vector<std::string> extraFields_;  // fields asked for by value() beyond columns and key
    std::vector<int> columnSlot_;
    std::vector<int> slotField_;  // position of each kept field in the result, -1 when absent
    std::string text_;
    std::vector<std::uint32_t> cellEnd_;  // end offset of each cell, row-major
    std::size_t rows_ = 0;
    bool reading_ = false;   // the query's cursor has been put on its first row
    bool exhausted_ = false;
    int currentRow_ = 0;
};

}  // namespace lookup
