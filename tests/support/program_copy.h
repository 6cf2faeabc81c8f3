#pragma once
// A built program (notadesk unless named) placed inside a test's own folder, so what the program keeps beside
// itself (ImportacaoXML.ini and the last folder read) stays with the test instead of landing
// in build/bin for every later run. A hard link costs nothing; a copy when the folders are on
// different file systems.
#include <filesystem>
#include <mutex>
#include <system_error>

namespace test_support {

inline std::filesystem::path programIn(const std::filesystem::path& folder, const char* name = "notadesk") {
    namespace fs = std::filesystem;
    const fs::path built = fs::path(NOTADESK_BIN_DIR) / name;
    const fs::path placed = folder / "bin" / name;
    // Runs started at once (the concurrency tests) place it once.
    static std::mutex placing;
    const std::lock_guard<std::mutex> lock(placing);
    std::error_code ec;
    if (fs::exists(placed, ec)) return placed;
    fs::create_directories(placed.parent_path());
    fs::create_hard_link(built, placed, ec);
    if (ec) fs::copy_file(built, placed, fs::copy_options::overwrite_existing);
    return placed;
}

}  // namespace test_support
