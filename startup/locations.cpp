/*
 * Turns parameter 1 and the program drive into the run's paths. computeLocations joins parameter 1
 * to the drive with resolveUnder, which walks each part separated by a backslash or a slash
 * through childNoCase so that names match without regard to case. rootWithoutDrive cuts the root
 * out of parameter 1 at its first \FIRMA, and the company INI is looked up in that root or,
 * without one, in the current directory. programDrive and executableFolder supply the drive and
 * the program folder, with separate code on Windows and elsewhere.
 */
#include "startup/locations.h"

#include <cstdlib>
#include <system_error>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "store/find_file.h"
#include "store/text.h"

namespace startup {

std::filesystem::path programDrive(const std::filesystem::path& programFolder) {
    // An empty NOTADESK_DRIVE counts as unset.
    if (const char* env = std::getenv("NOTADESK_DRIVE"); env && *env) return std::filesystem::path(env);
#ifdef _WIN32
    // The program in "C:\Norvix\bin" has the drive "C:\"; one run from a share, as in
    // "\\server\share\bin", has "\\server\share\", the root a mapped drive letter would have had.
    const std::wstring folder = programFolder.wstring();
    if (folder.size() >= 2 && folder[1] == L':') return std::filesystem::path(folder.substr(0, 2) + L"\\");
    auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    // The loop stops at the separator that ends the share name: "\\server\share\bin" stops at
    // index 14, giving "\\server\share\"; "\\server\share" without a further separator keeps the
    // whole text.
    if (folder.size() > 2 && separator(folder[0]) && separator(folder[1])) {
        std::size_t parts = 0, i = 2;
        for (; i < folder.size(); ++i)
            if (separator(folder[i]) && ++parts == 2) break;
        return std::filesystem::path(folder.substr(0, i) + L"\\");
    }
    return programFolder.root_path();
#else
    (void)programFolder;
    return std::filesystem::path("/");
#endif
}

std::filesystem::path executableFolder(const char* argv0) {
    std::error_code ec;
#ifdef _WIN32
    // The module's own name, in UTF-16: argv[0] may be relative, or lack the drive.
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        // The name was cut short when the return equals the buffer size, so the buffer doubles
        // until it fits; a return of 0 falls back to argv0 made absolute.
        DWORD n = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) break;
        if (n < name.size()) {
            name.resize(n);
            return std::filesystem::path(name).parent_path();
        }
        name.resize(name.size() * 2);
    }
    return std::filesystem::absolute(argv0, ec).parent_path();
#else
    // Where /proc/self/exe cannot be read, argv0 is made absolute against the current directory.
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) self = std::filesystem::absolute(argv0, ec);
    return self.parent_path();
#endif
}

std::filesystem::path childNoCase(const std::filesystem::path& folder, std::string_view name) {
    std::error_code ec;
    const std::filesystem::path exact = folder / std::string(name);
    // An exact match wins; otherwise the folder is scanned for the first entry whose lowercased
    // name matches. An unreadable folder ends the scan, and a name not found comes back as
    // written.
    if (std::filesystem::exists(exact, ec)) return store::storedName(exact);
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
        // Empty parts from doubled or leading separators, and ".", are skipped; ".." climbs with
        // parent_path. "\QAP\FIRMA001" under "/" becomes "/qap/firma001" when those folders are
        // stored in lowercase.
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

std::filesystem::path companyXmlFolder(const std::filesystem::path& companyDir, std::string_view dirxmlent) {
    const std::string_view dir = store::trimmed(dirxmlent);
    return dir.empty() ? companyDir : resolveUnder(companyDir, dir);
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
    // "\QAP\FIRMA001" gives at = 4 and the root "\QAP\"; any part that starts with FIRMA matches,
    // such as "\X\FIRMAS".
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
    // userIni is always Qap\Norvix.ini under the drive, whatever parameter 1 holds.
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
