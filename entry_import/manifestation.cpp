/*
 * Carries out the recipient confirmation from one click. The handler checks the addressee and the
 * event switch, reads the key from the header work table and numbers the event from SICONFDES. It
 * then sends the event through the registered sender; when the answer is accepted, it logs the
 * event, writes the lot number into the header's CONFDEST and saves the answer XML. The sender
 * factory is a single function-local static that holds for the whole run, and each registration
 * replaces it.
 */
#include "entry_import/manifestation.h"

#include <ctime>
#include <cstdio>

#include "entry_import/archive_file.h"
#include "entry_import/import_screen_model.h"
#include "nfe/event_settings.h"
#include "nfe/nfe_values.h"
#include "startup/locations.h"
#include "store/sql_connection.h"
#include "store/text.h"

namespace entry_import {

namespace fs = std::filesystem;

namespace {

// A function-local static is built on first use, so registration may come before or after any
// other static initialisation.
SenderFactory& senderFactory() {
    static SenderFactory factory;
    return factory;
}

// Two-digit zero-padded text, e.g. 5 -> "05", used to build the HR_EV time.
std::string twoDigits(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

bool digitsAt(std::string_view s, std::size_t at, std::size_t n) {
    // The length is checked first, so a short string returns false instead of being read past its
    // end.
    if (s.size() < at + n) return false;
    for (std::size_t i = at; i < at + n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// The confirmation of this key was already sent for a posted entry.
bool alreadyPostedUnconfirmed(TfrmImportacaoXML& f, const std::string& key) {
    // True when some SINFENT2 row carries this key with CONFDEST null or blank.
    store::SqlQuery q(f.dm.DB());
    q.add("select codigo_nf from SINFENT2");
    q.add("where (confdest is null or confdest = '') and chave_nfe = :chave");
    q.setParam("chave", key);
    q.open();
    return !q.eof();
}

}  // namespace

// Each call replaces the previous factory. An empty function makes manifestationSender throw.
void registerManifestationSender(SenderFactory factory) { senderFactory() = std::move(factory); }

std::unique_ptr<ManifestationSender> manifestationSender() {
    // An empty std::function tests false, and the person then gets the "not available" message as
    // the exception text.
    if (!senderFactory()) throw std::runtime_error(std::string(kMsgSemComponenteManifesto));
    return senderFactory()();
}

std::pair<store::DateTime, std::string> localNow() {
    // localtime_r and tm_gmtoff are POSIX. tm_year counts from 1900 and tm_mon from 0, hence the
    // +1900 and +1.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    store::DateTime at{{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday}, local.tm_hour, local.tm_min, local.tm_sec};
    // tm_gmtoff is in seconds east of UTC: -10800 s gives -180 minutes, printed as "-03:00".
    const long offset = local.tm_gmtoff / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", at.date.year, at.date.month,
                  at.date.day, at.hour, at.minute, at.second, offset < 0 ? '-' : '+', std::labs(offset) / 60,
                  std::labs(offset) % 60);
    return {at, text};
}

int manifestationLogType(int eventType) {
    // 210210 -> 1, 210220 -> 2, 210240 -> 3. Any other code, including the confirmation 210200,
    // logs as 0.
    switch (eventType) {
        case 210210: return 1;
        case 210220: return 2;
        case 210240: return 3;
        default: return 0;
    }
}

long nextManifestationNumber(startup::TDM1& dm) {
    // The log is opened in the company directory and closed on both the normal and the throwing
    // path. With a last CODIGO_CON of 57 the next number is 58; an empty table gives 1.
    startup::TableObject& log = dm.ibdSICONFDES;
    log.setFolder(dm.companyDirectory());
    log.open(store::OpenMode::Shared);
    try {
        log->last();
        // last() leaves the table at its end; on a record unless the table is empty.
        const long number = log->recno() == 0 ? 1 : static_cast<long>(log->integer("CODIGO_CON")) + 1;
        log.close();
        return number;
    } catch (...) {
        log.close();
        throw;
    }
}

void logManifestation(startup::TDM1& dm, const ManifestationRequest& request, const ManifestationAnswer& answer,
                      int tipoEv, std::string_view justificativa) {
    // dhRegEvento is split before the table is opened, so the text form is fixed before any record
    // is appended.
    const auto [dateProc, timeProc] = registrationDateAndTime(answer.registeredAt);
    startup::TableObject& log = dm.ibdSICONFDES;
    log.setFolder(dm.companyDirectory());
    log.open(store::OpenMode::Shared);
    try {
        log->append();
        log->setInteger("CODIGO_CON", request.lotNumber);
        log->setText("AMBIENTE", answer.environment);
        log->setText("CHAVE_NFE", request.accessKey);
        log->setDate("DATA_EV", request.preparedAt.date);
        // preparedAt 9:05:03 is written as "09:05:03".
        log->setText("HR_EV", twoDigits(request.preparedAt.hour) + ":" + twoDigits(request.preparedAt.minute) + ":" +
                                  twoDigits(request.preparedAt.second));
        log->setInteger("TIPO_EV", tipoEv);
        log->setText("JUSTIF", justificativa);
        log->setText("PROTOC", answer.protocol);
        log->setDate("DT_PROC", store::parseDate(dateProc));
        log->setText("HR_PROC", timeProc);
        log->setText("RETORNO", "");
        // On success the table is closed only after post. On any failure it is closed and the
        // exception passes on, leaving no record.
        log.post();
    } catch (...) {
        log.close();
        throw;
    }
    log.close();
}

fs::path schemaFolder(const fs::path& drive, std::string_view vgbNFE) {
    // The drive root is used as given. Only "H" and "P" select the NFe_Util layout.
    if (vgbNFE == "H" || vgbNFE == "P") return drive / "KV" / "NFE" / "NFe_Util" / "Schemas";
    return drive / "KV" / "Schemas";
}

std::pair<std::string, std::string> registrationDateAndTime(std::string_view s) {
    // "YYYY-MM-DDTHH:MM:SS..." as the authority writes it.
    if (digitsAt(s, 0, 4) && s.size() >= 19 && s[4] == '-' && digitsAt(s, 5, 2) && s[7] == '-' && digitsAt(s, 8, 2) &&
        (s[10] == 'T' || s[10] == ' ') && digitsAt(s, 11, 2) && s[13] == ':' && digitsAt(s, 14, 2) && s[16] == ':' &&
        digitsAt(s, 17, 2))
        return {std::string(s.substr(8, 2)) + "/" + std::string(s.substr(5, 2)) + "/" + std::string(s.substr(0, 4)),
                std::string(s.substr(11, 8))};
    // Already "dd/mm/yyyy hh:nn:ss".
    if (s.size() >= 19 && digitsAt(s, 0, 2) && s[2] == '/' && digitsAt(s, 6, 4))
        return {std::string(s.substr(0, 10)), std::string(s.substr(11, 8))};
    // Any other text gives two empty strings.
    return {};
}

void btnManifDestinatarioClick(TfrmImportacaoXML& f) {
    // 1. Only an NF-e addressed to the company itself.
    if (f.CNPJDestinatario != f.dm.settings.vgbCGCEmp) return;
    // 2. The schema folder.
    const fs::path schemas = schemaFolder(f.dm.locations.drive, f.dm.settings.vgbNFE);
    // 3. The company's own switch and certificate.
    const nfe::EventSettings config = nfe::readEventSettings(f.dm.companyDirectory());
    // With the switch off the handler returns without a message, and nothing is numbered or sent.
    if (!config.enabled()) return;

    startup::TableObject& header = f.workTables.header();
    // The header work table is opened only if it is closed. An empty header stops the confirmation
    // at 320.
    if (!header.isOpen()) header.open(store::OpenMode::Shared);
    header->first();
    if (header->eof()) return;
    const std::string key = std::string(store::trimmed(header->text("CHAVE")));
    // The answer is kept under the key: a key that cannot name a file stops here, before the send.
    const fs::path answerFolder = startup::childNoCase(f.dm.companyDirectory(), kManifAnswerFolder);
    // The key is trimmed before it names the file.
    const fs::path answerFile = fileNamedAfterKey(answerFolder, key);

    // 4.
    if (alreadyPostedUnconfirmed(f, key)) return;

    // 5.
    ManifestationRequest request;
    // eventType stays at its default, the confirmation, and justification stays empty.
    request.cnpj = f.dm.settings.vgbCGCEmp;
    request.accessKey = key;
    request.environment = f.dm.settings.nfeEnvironment();
    std::tie(request.preparedAt, request.timestamp) = localNow();
    request.certificateSerial = config.certificateSerial;
    request.schemaFolder = schemas;
    request.companyDirectory = f.dm.companyDirectory();

    // 6. The log number, also the lot number.
    request.lotNumber = nextManifestationNumber(f.dm);

    // 7.
    const ManifestationAnswer answer = manifestationSender()->send(request, f.ui());

    // 9. A rejected event is neither logged nor kept.
    if (answer.status > 140) return;

    // 8. The log record, then the header's mark.
    logManifestation(f.dm, request, answer, manifestationLogType(request.eventType), kJustificativa);

    // The header is set back on its first record before editing, so CONFDEST goes to the record
    // whose CHAVE was sent.
    header->first();
    header->edit();
    // CONFDEST holds the lot number as text, e.g. 58 -> "58".
    header->setText("CONFDEST", std::to_string(request.lotNumber));
    header.post();

    // Without answer XML the log record and CONFDEST are already written; only the saved answer is
    // skipped.
    if (answer.answerXml.empty()) return;
    std::error_code ec;
    // The error_code form does not throw, so a folder that cannot be created does not stop the
    // write that follows.
    fs::create_directories(answerFolder, ec);
    writeFileReplacing(answerFile, answer.answerXml);
}

}  // namespace entry_import
