#pragma once
// Errors of the table store. Callers turn them into their own Portuguese messages;
// the text here carries the context (file, field, value) that makes those useful.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace store {

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A record or a table is held by another process (or another open of this one).
class LockedError : public StoreError {
public:
    using StoreError::StoreError;
};

// A file whose bytes cannot be trusted: truncated header, count beyond the end,
// index node outside its file, keys out of order. Nothing is written through it.
class DamagedFileError : public StoreError {
public:
    using StoreError::StoreError;
};

// What a tag entry pointing at no record of its table (0, or past the end) is called.
inline std::string tagEntryOutsideTable(const std::string& tag, std::uint32_t recno) {
    if (recno == 0) return "índice " + tag + " com registro 0";
    return "índice " + tag + " aponta o registro " + std::to_string(recno) + " além do fim da tabela";
}

// A field name that the table does not have; the text names field and table.
class MissingFieldError : public StoreError {
public:
    using StoreError::StoreError;
};

// A value that does not fit its field (too wide, not a number, not a date).
class ValueError : public StoreError {
public:
    using StoreError::StoreError;
};

}  // namespace store
