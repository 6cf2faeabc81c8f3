#pragma once
// What the inbox asks of the outside world, injected so the screen runs against a stand-in in
// tests: the distribution service (one request, one answer) and the sending of one recipient
// event. The program's own services talk to the national environment with the company's
// certificate (inbox_services.cpp); a failure throws std::exception with the person's message.
#include <ctime>
#include <functional>

#include "entry_import/manifestation.h"
#include "nfe/distribution.h"

namespace startup {
class TDM1;
}
namespace ui {
class UiPort;
}

namespace inbox {

struct InboxServices {
    std::function<nfe::DistAnswer(const nfe::DistRequest&)> distribution;
    std::function<entry_import::ManifestationAnswer(const entry_import::ManifestationRequest&)> event;
    std::function<std::time_t()> now = [] { return std::time(nullptr); };
};

// The services of the program for this company: certificate and addresses from nfeConfig.ini.
InboxServices programServices(startup::TDM1& dm, ui::UiPort& ui);

// Tests and the scripted front end may put other services in place of the program's.
using ServicesFactory = std::function<InboxServices(startup::TDM1& dm, ui::UiPort& ui)>;
void registerServices(ServicesFactory factory);
InboxServices servicesFor(startup::TDM1& dm, ui::UiPort& ui);

inline constexpr std::string_view kMsgSemCertificado =
    "Certificado digital da empresa não configurado (nfeConfig.ini, MANIF_DEST, SERIE_CERT).";

// The IBGE code of a state ("SP" -> 35); 0 when unknown.
int ufCode(std::string_view uf);

}  // namespace inbox
