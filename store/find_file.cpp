/*
 * Finds a file in a folder whatever the case of its name. It tries cheap exact-name lookups before
 * one full scan of the folder, and answers with the name as the folder stores it.
 */
#include "store/find_file.h"

#include <cctype>
#include <string>
#include <system_error>
#include <vector>

#include "store/text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace store {

std::filesystem::path storedName(const std::filesystem::path& file) {
#ifdef _WIN32
    WIN32_FIND_DATAW found{};
    HANDLE h = ::FindFirstFileW(file.c_str(), &found);
    // A name that cannot be found is returned unchanged rather than reported as an error.
    if (h == INVALID_HANDLE_VALUE) return file;
    ::FindClose(h);
    // cFileName holds only the final component, so it is joined to the parent of the name asked
    // for.
    return file.parent_path() / found.cFileName;
#else
    return file;
#endif
}

std::optional<std::filesystem::path> findFileNoCase(const std::filesystem::path& folder,
                                                    std::string_view fileName,
                                                    std::string_view defaultExtension) {
    namespace fs = std::filesystem;
    fs::path full = folder / fs::path(std::string(fileName));
    fs::path dir = full.parent_path();
    std::string name = full.filename().string();
    // A fileName ending in a separator leaves no file name, so there is nothing to look for.
    if (name.empty()) return std::nullopt;
    std::vector<std::string> candidates{name};
    // With defaultExtension ".dbf", "item" becomes candidates "item" and "item.dbf". A name that
    // already has an extension gets no second candidate, so there are never more than two.
    if (!defaultExtension.empty() && fs::path(name).extension().empty())
        candidates.push_back(name + std::string(defaultExtension));
    std::error_code ec;
    for (const auto& candidate : candidates) {
        fs::path exact = dir / candidate;
        if (fs::is_regular_file(exact, ec)) return storedName(exact);
    }
    // The usual spellings first (ITEM.DBF, item.dbf), before reading the whole folder.
    for (const auto& candidate : candidates) {
        std::string up = upperCase(candidate), low = candidate;
        for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A variant equal to the candidate was already tried in the exact pass, so it is skipped.
        for (const auto& variant : {up, low}) {
            fs::path p = dir / variant;
            if (variant != candidate && fs::is_regular_file(p, ec)) return storedName(p);
        }
    }
    // An empty parent, from a bare file name and an empty folder, means the current directory.
    fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec);
    if (ec) return std::nullopt;
    std::optional<fs::path> found[2];
    for (const auto& entry : it) {
        std::string entryName = entry.path().filename().string();
        for (std::size_t i = 0; i < candidates.size(); ++i)
            if (!found[i] && equalsNoCase(entryName, candidates[i]) && entry.is_regular_file(ec))
                found[i] = entry.path();
    }
    // The name as given wins over the one with the default extension, whatever order the folder
    // lists them in.
    if (found[0]) return found[0];
    if (found[1]) return found[1];
    return std::nullopt;
}

}  // namespace store
