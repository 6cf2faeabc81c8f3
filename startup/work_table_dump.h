#pragma once
// The work tables as JSON, for the scripted front end's --dump: {"XDADOS": [{FIELD: value}],
// "XITEM": [...]}, values typed as dbftool dump prints them (C text without trailing blanks,
// N numbers, D "YYYY-MM-DD", L true/false, blanks null).
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "startup/table_object.h"
#include "ui/form_model.h"

namespace startup {

// Each entry: the key to write and the table object; a table whose file is missing gives [].
// extraJson, when given, is a JSON object whose members are added after the tables (a screen's
// in-memory lists).
std::string dumpTablesJson(const std::vector<std::pair<std::string, TableObject*>>& tables,
                           const std::string& extraJson = {});

// Writes FOLDER/worktables.json (the folder is created when missing).
void writeWorkTablesDump(const std::filesystem::path& folder,
                         const std::vector<std::pair<std::string, TableObject*>>& tables,
                         const std::string& extraJson = {});

// A window's grids as the clerk sees them, for the same --dump: {"GRID": {"columns": [captions],
// "rows": [[display text]]}, ..., "labels": {CAPTION: TEXT}} (labels: extra captioned values the
// window shows outside its grids, such as the amounts of the import screen's Valores page).
std::string dumpScreenJson(ui::FormModel& window, const std::vector<std::pair<std::string, std::string>>& labels = {});

// Writes FOLDER/screen.json (the folder is created when missing).
void writeScreenDump(const std::filesystem::path& folder, ui::FormModel& window,
                     const std::vector<std::pair<std::string, std::string>>& labels = {});

}  // namespace startup
