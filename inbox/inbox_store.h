#pragma once
// The company's inbox of NF-e addressed to it: one row per access key in the table CAIXANFE of
// the company folder (our own table; the ERP never reads it), one row more for the walk's state
// (the last NSU read, when the service was last asked, until when it asked us to wait), and the
// whole NF-e kept as files named after their keys in the inbox folder of the company's XML folder.
//
// Glossary: NSU = the service's running number of a document for this company; resumo = the
// summary the service hands before the recipient's awareness (Ciência); XML completo = procNFe.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "nfe/distribution.h"
#include "store/field.h"

namespace inbox {

struct InboxEntry {
    std::string key;          // 44 digits
    std::string nsu;          // of the first document filed for the key
    bool whole = false;       // the whole NF-e is kept (else only its summary)
    std::string cnpj, name;   // issuer
    std::string issuedAt;     // "YYYY-MM-DD"
    double value = 0;         // vNF
    int situation = 1;        // 1 authorised, 2 denied, 3 cancelled
    int manifestation = 0;    // the last recipient event registered (210200 ...), 0 none
    std::string logNumber;    // its number in the manifestation log
    std::uint32_t recno = 0;  // its record in the table
};

struct InboxState {
    std::string lastNsu = "0";
    std::time_t askedAt = 0;    // when the service was last asked
    std::time_t waitUntil = 0;  // a 656 answer: not before this moment
    std::uint32_t recno = 0;
};

// Filing an answer: documents kept, and those refused with the reason (said to the clerk).
struct FilingResult {
    int filed = 0;
    std::vector<std::string> refused;
};

class InboxStore {
public:
    static constexpr const char* kTable = "CAIXANFE";
    static constexpr const char* kFolder = "CaixaNFe";

    // companyDirectory holds the table; xmlFolder the inbox folder of the company's XML files.
    InboxStore(std::filesystem::path companyDirectory, std::filesystem::path xmlFolder);

    static std::vector<store::FieldDef> layout();

    // Reads the table, creating it empty when the company has none yet.
    void load();
    const std::vector<InboxEntry>& entries() const { return entries_; }
    const InboxState& state() const { return state_; }
    const InboxEntry* find(std::string_view key) const;
    const std::filesystem::path& xmlFolder() const { return xmlFolder_; }
    // The kept whole NF-e of a key (InvalidKeyError unless 44 digits).
    std::filesystem::path wholeFile(std::string_view key) const;

    // Files the documents of one answer and moves the last NSU on (only forward), in one
    // opening of the table. An XML is written before its row says it is kept.
    FilingResult file(const std::vector<nfe::DistDocument>& documents, std::string_view lastNsu);
    void setAsked(std::time_t at);
    void setWaitUntil(std::time_t until);
    // The recipient event registered for a key, with its log number.
    void setManifestation(std::string_view key, int eventType, const std::string& logNumber);

private:
    struct Writer;
    void fileOne(Writer& w, const nfe::DistDocument& document, FilingResult& result);
    void saveState(Writer& w);

    std::filesystem::path companyDirectory_;
    std::filesystem::path xmlFolder_;
    std::vector<InboxEntry> entries_;
    std::unordered_map<std::string, std::size_t> byKey_;
    InboxState state_;
};

// NSUs compared as numbers ("000000000000012" < "13"); text that is not a number counts as 0.
unsigned long long nsuValue(std::string_view nsu);
// The 15-digit form the service uses.
std::string nsuText(unsigned long long value);

// Number and series from the access key (without leading zeros); empty for a malformed key.
std::string numberFromKey(std::string_view key);
std::string seriesFromKey(std::string_view key);

}  // namespace inbox
