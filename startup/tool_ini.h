#pragma once
// The tool's own settings file, "ImportacaoXML.ini" in the program's folder: both import screens,
// the authenticity check, the portal and the item grid's column widths keep their settings there.
#include <filesystem>
#include <string>
#include <string_view>

#include "startup/ini_file.h"
#include "store/text.h"

namespace startup {

inline constexpr const char* kToolIniFileName = "ImportacaoXML.ini";

inline IniFile toolIni(const std::filesystem::path& programFolder) { return IniFile(programFolder / kToolIniFileName); }

// [DIRETORIO] CAMINHO, where the last XML was read from (the NF-e screen keeps the file, the
// CT-e screen the folder), trimmed; the open dialogs start there.
inline std::string lastXmlPath(const std::filesystem::path& programFolder) {
    return std::string(store::trimmed(toolIni(programFolder).readString("DIRETORIO", "CAMINHO")));
}
inline void keepLastXmlPath(const std::filesystem::path& programFolder, std::string_view path) {
    toolIni(programFolder).writeString("DIRETORIO", "CAMINHO", path);
}

}  // namespace startup
