#pragma once
// A FoxPro-kind DBF table with its open CDX tags, shared with the ERP while it runs.
//
// Reads hide deleted records. Writes follow the ERP's lock protocol (record and header locks as
// byte-range locks 1 GiB past the data, CDX write locks), write a record before the count that
// makes it visible, and keep every open tag correct. A tag whose expression cannot be evaluated
// may be read and seeked, but a write to its table stops before anything reaches the disk.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/cdx_tag.h"
#include "store/codepage.h"
#include "store/date.h"
#include "store/errors.h"
#include "store/expression.h"
#include "store/field.h"
#include "store/find_file.h"
#include "store/table_creator.h"

namespace store {

enum class OpenMode { Shared, Exclusive };

class DbfTable {
public:
    DbfTable();
    ~DbfTable();
    DbfTable(const DbfTable&) = delete;
    DbfTable& operator=(const DbfTable&) = delete;

    // ---- opening -------------------------------------------------------------------------
    // fileName with or without ".dbf", matched without regard to case. The code page comes from
    // the header's mark; fallback applies when the mark is 0. Throws StoreError (missing file),
    // LockedError (exclusive open refused), DamagedFileError.
    void open(const std::filesystem::path& folder, std::string_view fileName,
              OpenMode mode = OpenMode::Shared, CodePage fallback = CodePage::Cp1252);
    void close();
    bool isOpen() const;
    const std::filesystem::path& path() const;
    std::string tableName() const;  // base name of the file, upper case
    OpenMode mode() const;
    const RecordLayout& layout() const;
    const std::vector<FieldDef>& fields() const;
    CodePage codePage() const;

    // ---- tags ----------------------------------------------------------------------------
    // Opens TAGNAME.CDX beside the table (name matched without regard to case).
    void openTag(std::string_view tagName);
    // Builds (or rebuilds) TAGNAME.CDX from a key expression over every record and opens it.
    void createTag(std::string_view tagName, std::string_view keyExpression);
    std::vector<std::string> openTagNames() const;
    // Walk in the order of a tag (empty name: natural order). The current record is kept.
    void setOrder(std::string_view tagName);
    std::string order() const;
    CdxTag* tag(std::string_view tagName);  // nullptr when not open
    // Expression of an open tag, nullptr when the store cannot evaluate it.
    const Expression* tagExpression(std::string_view tagName) const;
    // Seek in the current order: true and positioned when a live record's key starts with the
    // key (exact); with nearest, positioned on the first key >= it (eof when none).
    bool seek(std::string_view keyText, bool nearest = false);

    // ---- navigation (deleted records and, while set, filtered-out records are skipped) -----
    void first();
    void next();
    void prior();
    void last();
    bool eof() const;
    bool bof() const;
    // Positions on a record number (live or not); false when out of range.
    bool go(std::uint32_t recno);
    std::uint32_t recno() const;  // 0 when not on a record
    bool isDeleted() const;       // the current record's flag
    // Live records (filter not applied); re-reads the header first.
    std::uint32_t recordCount();
    // Records in the file, deleted included, from a fresh read of the header.
    std::uint32_t physicalCount();
    // No record visible under the current filter.
    bool isEmpty();
    // Re-reads the header (count) and drops cached record bytes.
    void refresh();

    // ---- fields of the current record ----------------------------------------------------
    bool hasField(std::string_view name) const;
    int fieldIndex(std::string_view name) const;  // throws MissingFieldError naming field and table

    // Reads. C: UTF-8 without trailing blanks. N: the number as text ("12.34"), "" when blank.
    // D: "dd/MM/yyyy", "" when empty. L: "T"/"F"/"".
    std::string text(std::string_view field) const;
    std::int64_t integer(std::string_view field) const;  // blank -> 0
    double number(std::string_view field) const;         // blank -> 0
    std::optional<Date> date(std::string_view field) const;
    std::optional<DateTime> dateTime(std::string_view field) const;
    bool logical(std::string_view field) const;
    bool isBlank(std::string_view field) const;
    // By index, for hot loops.
    std::string text(int field) const;
    double number(int field) const;
    std::optional<Date> date(int field) const;
    bool logical(int field) const;
    bool isBlank(int field) const;
    std::string_view raw(int field) const;  // the field's bytes as stored
    const std::uint8_t* rawRecord() const;  // deletion flag first

    // Writes (between append/edit and post). Text into N parses a number (point or comma),
    // into D parses a date, into L takes T/F/S/N. Numbers are right-aligned and rounded to the
    // field's decimals; a value that does not fit its width throws ValueError (nothing changes).
    // Text longer than a character field is cut at the width, as the ERP's engine does.
    void setText(std::string_view field, std::string_view utf8);
    void setInteger(std::string_view field, std::int64_t value);
    void setNumber(std::string_view field, double value);
    void setDate(std::string_view field, const std::optional<Date>& value);
    void setDateTime(std::string_view field, const DateTime& value);
    void setLogical(std::string_view field, bool value);
    void setBlank(std::string_view field);

    // ---- changes -------------------------------------------------------------------------
    void append();  // a blank record to fill; written on post
    void edit();    // locks the current record (LockedError when held elsewhere)
    // Writes the record and updates every open tag, then unlocks. When it fails the change is
    // dropped (as by cancel) and the error tells why.
    void post();
    void cancel();
    bool editing() const;
    // Marks the current record deleted (locking it for the moment); the cursor stays on it
    // and the next move skips it. Its index keys stay, as FoxPro keeps them.
    void deleteRecord();
    void recall();  // undeletes the current record

    // Locate: fields ";"-separated, values in the same order, exact match after trimming
    // trailing blanks; the cursor is left on the first match. False (cursor unchanged) otherwise.
    bool locate(std::string_view fieldList, const std::vector<std::string>& values);

    // Filter by an expression (see expression.h); lifted with clearFilter().
    void setFilter(std::string_view expression);
    void clearFilter();
    std::string filter() const;

    // Removes every record, keeping the structure; open tags become empty. Exclusive use
    // of the file is needed (LockedError otherwise).
    void zap();

    // File lock (the whole table) in shared mode, for runs of changes; released by unlockTable.
    void lockTable();
    void unlockTable();

private:
    void goToEnd(bool top);
    void prepareChange();
    void postChange();
    void openStructuralIndex();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace store
