/*
 * Checks that an NF-e access key is exactly 44 ASCII digits before it becomes a file name, and
 * builds that name. It also copies a file by reading it whole and handing the bytes to
 * writeFileReplacing.
 */
#include "entry_import/archive_file.h"

#include "store/whole_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace entry_import {

namespace fs = std::filesystem;

bool isAccessKey(std::string_view key) {
    return key.size() == 44 && std::all_of(key.begin(), key.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

fs::path fileNamedAfterKey(const fs::path& folder, std::string_view key) {
    if (!isAccessKey(key)) throw InvalidKeyError(std::string(kMsgChaveInvalida) + std::string(key));
    return folder / (std::string(key) + ".xml");
}

namespace {

std::string systemError(const std::string& what, const fs::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

void copyFileReplacing(const fs::path& source, const fs::path& target) {
    const std::optional<std::string> bytes = store::tryReadWholeFile(source);
    // A failed read becomes a runtime_error carrying the path and the strerror text of whatever
    // errno holds after the read.
    if (!bytes) throw std::runtime_error(systemError("Não foi possível ler", source));
    writeFileReplacing(target, *bytes);
}

}  // namespace entry_import
