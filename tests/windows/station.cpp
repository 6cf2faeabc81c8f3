// Another station for the Windows tests: a second process that opens the same tables as the
// test, as a clerk's second workstation would. It talks to the test through files in a folder
// they share (the test creates "go" or "release" files; the station creates "ready" files).
//
//   windows_station append FOLDER TABLE PREFIX COUNT MAPPING GO
//       opens TABLE with the tags MOVCOD and MOVNOM, waits for the file GO, then appends COUNT
//       records coded PREFIX0000001...; MAPPING 0 reads and writes through the file only
//   windows_station hold FOLDER TABLE RECNO READY RELEASE
//       starts editing record RECNO (holding its lock), creates READY, waits for RELEASE
//   windows_station exclusive FOLDER TABLE READY RELEASE
//       opens TABLE exclusively, creates READY, waits for RELEASE
//   windows_station open FOLDER TABLE
//       opens TABLE shared: exit 0 when it could, 3 when another station's open refused it
//   windows_station locate PARAMETER1 OUT
//       writes to OUT the company folder that PARAMETER1 names on this program's drive
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "startup/locations.h"
#include "store/dbf_table.h"
#include "store/errors.h"
#include "store/file_mapping.h"

namespace {

namespace fs = std::filesystem;

bool waitFor(const fs::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void touch(const fs::path& file) { std::ofstream(file) << "1"; }

int append(const fs::path& folder, const std::string& table, char prefix, int count, bool mapping,
           const fs::path& go) {
    store::setFileMappingEnabled(mapping);
    store::DbfTable t;
    t.open(folder, table);
    t.openTag("MOVCOD");
    t.openTag("MOVNOM");
    if (!waitFor(go)) return 4;
    for (int i = 1; i <= count; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "%c%07d", prefix, i);
        t.append();
        t.setText("CODIGO", code);
        t.setText("NOME", std::string("nome ") + static_cast<char>('a' + i % 26));
        t.post();
    }
    return 0;
}

int hold(const fs::path& folder, const std::string& table, std::uint32_t recno, const fs::path& ready,
         const fs::path& release) {
    store::DbfTable t;
    t.open(folder, table);
    if (!t.go(recno)) return 4;
    t.edit();
    touch(ready);
    if (!waitFor(release)) return 4;
    t.cancel();
    return 0;
}

int exclusive(const fs::path& folder, const std::string& table, const fs::path& ready, const fs::path& release) {
    store::DbfTable t;
    t.open(folder, table, store::OpenMode::Exclusive);
    touch(ready);
    return waitFor(release) ? 0 : 4;
}

int openShared(const fs::path& folder, const std::string& table) {
    try {
        store::DbfTable t;
        t.open(folder, table);
        return 0;
    } catch (const store::LockedError&) {
        return 3;
    }
}

int locate(const char* argv0, const std::string& parameter1, const fs::path& out) {
    const fs::path programFolder = startup::executableFolder(argv0);
    const auto l = startup::computeLocations(parameter1, startup::programDrive(programFolder), programFolder);
    const std::u8string text = l.companyDir.u8string();
    std::ofstream(out, std::ios::binary) << std::string(text.begin(), text.end());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "append" && argc == 8)
            return append(argv[2], argv[3], argv[4][0], std::atoi(argv[5]), std::string(argv[6]) != "0", argv[7]);
        if (command == "hold" && argc == 7)
            return hold(argv[2], argv[3], static_cast<std::uint32_t>(std::atoi(argv[4])), argv[5], argv[6]);
        if (command == "exclusive" && argc == 6) return exclusive(argv[2], argv[3], argv[4], argv[5]);
        if (command == "open" && argc == 4) return openShared(argv[2], argv[3]);
        if (command == "locate" && argc == 4) return locate(argv[0], argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "windows_station %s: %s\n", command.c_str(), e.what());
        return 1;
    }
    std::fprintf(stderr, "windows_station: unknown command\n");
    return 2;
}
