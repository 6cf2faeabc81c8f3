#pragma once
// The product search TfrmPesqItem: every active ERP product in a read-only grid with a filter
// row, opened from the association dialog with the description column's filter preset to the
// NF-e item's description. A filter box lets through the rows whose cell holds every word typed,
// in any order. The grid's rows, filter and order are its GridRows (sorted by value on a click
// on a column title or the scripted front end's "sort"). Enter, a double-click or the confirm
// button take the current row; the close button or Esc leave without a choice.
//
// Glossary: cxGrid1 the grid (current row in itemIndex over the rows shown);
// filtro<FIELD> the filter row's box over each column (filtroDESCRICAO ...); lblFiltro the
// filter box under the grid that says what is filtered; btnConfirmar, btnFechar the buttons.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "store/dbf_table.h"
#include "ui/form_model.h"
#include "ui/grid_rows.h"

namespace store {
class SqlConnection;
}

namespace entry_import {

class TfrmPesqItem : public ui::FormModel {
public:
    static constexpr const char* kCaption = "Pesquisa Produtos";
    // Prefixes: cx... the grid, filtro... a box of the filter row, lbl... a label, btn... a button.
    static constexpr const char* kGrid = "cxGrid1";
    static constexpr const char* kLblFiltro = "lblFiltro";
    static constexpr const char* kBtnConfirmar = "btnConfirmar";
    static constexpr const char* kBtnFechar = "btnFechar";
    static constexpr const char* kFilterHint = "Click aqui para definir o Filtro";
    // Active products only, with their group's description (what the search shows; read
    // through the table store, see ProductRows::read).
    static constexpr const char* kSql =
        " select trim(coditem) coditem, descricao, unidade, CODTRIBUT, SALATUAL, PESO_LIQ, PESO_BRU, STATUS_ITM, "
        "VENDANORM, DESCNUM, desc_gru from item i  left join sigrupo s on i.grupo = s.codigo_gru  where "
        "STATUS_ITM <> 'I'  order by coditem ";

    TfrmPesqItem(ui::UiPort& ui, store::SqlConnection& db);

    // Runs the fixed query and reads its rows; clears the confirmation flag.
    void FormCreate();

    static const std::vector<ui::GridColumn>& columns();
    static std::string filterControl(const std::string& field) { return "filtro" + field; }

    // The rows that pass the filter row, in the order shown.
    int rowCount() const { return rows().rowCount(); }
    int totalRows() const { return source_.rowsLoaded(); }
    std::string cell(int row, int column) const;  // row among the ones shown, from 0
    int currentRow() const { return control(kGrid).itemIndex; }
    // Puts a text in a column's filter box and applies it at once.
    void setFilter(const std::string& field, const std::string& text);

    bool confirmado = false;
    // The chosen product's code (as the query gives it, trimmed); empty without a confirmation.
    std::string codigo() const;

    void confirma();  // Enter, double-click, confirm button
    void cancela();   // close button, Esc

protected:
    void formShow() override;
    void formKeyDown(ui::Key& key) override;

private:
    // The rows of kSql as the grid reads them: the code and the description are read at once
    // (the order and the preset filter need them), the other cells from their ITEM record when
    // shown, filtered on or sorted by.
    class ProductRows : public ui::GridSource {
    public:
        void read(const store::SqlConnection& db);
        int rowsLoaded() const override { return static_cast<int>(recnos_.size()); }
        bool canFetchMore() const override { return false; }
        int fetchMore(int) override { return 0; }
        std::string text(int row, int column) const override;

    private:
        std::vector<std::vector<std::string>> cells_;  // code and description of every row
        std::vector<std::uint32_t> recnos_;            // each row's ITEM record
        mutable store::DbfTable item_;                 // the other cells are read from here
        std::vector<int> fields_;                      // ITEM field of each column, -1 when none
        int groupField_ = -1;
        std::map<std::string, std::string> groups_;    // codigo_gru -> desc_gru
    };

    const ui::GridRows& rows() const { return *control(kGrid).rows; }
    void applyFilter();
    std::string filterText() const;

    store::SqlConnection& db_;
    ProductRows source_;
};

// Opens the search modally, its description filter preset; returns the confirmed code or "".
std::string pesquisaItem(ui::UiPort& ui, store::SqlConnection& db, const std::string& descricao);

}  // namespace entry_import
