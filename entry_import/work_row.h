#pragma once
// A row of a work table as the reader builds it before writing: field names in table order,
// each with a text, a number or nothing (a blank numeric field). Writing it is one pass of
// setters; tests read it by field name.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "store/field.h"

namespace store {
class DbfTable;
}

namespace entry_import {

class WorkRow {
public:
    using Value = std::variant<std::monostate, std::string, double>;

    void set(std::string_view field, std::string text);
    void set(std::string_view field, const char* text) { set(field, std::string(text)); }
    void set(std::string_view field, double number);
    void setBlank(std::string_view field);

    bool has(std::string_view field) const;
    // Text of a text field ("" for numbers and blanks); number of a numeric field (0 otherwise).
    std::string text(std::string_view field) const;
    double number(std::string_view field) const;
    bool isBlank(std::string_view field) const;
    const std::vector<std::pair<std::string, Value>>& values() const { return values_; }

    // Sets every field on the table's current record (which the caller has in append or edit
    // state). Text goes into C fields; numbers into N fields, rounded by the store; a text into a
    // D field is a "dd/MM/yyyy" date.
    void writeTo(store::DbfTable& table) const;
    // Throws std::runtime_error naming the field and the value when a number does not fit its
    // numeric field of the layout (width and decimals), so a row that cannot be stored is
    // refused before anything is written.
    void checkFits(const std::vector<store::FieldDef>& layout) const;

private:
    Value* find(std::string_view field);
    const Value* find(std::string_view field) const;
    std::vector<std::pair<std::string, Value>> values_;
};

// The first width characters of a UTF-8 text (the text itself when shorter).
std::string cutToCharacters(std::string_view utf8, int width);

}  // namespace entry_import
