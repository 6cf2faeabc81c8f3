// dbftool: create, dump, index and check DBF tables and their CDX tags from the command line.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "store/dbf_table.h"
#include "store/dbf_value.h"
#include "store/tag_name.h"
#include "store/tag_repair.h"
#include "tools/dbftool_sql.h"

namespace {

using nlohmann::ordered_json;
using store::DbfTable;

// Usage text listing every command and its arguments. main prints it when no command matches the
// argument count.
const char* const kUsage =
    "uso:\n"
    "  dbftool create SPEC.json PASTA\n"
    "  dbftool dump PASTA TABELA [--json]\n"
    "  dbftool index PASTA TABELA TAG EXPRESSAO\n"
    "  dbftool check PASTA TABELA TAG...\n"
    "  dbftool keys PASTA TABELA TAG\n"
    "  dbftool repair PASTA TABELA [TAG...]\n"
    "  dbftool sql PASTA \"CONSULTA\" [--param nome=valor ...] [--plan]\n";

// Prints the usage and returns exit status 2.
int usage() {
    std::cerr << kUsage;
    return 2;
}

// JSON text of a value, used in error messages.
std::string describe(const ordered_json& v) { return v.dump(); }

// One value of SPEC.json into the current record, typed by the field.
void setValue(DbfTable& table, const store::FieldDef& field, const ordered_json& v) {
    const std::string& name = field.name;
    // JSON null blanks the field, whatever its type.
    if (v.is_null()) {
        table.setBlank(name);
        return;
    }
    // N and F take an integer, an unsigned number, a float, or text. Anything else throws
    // store::ValueError, which main reports with exit status 1.
    switch (field.type) {
        case 'N':
        case 'F':
            if (v.is_number_integer())
                table.setInteger(name, v.get<std::int64_t>());
            else if (v.is_number_unsigned())
                table.setInteger(name, static_cast<std::int64_t>(v.get<std::uint64_t>()));
            else if (v.is_number_float())
                table.setNumber(name, v.get<double>());
            else if (v.is_string())
                table.setText(name, v.get<std::string>());
            else
                throw store::ValueError("Valor " + describe(v) + " não é um número para o campo " + name);
            return;
        // D fields take only strings, which are passed to the table as text.
        case 'D':
            if (!v.is_string())
                throw store::ValueError("Valor " + describe(v) + " não é uma data para o campo " + name);
            table.setText(name, v.get<std::string>());
            return;
        // L fields take a boolean, or text passed on as it is.
        case 'L':
            if (v.is_boolean())
                table.setLogical(name, v.get<bool>());
            else if (v.is_string())
                table.setText(name, v.get<std::string>());
            else
                throw store::ValueError("Valor " + describe(v) + " não é lógico para o campo " + name);
            return;
        // Other types store strings as they are and any other JSON value as its dump. For example,
        // 5 in a C field becomes "5".
        default:
            table.setText(name, v.is_string() ? v.get<std::string>() : v.dump());
    }
}

// Parses SPEC.json, defines the fields, creates the table, then reopens it exclusively to add
// records, delete records and build tags. Deletions refer to records appended before them, and
// tags are built after the records are in place.
int create(const std::string& specFile, const std::string& folder) {
    std::ifstream in(specFile, std::ios::binary);
    if (!in) {
        std::cerr << "dbftool: não foi possível ler " << specFile << "\n";
        return 1;
    }
    ordered_json spec;
    try {
        spec = ordered_json::parse(in);
    } catch (const std::exception& e) {
        std::cerr << "dbftool: " << specFile << " não é um JSON válido: " << e.what() << "\n";
        return 1;
    }
    if (!spec.is_object() || !spec.contains("table") || !spec.contains("fields") || !spec["fields"].is_array()) {
        std::cerr << "dbftool: " << specFile << " precisa de \"table\" e \"fields\"\n";
        return 1;
    }
    // get<std::string> throws when "table" is not a string. The exception reaches main, which
    // prints it and returns 1.
    std::string tableName = spec["table"].get<std::string>();
    // Without "codepage" the table uses Cp850. An unknown name maps to None and is refused.
    store::CodePage page = store::CodePage::Cp850;
    if (spec.contains("codepage")) {
        page = store::codePageFromName(spec["codepage"].get<std::string>());
        if (page == store::CodePage::None) {
            std::cerr << "dbftool: página de código desconhecida: " << spec["codepage"] << "\n";
            return 1;
        }
    }
    const auto& fields = spec["fields"];
    store::TableCreator creator;
    // The number of fields is given to the creator before any field is added.
    if (!creator.begin(2, static_cast<int>(fields.size()))) {
        std::cerr << "dbftool: " << creator.lastError() << "\n";
        return 1;
    }
    for (const auto& f : fields) {
        // Each field is [name, type, width] with an optional fourth element for decimals, which
        // defaults to 0.
        if (!f.is_array() || f.size() < 3) {
            std::cerr << "dbftool: campo mal descrito: " << f.dump() << "\n";
            return 1;
        }
        std::string type = f[1].get<std::string>();
        int decimals = f.size() > 3 ? f[3].get<int>() : 0;
        // The type must be a single character. When the creator gives no error text, the message
        // names the type instead.
        if (type.size() != 1 || !creator.addField(f[0].get<std::string>(), type[0], f[2].get<int>(), decimals)) {
            std::cerr << "dbftool: " << (creator.lastError().empty() ? "tipo inválido " + type : creator.lastError())
                      << "\n";
            return 1;
        }
    }
    if (!creator.execute(folder, tableName, page)) {
        std::cerr << "dbftool: " << creator.lastError() << "\n";
        return 1;
    }

    DbfTable table;
    table.open(folder, tableName, store::OpenMode::Exclusive);
    const auto& defs = table.fields();
    std::size_t rows = 0;
    if (spec.contains("records")) {
        for (const auto& rec : spec["records"]) {
            // A record may hold fewer values than there are fields, and only the leading fields
            // are set. More values than fields stops creation, with records counted from 1 in the
            // message.
            if (!rec.is_array() || rec.size() > defs.size()) {
                std::cerr << "dbftool: registro " << rows + 1 << " com mais valores que campos\n";
                return 1;
            }
            table.append();
            for (std::size_t i = 0; i < rec.size(); ++i) setValue(table, defs[i], rec[i]);
            table.post();
            ++rows;
        }
    }
    if (spec.contains("deleted")) {
        for (const auto& n : spec["deleted"]) {
            // "deleted" lists record numbers. A number that go cannot reach stops creation with
            // status 1.
            auto r = n.get<std::uint32_t>();
            if (!table.go(r)) {
                std::cerr << "dbftool: registro " << r << " a excluir não existe\n";
                return 1;
            }
            table.deleteRecord();
        }
    }
    if (spec.contains("tags")) {
        // Each tag is a [name, expression] pair.
        for (const auto& t : spec["tags"]) table.createTag(t[0].get<std::string>(), t[1].get<std::string>());
    }
    std::cout << table.tableName() << ": " << rows << " registros, " << table.openTagNames().size()
              << " índices\n";
    return 0;
}

// A JSON value for field i of the current record. Blank fields become null except C fields, which
// always return their text.
ordered_json typedValue(const DbfTable& table, int i) {
    const store::FieldDef& f = table.fields()[i];
    if (table.isBlank(i) && f.type != 'C') return nullptr;
    switch (f.type) {
        case 'N':
        case 'F':
        case 'I':
        case 'B':
        case 'Y':
            if (f.decimals == 0 && (f.type == 'N' || f.type == 'F' || f.type == 'I')) {
                double v = table.number(i);
                if (v >= -9e15 && v <= 9e15) return static_cast<std::int64_t>(v);
            }
            return table.number(i);
        case 'D': {
            auto d = table.date(i);
            // A date the table cannot return becomes null.
            if (!d) return nullptr;
            return d->toIso();
        }
        case 'L': {
            std::string t = table.text(i);
            // Logical fields: empty text gives null, "T" gives true, and any other text gives
            // false.
            if (t.empty()) return nullptr;
            return t == "T";
        }
        default:
            return table.text(i);
    }
}

// With --json, prints one JSON object holding the field definitions and, for each record visited,
// its _recno and typed values. Otherwise, prints a header and tab-separated raw text.
int dump(const std::string& folder, const std::string& name, bool json) {
    DbfTable table;
    table.open(folder, name);
    const auto& defs = table.fields();
    if (json) {
        ordered_json out;
        out["fields"] = ordered_json::array();
        for (const auto& f : defs)
            out["fields"].push_back({f.name, std::string(1, f.type), f.width, f.decimals});
        out["records"] = ordered_json::array();
        for (table.first(); !table.eof(); table.next()) {
            ordered_json row;
            // _recno is the record number, so rows can be matched against other commands such as
            // keys.
            row["_recno"] = table.recno();
            for (std::size_t i = 0; i < defs.size(); ++i) row[defs[i].name] = typedValue(table, static_cast<int>(i));
            out["records"].push_back(std::move(row));
        }
        std::cout << out.dump() << "\n";
        return 0;
    }
    // Only Cp850 and Cp1252 have names here. Any other code page is printed as "nenhuma".
    const char* page = table.codePage() == store::CodePage::Cp850 ? "cp850"
                       : table.codePage() == store::CodePage::Cp1252 ? "cp1252" : "nenhuma";
    std::cout << "Tabela " << table.tableName() << " (" << table.path().filename().string() << ", " << page
              << ", " << table.physicalCount() << " registros no arquivo, " << table.recordCount()
              << " ativos)\n";
    for (const auto& f : defs)
        std::cout << "  " << f.name << " " << f.type << " " << f.width << " " << f.decimals << "\n";
    std::cout << "_recno";
    for (const auto& f : defs) std::cout << "\t" << f.name;
    std::cout << "\n";
    // Walks from first() until eof(), printing each field's text after the record number.
    for (table.first(); !table.eof(); table.next()) {
        std::cout << table.recno();
        for (std::size_t i = 0; i < defs.size(); ++i) std::cout << "\t" << table.text(static_cast<int>(i));
        std::cout << "\n";
    }
    return 0;
}

// Strips the argument to the bare tag name, builds the tag on the table and prints how many keys
// it got.
int index(const std::string& folder, const std::string& name, const std::string& tagArgument,
          const std::string& expr) {
    const std::string tag = store::bareTagName(tagArgument);
    DbfTable table;
    table.open(folder, name);
    table.createTag(tag, expr);
    std::cout << tag << ": " << table.tag(tag)->entries().size() << " chaves\n";
    return 0;
}

// Orders entries by key bytes and then by record number. Two equal entries are therefore not
// "less", and checkTag reports them as out of order.
bool entryLess(const store::KeyEntry& a, const store::KeyEntry& b) {
    int c = a.key.compare(b.key);
    return c < 0 || (c == 0 && a.recno < b.recno);
}

// Walks one tag against the table: order, count, and each record's key present once.
bool checkTag(DbfTable& table, const std::string& tagArgument) {
    // tagName starts as the raw argument, so an error from bareTagName still names what the user
    // typed.
    std::string tagName = tagArgument;
    try {
        tagName = store::bareTagName(tagArgument);
        table.openTag(tagName);
    } catch (const store::StoreError& e) {
        std::cout << tagName << ": ERRO " << e.what() << "\n";
        return false;
    }
    store::CdxTag* tag = table.tag(tagName);
    try {
        // The structure is verified before the keys are read.
        tag->verify();
    } catch (const store::StoreError& e) {
        // Pages that do not make a tree are not walked: their links may go round for ever.
        std::cout << tag->tagName() << ": ERRO " << e.what() << "\n";
        return false;
    }
    std::vector<std::string> problems;
    std::vector<store::KeyEntry> entries;
    try {
        // A failure to read the entries becomes a problem, and the checks go on with no entries.
        entries = tag->entries();
    } catch (const store::StoreError& e) {
        problems.push_back(e.what());
    }
    // Only the first break in order is reported. Its position counts from 1; for example, entries
    // 2 and 3 swapped report position 3.
    for (std::size_t i = 1; i < entries.size(); ++i)
        if (!entryLess(entries[i - 1], entries[i])) {
            problems.push_back("chaves fora de ordem na posição " + std::to_string(i + 1) + " (registro " +
                               std::to_string(entries[i].recno) + ")");
            break;
        }
    // A tag whose expression cannot be evaluated is reported, and its keys are not recomputed.
    const store::Expression* expr = table.tagExpression(tagName);
    std::uint32_t total = table.physicalCount();
    if (!expr) {
        problems.push_back("a expressão '" + tag->expressionText() + "' não pode ser avaliada");
    } else {
        std::optional<store::Expression> condition;
        // With a FOR condition, records that fail it are neither expected nor reported as missing.
        if (!tag->forExpressionText().empty())
            condition.emplace(store::Expression::compile(tag->forExpressionText(), table.layout()));
        std::vector<store::KeyEntry> expected;
        expected.reserve(total);
        std::string key;
        // Sized total+1 so that record numbers 1..total index the vectors directly.
        std::vector<std::uint8_t> deleted(total + 1, 0), wanted(total + 1, 0);
        for (std::uint32_t r = 1; r <= total; ++r) {
            table.go(r);
            const std::uint8_t* rec = table.rawRecord();
            // A record is marked deleted when its first byte is '*'. Deleted records still enter
            // expected when they pass the condition.
            deleted[r] = rec[0] == '*';
            if (condition && !condition->test(rec)) continue;
            expr->key(rec, key);
            expected.push_back({key, r});
            wanted[r] = 1;
        }
        std::vector<int> seen(total + 1, 0);
        for (const auto& e : entries) {
            // Keys pointing at record 0 or past the last record are reported, and are not counted
            // in seen.
            if (e.recno == 0 || e.recno > total)
                problems.push_back("chave aponta o registro " + std::to_string(e.recno) + ", fora da tabela");
            else
                ++seen[e.recno];
        }
        std::size_t missing = 0;
        // The scan stops once 20 problems are collected. Duplicates are always reported, but a
        // missing key only for records that are live and wanted.
        for (std::uint32_t r = 1; r <= total && problems.size() < 20; ++r) {
            if (seen[r] > 1) problems.push_back("registro " + std::to_string(r) + " aparece " +
                                                std::to_string(seen[r]) + " vezes");
            else if (seen[r] == 0 && !deleted[r] && wanted[r]) {
                problems.push_back("registro " + std::to_string(r) + " ausente do índice");
                ++missing;
            }
        }
        // Any missing key adds one advice line pointing to dbftool repair.
        if (missing > 0)
            problems.push_back("índice desatualizado: faltam chaves de registros da tabela; refaça com dbftool repair");
        // Both lists are sorted copies, so the comparison below ignores the tag's own order, which
        // was checked above.
        std::sort(expected.begin(), expected.end(), entryLess);
        std::vector<store::KeyEntry> sortedEntries = entries;
        std::sort(sortedEntries.begin(), sortedEntries.end(), entryLess);
        // The count is compared only when nothing else went wrong.
        if (problems.empty() && expected.size() != sortedEntries.size())
            problems.push_back("o índice tem " + std::to_string(sortedEntries.size()) + " chaves; a tabela pede " +
                               std::to_string(expected.size()));
        // Only the first pair that differs is reported, named by the record number of the expected
        // entry.
        if (problems.empty()) {
            for (std::size_t i = 0; i < expected.size(); ++i)
                if (expected[i].key != sortedEntries[i].key || expected[i].recno != sortedEntries[i].recno) {
                    problems.push_back("chave do registro " + std::to_string(expected[i].recno) +
                                       " difere da calculada");
                    break;
                }
        }
    }
    if (problems.empty()) {
        std::cout << tag->tagName() << ": ok (" << entries.size() << " chaves)\n";
        return true;
    }
    for (const auto& p : problems) std::cout << tag->tagName() << ": ERRO " << p << "\n";
    return false;
}

// Every tag is checked even after one fails, because checkTag runs before the && test. The exit
// status is 1 if any tag failed.
int check(const std::string& folder, const std::string& name, const std::vector<std::string>& tags) {
    DbfTable table;
    table.open(folder, name);
    bool ok = true;
    for (const auto& t : tags) ok = checkTag(table, t) && ok;
    return ok ? 0 : 1;
}

// Numeric keys are decoded and printed as the shortest decimal. Date keys are decoded as a Julian
// day and printed as DBF date text, with 0 printed as eight spaces. Other keys are converted from
// the table's code page to UTF-8.
std::string keyText(const std::string& key, const store::Expression* expr, store::CodePage page) {
    if (expr && expr->type() == store::Expression::Type::Numeric)
        return store::dbfvalue::shortestDecimal(store::decodeNumericKey(key));
    if (expr && expr->type() == store::Expression::Type::Date) {
        double jd = store::decodeNumericKey(key);
        if (jd == 0) return std::string(8, ' ');
        return store::Date::fromJulianDay(static_cast<long>(jd)).toDbf();
    }
    return store::toUtf8(key, page);
}

// Prints every entry in tag order as the key text, a tab and the record number.
int keys(const std::string& folder, const std::string& name, const std::string& tagArgument) {
    const std::string tagName = store::bareTagName(tagArgument);
    DbfTable table;
    table.open(folder, name);
    table.openTag(tagName);
    store::CdxTag* tag = table.tag(tagName);
    const store::Expression* expr = table.tagExpression(tagName);
    std::string out;
    for (const auto& e : tag->entries()) {
        out += keyText(e.key, expr, table.codePage());
        out += '\t';
        out += std::to_string(e.recno);
        out += '\n';
    }
    std::cout << out;
    return 0;
}

// Passes the tag list to store::repairTags even when it is empty, and prints each rebuilt tag with
// its key count and file name.
int repair(const std::string& folder, const std::string& name, const std::vector<std::string>& tags) {
    for (const auto& done : store::repairTags(folder, name, tags))
        std::cout << done.name << ": refeito (" << done.keys << " chaves, " << done.file.filename().string() << ")\n";
    return 0;
}

}  // namespace

// With no command, the usage is printed and the exit status is 2.
int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string command = argv[1];
    try {
        // sql gets argv shifted by one, so its argv[0] is "sql", and it checks its own arguments.
        if (command == "sql") return runDbftoolSql(argc - 1, argv + 1);
        // The other commands need their exact argument counts. Any mismatch falls through to the
        // usage and exit status 2.
        if (command == "create" && argc == 4) return create(argv[2], argv[3]);
        if (command == "dump" && (argc == 4 || (argc == 5 && std::strcmp(argv[4], "--json") == 0)))
            return dump(argv[2], argv[3], argc == 5);
        if (command == "index" && argc == 6) return index(argv[2], argv[3], argv[4], argv[5]);
        if (command == "check" && argc >= 5) return check(argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc));
        if (command == "keys" && argc == 5) return keys(argv[2], argv[3], argv[4]);
        if (command == "repair" && argc >= 4)
            return repair(argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc));
    } catch (const std::exception& e) {
        // Any exception thrown by a command is printed, and the exit status is 1.
        std::cerr << "dbftool: " << e.what() << "\n";
        return 1;
    }
    return usage();
}
