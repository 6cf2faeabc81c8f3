/*
 * Runs SQL over the company's DBF tables through an in-memory SQLite connection. A table named in
 * a query but not yet known is created on demand as a virtual table of the dbf module and
 * remembered, so later statements reuse it. SqlConnection opens the engine lazily and owns the
 * schema folders, text functions and extra tags; it closes every open SqlQuery whenever the
 * folder, an attachment or the tags change. SqlQuery collects lines and named parameters, prepares
 * one statement through the connection, and keeps the rows it reads in a compact RowStore so
 * first() and moveTo() can revisit them. ALTER TABLE ADD is parsed here and applied to the DBF
 * file directly, not by SQLite.
 */
#include "store/sql_connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "store/catalogue.h"
#include "store/dbf_table.h"
#include "store/text.h"
#include "store/sql_vtab.h"
#include "store/table_alter.h"

namespace fs = std::filesystem;

namespace store {

namespace {

// The clerk reads which table is missing first; the engine's own words follow.
std::string missingTableMessage(std::string_view table, const std::string& detail) {
    // The table name is upper-cased and placed before the engine's text, which follows in
    // parentheses after a \r. For example, missing 'produtos' gives 'Tabela PRODUTOS não
    // encontrada...'.
    return "Tabela " + upperCase(table) + " não encontrada na pasta da empresa.\r(" + detail + ")";
}

// Accepts 1 to 64 characters: a letter or underscore first, then only letters, digits and
// underscores. For example, 'filial_2' passes, while '2filial' and 'a-b' fail.
bool isSchemaName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    if (!(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '_')) return false;
    return true;
}

// Whole finite values below 1e15 in magnitude print as integers, so 42.0 gives "42"; the bound
// keeps the cast within long long. Anything else, including NaN and infinities, takes to_chars'
// shortest round-trip form, e.g. 0.5 gives "0.5".
std::string numberText(double value) {
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// ---- the one ALTER TABLE form the store carries out itself -----------------------------------
// ALTER TABLE name ADD [COLUMN] field type[(width[, decimals])] [, ADD [COLUMN] ...]
struct Token {
    // End is the default kind; the parser's past-the-end sentinel token uses it.
    enum class Kind { Word, Quoted, Number, Symbol, End } kind = Kind::End;
    std::string text;
};

std::vector<Token> tokenize(std::string_view sql) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            while (i < sql.size() && sql[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? sql.size() : end + 2;
        } else if (c == '"' || c == '`' || c == '[') {
            // Double quotes and backticks escape themselves by doubling, so "a""b" reads as a"b.
            // Brackets close at the first ']' and have no escape.
            const char close = c == '[' ? ']' : c;
            std::string text;
            ++i;
            while (i < sql.size()) {
                if (sql[i] == close) {
                    if (close != ']' && i + 1 < sql.size() && sql[i + 1] == close) {
                        text += close;
                        i += 2;
                        continue;
                    }
                    break;
                }
                text += sql[i++];
            }
            // Running out of text before the closing character is the only error tokenize raises.
            if (i >= sql.size()) throw SqlError("identificador sem aspas de fechamento");
            ++i;
            tokens.push_back({Token::Kind::Quoted, text});
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t j = i;
            while (j < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_' || sql[j] == '$' || sql[j] == '#')) ++j;
            tokens.push_back({Token::Kind::Word, std::string(sql.substr(i, j - i))});
            i = j;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t j = i;
            while (j < sql.size() && std::isdigit(static_cast<unsigned char>(sql[j]))) ++j;
            tokens.push_back({Token::Kind::Number, std::string(sql.substr(i, j - i))});
            i = j;
        } else {
            tokens.push_back({Token::Kind::Symbol, std::string(1, c)});
            ++i;
        }
    }
    return tokens;
}

// Decides whether execute() takes the ALTER path. Text that does not tokenize is left to SQLite,
// which reports its own error.
bool startsWithAlterTable(std::string_view sql) {
    std::vector<Token> tokens;
    try {
        tokens = tokenize(sql);
    } catch (const SqlError&) {
        return false;
    }
    return tokens.size() >= 2 && tokens[0].kind == Token::Kind::Word && equalsNoCase(tokens[0].text, "ALTER") &&
           tokens[1].kind == Token::Kind::Word && equalsNoCase(tokens[1].text, "TABLE");
}

struct AlterAdd {
    // schema stays main unless the table is written as schema.table.
    std::string schema = "main";
    std::string table;
    std::vector<FieldDef> fields;
};

// Walks the tokens after ALTER TABLE with the cursor `at`. Past the last token, peek() returns an
// End token, so a short statement ends in fail() instead of reading out of range. Because
// execute() sends every ALTER TABLE here, other ALTER forms are refused with fail() rather than
// passed to SQLite.
AlterAdd parseAlterAdd(std::string_view sql) {
    const std::vector<Token> tokens = tokenize(sql);
    std::size_t at = 2;  // after ALTER TABLE
    const auto peek = [&]() -> const Token& {
        static const Token end;
        return at < tokens.size() ? tokens[at] : end;
    };
    const auto fail = [&]() -> SqlError {
        return SqlError("ALTER TABLE não suportado (aceito: ALTER TABLE tabela ADD [COLUMN] campo tipo[(tamanho[,decimais])]): " +
                        std::string(sql));
    };
    const auto isWord = [&](std::string_view word) { return peek().kind == Token::Kind::Word && equalsNoCase(peek().text, word); };
    const auto isSymbol = [&](char symbol) { return peek().kind == Token::Kind::Symbol && peek().text[0] == symbol; };
    const auto identifier = [&]() {
        if (peek().kind != Token::Kind::Word && peek().kind != Token::Kind::Quoted) throw fail();
        return tokens[at++].text;
    };
    // At most four digits are accepted, so stoi cannot overflow and widths and decimals stay
    // within 0 to 9999.
    const auto number = [&]() {
        if (peek().kind != Token::Kind::Number || peek().text.size() > 4) throw fail();
        return std::stoi(tokens[at++].text);
    };

    AlterAdd alter;
    alter.table = identifier();
    if (isSymbol('.')) {
        ++at;
        alter.schema = alter.table;
        alter.table = identifier();
    }
    do {
        if (!isWord("ADD")) throw fail();
        ++at;
        if (isWord("COLUMN")) ++at;
        FieldDef field;
        // Field and type names are upper-cased. For example, 'add column preco numeric(10,2)'
        // yields field PRECO, type N, width 10, decimals 2.
        field.name = upperCase(identifier());
        if (peek().kind != Token::Kind::Word) throw fail();
        const std::string type = upperCase(tokens[at++].text);
        // A width of -1 means no parentheses were given. CHAR and NUMERIC types then fail, INTEGER
        // takes 10, and DATE and LOGICAL use their fixed widths whatever was written. Only N keeps
        // the decimals.
        int width = -1, decimals = 0;
        if (isSymbol('(')) {
            ++at;
            width = number();
            if (isSymbol(',')) {
                ++at;
                decimals = number();
            }
            if (!isSymbol(')')) throw fail();
            ++at;
        }
        if (type == "CHAR" || type == "CHARACTER" || type == "VARCHAR" || type == "C" || type == "CICHARACTER") {
            if (width < 1) throw fail();
            field.type = 'C';
            field.width = width;
        } else if (type == "NUMERIC" || type == "DECIMAL" || type == "NUMBER" || type == "N" || type == "DEC") {
            if (width < 1) throw fail();
            field.type = 'N';
            field.width = width;
            field.decimals = decimals;
        } else if (type == "INTEGER" || type == "INT") {
            field.type = 'N';
            field.width = width > 0 ? width : 10;
        } else if (type == "DATE" || type == "D") {
            field.type = 'D';
            field.width = 8;
        } else if (type == "LOGICAL" || type == "BOOLEAN" || type == "L") {
            field.type = 'L';
            field.width = 1;
        } else {
            throw fail();
        }
        alter.fields.push_back(field);
        // A comma after a field starts another ADD clause; anything else ends the list.
        if (!isSymbol(',')) break;
        ++at;
    } while (true);
    // One trailing semicolon is allowed. Any other leftover token rejects the whole statement
    // before any file is touched.
    if (isSymbol(';')) ++at;
    if (at != tokens.size()) throw fail();
    return alter;
}

// The rows a query has read, kept so first() can go back. A product table of 200,000 rows and
// fifty columns must fit in tens of megabytes, not in a variant and a string per cell: a row is
// its cells laid end to end, each a tag byte and its bytes, and rows are packed into large chunks.
class RowStore {
public:
    // Tag bytes: below kNull, text of that many bytes follows.
    static constexpr std::uint8_t kNull = 0xF0;
    static constexpr std::uint8_t kInt8 = 0xF1;   // integer in 1 byte
    static constexpr std::uint8_t kInt16 = 0xF2;  // integer in 2 bytes
    static constexpr std::uint8_t kInt32 = 0xF3;  // integer in 4 bytes
    static constexpr std::uint8_t kInt64 = 0xF4;  // integer in 8 bytes
    static constexpr std::uint8_t kReal = 0xF5;   // double in 8 bytes
    static constexpr std::uint8_t kLongText = 0xF6;  // 4-byte length, then the text

    std::size_t size() const { return rows_.size(); }

    // shrink_to_fit and dropping the chunks return the memory rather than only marking it free. A
    // null base_ makes the next append open a fresh chunk.
    void clear() {
        rows_.clear();
        rows_.shrink_to_fit();
        chunks_.clear();
        used_ = capacity_ = start_ = 0;
        base_ = nullptr;
    }

    // Appends the statement's current row. The cells are read through sqlite3_column_value:
    // one call per cell instead of three, on a connection only one thread uses at a time.
    void append(sqlite3_stmt* stmt, int columns) {
        // start_ marks where this row begins, so grow() can move the row whole if it outgrows the
        // chunk.
        start_ = used_;
        for (int i = 0; i < columns; ++i) {
            sqlite3_value* value = sqlite3_column_value(stmt, i);
            switch (sqlite3_value_type(value)) {
            case SQLITE_INTEGER: putInteger(sqlite3_value_int64(value)); break;
            case SQLITE_FLOAT: {
                const double v = sqlite3_value_double(value);
                char* p = reserve(1 + sizeof v);
                *p = char(kReal);
                std::memcpy(p + 1, &v, sizeof v);
                break;
            }
            case SQLITE_NULL: *reserve(1) = char(kNull); break;
            default: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
                const auto bytes = text ? std::size_t(sqlite3_value_bytes(value)) : 0;
                // Short text keeps its length in the tag: 'ABC' is tag 3 followed by three bytes,
                // four bytes in all. Text of kNull bytes or more takes kLongText, a 4-byte length
                // and the bytes. A null text pointer is stored as empty text, tag 0.
                if (bytes < kNull) {
                    char* p = reserve(1 + bytes);
                    *p = char(bytes);
                    if (bytes) std::memcpy(p + 1, text, bytes);
                } else {
                    const auto length = std::uint32_t(bytes);
                    char* p = reserve(1 + sizeof length + bytes);
                    *p = char(kLongText);
                    std::memcpy(p + 1, &length, sizeof length);
                    std::memcpy(p + 1 + sizeof length, text, bytes);
                }
                break;
            }
            }
        }
        // A row with no columns reserves nothing, so a chunk is made here to give the row a valid
        // start.
        if (!base_) grow(0);
        // The row's start is recorded only after every cell is written, when any grow() has
        // already moved the row into its final chunk.
        rows_.push_back(base_ + start_);
    }

    // The start of each cell of a row, in column order.
    void cells(std::size_t row, int columns, std::vector<const char*>& out) const {
        // Cells vary in size, so the row is walked one cell at a time, with cellSize giving each
        // step.
        out.resize(std::size_t(columns));
        const char* p = rows_[row];
        for (int i = 0; i < columns; ++i) {
            out[std::size_t(i)] = p;
            p += cellSize(p);
        }
    }

    // Decodes a cell back into the variant: NULL as monostate, integers of every width as int64,
    // reals as double, and text of either length as string.
    static SqlValue value(const char* cell) {
        const auto tag = std::uint8_t(*cell);
        if (tag == kNull) return std::monostate{};
        if (tag == kReal) {
            double v;
            std::memcpy(&v, cell + 1, sizeof v);
            return v;
        }
        if (tag >= kInt8 && tag <= kInt64) return integer(cell);
        return std::string(text(cell));
    }

    // NULL -> ""; numbers as text.
    static std::string textOf(const char* cell) {
        const auto tag = std::uint8_t(*cell);
        if (tag == kNull) return {};
        if (tag == kReal) {
            double v;
            std::memcpy(&v, cell + 1, sizeof v);
            return numberText(v);
        }
        if (tag >= kInt8 && tag <= kInt64) return std::to_string(integer(cell));
        return std::string(text(cell));
    }

private:
    // Chunks are at least 1 MiB; a bigger one is made only for a row that would not fit.
    static constexpr std::size_t kChunk = std::size_t(1) << 20;

    // Holds where each row starts inside the chunks. chunks_ owns the memory and its blocks never
    // move, so these pointers stay valid until clear().
    std::vector<const char*> rows_;
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t used_ = 0, capacity_ = 0;
    std::size_t start_ = 0;  // where the row being appended starts in the last chunk
    char* base_ = nullptr;   // the last chunk

    // Room for n more bytes of the row being appended.
    char* reserve(std::size_t n) {
        // !base_ covers the very first cell and the state after clear().
        if (capacity_ - used_ < n || !base_) grow(n);
        char* place = base_ + used_;
        used_ += n;
        return place;
    }

    // A row never spans chunks: a row that outgrows its chunk moves to a new one.
    [[gnu::noinline]] void grow(std::size_t n) {
        // Example: a row already 600 KiB long that needs 700 KiB more gets a chunk of max(1 MiB, 2
        // × 1.3 MiB) = 2.6 MiB. Its 600 KiB are copied to the start, and used_ becomes 600 KiB so
        // the pending reserve continues right after them.
        const std::size_t partial = base_ ? used_ - start_ : 0;
        const std::size_t size = std::max(kChunk, 2 * (partial + n));
        auto chunk = std::make_unique_for_overwrite<char[]>(size);
        if (partial) std::memcpy(chunk.get(), base_ + start_, partial);
        // A chunk that held nothing but the moved part is dropped.
        if (base_ && start_ == 0) chunks_.pop_back();
        base_ = chunk.get();
        chunks_.push_back(std::move(chunk));
        start_ = 0;
        used_ = partial;
        capacity_ = size;
    }

    // Picks the narrowest signed width that holds v: 100 takes 2 bytes (kInt8), 300 takes 3
    // (kInt16), 70000 takes 5 (kInt32), and anything beyond 32 bits takes 9.
    void putInteger(std::int64_t v) {
        if (v >= INT8_MIN && v <= INT8_MAX) {
            char* p = reserve(2);
            *p = char(kInt8);
            p[1] = char(std::int8_t(v));
        } else if (v >= INT16_MIN && v <= INT16_MAX) {
            const auto n = std::int16_t(v);
            char* p = reserve(1 + sizeof n);
            *p = char(kInt16);
            std::memcpy(p + 1, &n, sizeof n);
        } else if (v >= INT32_MIN && v <= INT32_MAX) {
            const auto n = std::int32_t(v);
            char* p = reserve(1 + sizeof n);
            *p = char(kInt32);
            std::memcpy(p + 1, &n, sizeof n);
        } else {
            char* p = reserve(1 + sizeof v);
            *p = char(kInt64);
            std::memcpy(p + 1, &v, sizeof v);
        }
    }

    // The tag says how many bytes follow. memcpy is used because a cell can start at any byte
    // offset.
    static std::int64_t integer(const char* cell) {
        switch (std::uint8_t(*cell)) {
        case kInt8: {
            std::int8_t n;
            std::memcpy(&n, cell + 1, sizeof n);
            return n;
        }
        case kInt16: {
            std::int16_t n;
            std::memcpy(&n, cell + 1, sizeof n);
            return n;
        }
        case kInt32: {
            std::int32_t n;
            std::memcpy(&n, cell + 1, sizeof n);
            return n;
        }
        default: {
            std::int64_t n;
            std::memcpy(&n, cell + 1, sizeof n);
            return n;
        }
        }
    }

    // Short text reads its length from the tag; long text reads the 4-byte length stored after it.
    static std::string_view text(const char* cell) {
        const auto tag = std::uint8_t(*cell);
        if (tag < kNull) return std::string_view(cell + 1, tag);
        std::uint32_t length;
        std::memcpy(&length, cell + 1, sizeof length);
        return std::string_view(cell + 1 + sizeof length, length);
    }

    // Must agree byte for byte with what append writes, or cells() would land in the middle of a
    // cell. For example, a real takes 9 bytes, 'ABC' takes 4, and a 300-byte text takes 1 + 4 +
    // 300 = 305.
    static std::size_t cellSize(const char* cell) {
        const auto tag = std::uint8_t(*cell);
        if (tag < kNull) return 1 + std::size_t(tag);
        switch (tag) {
        case kNull: return 1;
        case kInt8: return 2;
        case kInt16: return 3;
        case kInt32: return 5;
        case kInt64:
        case kReal: return 9;
        default: {
            std::uint32_t length;
            std::memcpy(&length, cell + 1, sizeof length);
            return 1 + sizeof length + length;
        }
        }
    }
};

}  // namespace

