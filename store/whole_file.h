#pragma once
// A whole file read into memory: the bytes as they are, no text conversion.
#include <filesystem>
#include <optional>
#include <string>

namespace store {

// The bytes of the file, or nothing when it cannot be opened or read (missing, not allowed,
// a read error): callers that report that case use this one.
std::optional<std::string> tryReadWholeFile(const std::filesystem::path& file);

// The bytes of the file; a file that cannot be opened or read reads as empty.
std::string readWholeFile(const std::filesystem::path& file);

}  // namespace store
