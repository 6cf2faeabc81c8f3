/*
 * Reads the MANIF_DEST section of the company's event configuration file into EventSettings,
 * keeping the compiled-in default for every URL key that is missing or empty. The certificate
 * folder and the CA file are placed under the company directory, and an empty CA key stays an
 * empty path. Only the exact text "S" in AUTOMATICO turns the automatic mode on.
 */
#include "nfe/event_settings.h"

#include "startup/ini_file.h"
#include "startup/locations.h"
#include "store/text.h"

namespace nfe {

EventSettings readEventSettings(const std::filesystem::path& companyDirectory) {
    const startup::IniFile ini(startup::childNoCase(companyDirectory, kEventConfigFile));
    const auto read = [&](const char* key) { return ini.readString("MANIF_DEST", key); };
    const auto inCompany = [&](const std::string& path) {
        // If the file gives an absolute path, it replaces companyDirectory entirely, because that
        // is how std::filesystem's operator/ works.
        return path.empty() ? std::filesystem::path() : companyDirectory / std::filesystem::path(path);
    };
    EventSettings settings;
    settings.automatic = read("AUTOMATICO") == "S";
    settings.certificateSerial = std::string(store::trimmed(read("SERIE_CERT")));
    const std::string folder = read("PASTA_CERT");
    settings.certificateFolder = inCompany(folder.empty() ? "certificados" : folder);
    if (std::string url = read("URL_PRODUCAO"); !url.empty()) settings.productionUrl = url;
    if (std::string url = read("URL_HOMOLOGACAO"); !url.empty()) settings.homologationUrl = url;
    if (std::string url = read("URL_DIST_PRODUCAO"); !url.empty()) settings.distributionProductionUrl = url;
    if (std::string url = read("URL_DIST_HOMOLOGACAO"); !url.empty()) settings.distributionHomologationUrl = url;
    settings.authorityCaFile = inCompany(read("CA_AUTORIDADE"));
    return settings;
}

}  // namespace nfe
