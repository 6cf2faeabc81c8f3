#pragma once
// Rebuilding a table's tags when they went stale or were damaged (a station that died in the
// middle of an append leaves its record without keys; the ERP's engine has the same window).
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace store {

struct RepairedTag {
    std::string name;             // upper case
    std::filesystem::path file;   // the file rebuilt, under its own name
    std::size_t keys = 0;
};

// Rebuilds tags of a table with the table open for exclusive use (LockedError while another
// process has it open). tagNames empty: the tags the catalogue lists for the table whose files
// exist. Each tag keeps its file's name, its key and FOR expressions and its unique and
// descending options, read from the file; a file whose header cannot be read takes the
// catalogue's expression. Each file is written beside the old one and put in its place in one
// rename. Throws StoreError when a tag cannot be rebuilt (nothing of that tag is changed).
std::vector<RepairedTag> repairTags(const std::filesystem::path& folder, std::string_view tableName,
                                    const std::vector<std::string>& tagNames = {});

}  // namespace store
