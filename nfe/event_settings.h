#pragma once
// The recipient confirmation's settings: section MANIF_DEST of "nfeConfig.ini" in the company
// directory (its name matched without regard to case). The one reader of that section: the
// confirmation, the inbox's events and the distribution service all take it from here.
//
//   AUTOMATICO       "S" turns the confirmation on (exactly "S")
//   SERIE_CERT       the company certificate's serial number (hexadecimal), trimmed; empty
//                    turns it off
//   PASTA_CERT       folder of the PKCS#12 files; relative to the company directory; default
//                    "certificados"
//   URL_PRODUCAO     event service for tpAmb 1; default the national environment's production
//   URL_HOMOLOGACAO  event service for tpAmb 2; default the national environment's homologation
//   URL_DIST_PRODUCAO     distribution service (NFeDistribuicaoDFe) for tpAmb 1; default the
//                         national environment's production
//   URL_DIST_HOMOLOGACAO  distribution service for tpAmb 2; default the national environment's
//                         homologation
//   CA_AUTORIDADE    PEM file of the CA certificates that issued the service's certificate;
//                    relative to the company directory; empty trusts the system's CAs
//
// No password is ever read from or written to this file.
#include <filesystem>
#include <string>

#include "nfe/distribution.h"
#include "nfe/recipient_event.h"

namespace nfe {

inline constexpr const char* kEventConfigFile = "nfeConfig.ini";

struct EventSettings {
    bool automatic = false;
    std::string certificateSerial;
    std::filesystem::path certificateFolder;
    std::string productionUrl = kProductionEventUrl;
    std::string homologationUrl = kHomologationEventUrl;
    std::string distributionProductionUrl = kProductionDistributionUrl;
    std::string distributionHomologationUrl = kHomologationDistributionUrl;
    std::filesystem::path authorityCaFile;

    bool enabled() const { return automatic && !certificateSerial.empty(); }
    // environment: tpAmb, 2 homologation, anything else production.
    EventEndpoint endpointFor(int environment) const {
        return {environment == 2 ? homologationUrl : productionUrl, authorityCaFile};
    }
    // The distribution service, trusting the same CAs as the event service.
    EventEndpoint distributionEndpointFor(int environment) const {
        return {environment == 2 ? distributionHomologationUrl : distributionProductionUrl, authorityCaFile};
    }
};

EventSettings readEventSettings(const std::filesystem::path& companyDirectory);

}  // namespace nfe