// An open query the connection closes when it starts over (new folder).
struct OpenStatement {
    // The connection calls this to finalize a query's statement before the engine is closed or
    // replaced.
    virtual void closeFromConnection() = 0;

protected:
    // Protected and non-virtual: the connection never deletes a statement through this interface,
    // it only asks the statement to close.
    ~OpenStatement() = default;
};

using Params = std::vector<std::pair<std::string, SqlValue>>;

// State of one connection: the engine (null until first needed), the folders each schema points
// at, the attachments to replay when the engine is rebuilt, the queries now open, and the virtual
// tables created so far.
struct SqlConnection::Impl {
    SqlFolderContext context;
    fs::path folder;
    sqlite3* db = nullptr;
    // openDb() replays these each time the engine is rebuilt, because a new in-memory engine knows
    // none of them.
    std::vector<std::pair<std::string, fs::path>> attached;
    // Holds the open queries. closeStatements() closes them before the engine goes, and prepare()
    // retries a changed structure only while this set is empty.
    std::set<OpenStatement*> statements;
    bool internal = false;  // our own ATTACH / CREATE VIRTUAL TABLE are allowed, a query's are not

    struct NamedFunction {
        std::string name;
        SqlConnection::TextFunction fn;
    };
    std::vector<std::unique_ptr<NamedFunction>> functions;  // kept at one address: SQLite holds it

