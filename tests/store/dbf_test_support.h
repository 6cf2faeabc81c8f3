#pragma once
// Helpers of the DBF tests: a scratch folder per test, small tables, file hashes, and the
// Debian Python readers run as second opinions.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>
#include <sys/wait.h>

#include "store/dbf_table.h"
#include "store/whole_file.h"

namespace dbftest {

inline std::filesystem::path makeScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dbftest-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    return std::filesystem::path(buf.data());
}

struct ScratchFolder {
    std::filesystem::path path = makeScratchFolder();
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

struct FieldSpec {
    const char* name;
    char type;
    int width;
    int decimals;
};

inline void createTable(const std::filesystem::path& folder, const std::string& name,
                        const std::vector<FieldSpec>& fields, store::CodePage page = store::CodePage::Cp850) {
    store::TableCreator creator;
    if (!creator.begin(2, static_cast<int>(fields.size()))) throw std::runtime_error(creator.lastError());
    for (const auto& f : fields)
        if (!creator.addField(f.name, f.type, f.width, f.decimals)) throw std::runtime_error(creator.lastError());
    if (!creator.execute(folder, name, page)) throw std::runtime_error(creator.lastError());
}

inline void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Contents of every file of a folder, to prove that nothing changed.
inline std::vector<std::pair<std::string, std::string>> snapshot(const std::filesystem::path& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        files.emplace_back(e.path().filename().string(), store::readWholeFile(e.path()));
    std::sort(files.begin(), files.end());
    return files;
}

struct RunResult {
    int status = -1;
    std::string out;
};

// Runs a command through the shell, capturing stdout (stderr goes to the test's log).
inline RunResult run(const std::string& command) {
    RunResult r;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Runs a Python script with the system interpreter (the one that has dbf and dbfread).
inline RunResult python(const std::filesystem::path& scratch, const std::string& script, const std::string& args) {
    auto file = scratch / "oracle.py";
    writeFile(file, script);
    return run("/usr/bin/python3 '" + file.string() + "' " + args);
}

}  // namespace dbftest
