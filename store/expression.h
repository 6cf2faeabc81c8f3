#pragma once
// xBase expressions over one record of a table:
//  - index keys: field names joined by "+", UPPER, LEFT, SUBSTR, STR, DTOS, RTRIM/TRIM
//    ("CODIGO", "UPPER(NOME)", "cnpj+codpxml", "DTOS(DATA)", "STR(NUMERO,10)+SERIE");
//  - the filter conditions the screens set (" substring(CODIGO_CFS,1,1) in ('5','6','7') ",
//    "tipo_cfs = 'E' "): comparisons, "in" lists, and/or/not, quoted literals.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "store/date.h"
#include "store/errors.h"
#include "store/field.h"

namespace store {

// An expression the store cannot evaluate (unknown function, bad syntax, unknown field).
class ExpressionError : public StoreError {
public:
    using StoreError::StoreError;
};

// Compiled once, evaluated per record without allocating (scratch buffers are reused, so one
// Expression must not be evaluated from two threads at once).
class Expression {
public:
    enum class Type { Character, Numeric, Date, Logical };

    // Throws ExpressionError naming the expression when it cannot be evaluated.
    static Expression compile(std::string_view text, const RecordLayout& layout);

    Expression();
    ~Expression();
    Expression(Expression&&) noexcept;
    Expression& operator=(Expression&&) noexcept;

    const std::string& text() const;
    Type type() const;
    // Bytes of a key built from this expression: C the width of its value (at most 240),
    // N and D 8, L 1.
    int keyLength() const;
    // Pad byte of keys of this type in a CDX leaf: blank for C, 0x00 otherwise.
    char padByte() const;

    // The index key of a record (the record's bytes, deletion flag first), keyLength() bytes.
    void key(const std::uint8_t* record, std::string& out) const;
    // The value of a logical expression (a filter) for a record.
    bool test(const std::uint8_t* record) const;

    // A key to seek with, from text as a person types it (UTF-8): C keeps its own length
    // (a shorter text seeks by prefix), N parses a number, D takes dd/MM/yyyy or YYYYMMDD.
    std::string seekKeyFromText(std::string_view utf8) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Sortable 8-byte keys of CDX tags: IEEE double big-endian, top bit flipped for >= 0,
// all bits inverted for < 0. Dates use their Julian day number; an empty date is 0.0.
std::string encodeNumericKey(double value);
std::string encodeDateKey(const Date& date);  // invalid/empty date -> 0.0
double decodeNumericKey(std::string_view key);

}  // namespace store