    // Adapts a one-argument SQL call to the C++ text function. NULL passes an empty view, numbers
    // are first written out as text (reals as numberText does), and text passes its bytes. A
    // thrown exception becomes an SQL error with its message. SQLITE_TRANSIENT makes SQLite copy
    // the result, since out dies on return.
    static void callTextFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
        const auto* named = static_cast<const NamedFunction*>(sqlite3_user_data(ctx));
        sqlite3_value* value = argv[0];
        try {
            std::string number;
            std::string_view text;
            switch (sqlite3_value_type(value)) {
            case SQLITE_NULL: break;
            // The local string keeps the digits alive for as long as the view points at them.
            case SQLITE_INTEGER: number = std::to_string(sqlite3_value_int64(value)); text = number; break;
            case SQLITE_FLOAT: number = numberText(sqlite3_value_double(value)); text = number; break;
            default: {
                const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
                if (bytes) text = std::string_view(bytes, std::size_t(sqlite3_value_bytes(value)));
            }
            }
            const std::string out = named->fn(text);
            sqlite3_result_text(ctx, out.data(), int(out.size()), SQLITE_TRANSIENT);
        } catch (const std::exception& e) {
            sqlite3_result_error(ctx, e.what(), -1);
        }
    }

    // Registers one argument, UTF-8, deterministic and innocuous. The user-data pointer is the
    // NamedFunction itself, which is why functions live behind unique_ptr.
    void registerFunction(const NamedFunction& named) {
        const int rc = sqlite3_create_function_v2(db, named.name.c_str(), 1,
                                                  SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                                  const_cast<NamedFunction*>(&named), &Impl::callTextFunction,
                                                  nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) throw SqlError("não foi possível registrar a função SQL " + named.name);
    }

    // A virtual table this connection made, with the DBF file it reads, so it can be dropped by
    // name or by file.
    struct Created {
        std::string schema;
        std::string name;
        fs::path file;
    };
    std::vector<Created> created;

    ~Impl() { closeDb(); }

    // Denies ATTACH, DETACH and the creation or removal of virtual tables unless runInternal has
    // raised `internal`; every other action is allowed.
    static int authorize(void* self, int action, const char*, const char*, const char*, const char*) {
        auto* impl = static_cast<Impl*>(self);
        switch (action) {
        case SQLITE_ATTACH:
        case SQLITE_DETACH:
        case SQLITE_CREATE_VTABLE:
        case SQLITE_DROP_VTABLE: return impl->internal ? SQLITE_OK : SQLITE_DENY;
        default: return SQLITE_OK;
        }
    }

    // Runs the connection's own statements past the authorizer. `internal` is lowered before any
    // error is thrown, so a failing statement does not leave it raised.
    void runInternal(const std::string& sql) {
        internal = true;
        char* message = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
        internal = false;
        if (rc != SQLITE_OK) {
            std::string text = message ? message : sqlite3_errmsg(db);
            sqlite3_free(message);
            throw SqlError(text);
        }
    }

    // Builds a fresh in-memory engine and configures it: extended result codes, the defensive and
    // schema settings, the dbf module, every text function, and the authorizer. It then attaches
    // one empty database per schema so that schema.table names resolve. created starts empty
    // because the new engine has no virtual tables.
    void openDb() {
        closeDb();
        sqlite3* handle = nullptr;
        // NOMUTEX: the connection is used by one thread at a time.
        const int rc = sqlite3_open_v2(":memory:", &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            // A handle can come back even on failure, and it is closed here; a null handle means
            // there was no memory for one.
            std::string text = handle ? sqlite3_errmsg(handle) : "sem memória";
            sqlite3_close(handle);
            throw SqlError("não foi possível abrir o motor SQL: " + text);
        }
        db = handle;
        sqlite3_extended_result_codes(db, 1);
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        registerDbfModule(db, &context);
        for (const auto& named : functions) registerFunction(*named);
        // The authorizer is installed before the ATTACH replay, so it is runInternal's flag that
        // lets those statements through.
        sqlite3_set_authorizer(db, &Impl::authorize, this);
        for (const auto& [schema, path] : attached) runInternal("ATTACH ':memory:' AS " + quoteIdentifier(schema));
        created.clear();
    }

    // Iterates over a copy, because each close() erases its query from `statements` while the loop
    // runs.
    void closeStatements() {
        const auto open = statements;
        for (auto* statement : open) statement->closeFromConnection();
        statements.clear();
    }

    // Queries are finalized before sqlite3_close_v2, so no prepared statement outlives the engine.
    void closeDb() {
        closeStatements();
        if (db) sqlite3_close_v2(db);
        db = nullptr;
        created.clear();
    }

    // Opens the engine on first use and after any closeDb().
    sqlite3* handle() {
        if (!db) openDb();
        return db;
    }

    // Schema keys are stored lower-case, so the lookup ignores case.
    bool isKnownSchema(std::string_view schema) const {
        return context.folders.count(lowerCase(schema)) > 0;
    }

    // Creates the virtual table a "no such table" error names, when it names a DBF table.
    bool createMissingTable(const std::string& missing) {
        std::string schema = "main";
        std::string name = missing;
        if (missing.find('/') == std::string::npos && missing.find('\\') == std::string::npos) {
            if (const std::size_t dot = missing.find('.'); dot != std::string::npos && isKnownSchema(missing.substr(0, dot))) {
                schema = missing.substr(0, dot);
                name = missing.substr(dot + 1);
            }
        }
        const auto file = resolveDbfTable(context, schema, name);
        if (!file) return false;
        runInternal("CREATE VIRTUAL TABLE " + quoteIdentifier(schema) + "." + quoteIdentifier(name) + " USING dbf");
        created.push_back({schema, name, *file});
        return true;
    }

    void dropAllTables() {
        for (const auto& table : created)
            runInternal("DROP TABLE IF EXISTS " + quoteIdentifier(table.schema) + "." + quoteIdentifier(table.name));
        created.clear();
    }

    // Forgets the SQL names standing for a file, closing the module's handles on it.
    void dropTablesFor(const fs::path& file) {
        // With ec, fs::equivalent reports errors (such as a file that no longer exists) by
        // returning false, so such an entry simply does not match.
        std::error_code ec;
        for (auto it = created.begin(); it != created.end();) {
            if (fs::equivalent(it->file, file, ec)) {
                runInternal("DROP TABLE IF EXISTS " + quoteIdentifier(it->schema) + "." + quoteIdentifier(it->name));
                it = created.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Prepares one statement, creating tables on demand. Each "no such table" error names one
    // table, which is created before the prepare is tried again; `tried` keeps a name from being
    // tried twice. Example: a join of PRODUTOS and CLIENTES, neither yet created, prepares three
    // times.
    sqlite3_stmt* prepare(std::string_view sql) {
        sqlite3* connection = handle();
        std::set<std::string> tried;
        while (true) {
            sqlite3_stmt* stmt = nullptr;
            const char* tail = nullptr;
            const int rc = sqlite3_prepare_v2(connection, sql.data(), int(sql.size()), &stmt, &tail);
            if (rc == SQLITE_OK) {
                // One statement per call: a second one after it is refused, not run (what
                // follows may only be blanks, semicolons and comments).
                if (tail && tail < sql.data() + sql.size()) {
                    sqlite3_stmt* next = nullptr;
                    const int tailRc = sqlite3_prepare_v2(connection, tail, int(sql.data() + sql.size() - tail), &next, nullptr);
                    // If the tail prepares to a statement, or fails to prepare, there was more
                    // than one statement. A null `next` with SQLITE_OK means only blanks and
                    // comments followed.
                    if (next || tailRc != SQLITE_OK) {
                        sqlite3_finalize(next);
                        sqlite3_finalize(stmt);
                        throw SqlError("apenas um comando SQL por vez: " + std::string(sql));
                    }
                }
                // SQLite returns OK with a null statement for text that is only blanks or
                // comments.
                if (!stmt) throw SqlError("comando SQL vazio");
                return stmt;
            }
            std::string message = sqlite3_errmsg(connection);
            static constexpr std::string_view noSuchTable = "no such table: ";
            if (message.compare(0, noSuchTable.size(), noSuchTable) == 0) {
                const std::string missing = message.substr(noSuchTable.size());
                // Names are remembered lower-case, so the same table in another case is not
                // created twice. A name that still fails gives the clerk's message.
                if (tried.insert(lowerCase(missing)).second && createMissingTable(missing)) continue;
                throw SqlError(missingTableMessage(missing, message));
            }
            // A table whose structure changed under us (the ERP altered it) is opened anew once.
            if (message.find(kStructureChanged) != std::string::npos && tried.insert("\x01structure").second &&
                statements.empty()) {
                dropAllTables();
                continue;
            }
            throw SqlError(message);
        }
    }

    // Binds every parameter by name, without the SQL marker and ignoring case; an unnamed ? is
    // refused. If params held a key twice, the later one would win. Each value type goes to its
    // matching bind call, and text is copied by SQLite.
    static void bind(sqlite3_stmt* stmt, const Params& params) {
        const int count = sqlite3_bind_parameter_count(stmt);
        for (int i = 1; i <= count; ++i) {
            const char* rawName = sqlite3_bind_parameter_name(stmt, i);
            if (!rawName) throw SqlError("parâmetros sem nome (?) não são aceitos; use :nome");
            // SQLite's parameter names include their marker character (:, @ or $), which substr(1)
            // drops.
            const std::string_view name = std::string_view(rawName).substr(1);
            const SqlValue* value = nullptr;
            for (const auto& [key, v] : params)
                if (equalsNoCase(key, name)) value = &v;
            if (!value) throw SqlError("parâmetro sem valor: " + std::string(rawName));
            int rc = SQLITE_OK;
            if (std::holds_alternative<std::monostate>(*value)) rc = sqlite3_bind_null(stmt, i);
            else if (const auto* n = std::get_if<std::int64_t>(value)) rc = sqlite3_bind_int64(stmt, i, *n);
            else if (const auto* d = std::get_if<double>(value)) rc = sqlite3_bind_double(stmt, i, *d);
            else {
                const auto& s = std::get<std::string>(*value);
                rc = sqlite3_bind_text(stmt, i, s.data(), int(s.size()), SQLITE_TRANSIENT);
            }
            if (rc != SQLITE_OK) throw SqlError(sqlite3_errmsg(sqlite3_db_handle(stmt)));
        }
    }

    // ALTER TABLE goes to the store's own handler. Everything else is prepared, bound and stepped
    // to the end with its rows discarded, and the statement is finalized on every path.
    void execute(std::string_view sql, const Params& params) {
        if (startsWithAlterTable(sql)) {
            alterAdd(parseAlterAdd(sql));
            return;
        }
        sqlite3_stmt* stmt = prepare(sql);
        try {
            bind(stmt, params);
            int rc;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            }
            if (rc != SQLITE_DONE) throw SqlError(sqlite3_errmsg(db));
        } catch (...) {
            sqlite3_finalize(stmt);
            throw;
        }
        sqlite3_finalize(stmt);
    }

    // Resolves the file, drops this connection's virtual tables on it, and takes the code page
    // from the catalogue entry or CP850. It then adds the fields. Lock and damage errors pass
    // through with their own types; other store errors become a SqlError prefixed with "ALTER
    // TABLE: ".
    void alterAdd(const AlterAdd& alter) {
        const auto file = resolveDbfTable(context, alter.schema, alter.table);
        if (!file) throw SqlError(missingTableMessage(alter.table, "no such table: " + alter.table));
        if (db) dropTablesFor(*file);  // our own shared handles would refuse the exclusive open
        CodePage fallback = CodePage::Cp850;
        if (const auto* entry = findCatalogueTable(file->filename().string())) fallback = entry->codePage;
        try {
            addFields(*file, alter.fields, tableTagNames(context, *file), fallback);
        } catch (const LockedError&) {
            throw;
        } catch (const DamagedFileError&) {
            throw;
        } catch (const StoreError& e) {
            throw SqlError(std::string("ALTER TABLE: ") + e.what());
        }
    }
};

SqlConnection::SqlConnection(const fs::path& folder) : impl_(std::make_unique<Impl>()) { setFolder(folder); }

// Open queries are closed here before Impl goes; its destructor would close them too.
SqlConnection::~SqlConnection() { impl_->closeDb(); }

SqlConnection::Impl& SqlConnection::impl() { return *impl_; }

void SqlConnection::setFolder(const fs::path& folder) {
    impl_->closeDb();  // open queries close, as when a connection's path changes
    impl_->folder = folder;
    // main maps to this folder in the context that the dbf module reads.
    impl_->context.folders["main"] = folder;
}

const fs::path& SqlConnection::folder() const { return impl_->folder; }

// Schema names are checked and compared without regard to case. Re-attaching a known name repoints
// it and closes the engine, so tables opened from the old folder are rebuilt. A new name is
// attached now if the engine is open, otherwise at the next openDb().
void SqlConnection::attach(std::string_view schema, const fs::path& folder) {
    if (!isSchemaName(schema) || equalsNoCase(schema, "main") || equalsNoCase(schema, "temp"))
        throw SqlError("nome de esquema inválido: " + std::string(schema));
    const std::string key = lowerCase(schema);
    for (auto& [name, path] : impl_->attached)
        if (lowerCase(name) == key) {
            path = folder;
            impl_->context.folders[key] = folder;
            impl_->closeDb();
            return;
        }
    impl_->attached.emplace_back(std::string(schema), folder);
    impl_->context.folders[key] = folder;
    if (impl_->db) impl_->runInternal("ATTACH ':memory:' AS " + quoteIdentifier(schema));
}

// The function is kept even before the engine exists, because openDb() registers every function
// each time.
void SqlConnection::addTextFunction(std::string_view name, TextFunction fn) {
    impl_->functions.push_back(std::make_unique<Impl::NamedFunction>(Impl::NamedFunction{std::string(name), std::move(fn)}));
    if (impl_->db) impl_->registerFunction(*impl_->functions.back());
}

// The key is the upper-cased name without a .DBF suffix, so 'produtos.dbf' and 'PRODUTOS' share
// one list. A tag already listed is not added again.
void SqlConnection::addTableTags(std::string_view table, const std::vector<std::string>& tagNames) {
    std::string base = upperCase(table);
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".DBF") == 0) base.resize(base.size() - 4);
    auto& list = impl_->context.extraTags[base];
    for (const auto& name : tagNames)
        if (std::find(list.begin(), list.end(), upperCase(name)) == list.end()) list.push_back(upperCase(name));
    impl_->closeDb();  // tables already opened learn their new tags when reopened
}

