#include "startup/locations.h"

#include <cstdlib>
#include <system_error>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "store/text.h"

namespace startup {

std::filesystem::path programDrive(const std::filesystem::path& programFolder) {
    if (const char* env = std::getenv("NOTADESK_DRIVE"); env && *env) return std::filesystem::path(env);
#ifdef _WIN32
    const std::string folder = programFolder.string();
    if (folder.size() >= 2 && folder[1] == ':') return std::filesystem::path(folder.substr(0, 2) + "\\");
    return programFolder.root_path();
#else
    (void)programFolder;
    return std::filesystem::path("/");
#endif
}

std::filesystem::path childNoCase(const std::filesystem::path& folder, std::string_view name) {
    std::error_code ec;
    const std::filesystem::path exact = folder / std::string(name);
    if (std::filesystem::exists(exact, ec)) return exact;
    const std::string want = store::lowerCase(name);
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string candidate = it->path().filename().string();
        if (store::lowerCase(candidate) == want) return folder / candidate;
    }
    return exact;
}

std::filesystem::path resolveUnder(const std::filesystem::path& drive, std::string_view windowsPath) {
    std::filesystem::path result = drive;
    std::string part;
    auto flush = [&] {
        if (part.empty() || part == ".") {
            part.clear();
            return;
        }
        result = part == ".." ? result.parent_path() : childNoCase(result, part);
        part.clear();
    };
    for (char c : windowsPath) {
        if (c == '\\' || c == '/') flush();
        else part += c;
    }
    flush();
    return result;
}

bool writableFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return false;
#ifdef _WIN32
    return true;  // folder attributes do not stop file creation there
#else
    return ::access(folder.c_str(), W_OK) == 0;
#endif
}

std::string rootWithoutDrive(std::string_view parameter1) {
    const auto at = store::lowerCase(parameter1).find("\\firma");
    if (at == std::string::npos) return {};
    return std::string(parameter1.substr(0, at + 1));
}

Locations computeLocations(std::string_view parameter1, const std::filesystem::path& drive,
                           const std::filesystem::path& programFolder) {
    Locations l;
    l.drive = drive;
    l.parameter1 = std::string(parameter1);
    l.programFolder = programFolder;
    l.companyDir = resolveUnder(drive, parameter1);
    l.diretorioRaiz = rootWithoutDrive(parameter1);
    if (!l.diretorioRaiz.empty()) {
        l.rootDir = resolveUnder(drive, l.diretorioRaiz);
        l.companyIni = childNoCase(l.rootDir, "NORVIX.INI");
    } else {
        // Without a root the ERP looks for the file in the drive's current directory.
        l.companyIni = childNoCase(std::filesystem::current_path(), "NORVIX.INI");
    }
    l.userIni = resolveUnder(drive, "\\Qap\\Norvix.ini");
    return l;
}

}  // namespace startup
