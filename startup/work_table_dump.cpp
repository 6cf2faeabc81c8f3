/*
 * Turns DBF work tables and window grids into ordered JSON and writes them to files for the
 * scripted dump. Table rows come from rowsOf, which walks a table from first to eof and types each
 * value by its field's DBF type letter. The screen dump asks the window to refresh its grids
 * before it reads their display text. Both writers create the folder, truncate the file and throw
 * when the file cannot be opened.
 */
#include "startup/work_table_dump.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace startup {

namespace {

// Walks the table with first/next, so the cursor is left at eof; the caller restores it when that
// matters.
nlohmann::ordered_json rowsOf(store::DbfTable& t) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    const auto& fields = t.fields();
    for (t.first(); !t.eof(); t.next()) {
        nlohmann::ordered_json row = nlohmann::ordered_json::object();
        for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
            const store::FieldDef& f = fields[static_cast<std::size_t>(i)];
            // Blank fields of every type but C become null; a blank C field goes through text().
            if (f.type != 'C' && t.isBlank(i)) {
                row[f.name] = nullptr;
                continue;
            }
            switch (f.type) {
            case 'N':
            case 'F':
                // With zero decimals the number is written as an integer: an N(5,0) field holding
                // 12 dumps 12, not 12.0.
                if (f.decimals == 0) row[f.name] = static_cast<long long>(t.number(i));
                else row[f.name] = t.number(i);
                break;
            case 'D': {
                const auto d = t.date(i);
                // When the date accessor yields nothing the value is null, as it is for a blank
                // field.
                row[f.name] = d ? nlohmann::ordered_json(d->toIso()) : nlohmann::ordered_json(nullptr);
                break;
            }
            case 'L': row[f.name] = t.logical(i); break;
            default: row[f.name] = t.text(i); break;
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

std::string dumpTablesJson(const std::vector<std::pair<std::string, TableObject*>>& tables,
                           const std::string& extraJson) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [key, object] : tables) {
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        if (object->isOpen()) {
            store::DbfTable& t = object->table();
            // Walking an open table moves its cursor, so the record number is kept and gone back
            // to afterwards. A record number of 0 is not gone back to.
            const std::uint32_t at = t.recno();
            rows = rowsOf(t);
            if (at) t.go(at);
        } else if (object->exists()) {
            store::DbfTable t;
            t.open(object->folder(), object->fileName(), store::OpenMode::Shared, object->codePage());
            rows = rowsOf(t);
        }
        // A table that is neither open nor on disk is written as an empty array.
        out[key] = std::move(rows);
    }
    if (!extraJson.empty()) {
        // parse throws on text that is not valid JSON. A member whose key matches a table's key
        // replaces that table's rows.
        const nlohmann::ordered_json extra = nlohmann::ordered_json::parse(extraJson);
        for (const auto& [key, value] : extra.items()) out[key] = value;
    }
    // One space of indentation per level, with members in insertion order.
    return out.dump(1);
}

void writeWorkTablesDump(const std::filesystem::path& folder,
                         const std::vector<std::pair<std::string, TableObject*>>& tables,
                         const std::string& extraJson) {
    std::filesystem::create_directories(folder);
    // Binary mode writes newlines untranslated, so the file has the same bytes on every platform.
    std::ofstream file(folder / "worktables.json", std::ios::binary | std::ios::trunc);
    if (!file) throw std::runtime_error("não foi possível gravar " + (folder / "worktables.json").string());
    file << dumpTablesJson(tables, extraJson) << "\n";
}

std::string dumpScreenJson(ui::FormModel& window, const std::vector<std::pair<std::string, std::string>>& labels) {
    // The grids are refreshed first so that the display text read below matches the current data.
    window.refreshGrids();
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const std::string& name : window.controlOrder()) {
        const ui::Control& control = window.control(name);
        // Only grid controls are written, in the window's control order and keyed by control name.
        if (control.kind != ui::ControlKind::Grid) continue;
        ui::GridRows& rows = window.gridRows(name);
        nlohmann::ordered_json grid = nlohmann::ordered_json::object();
        grid["columns"] = nlohmann::ordered_json::array();
        for (const auto& column : control.columns) grid["columns"].push_back(column.caption);
        grid["rows"] = nlohmann::ordered_json::array();
        for (int row = 0; row < rows.rowCount(); ++row) {
            nlohmann::ordered_json cells = nlohmann::ordered_json::array();
            for (int column = 0; column < rows.columnCount(); ++column) cells.push_back(rows.displayText(row, column));
            grid["rows"].push_back(std::move(cells));
        }
        out[name] = std::move(grid);
    }
    // The labels key appears only when labels are given; with duplicate captions the later text
    // wins.
    if (!labels.empty()) {
        nlohmann::ordered_json shown = nlohmann::ordered_json::object();
        for (const auto& [caption, text] : labels) shown[caption] = text;
        out["labels"] = std::move(shown);
    }
    return out.dump(1);
}

void writeScreenDump(const std::filesystem::path& folder, ui::FormModel& window,
                     const std::vector<std::pair<std::string, std::string>>& labels) {
    std::filesystem::create_directories(folder);
    std::ofstream file(folder / "screen.json", std::ios::binary | std::ios::trunc);
    if (!file) throw std::runtime_error("não foi possível gravar " + (folder / "screen.json").string());
    file << dumpScreenJson(window, labels) << "\n";
}

}  // namespace startup
