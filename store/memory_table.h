#pragma once
// A table that lives in memory only: define fields, append, delete, iterate, count.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "store/field.h"

namespace store {

class MemoryTable {
public:
    void addField(std::string_view name, char type, int width = 0, int decimals = 0);
    const std::vector<FieldDef>& fields() const { return fields_; }
    int fieldIndex(std::string_view name) const;  // throws MissingFieldError

    void append();  // a new blank row, made current
    void deleteRow();
    void clear();
    std::size_t count() const { return rows_.size(); }

    void first();
    void next();
    bool eof() const;
    std::size_t position() const { return current_; }

    std::string text(std::string_view field) const;
    void setText(std::string_view field, std::string_view value);
    double number(std::string_view field) const;
    void setNumber(std::string_view field, double value);

private:
    std::vector<FieldDef> fields_;
    std::vector<std::vector<std::string>> rows_;
    std::size_t current_ = 0;
};

}  // namespace store
