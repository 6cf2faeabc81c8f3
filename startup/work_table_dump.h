#pragma once
// The work tables as JSON, for the scripted front end's --dump: {"XDADOS": [{FIELD: value}],
// "XITEM": [...]}, values typed as dbftool dump prints them (C text without trailing blanks,
// N numbers, D "YYYY-MM-DD", L true/false, blanks null).
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "startup/table_object.h"

namespace startup {

// Each entry: the key to write and the table object; a table whose file is missing gives [].
// extra: further members after the tables, each a key and its value as JSON text.
using DumpMembers = std::vector<std::pair<std::string, std::string>>;
std::string dumpTablesJson(const std::vector<std::pair<std::string, TableObject*>>& tables,
                           const DumpMembers& extra = {});

// Writes FOLDER/worktables.json (the folder is created when missing).
void writeWorkTablesDump(const std::filesystem::path& folder,
                         const std::vector<std::pair<std::string, TableObject*>>& tables,
                         const DumpMembers& extra = {});

}  // namespace startup