void SqlConnection::closeTables() { impl_->closeDb(); }

void SqlConnection::execute(std::string_view sql, const std::vector<std::pair<std::string, SqlValue>>& params) {
    impl_->execute(sql, params);
}

// Looks only in the main folder. A name that is not plain gives false rather than an error.
bool SqlConnection::tableExists(std::string_view tableName) const {
    return isPlainTableName(tableName) && resolveDbfTable(impl_->context, "main", tableName).has_value();
}

std::string SqlConnection::quotedTableName(std::string_view tableName) const {
    if (!isPlainTableName(tableName))
        throw SqlError("Nome de tabela inválido: \"" + std::string(tableName) +
                       "\" (use só letras, dígitos e _ - . $ #, sem caminho)");
    if (!resolveDbfTable(impl_->context, "main", tableName))
        throw SqlError("Tabela não encontrada na pasta " + impl_->folder.string() + ": " + std::string(tableName));
    return quoteIdentifier(tableName);
}

// Accepts only absolute paths that resolve to a DBF table. The path itself becomes the identifier,
// which createMissingTable keeps whole because it contains a separator.
std::string SqlConnection::quotedTablePath(const fs::path& file) const {
    if (!file.is_absolute() || !resolveDbfTable(impl_->context, "main", file.string()))
        throw SqlError("Tabela não encontrada: " + file.string());
    return quoteIdentifier(file.string());
}

