#include "entry_import/manifestation_nfe.h"

#include "nfe/certificate_password.h"
#include "nfe/event_settings.h"
#include "nfe/recipient_event.h"
#include "ui/ui_port.h"

namespace entry_import {

namespace {

// One for the run: a password given once is not asked for again.
nfe::CertificatePasswords& passwords() {
    static nfe::CertificatePasswords instance;
    return instance;
}

class NfeSender : public ManifestationSender {
public:
    ManifestationAnswer send(const ManifestationRequest& request, ui::UiPort& ui) override {
        const nfe::EventSettings settings = nfe::readEventSettings(request.companyDirectory);
        const std::string& serial = request.certificateSerial;
        const auto password = passwords().get(serial, [&] {
            return ui.askPassword(ui::kAppTitle, std::string(kMsgSenhaCertificado) + serial + "):");
        });
        if (!password) throw std::runtime_error(std::string(kMsgSenhaNaoInformada));
        std::optional<nfe::ClientCertificate> certificate;
        try {
            certificate.emplace(nfe::ClientCertificate::fromFolder(settings.certificateFolder, serial, *password));
        } catch (const nfe::EventError&) {
            // A refused password is asked again on the next try.
            passwords().refused(serial);
            throw;
        }
        nfe::EventRequest event;
        event.cnpj = request.cnpj;
        event.accessKey = request.accessKey;
        event.environment = request.environment;
        event.eventType = nfe::kEventConfirmation;
        event.sequence = 1;
        event.lotNumber = request.lotNumber;
        event.timestamp = request.timestamp;
        const nfe::EventAnswer answer =
            nfe::sendRecipientEvent(settings.endpointFor(request.environment), *certificate, event);
        ManifestationAnswer out;
        out.status = answer.eventStatus;
        out.environment = std::to_string(answer.environment);
        out.protocol = answer.protocol;
        out.registeredAt = answer.registeredAt;
        out.answerXml = answer.answerXml;
        out.wholeAnswer = answer.wholeAnswer;
        return out;
    }
};

}  // namespace

std::unique_ptr<ManifestationSender> nfeManifestationSender() { return std::make_unique<NfeSender>(); }

}  // namespace entry_import
