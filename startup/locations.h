#pragma once
// Where a run's data lives, from parameter 1 of the command line (a company directory without
// drive, such as \QAP\FIRMA001). The ERP writes Windows paths; on Windows the program drive is
// the drive of the program's own folder, elsewhere the folder named by NOTADESK_DRIVE plays the
// drive's root. Path parts are matched without regard to case, as on the ERP's file systems.
#include <filesystem>
#include <string>
#include <string_view>

namespace startup {

struct Locations {
    std::filesystem::path drive;          // the folder that plays the program drive's root
    std::string parameter1;               // as given
    std::filesystem::path companyDir;     // program drive + parameter 1
    std::filesystem::path rootDir;        // company directory up to "\FIRMA"; empty when absent
    std::string diretorioRaiz;            // parameter 1 up to and including the "\" before FIRMA
    std::filesystem::path companyIni;     // root + "NORVIX.INI"
    std::filesystem::path userIni;        // drive + "\Qap\Norvix.ini"
    std::filesystem::path programFolder;  // the program's own folder (ImportacaoXML.ini ...)
};

// The program drive: NOTADESK_DRIVE when set (also on Windows, for tests), otherwise the drive
// of the program's folder on Windows and "/" elsewhere.
std::filesystem::path programDrive(const std::filesystem::path& programFolder);

// The folder of the running program's executable (argv[0] only when the system cannot say).
std::filesystem::path executableFolder(const char* argv0);

// A Windows path without drive ("\QAP\FIRMA001", "Qap\Norvix.ini") under a drive folder, each
// part matched without regard to case (an exact match wins); parts not found are kept as written.
std::filesystem::path resolveUnder(const std::filesystem::path& drive, std::string_view windowsPath);

// The company's XML folder (the import's archive, the inbox's parent): the company INI's
// [AMBIENTE] DIRXMLENT, trimmed, under the company directory; the directory itself when empty.
std::filesystem::path companyXmlFolder(const std::filesystem::path& companyDir, std::string_view dirxmlent);

// A file or folder inside a folder, matched without regard to case (exact match first);
// folder / name when none exists.
std::filesystem::path childNoCase(const std::filesystem::path& folder, std::string_view name);

// parameter 1 up to and including the backslash that starts its first "\FIRMA" (any case);
// empty when there is none.
std::string rootWithoutDrive(std::string_view parameter1);

// A folder that exists and that this process may create files in.
bool writableFolder(const std::filesystem::path& folder);

Locations computeLocations(std::string_view parameter1, const std::filesystem::path& drive,
                           const std::filesystem::path& programFolder);

}  // namespace startup
