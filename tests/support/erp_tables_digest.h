#pragma once
// One digest of every table and index file (DBF, CDX) in the given folders, less the files a run
// may change on its own (its work tables, the session log): a refused read must leave it as it was.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/text.h"
#include "store/whole_file.h"

namespace fixture {

// ownFile gets a file name in upper case and tells whether the run may change that file.
inline std::size_t erpTablesDigest(const std::vector<std::filesystem::path>& folders,
                                   const std::function<bool(const std::string&)>& ownFile) {
    std::string all;
    for (const std::filesystem::path& folder : folders) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = store::upperCase(entry.path().filename().string());
            const bool table = name.ends_with(".DBF") || name.ends_with(".CDX");
            if (entry.is_regular_file() && table && !ownFile(name)) files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        for (const auto& f : files) all += f.filename().string() + '\n' + store::readWholeFile(f);
    }
    return std::hash<std::string>{}(all);
}

}  // namespace fixture
