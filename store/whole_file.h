#pragma once
// A whole file read into memory: the bytes as they are, no text conversion. A file that cannot
// be opened reads as empty; callers that must tell "missing" from "empty" check first.
#include <filesystem>
#include <string>

namespace store {

std::string readWholeFile(const std::filesystem::path& file);

}  // namespace store
