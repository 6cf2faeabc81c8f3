/*
 * Reads up to four positional arguments, each missing one empty, and finds the folder they name on
 * this machine. Windows-style names are looked up under the program drive, and the default folder
 * is read from tabview.ini.
 */
#include "viewer/consulta_parametros.h"

#include "startup/ini_file.h"
#include "startup/locations.h"

namespace viewer {

ConsultaParametros lerParametros(const std::vector<std::string>& args) {
    auto at = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
    return {at(0), at(1), at(2), at(3)};
}

std::filesystem::path pastaLocal(std::string_view pasta, const std::filesystem::path& drive) {
    if (pasta.empty()) return {};
    // "D:\QAP\FIRMA4" counts as having a drive letter, so "\QAP\FIRMA4" is resolved under drive;
    // the letter itself is ignored.
    const bool driveLetter = pasta.size() >= 2 && pasta[1] == ':' &&
                             ((pasta[0] >= 'A' && pasta[0] <= 'Z') || (pasta[0] >= 'a' && pasta[0] <= 'z'));
    if (driveLetter) return startup::resolveUnder(drive, pasta.substr(2));
    // A backslash without a drive letter also marks a Windows name.
    if (pasta.find('\\') != std::string_view::npos) return startup::resolveUnder(drive, pasta);
    return std::filesystem::path(pasta);
}

std::string pastaPadrao(const std::filesystem::path& programFolder) {
    const startup::IniFile ini(startup::childNoCase(programFolder, "tabview.ini"));
    return ini.readString("CONSULTA", "PASTA_PADRAO", kPastaPadrao);
}

}  // namespace viewer
