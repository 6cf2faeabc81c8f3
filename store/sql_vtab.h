#pragma once
// The SQLite virtual-table module over the DBF tables of a folder (module name "dbf").
//
// A table is created in a schema with `CREATE VIRTUAL TABLE "schema"."name" USING dbf` and
// takes no arguments: the module resolves "name" in the folder the connection gives that
// schema (without regard to case, ".dbf" optional), or as a full path when it holds a path
// separator. Nothing taken from a query's text is ever pasted into a module argument.
//
// Columns: C as TEXT without trailing blanks (collation RTRIM, so trailing blanks never
// matter in a comparison, as with CHAR columns), N/F with decimals REAL, without INTEGER
// (blank reads 0, as the ERP's engine does), D as ISO text (empty date NULL), L as 0/1.
// Deleted records are never returned. The header is re-read at the start of every query.
//
// xBestIndex offers, per open tag whose key is a plain field or "+"-joined C fields,
// a seek for equalities on the key's leading fields or a range on a one-field key, and the
// tag's order for an ORDER BY on its fields (for character keys that is the table code page's
// byte order, as the ERP's own engine orders them; it differs from SQLite's only for letters
// outside ASCII). Constraints are never marked omitted: SQLite
// checks every row it is given, so a seek only has to return a superset of the answer.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace store {

// What the module needs from its connection: the folder of each schema and extra tags.
struct SqlFolderContext {
    // Schema name in lower case ("main" and attached names) -> folder.
    std::map<std::string, std::filesystem::path> folders;
    // Upper-case table base name -> extra single-tag CDX names to open with it.
    std::map<std::string, std::vector<std::string>> extraTags;
};

// Text of the error a query meets when a table's record layout changed since it was opened.
inline constexpr const char* kStructureChanged = "a estrutura da tabela mudou desde que foi aberta";

// Registers the module "dbf" on a connection; context must outlive the connection.
void registerDbfModule(sqlite3* db, SqlFolderContext* context);

// The DBF file a table name stands for in a schema's folder, or nullopt. A name with a path
// separator is a full path (absolute only); any other name must be a plain file name. Only
// files with the extension ".dbf" (any case) are tables.
std::optional<std::filesystem::path> resolveDbfTable(const SqlFolderContext& context,
                                                     std::string_view schema, std::string_view name);

// True when name is a plain table name a person may type: letters, digits and "_ - . $ #",
// not starting with a dot, no path separators, quotes, blanks or control characters.
bool isPlainTableName(std::string_view name);

// "name" with embedded double quotes doubled: an SQL identifier that stands for exactly name.
std::string quoteIdentifier(std::string_view name);

// The tag names the module opens for a table: its structural CDX (same base name) when that
// file exists, the catalogue's single-tag files and the connection's extra ones.
std::vector<std::string> tableTagNames(const SqlFolderContext& context, const std::filesystem::path& dbfFile);

}  // namespace store
