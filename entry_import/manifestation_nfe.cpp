/*
 * Sends the recipient event through the NF-e event layer. NfeSender reads the company's event
 * settings and obtains the certificate through companyCertificate. It maps the
 * ManifestationRequest onto an nfe::EventRequest and the event answer back onto a
 * ManifestationAnswer. Passwords are kept per serial in one CertificatePasswords for the whole
 * run, and portalCertificate uses it too, so the portal download and the confirmation share a
 * password once given.
 */
#include "entry_import/manifestation_nfe.h"

#include "nfe/certificate_password.h"
#include "nfe/event_settings.h"
#include "nfe/recipient_event.h"
#include "ui/ui_port.h"

namespace entry_import {

namespace {

// One for the run: a password given once is not asked for again.
nfe::CertificatePasswords& passwords() {
    // Built on first use and kept until the program ends.
    static nfe::CertificatePasswords instance;
    return instance;
}

}  // namespace

nfe::ClientCertificate companyCertificate(const nfe::EventSettings& settings, const std::string& serial,
                                          ui::UiPort& ui) {
    // The lambda is the prompt for a password not yet held. Its question reads
    // kMsgSenhaCertificado, then the serial, then "):".
    const auto password = passwords().get(serial, [&] {
        return ui.askPassword(ui::kAppTitle, std::string(kMsgSenhaCertificado) + serial + "):");
    });
    // An empty answer, such as a cancelled box, throws before any certificate is loaded, so no
    // event is sent.
    if (!password) throw std::runtime_error(std::string(kMsgSenhaNaoInformada));
    try {
        return nfe::ClientCertificate::fromFolder(settings.certificateFolder, serial, *password);
    } catch (const nfe::CertificatePasswordError&) {
        // A refused password is asked again on the next try; other failures keep it.
        passwords().refused(serial);
        throw;
    }
}

std::optional<portal::CertificadoCliente> portalCertificate(const std::filesystem::path& companyDirectory,
                                                           ui::UiPort& ui) {
    const nfe::EventSettings settings = nfe::readEventSettings(companyDirectory);
    // Without SERIE_CERT no password is asked for and the caller gets nullopt.
    if (settings.certificateSerial.empty()) return std::nullopt;
    const nfe::ClientCertificate certificate = companyCertificate(settings, settings.certificateSerial, ui);
    // The portal receives the certificate and the private key as PEM texts.
    return portal::CertificadoCliente{certificate.certificatePem(), certificate.privateKeyPem()};
}

namespace {

class NfeSender : public ManifestationSender {
public:
    ManifestationAnswer send(const ManifestationRequest& request, ui::UiPort& ui) override {
        // The settings are read again on every send, so edits to nfeConfig.ini between sends take
        // effect.
        const nfe::EventSettings settings = nfe::readEventSettings(request.companyDirectory);
        const std::optional<nfe::ClientCertificate> certificate =
            companyCertificate(settings, request.certificateSerial, ui);
        nfe::EventRequest event;
        event.cnpj = request.cnpj;
        event.accessKey = request.accessKey;
        event.environment = request.environment;
        event.eventType = request.eventType;
        event.justification = request.justification;
        // Sequence 1: one confirmation event per key.
        event.sequence = 1;
        event.lotNumber = request.lotNumber;
        event.timestamp = request.timestamp;
        nfe::EventEndpoint endpoint = settings.endpointFor(request.environment);
        // The event is checked against the installation's schemas when it has them; the
        // authority checks it again in any case.
        const std::filesystem::path schema = request.schemaFolder / kEventSchemaFile;
        std::error_code missing;
        // A missing schema file or an error while checking for it leaves batchSchema unset, and
        // the event is sent unchecked locally.
        if (std::filesystem::is_regular_file(schema, missing)) endpoint.batchSchema = schema;
        const nfe::EventAnswer answer = nfe::sendRecipientEvent(endpoint, *certificate, event);
        ManifestationAnswer out;
        out.status = answer.eventStatus;
        out.reason = answer.reason;
        // The numeric tpAmb becomes text ("1" or "2"), which the log writes to AMBIENTE.
        out.environment = std::to_string(answer.environment);
        out.protocol = answer.protocol;
        out.registeredAt = answer.registeredAt;
        out.answerXml = answer.answerXml;
        out.wholeAnswer = answer.wholeAnswer;
        return out;
    }
};

}  // namespace

// Each call returns a new sender object.
std::unique_ptr<ManifestationSender> nfeManifestationSender() { return std::make_unique<NfeSender>(); }

}  // namespace entry_import