// ---- SqlQuery ------------------------------------------------------------------------------

struct SqlQuery::Impl final : OpenStatement {
    SqlConnection* connection = nullptr;
    // sql() joins these lines with newlines.
    std::vector<std::string> lines;
    Params params;
    sqlite3_stmt* stmt = nullptr;
    bool open = false;
    // True when no statement is left to step. It starts true so a query that was never opened
    // reads nothing.
    bool done = true;
    std::vector<std::string> names;
    RowStore rows;
    std::size_t current = 0;
    // Where each cell of the current row starts, worked out once per row.
    std::vector<const char*> cellStarts;
    // SIZE_MAX means cellStarts belongs to no row.
    std::size_t cellsRow = SIZE_MAX;

    std::string sql() const {
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i) text += '\n';
            text += lines[i];
        }
        return text;
    }

    void closeFromConnection() override { close(); }

    // Finalizes the statement, leaves the connection's set and forgets the names and rows, so a
    // closed query reads as empty and eof().
    void close() {
        if (stmt) sqlite3_finalize(stmt);
        stmt = nullptr;
        // The query is erased only when open, the state in which open() inserted it.
        if (open && connection) connection->impl().statements.erase(this);
        open = false;
        done = true;
        names.clear();
        rows.clear();
        cellsRow = SIZE_MAX;
        current = 0;
    }

    // Steps once. A row is appended to the store; the end or an error finalizes the statement and
    // sets done. An error is then thrown with the message captured before finalizing.
    void fetch() {
        if (done || !stmt) return;
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            rows.append(stmt, int(names.size()));
            return;
        }
        std::string message = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(sqlite3_db_handle(stmt));
        sqlite3_finalize(stmt);
        stmt = nullptr;
        done = true;
        if (rc != SQLITE_DONE) throw SqlError(message);
    }

    // Whether there is a row under the cursor, reading it from SQLite when it is the next one.
    bool row() {
        // Reads at most one row, and only when the cursor sits just past the rows already stored.
        if (current >= rows.size()) fetch();
        return current < rows.size();
    }

    // The cell of a column (index checked by the caller) in the row under the cursor, or null
    // past the end.
    const char* cell(std::size_t index) {
        if (!row()) return nullptr;
        if (cellsRow != current) {
            rows.cells(current, int(names.size()), cellStarts);
            cellsRow = current;
        }
        return cellStarts[index];
    }

    // The cell of a field by name in the row under the cursor (null past the end);
    // MissingFieldError when the result has no such field.
    const char* cellOf(std::string_view field) {
        const int index = indexOf(field);
        if (index < 0) throw MissingFieldError("campo " + std::string(field) + " não existe no resultado da consulta");
        return cell(std::size_t(index));
    }

    int indexOf(std::string_view field) const {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (equalsNoCase(names[i], field)) return int(i);
        return -1;
    }
};

