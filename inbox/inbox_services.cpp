/*
 * Builds the two outside services the inbox uses: sending a recipient event and asking the
 * distribution service. Both use the company's certificate serial from nfeConfig.ini. A factory
 * registered through registerServices takes the place of these program services for every later
 * servicesFor call; otherwise programServices builds them for the given data module and UI port.
 */
#include "inbox/inbox_services.h"

#include <array>
#include <stdexcept>
#include <utility>

#include "entry_import/manifestation_nfe.h"
#include "nfe/event_settings.h"
#include "startup/data_module.h"

namespace inbox {

namespace {

// A function-local static, so the factory exists before its first use and one instance is shared
// by registerServices and servicesFor.
ServicesFactory& factory() {
    static ServicesFactory f;
    return f;
}

}  // namespace

// A linear, case-sensitive lookup, so "sp" or "" gives 0 just as an unknown state does.
int ufCode(std::string_view uf) {
    static constexpr std::array<std::pair<std::string_view, int>, 27> codes = {{
        {"RO", 11}, {"AC", 12}, {"AM", 13}, {"RR", 14}, {"PA", 15}, {"AP", 16}, {"TO", 17}, {"MA", 21}, {"PI", 22},
        {"CE", 23}, {"RN", 24}, {"PB", 25}, {"PE", 26}, {"AL", 27}, {"SE", 28}, {"BA", 29}, {"MG", 31}, {"ES", 32},
        {"RJ", 33}, {"SP", 35}, {"PR", 41}, {"SC", 42}, {"RS", 43}, {"MS", 50}, {"MT", 51}, {"GO", 52}, {"DF", 53},
    }};
    for (const auto& [name, code] : codes)
        if (name == uf) return code;
    return 0;
}

// The lambdas capture ui by reference, so the port must outlive the returned services.
InboxServices programServices(startup::TDM1& dm, ui::UiPort& ui) {
    InboxServices s;
    const std::filesystem::path company = dm.companyDirectory();
    // The company's certificate: the serial of nfeConfig.ini, as for the confirmation.
    const auto serial = [company] {
        const std::string value = nfe::readEventSettings(company).certificateSerial;
        if (value.empty()) throw std::runtime_error(std::string(kMsgSemCertificado));
        return value;
    };
    // The recipient events take the confirmation's road (certificate, password asked once).
    s.event = [&ui, serial](const entry_import::ManifestationRequest& request) {
        entry_import::ManifestationRequest withSerial = request;
        // A serial already in the request is kept; only an empty one is filled from the company
        // settings.
        if (withSerial.certificateSerial.empty()) withSerial.certificateSerial = serial();
        return entry_import::manifestationSender()->send(withSerial, ui);
    };
    s.distribution = [&ui, company, serial](const nfe::DistRequest& request) {
        // Settings are reread for each request; the endpoint is chosen by the request's
        // environment.
        const nfe::EventSettings settings = nfe::readEventSettings(company);
        const nfe::ClientCertificate certificate = entry_import::companyCertificate(settings, serial(), ui);
        return nfe::askDistribution(settings.distributionEndpointFor(request.environment), certificate, request);
    };
    return s;
}

void registerServices(ServicesFactory f) { factory() = std::move(f); }

InboxServices servicesFor(startup::TDM1& dm, ui::UiPort& ui) {
    return factory() ? factory()(dm, ui) : programServices(dm, ui);
}

}  // namespace inbox
