/*
 * Turns a work table's records into grid rows of raw text, one string per column, and reads them
 * again only when the table file's size or write time changes. reloadIfChanged maps each column
 * first to a computed column, then to a table field of the same name. It also fixes each column's
 * display format and reads every record into rows_. text, value and format then serve the grid
 * from memory without touching the file. A failed read keeps the old rows and the old stamp, so
 * the next call tries again.
 */
#include "entry_import/work_table_rows.h"

#include <charconv>
#include <filesystem>

#include "store/text.h"

namespace entry_import {

namespace {

// Size and time of a table file: the rows are read again only when it changed.
std::string fileStamp(const startup::TableObject& table) {
    const auto file = store::findFileNoCase(table.folder(), table.fileName(), ".dbf");
    // No file gives an empty stamp. reloadIfChanged then clears the rows once and reports no
    // change after that, until the file appears.
    if (!file) return {};
    std::error_code ec;
    const auto size = std::filesystem::file_size(*file, ec);
    const auto time = std::filesystem::last_write_time(*file, ec).time_since_epoch().count();
    return std::to_string(size) + ":" + std::to_string(time);
}

// A code the table keeps as a number (CST 00 stored as 0), zero-filled to its digits; a blank
// field is no code at all (a Simples Nacional item without CST).
std::string codeCell(const store::DbfTable& record, int field, int digits) {
    if (record.isBlank(field)) return {};
    std::string text = record.text(field);
    const auto first = text.find_first_not_of(' ');
    text = first == std::string::npos ? std::string() : text.substr(first);
    // Only shorter codes are zero-filled: a CST read as "  0" with 2 digits becomes "00". A code
    // that is already as long or longer is left as it is.
    if (!text.empty() && text.size() < static_cast<std::size_t>(digits))
        text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    return text;
}

}  // namespace

ui::CellFormat cellFormatOf(const store::FieldDef& field) {
    switch (field.type) {
    case 'N':
    case 'F': return {ui::CellKind::Number, field.decimals};
    case 'D': return {ui::CellKind::Date, 0};
    default: return {ui::CellKind::Text, 0};
    }
}

std::string rawCell(const store::DbfTable& record, int field) {
    const store::FieldDef& def = record.fields()[static_cast<std::size_t>(field)];
    switch (def.type) {
    case 'N':
    case 'F': {
        if (record.isBlank(field)) return {};
        char buffer[64];
        // Fixed notation with the field's own decimals: 3.5 in an N field with 2 decimals gives
        // "3.50".
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, record.number(field),
                                          std::chars_format::fixed, def.decimals);
        return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string();
    }
    case 'D': {
        const auto date = record.date(field);
        return date ? date->toIso() : std::string();
    }
    default: return record.text(field);
    }
}

WorkTableRows::WorkTableRows(startup::TableObject& table, std::vector<ui::GridColumn> columns)
    : table_(table), columns_(std::move(columns)), formats_(columns_.size()) {}

void WorkTableRows::compute(std::string field, ui::CellFormat format, Computed cell) {
    computed_.push_back({std::move(field), format, std::move(cell)});
}

const WorkTableRows::ComputedColumn* WorkTableRows::computed(const std::string& field) const {
    for (const auto& c : computed_)
        if (store::equalsNoCase(c.field, field)) return &c;
    return nullptr;
}

bool WorkTableRows::reloadIfChanged(bool force) {
    const std::string stamp = fileStamp(table_);
    if (!force && stamp == stamp_) return false;
    std::vector<std::vector<std::string>> rows;
    if (!stamp.empty()) {
        try {
            store::DbfTable t;
            t.open(table_.folder(), table_.fileName(), store::OpenMode::Shared, table_.codePage());
            fields_ = t.fields();
            std::vector<int> fields(columns_.size(), -1);
            for (std::size_t c = 0; c < columns_.size(); ++c) {
                // A computed column wins over a table field of the same name. A column that is
                // neither keeps its previous format and gets "" cells.
                if (const ComputedColumn* own = computed(columns_[c].field)) {
                    formats_[c] = own->format;
                } else if (t.hasField(columns_[c].field)) {
                    fields[c] = t.fieldIndex(columns_[c].field);
                    // Zero-filled code columns get a text format, so their leading zeros stay as
                    // typed rather than being formatted as a number.
                    formats_[c] = columns_[c].codeDigits > 0
                                      ? ui::CellFormat{ui::CellKind::Text, 0}
                                      : cellFormatOf(t.fields()[static_cast<std::size_t>(fields[c])]);
                }
            }
            for (t.first(); !t.eof(); t.next()) {
                std::vector<std::string> row(columns_.size());
                for (std::size_t c = 0; c < columns_.size(); ++c) {
                    if (fields[c] >= 0 && columns_[c].codeDigits > 0) row[c] = codeCell(t, fields[c], columns_[c].codeDigits);
                    else if (fields[c] >= 0) row[c] = rawCell(t, fields[c]);
                    else if (const ComputedColumn* own = computed(columns_[c].field)) row[c] = own->cell(t);
                }
                rows.push_back(std::move(row));
            }
        } catch (const std::exception&) {
            return false;  // held exclusively for a moment (the reader emptying it): read on the next change
        }
    }
    // Stamp and rows change together, and only here, after a full read; the exception path above
    // leaves both as they were.
    stamp_ = stamp;
    rows_ = std::move(rows);
    return true;
}

std::string WorkTableRows::value(int row, std::string_view field) const {
    // Uses the first column whose field matches without regard to letter case.
    for (std::size_t c = 0; c < columns_.size(); ++c)
        if (store::equalsNoCase(columns_[c].field, field)) return text(row, static_cast<int>(c));
    return {};
}

std::string WorkTableRows::text(int row, int column) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
    const auto& cells = rows_[static_cast<std::size_t>(row)];
    if (column < 0 || column >= static_cast<int>(cells.size())) return {};
    return cells[static_cast<std::size_t>(column)];
}

ui::CellFormat WorkTableRows::format(int column) const {
    if (column < 0 || column >= static_cast<int>(formats_.size())) return {};
    return formats_[static_cast<std::size_t>(column)];
}

}  // namespace entry_import
