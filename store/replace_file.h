#pragma once
// A file written whole or not at all: the bytes go to a temporary name in the same folder, are
// flushed to the disk, then renamed over the target, so a full disk or a crash never leaves half
// a file under the final name (the ERP reads these files as soon as they appear).
#include <filesystem>
#include <string_view>

namespace store {

// Throws std::runtime_error (Portuguese text) on failure; the target is then untouched.
void writeFileReplacing(const std::filesystem::path& target, std::string_view bytes);

}  // namespace store
