#pragma once
// The recipient's events of an NF-e (confirmation 210200; awareness 210210, unknown operation
// 210220 and operation not carried out 210240 take the same road) sent to the national
// environment's event service.
//
// The whole road in one call:
//
//     nfe::ClientCertificate certificate =
//         nfe::ClientCertificate::fromFolder(settings.certificateFolder, settings.certificateSerial, password);
//     nfe::EventEndpoint endpoint{settings.urlFor(environment), settings.authorityCaFile};
//     nfe::EventAnswer answer = nfe::sendRecipientEvent(endpoint, certificate, request);
//
// Every failure (certificate not found, wrong password, TLS refused, unknown authority
// certificate, HTTP error, malformed or refused answer) throws nfe::EventError with a Portuguese
// text the screen shows as it is. No text of an EventError, and nothing this layer writes, ever
// holds the certificate's password.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace nfe {

class EventError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The certificate refused the password: the caller forgets it and asks again next time.
class CertificatePasswordError : public EventError {
public:
    CertificatePasswordError() : EventError("Senha do certificado digital incorreta.") {}
};

inline constexpr int kEventConfirmation = 210200;
inline constexpr int kEventAwareness = 210210;
inline constexpr int kEventUnknownOperation = 210220;
inline constexpr int kEventOperationNotDone = 210240;

struct EventRequest {
    std::string cnpj;          // the author (the NF-e's recipient): 14 digits, or 11 for a CPF
    std::string accessKey;     // 44 digits
    int environment = 1;       // tpAmb: 1 production, 2 homologation
    int eventType = kEventConfirmation;
    int sequence = 1;          // nSeqEvento, 1..20
    long long lotNumber = 1;   // idLote, 1..15 digits
    std::string justification; // xJust, only for 210240 (15 to 255 characters)
    std::string timestamp;     // dhEvento "AAAA-MM-DDThh:mm:ss-03:00"; empty = now, local offset
};

struct EventAnswer {
    int batchStatus = 0;       // cStat of retEnvEvento (128 = batch processed)
    int eventStatus = 0;       // cStat of the first retEvento (135, 136 registered; above 140 refused)
    std::string reason;        // xMotivo of the event
    int environment = 0;       // tpAmb of the answer
    std::string protocol;      // nProt; empty when refused
    std::string registeredAt;  // dhRegEvento as sent ("2024-06-18T10:15:32-03:00")
    std::string answerXml;     // the first retEvento, standalone (its namespace declared on it)
    std::string signedEventXml;  // the envEvento as signed and sent
    std::string eventRecordXml;  // procEventoNFe: the signed evento and its retEvento, the legal record
    std::string wholeAnswer;     // the service's whole SOAP answer
    std::string timestamp;       // dhEvento sent
};

// The company's certificate: a PKCS#12 file (modern or legacy RC2/3DES encryption) opened with the
// password the caller got from the person or the keyring. Holds the key in memory only.
class ClientCertificate {
public:
    // The PKCS#12 file (*.pfx, *.p12, any case) in folder whose certificate has this serial
    // number (hexadecimal as the certificate viewers show it; blanks, colons and leading zeros
    // ignored, either case). Throws EventError: folder missing, no such certificate, and
    // CertificatePasswordError for a wrong password.
    static ClientCertificate fromFolder(const std::filesystem::path& folder, std::string_view serial,
                                        std::string_view password);
    // One PKCS#12 file. Throws EventError.
    static ClientCertificate fromFile(const std::filesystem::path& file, std::string_view password);

    std::string serialHex() const;   // upper case, no leading zeros
    std::string subject() const;     // one line, RFC 2253
    std::string certificateDer() const;
    std::string certificatePem() const;
    std::string privateKeyPem() const;  // unencrypted: only ever handed to the TLS layer in memory

    struct Impl;
    const Impl& impl() const { return *impl_; }

private:
    explicit ClientCertificate(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<Impl> impl_;
};

// Where the event goes and whom to trust there.
struct EventEndpoint {
    std::string url;
    // PEM file of the authority's CA certificates; empty trusts the system's CAs.
    std::filesystem::path authorityCaFile;
    long timeoutSeconds = 60;
    // When set, the signed envEvento is checked against this XSD (envConfRecebto_v1.00.xsd)
    // before it is sent, and a failure is an EventError listing the problems.
    std::filesystem::path batchSchema = {};
};

// The national environment's addresses of the event service (NFeRecepcaoEvento4).
inline constexpr const char* kProductionEventUrl =
    "https://www.nfe.fazenda.gov.br/NFeRecepcaoEvento4/NFeRecepcaoEvento4.asmx";
inline constexpr const char* kHomologationEventUrl =
    "https://hom1.nfe.fazenda.gov.br/NFeRecepcaoEvento4/NFeRecepcaoEvento4.asmx";

// Builds, signs, posts and reads the answer. Throws EventError for anything but an answer with at
// least one event status (a refused event, e.g. 573, is an answer, not an error).
EventAnswer sendRecipientEvent(const EventEndpoint& endpoint, const ClientCertificate& certificate,
                               const EventRequest& request);

// The pieces, for tests and the stand-in authority.
std::string eventId(const EventRequest& request);  // "ID" + tpEvento + key + 2-digit sequence
std::string eventDescription(int eventType);       // descEvento
std::string currentTimestamp();                     // now, local time with its UTC offset
std::string buildEventBatch(const EventRequest& request);  // unsigned envEvento, no declaration
std::string signEventBatch(std::string_view batchXml, const ClientCertificate& certificate);
std::string soapEnvelope(std::string_view signedBatchXml);
// The content of nfeDadosMsg cut out as text (what the authority checks the signature on).
// Empty when the envelope has none.
std::string soapMessageContent(std::string_view envelope);
EventAnswer parseEventAnswer(std::string_view soapAnswer);

}  // namespace nfe
