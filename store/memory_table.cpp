/*
 * Keeps a table in memory as rows of strings, with one slot per field and a single cursor. setText
 * normalises each value by field type before storing it: numbers in canonical form within the
 * width, and character fields cut to whole UTF-8 characters. number and setNumber convert through
 * that same text form. Field names are stored upper case and looked up without regard to case.
 */
#include "store/memory_table.h"

#include <cctype>

#include "store/dbf_value.h"
#include "store/field_codec.h"
#include "store/errors.h"

namespace store {

void MemoryTable::addField(std::string_view name, char type, int width, int decimals) {
    FieldDef f;
    for (char c : name) f.name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(type)));
    f.width = width;
    f.decimals = decimals;
    fields_.push_back(std::move(f));
    // Rows already present get an empty value for the new field, so every row keeps one slot per
    // field.
    for (auto& row : rows_) row.emplace_back();
}

int MemoryTable::fieldIndex(std::string_view name) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const std::string& n = fields_[i].name;
        if (n.size() != name.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < n.size() && same; ++k)
            same = std::toupper(static_cast<unsigned char>(name[k])) == static_cast<unsigned char>(n[k]);
        if (same) return static_cast<int>(i);
    }
    throw MissingFieldError("Campo " + std::string(name) + " não encontrado na tabela em memória");
}

void MemoryTable::append() {
    rows_.emplace_back(fields_.size());
    current_ = rows_.size() - 1;
}

void MemoryTable::deleteRow() {
    if (current_ >= rows_.size()) throw StoreError("Tabela em memória não está posicionada numa linha");
    // The cursor index is left alone, so it now points at the row that followed.
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(current_));
    // The cursor now stands on the row that followed (eof when it was the last).
}

void MemoryTable::clear() {
    rows_.clear();
    current_ = 0;
}

void MemoryTable::first() { current_ = 0; }
void MemoryTable::next() {
    // Stops at count(), so eof() stays true however often next is called.
    if (current_ < rows_.size()) ++current_;
}
bool MemoryTable::eof() const { return current_ >= rows_.size(); }

std::string MemoryTable::text(std::string_view field) const {
    int i = fieldIndex(field);
    // At eof a known field reads as empty, but an unknown field still throws.
    if (current_ >= rows_.size()) return {};
    return rows_[current_][i];
}

void MemoryTable::setText(std::string_view field, std::string_view value) {
    int i = fieldIndex(field);
    if (current_ >= rows_.size()) throw StoreError("Tabela em memória não está posicionada numa linha");
    const FieldDef& f = fields_[i];
    std::string v(value);
    // An empty value is accepted and stored as empty; only non-empty text that is not a number is
    // refused.
    if (f.type == 'N') {
        auto c = dbfvalue::canonicalDecimal(v);
        if (!c && !v.empty())
            throw ValueError("Valor '" + v + "' não é um número no campo " + f.name);
        if (c) {
            if (f.width > 0) {
                auto formatted = codec::encodeNumber(*c, f.width, f.decimals);
                if (!formatted) throw ValueError("Valor '" + v + "' não cabe no campo " + f.name);
                std::size_t p = formatted->find_first_not_of(' ');
                // Leading spaces of the fixed-width form are dropped, so the stored text is the
                // number alone.
                v = formatted->substr(p);
            } else {
                v = *c;
            }
        }
    } else if (f.type == 'C' && f.width > 0) {
        // keep whole UTF-8 characters when cutting to the width
        std::size_t chars = 0, pos = 0;
        while (pos < v.size() && chars < static_cast<std::size_t>(f.width)) {
            unsigned char b = static_cast<unsigned char>(v[pos]);
            // A lead byte below 0x80 takes 1 byte, 110xxxxx takes 2, 1110xxxx takes 3, and any
            // other takes 4. With width 2, "ação" keeps 'a' and 'ç' (pos 3) and is cut to "aç".
            pos += b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
            ++chars;
        }
        if (pos < v.size()) v.resize(pos);
    }
    rows_[current_][i] = std::move(v);
}

double MemoryTable::number(std::string_view field) const {
    std::string t = text(field);
    auto c = dbfvalue::canonicalDecimal(t);
    // Empty or non-numeric text reads as 0.0.
    return c ? codec::decodeNumber(*c) : 0.0;
}

void MemoryTable::setNumber(std::string_view field, double value) {
    // Going through setText applies the same width check and rounding as a typed-in value.
    setText(field, dbfvalue::shortestDecimal(value));
}

}  // namespace store
