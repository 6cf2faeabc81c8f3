#pragma once
// The recipient's confirmation of the operation ("Confirmação da Operação", event 210200), sent
// to the tax authority while an import is confirmed: btnManifDestinatarioClick checks that the
// NF-e is addressed to the company and that nfeConfig.ini turns the automatic confirmation on,
// numbers the event from the log SICONFDES, sends it through a ManifestationSender, and on
// acceptance logs it, marks the header's CONFDEST and keeps the authority's answer in manifEnt.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "store/date.h"

namespace ui {
class UiPort;
}
namespace startup {
class TDM1;
}

namespace entry_import {

class TfrmImportacaoXML;

struct ManifestationRequest {
    std::string cnpj;         // the company's
    std::string accessKey;    // 44 digits
    int environment = 1;      // 1 production, 2 homologation
    long lotNumber = 0;       // the log number
    store::DateTime preparedAt;  // local time when the event was prepared
    std::string timestamp;    // the same as "YYYY-MM-DDTHH:MM:SS-03:00" (with the UTC offset)
    std::string certificateSerial;
    std::filesystem::path schemaFolder;
    std::filesystem::path companyDirectory;
    int eventType = 210200;     // the confirmation; the inbox sends the other recipient events
    std::string justification;  // only for 210240 (15 to 255 characters)
};

struct ManifestationAnswer {
    int status = 0;            // cStat of the event's answer
    std::string reason;        // xMotivo of the event's answer
    std::string environment;   // tpAmb of the answer: "1" or "2"
    std::string protocol;      // nProt
    std::string registeredAt;  // dhRegEvento as sent ("2024-05-10T10:11:12-03:00")
    std::string answerXml;     // the answer event's XML
    std::string wholeAnswer;   // the whole web-service answer
};

// Signs and sends one event and returns the authority's answer; a failure (certificate,
// schema, connection) throws std::exception whose text is the message for the person. ui is
// there for the certificate's password box.
class ManifestationSender {
public:
    virtual ~ManifestationSender() = default;
    virtual ManifestationAnswer send(const ManifestationRequest& request, ui::UiPort& ui) = 0;
};

// The sender the import uses; without one registered, an enabled confirmation fails with a
// message (never silently skipped).
using SenderFactory = std::function<std::unique_ptr<ManifestationSender>()>;
void registerManifestationSender(SenderFactory factory);

void btnManifDestinatarioClick(TfrmImportacaoXML& f);

// The sender registered for this run (kMsgSemComponenteManifesto when none is).
std::unique_ptr<ManifestationSender> manifestationSender();

// The manifestation log SICONFDES of the company: the next log number (also the lot number),
// and the record of an accepted event. tipoEv: 0 confirmation, 1 awareness, 2 unknown
// operation, 3 operation not carried out.
long nextManifestationNumber(startup::TDM1& dm);
void logManifestation(startup::TDM1& dm, const ManifestationRequest& request, const ManifestationAnswer& answer,
                      int tipoEv, std::string_view justificativa);
int manifestationLogType(int eventType);
// Local time now, and the same as ISO text with the UTC offset the authority expects.
std::pair<store::DateTime, std::string> localNow();

// The schema folder: drive root + "KV/NFE/NFe_Util/Schemas" for vgbNFE "H" or "P", else
// "KV/Schemas".
std::filesystem::path schemaFolder(const std::filesystem::path& drive, std::string_view vgbNFE);
// "dd/mm/yyyy" and "hh:nn:ss" of an answer's dhRegEvento ("YYYY-MM-DDTHH:MM:SS..." or already
// "dd/mm/yyyy hh:nn:ss"); empty texts when it is not a date and time.
std::pair<std::string, std::string> registrationDateAndTime(std::string_view dhRegEvento);

inline constexpr const char* kManifAnswerFolder = "manifEnt";
inline constexpr std::string_view kJustificativa = "Confirmação da Operação - KV Importação XML";
inline constexpr std::string_view kMsgSemComponenteManifesto =
    "Manifestação do destinatário não disponível nesta instalação.";

}  // namespace entry_import