SqlQuery::SqlQuery(SqlConnection& connection) : impl_(std::make_unique<Impl>()) { impl_->connection = &connection; }

SqlQuery::~SqlQuery() { impl_->close(); }

void SqlQuery::clear() {
    impl_->close();
    impl_->lines.clear();
    impl_->params.clear();
}

void SqlQuery::add(std::string_view line) { impl_->lines.emplace_back(line); }

std::string SqlQuery::sql() const { return impl_->sql(); }

// Accepts the name with or without :, @ or $ and replaces an earlier value of the same name,
// ignoring case. So setParam(":COD", 1) followed by setParam("cod", 2) leaves one parameter named
// COD holding 2.
void SqlQuery::setParam(std::string_view name, SqlValue value) {
    if (!name.empty() && (name[0] == ':' || name[0] == '@' || name[0] == '$')) name.remove_prefix(1);
    for (auto& [key, v] : impl_->params)
        if (equalsNoCase(key, name)) {
            v = std::move(value);
            return;
        }
    impl_->params.emplace_back(std::string(name), std::move(value));
}

// Closes any earlier result, then prepares, binds (finalizing if binding throws) and registers the
// query with the connection before the first step. Column names are taken next and the first row
// is read, so a failing query throws from open() and ends closed.
void SqlQuery::open() {
    Impl& d = *impl_;
    d.close();
    auto& connection = d.connection->impl();
    sqlite3_stmt* stmt = connection.prepare(d.sql());
    try {
        SqlConnection::Impl::bind(stmt, d.params);
    } catch (...) {
        sqlite3_finalize(stmt);
        throw;
    }
    d.stmt = stmt;
    d.done = false;
    d.open = true;
    connection.statements.insert(&d);
    const int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(stmt, i);
        d.names.emplace_back(name ? name : "");
    }
    try {
        d.row();  // the first row, so a failing query fails here
    } catch (...) {
        d.close();
        throw;
    }
}

