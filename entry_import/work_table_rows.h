#pragma once
// A work table as the rows of one of the import screen's grids: one row per record, each column
// a field of the table (character fields as text, numbers with the field's decimals, dates as
// dates). A column whose field the table lacks can be computed by the screen (the item grid's
// product description comes from the ERP's item table). The table is read again only when its
// file changed, so a view may ask after every event.
#include <functional>
#include <string>
#include <vector>

#include "startup/table_object.h"
#include "ui/form_model.h"

namespace entry_import {

class WorkTableRows : public ui::GridSource {
public:
    // A computed column: given the record, the cell's raw text.
    using Computed = std::function<std::string(const store::DbfTable& record)>;

    WorkTableRows(startup::TableObject& table, std::vector<ui::GridColumn> columns);
    void compute(std::string field, ui::CellFormat format, Computed cell);

    // Reads the table when its file changed since the last read (or when forced); returns
    // whether the rows are new. A table held exclusively for a moment keeps the rows read.
    bool reloadIfChanged(bool force = false);
    // The table's fields as last read (empty before the table existed).
    const std::vector<store::FieldDef>& fields() const { return fields_; }
    // Raw text of a row's cell by field ("" when the grid has no such column).
    std::string value(int row, std::string_view field) const;

    int rowsLoaded() const override { return static_cast<int>(rows_.size()); }
    bool canFetchMore() const override { return false; }
    int fetchMore(int) override { return 0; }
    std::string text(int row, int column) const override;
    ui::CellFormat format(int column) const override;

private:
    struct ComputedColumn {
        std::string field;
        ui::CellFormat format;
        Computed cell;
    };
    const ComputedColumn* computed(const std::string& field) const;

    startup::TableObject& table_;
    std::vector<ui::GridColumn> columns_;
    std::vector<ComputedColumn> computed_;
    std::vector<ui::CellFormat> formats_;
    std::vector<std::vector<std::string>> rows_;
    std::vector<store::FieldDef> fields_;
    std::string stamp_;
};

// A record's field as raw grid text: C trimmed, N in C form with the field's decimals, D ISO
// ("" when empty), L "S"/"N".
std::string rawCell(const store::DbfTable& record, int field);
ui::CellFormat cellFormatOf(const store::FieldDef& field);

}  // namespace entry_import
