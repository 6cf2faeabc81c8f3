/*
 * Checks the command line, fills the data module's locations from it and the program folder, then
 * loads the company settings and mail accounts. Only a short command line stops start-up; an
 * exception while loading becomes a warning and start-up goes on.
 */
#include "startup/program_start.h"

#include "store/text.h"

namespace startup {

bool hasModeWord(const std::vector<std::string>& parameters, std::string_view word) {
    const std::string want = store::upperCase(word);
    // Only the second and third parameters are looked at, so a word given as the first parameter
    // or after the third never counts.
    for (std::size_t i = 1; i < 3 && i < parameters.size(); ++i)
        if (store::upperCase(parameters[i]) == want) return true;
    return false;
}

void DataModuleCreate(TDM1& dm, const std::vector<std::string>& parameters,
                      const std::filesystem::path& programFolder) {
    // 1.
    if (parameters.size() < 3) {
        // The message is shown before EndProgram{1} is thrown, so no locations are computed.
        ui::error(dm.ui(), kMsgParametros);
        throw ui::EndProgram{1};
    }
    // The locations come from the first parameter together with the program folder and its drive.
    dm.locations = computeLocations(parameters[0], programDrive(programFolder), programFolder);
    // Any std::exception from the directory and loading steps is shown as a warning and start-up
    // continues.
    try {
        // 2-3.
        dm.setCompanyDirectory(dm.locations.companyDir);
        dm.setRootDirectory(dm.locations.rootDir);
        // 4. The settings are needed by every mode but the service-invoice one.
        if (!hasModeWord(parameters, "NFSE")) {
            dm.CarregaDadosEmpresa();
            dm.VerificaCadEmail();
        }
    } catch (const std::exception& e) {
        ui::warning(dm.ui(), std::string("Erro .: ") + e.what());
    }
}

}  // namespace startup