// Closes any open result and runs the text through the connection's execute(), so ALTER TABLE
// works here and any rows are discarded.
void SqlQuery::execSql() {
    impl_->close();
    impl_->connection->impl().execute(impl_->sql(), impl_->params);
}

void SqlQuery::close() { impl_->close(); }

bool SqlQuery::isOpen() const { return impl_->open; }

// Runs EXPLAIN QUERY PLAN over the text; columns 0, 1 and 3 are id, parent and detail. Each line
// is indented two spaces per level, one more than its parent's level, or 0 for an unseen parent.
// Example: id 2 with parent 0 is level 0; id 5 with parent 2 is level 1. Parameters are left
// unbound.
std::string SqlQuery::plan() {
    auto& connection = impl_->connection->impl();
    sqlite3_stmt* stmt = connection.prepare("EXPLAIN QUERY PLAN " + impl_->sql());
    std::map<int, int> depth;
    std::string text;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const int id = sqlite3_column_int(stmt, 0);
        const int parent = sqlite3_column_int(stmt, 1);
        const int level = depth.count(parent) ? depth[parent] + 1 : 0;
        depth[id] = level;
        const auto* detail = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3));
        if (!text.empty()) text += '\n';
        text += std::string(std::size_t(level) * 2, ' ') + (detail ? detail : "");
    }
    std::string message = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(sqlite3_db_handle(stmt));
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) throw SqlError(message);
    return text;
}

