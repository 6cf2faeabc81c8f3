#pragma once
// The local SQL engine: SQLite with a virtual-table module over the DBF tables of a folder.
// A table named in a query is found in the connection's folder without regard to case and opened
// on demand (a full path works too); its catalogue tags answer equality and range constraints.
// Columns: C without trailing blanks, N with decimals REAL, N without INTEGER, D ISO text
// "YYYY-MM-DD" (empty date NULL), L 0/1. Deleted records never appear.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "store/date.h"
#include "store/errors.h"

namespace store {

// A query that SQLite refused or that failed while running; the text is SQLite's.
class SqlError : public StoreError {
public:
    using StoreError::StoreError;
};

using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;

class SqlConnection {
public:
    explicit SqlConnection(const std::filesystem::path& folder = {});
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    void setFolder(const std::filesystem::path& folder);
    const std::filesystem::path& folder() const;
    // Tables of another folder become reachable as schema.table.
    void attach(std::string_view schema, const std::filesystem::path& folder);
    // Extra single-tag CDX files for a table beyond the catalogue's (a settings file may add more).
    void addTableTags(std::string_view table, const std::vector<std::string>& tagNames);

    // Closes the open queries and every table the SQL engine holds open (shared), as closing
    // the connection does; tables are opened again by the next query. Needed before this
    // process opens one of those tables exclusively.
    void closeTables();

    // A function of one argument queries may call as name(x): fn receives x as text the way
    // SqlQuery::textAt shows it (NULL as "", numbers as text, ISO dates as is) and answers
    // text. It must give the same answer for the same text (SQLite may call it once for many).
    using TextFunction = std::function<std::string(std::string_view)>;
    void addTextFunction(std::string_view name, TextFunction fn);

    // Runs a statement without a result (ALTER TABLE x ADD [COLUMN] field type, ...). The DBF
    // tables are read-only to SQL: UPDATE, INSERT and DELETE on them are refused by SQLite.
    void execute(std::string_view sql, const std::vector<std::pair<std::string, SqlValue>>& params = {});

    // A table name typed by a person, checked to name a table of the folder and returned as a
    // quoted identifier; throws SqlError otherwise (nothing is read).
    std::string quotedTableName(std::string_view tableName) const;
    bool tableExists(std::string_view tableName) const;
    // A DBF table given by its full path (the program's own path, e.g. the root folder's SICEP),
    // checked to exist and returned as a quoted identifier; throws SqlError otherwise.
    std::string quotedTablePath(const std::filesystem::path& file) const;

    struct Impl;
    Impl& impl();

private:
    std::unique_ptr<Impl> impl_;
};

// A query set line by line, with named parameters (:name), read like a table.
class SqlQuery {
public:
    explicit SqlQuery(SqlConnection& connection);
    ~SqlQuery();

    void clear();                      // closes and forgets the lines and parameters
    void add(std::string_view line);   // one more line of SQL
    std::string sql() const;           // the lines joined by "\n"
    void setParam(std::string_view name, SqlValue value);  // name without the ':'

    void open();     // runs the select; SqlError on failure
    void execSql();  // runs a statement without a result
    void close();
    bool isOpen() const;
    std::string plan();  // SQLite's query plan of the current SQL, one line per step

    // Reading: rows already read are kept, so first() can go back.
    void first();
    void next();
    bool eof();
    // Makes row `row` (from 0) the current one, reading up to it when needed; false (and eof())
    // when the result has fewer rows. Lets a grid show any row already read without going back
    // to the first.
    bool moveTo(std::size_t row);
    std::size_t rowsRead() const;  // rows read so far, without reading more
    bool allRead() const;          // the last row has been read
    std::size_t rowCount();  // reads every remaining row

    int fieldCount() const;
    std::string fieldName(int index) const;
    bool hasField(std::string_view name) const;  // without regard to case
    SqlValue value(std::string_view field) const;  // MissingFieldError when absent
    // By position in the result (0-based), for results with repeated names.
    SqlValue valueAt(int index) const;  // MissingFieldError when out of range
    std::string textAt(int index) const;
    std::string text(std::string_view field) const;  // NULL -> ""; numbers as text; ISO dates as is
    std::int64_t integer(std::string_view field) const;
    double number(std::string_view field) const;
    std::optional<Date> date(std::string_view field) const;
    bool isNull(std::string_view field) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace store
