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

}  // namespace store