// Rewinds without re-running the query, because every row read so far stays in the RowStore.
void SqlQuery::first() { impl_->current = 0; }

void SqlQuery::next() {
    // The cursor advances only while a row is under it, so past the end it stays put.
    if (impl_->row()) ++impl_->current;
}

bool SqlQuery::eof() { return !impl_->open || !impl_->row(); }

// Reads forward until the row is stored or the result ends. current is set even past the end,
// where eof() then reports true.
bool SqlQuery::moveTo(std::size_t row) {
    if (!impl_->open) return false;
    while (impl_->rows.size() <= row && !impl_->done) impl_->fetch();
    impl_->current = row;
    return row < impl_->rows.size();
}

std::size_t SqlQuery::rowsRead() const { return impl_->rows.size(); }

bool SqlQuery::allRead() const { return impl_->done; }

// Reads every remaining row into the store before counting.
std::size_t SqlQuery::rowCount() {
    while (!impl_->done) impl_->fetch();
    return impl_->rows.size();
}

int SqlQuery::fieldCount() const { return int(impl_->names.size()); }

std::string SqlQuery::fieldName(int index) const {
    if (index < 0 || std::size_t(index) >= impl_->names.size())
        throw MissingFieldError("campo " + std::to_string(index) + " fora do resultado");
    return impl_->names[std::size_t(index)];
}

bool SqlQuery::hasField(std::string_view name) const { return impl_->indexOf(name) >= 0; }

// Gives NULL past the end; an unknown field throws MissingFieldError.
SqlValue SqlQuery::value(std::string_view field) const {
    const char* cell = impl_->cellOf(field);
    return cell ? RowStore::value(cell) : SqlValue(std::monostate{});
}

SqlValue SqlQuery::valueAt(int index) const {
    if (index < 0 || std::size_t(index) >= impl_->names.size())
        throw MissingFieldError("campo " + std::to_string(index) + " fora do resultado");
    const char* cell = impl_->cell(std::size_t(index));
    return cell ? RowStore::value(cell) : SqlValue(std::monostate{});
}

std::string SqlQuery::textAt(int index) const {
    if (index < 0 || std::size_t(index) >= impl_->names.size())
        throw MissingFieldError("campo " + std::to_string(index) + " fora do resultado");
    const char* cell = impl_->cell(std::size_t(index));
    return cell ? RowStore::textOf(cell) : std::string();
}

std::string SqlQuery::text(std::string_view field) const {
    const char* cell = impl_->cellOf(field);
    return cell ? RowStore::textOf(cell) : std::string();
}

// Integers come back as they are, and reals are rounded half away from zero (2.5 gives 3). Text is
// trimmed of spaces and read as an integer, or as a real and then rounded ('12.6' gives 13). Blank
// text and NULL give 0; other text throws ValueError.
std::int64_t SqlQuery::integer(std::string_view field) const {
    const SqlValue v = value(field);
    if (const auto* n = std::get_if<std::int64_t>(&v)) return *n;
    if (const auto* d = std::get_if<double>(&v)) return std::llround(*d);
    if (const auto* s = std::get_if<std::string>(&v)) {
        std::string_view t = *s;
        while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
        while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
        if (t.empty()) return 0;
        std::int64_t out = 0;
        const auto result = std::from_chars(t.data(), t.data() + t.size(), out);
        if (result.ec == std::errc() && result.ptr == t.data() + t.size()) return out;
        double d = 0;
        const auto real = std::from_chars(t.data(), t.data() + t.size(), d);
        if (real.ec == std::errc() && real.ptr == t.data() + t.size()) return std::llround(d);
        throw ValueError("campo " + std::string(field) + " não é um número: " + *s);
    }
    return 0;
}

// Same conversions as integer() without rounding: text is read as a real, blank text and NULL give
// 0, and other text throws ValueError.
double SqlQuery::number(std::string_view field) const {
    const SqlValue v = value(field);
    if (const auto* n = std::get_if<std::int64_t>(&v)) return double(*n);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* s = std::get_if<std::string>(&v)) {
        std::string_view t = *s;
        while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
        while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
        if (t.empty()) return 0;
        double d = 0;
        const auto result = std::from_chars(t.data(), t.data() + t.size(), d);
        if (result.ec == std::errc() && result.ptr == t.data() + t.size()) return d;
        throw ValueError("campo " + std::string(field) + " não é um número: " + *s);
    }
    return 0;
}

// Only text is read as a date. Empty text, NULL and numbers give no date; text parseDate rejects
// throws ValueError.
std::optional<Date> SqlQuery::date(std::string_view field) const {
    const SqlValue v = value(field);
    if (const auto* s = std::get_if<std::string>(&v)) {
        if (s->empty()) return std::nullopt;
        if (auto d = parseDate(*s)) return d;
        throw ValueError("campo " + std::string(field) + " não é uma data: " + *s);
    }
    return std::nullopt;
}

// Also true past the end, where value() gives NULL; an unknown field throws MissingFieldError.
bool SqlQuery::isNull(std::string_view field) const { return std::holds_alternative<std::monostate>(value(field)); }

}  // namespace store
