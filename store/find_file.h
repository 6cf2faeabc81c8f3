#pragma once
// Files of the ERP's folders are named in any case (ITEM.DBF, item.dbf, Item.Dbf).
#include <filesystem>
#include <optional>
#include <string_view>

namespace store {

// A file in a folder whose name matches without regard to case ("item.dbf" finds ITEM.DBF).
// fileName may lack the extension; then defaultExtension (".dbf") is tried too.
std::optional<std::filesystem::path> findFileNoCase(const std::filesystem::path& folder,
                                                    std::string_view fileName,
                                                    std::string_view defaultExtension = "");

// The name of an existing file as its folder stores it: Windows finds "item.dbf" when asked for
// "ITEM.DBF" and would answer with the name asked for. Elsewhere the name is returned as given.
std::filesystem::path storedName(const std::filesystem::path& file);

}  // namespace store
