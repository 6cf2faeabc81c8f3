/*
 * Keeps a work-table row as an ordered list of field name and value pairs and writes it onto a
 * DbfTable record. Field lookups ignore letter case. set on an existing field overwrites it in
 * place and keeps its first position, while a new field is appended; that order is the order in
 * which writeTo sets the fields. checkFits rejects numbers the layout cannot hold, and
 * cutToCharacters trims texts to their C field's width.
 */
#include "entry_import/work_row.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "store/dbf_table.h"
#include "store/text.h"

namespace entry_import {

WorkRow::Value* WorkRow::find(std::string_view field) {
    // A linear scan where the first match wins. Because set reuses any entry matching without
    // regard to case, there is at most one match.
    for (auto& [name, value] : values_)
        if (store::equalsNoCase(name, field)) return &value;
    return nullptr;
}

const WorkRow::Value* WorkRow::find(std::string_view field) const {
    for (const auto& [name, value] : values_)
        if (store::equalsNoCase(name, field)) return &value;
    return nullptr;
}

void WorkRow::set(std::string_view field, std::string text) {
    if (Value* v = find(field)) *v = std::move(text);
    else values_.emplace_back(std::string(field), std::move(text));
}

void WorkRow::set(std::string_view field, double number) {
    if (Value* v = find(field)) *v = number;
    else values_.emplace_back(std::string(field), number);
}

void WorkRow::setBlank(std::string_view field) {
    if (Value* v = find(field)) *v = std::monostate{};
    else values_.emplace_back(std::string(field), std::monostate{});
}

bool WorkRow::has(std::string_view field) const { return find(field) != nullptr; }

std::string WorkRow::text(std::string_view field) const {
    const Value* v = find(field);
    if (v && std::holds_alternative<std::string>(*v)) return std::get<std::string>(*v);
    return {};
}

double WorkRow::number(std::string_view field) const {
    const Value* v = find(field);
    if (v && std::holds_alternative<double>(*v)) return std::get<double>(*v);
    return 0;
}

bool WorkRow::isBlank(std::string_view field) const {
    const Value* v = find(field);
    // A field that was never set counts as blank too.
    return !v || std::holds_alternative<std::monostate>(*v);
}

std::string cutToCharacters(std::string_view utf8, int width) {
    // The ERP's tables hold one byte per character, so the width counts characters, not the
    // bytes of their UTF-8 form.
    int count = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // UTF-8 continuation bytes (10xxxxxx) belong to the character before them and are not
        // counted.
        if ((c & 0xC0) == 0x80) continue;
        // Cuts at the first byte of the character after the width-th, so no character is split:
        // "cão" with width 2 gives "cã", three bytes.
        if (count == width) return std::string(utf8.substr(0, i));
        ++count;
    }
    return std::string(utf8);
}

void WorkRow::writeTo(store::DbfTable& table) const {
    const auto& fields = table.fields();
    for (const auto& [name, value] : values_) {
        if (std::holds_alternative<std::monostate>(value)) {
            table.setBlank(name);
        } else if (std::holds_alternative<double>(value)) {
            table.setNumber(name, std::get<double>(value));
        } else {
            const store::FieldDef& def = fields.at(static_cast<std::size_t>(table.fieldIndex(name)));
            const std::string& text = std::get<std::string>(value);
            // Only C fields are cut, by characters, to the field's width; texts for D and other
            // field types go in whole.
            table.setText(name, def.type == 'C' ? cutToCharacters(text, def.width) : text);
        }
    }
}

void WorkRow::checkFits(const std::vector<store::FieldDef>& layout) const {
    for (const auto& [name, value] : values_) {
        if (!std::holds_alternative<double>(value)) continue;
        const store::FieldDef* def = nullptr;
        for (const auto& f : layout)
            if (store::equalsNoCase(f.name, name)) def = &f;
        // Fields the layout lacks, and fields that are not N, are not checked.
        if (!def || def->type != 'N') continue;
        const double number = std::get<double>(value);
        char buffer[64];
        // Fixed notation with the field's decimals, where sign, digits and point all count against
        // the width. Example: 12345678.5 in N(10,2) gives "12345678.50", 11 characters, and
        // throws.
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed, def->decimals);
        const bool fits = ec == std::errc() && std::isfinite(number) && end - buffer <= def->width;
        if (!fits) {
            std::string shown = ec == std::errc() ? std::string(buffer, end) : std::string("?");
            throw std::runtime_error("Valor " + shown + " não cabe no campo " + def->name + " (N " +
                                     std::to_string(def->width) + "," + std::to_string(def->decimals) + ")");
        }
    }
}

}  // namespace entry_import
