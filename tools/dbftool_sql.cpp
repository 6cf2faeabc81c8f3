/*
 * Runs one SQL query over the DBF tables of a folder and prints the result, or SQLite's plan for
 * it. It parses the options, opens a connection, and adds the extra tags before it builds the
 * query. It binds every parameter as text, then writes a header row and one tab-separated row per
 * record. It exits with 2 for bad arguments, 1 when the store throws and 0 otherwise.
 */
#include "tools/dbftool_sql.h"

#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/sql_connection.h"

namespace {

constexpr const char* kUsage =
    "uso: dbftool sql PASTA \"CONSULTA\" [--param nome=valor ...] [--plan] [--tags TABELA=TAG,...]\n"
    "  Executa a consulta sobre as tabelas DBF da pasta e imprime as linhas separadas por\n"
    "  tabulação, com uma linha de cabeçalho; --plan imprime o plano de execução do SQLite.\n"
    "  --tags abre, além das do catálogo, estas tags (arquivos .cdx de uma tag) da tabela.\n"
    "  Valores de --param entram como texto, sempre como parâmetros (:nome) da consulta.\n"
    "  Na saída, tabulação, quebra de linha e barra invertida aparecem como \\t, \\n, \\r e \\\\.\n";

// One field of the output: tabs and line breaks inside a value must not split the row.
std::string escaped(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        // Escaping the backslash too keeps the output reversible: a value holding a backslash
        // followed by t prints as \\t, which is distinct from an escaped tab.
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

int runDbftoolSql(int argc, char** argv) {
    // argv[0] is "sql", so fewer than three entries means the folder or the query is missing.
    if (argc < 3) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string folder = argv[1];
    const std::string sql = argv[2];
    bool showPlan = false;
    std::vector<std::pair<std::string, std::string>> params;
    std::vector<std::pair<std::string, std::vector<std::string>>> tags;
    for (int i = 3; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--plan") {
            showPlan = true;
        } else if (arg == "--param" && i + 1 < argc) {
            const std::string_view pair = argv[++i];
            const std::size_t equals = pair.find('=');
            // equals == 0 rejects an empty name, but the value may be empty: "a=" binds a to "".
            if (equals == std::string_view::npos || equals == 0) {
                std::cerr << "dbftool sql: --param espera nome=valor, recebeu \"" << pair << "\"\n";
                return 2;
            }
            params.emplace_back(std::string(pair.substr(0, equals)), std::string(pair.substr(equals + 1)));
        } else if (arg == "--tags" && i + 1 < argc) {
            const std::string_view pair = argv[++i];
            const std::size_t equals = pair.find('=');
            if (equals == std::string_view::npos || equals == 0) {
                std::cerr << "dbftool sql: --tags espera TABELA=TAG,..., recebeu \"" << pair << "\"\n";
                return 2;
            }
            std::vector<std::string> names;
            std::string_view list = pair.substr(equals + 1);
            // Empty items are dropped. "T=x,,y" gives x and y, and a trailing comma in "x," ends
            // the loop with just x. "T=" still adds T with no tags.
            while (!list.empty()) {
                const std::size_t comma = list.find(',');
                if (comma != 0) names.emplace_back(list.substr(0, comma));
                if (comma == std::string_view::npos) break;
                list.remove_prefix(comma + 1);
            }
            tags.emplace_back(std::string(pair.substr(0, equals)), names);
        } else {
            std::cerr << "dbftool sql: opção desconhecida \"" << arg << "\"\n" << kUsage;
            return 2;
        }
    }
    try {
        store::SqlConnection connection(folder);
        for (const auto& [table, names] : tags) connection.addTableTags(table, names);
        store::SqlQuery query(connection);
        query.add(sql);
        for (const auto& [name, value] : params) query.setParam(name, value);
        // The plan is printed without open(), so the query never runs.
        if (showPlan) {
            std::cout << query.plan() << "\n";
            return 0;
        }
        query.open();
        for (int i = 0; i < query.fieldCount(); ++i) std::cout << (i ? "\t" : "") << escaped(query.fieldName(i));
        std::cout << "\n";
        for (; !query.eof(); query.next()) {
            for (int i = 0; i < query.fieldCount(); ++i)
                std::cout << (i ? "\t" : "") << escaped(query.textAt(i));
            std::cout << "\n";
        }
    } catch (const std::exception& e) {
        std::cerr << "dbftool sql: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
