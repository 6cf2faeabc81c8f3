/*
 * Runs dbfread on a table through a python3 one-liner, and turns its output lines ("F" for each
 * field, "R" for the record count) into an OracleTable. Throws if python3 cannot start or the
 * script exits nonzero, with everything it printed.
 */
#pragma once
// Reads a DBF table with dbfread (a reader we did not write), run with /usr/bin/python3.
#include <array>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace fixture {

struct OracleTable {
    std::vector<std::string> fields;  // "NAME TYPE WIDTH DECIMALS", in order
    int records = 0;
};

inline OracleTable dbfread(const std::filesystem::path& table) {
    const std::string script =
        "import sys\n"
        "from dbfread import DBF\n"
        "t = DBF(sys.argv[1], char_decode_errors='replace')\n"
        "for f in t.fields: print('F', f.name, f.type, f.length, f.decimal_count)\n"
        "print('R', len(list(t)))\n";
    // The 2>&1 merges stderr, so a failure message carries dbfread's own error text.
    const std::string command = "/usr/bin/python3 -c \"" + script + "\" '" + table.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run python3");
    OracleTable result;
    std::array<char, 512> line{};
    std::string all;
    while (fgets(line.data(), static_cast<int>(line.size()), pipe)) {
        std::string s(line.data());
        all += s;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        // Other printed lines, such as warnings, are kept only in all, for the error message.
        if (s.rfind("F ", 0) == 0) result.fields.push_back(s.substr(2));
        else if (s.rfind("R ", 0) == 0) result.records = std::stoi(s.substr(2));
    }
    if (pclose(pipe) != 0) throw std::runtime_error("dbfread failed: " + all);
    return result;
}

}  // namespace fixture
