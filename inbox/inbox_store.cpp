/*
 * Keeps the inbox in the CAIXANFE table and in whole-XML files. load reads the table into
 * entries_, creating the table first when it is missing, and indexes the entries by key in byKey_.
 * The state row (kind "U") goes into state_. file and the set... methods each open the table once
 * through a Writer, change the entries in memory and their records together, and keep each entry's
 * record number so later writes edit that record instead of appending. Keys are unique in memory,
 * and on load the first row read for a key wins.
 */
#include "inbox/inbox_store.h"

#include <charconv>
#include <stdexcept>
#include <system_error>

#include "entry_import/archive_file.h"
#include "startup/locations.h"
#include "store/date.h"
#include "store/dbf_table.h"
#include "store/find_file.h"
#include "store/table_creator.h"

namespace inbox {

namespace fs = std::filesystem;

namespace {

// The state row: no key, kind "U".
constexpr const char* kStateKind = "U";
constexpr const char* kSummaryKind = "R";
constexpr const char* kWholeKind = "X";
// Cancellation of an NF-e by its issuer, as the service hands it among the events.
constexpr int kCancellationEvent = 110111;

// Empty text is not all digits, so nsuValue("") is 0.
bool allDigits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

// Text that from_chars cannot read as a number leaves 0, and the decimal separator must be '.'.
double parseValue(std::string_view text) {
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Keeps at least one digit: "000" gives "0", and "000123" gives "123".
std::string stripZeros(std::string_view digits) {
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    return std::string(digits);
}

}  // namespace

// from_chars leaves value untouched on overflow, so an NSU too large for the type also counts as
// 0.
unsigned long long nsuValue(std::string_view nsu) {
    unsigned long long value = 0;
    if (!allDigits(nsu)) return 0;
    std::from_chars(nsu.data(), nsu.data() + nsu.size(), value);
    return value;
}

// Pads to 15 digits: 13 gives "000000000000013". A value with more digits is returned unpadded.
std::string nsuText(unsigned long long value) {
    std::string digits = std::to_string(value);
    return std::string(digits.size() < 15 ? 15 - digits.size() : 0, '0') + digits;
}

std::string numberFromKey(std::string_view key) {
    // Takes the nine digits at offset 25; if they are "000001234", this returns "1234".
    return entry_import::isAccessKey(key) ? stripZeros(key.substr(25, 9)) : std::string();
}

std::string seriesFromKey(std::string_view key) {
    return entry_import::isAccessKey(key) ? stripZeros(key.substr(22, 3)) : std::string();
}

std::vector<store::FieldDef> InboxStore::layout() {
    return {{"CHAVE", 'C', 44, 0},   {"NSU", 'C', 15, 0},     {"TIPO", 'C', 1, 0},      {"CNPJ", 'C', 14, 0},
            {"NOME", 'C', 60, 0},    {"EMISSAO", 'D', 8, 0},  {"VALOR", 'N', 15, 2},    {"SITUACAO", 'N', 1, 0},
            {"MANIF", 'N', 6, 0},    {"CONFDEST", 'C', 9, 0}, {"CONSULTA", 'N', 12, 0}, {"ESPERA", 'N', 12, 0}};
}

InboxStore::InboxStore(fs::path companyDirectory, fs::path xmlFolder)
    : companyDirectory_(std::move(companyDirectory)), xmlFolder_(std::move(xmlFolder)) {}

const InboxEntry* InboxStore::find(std::string_view key) const {
    const auto it = byKey_.find(std::string(key));
    return it == byKey_.end() ? nullptr : &entries_[it->second];
}

fs::path InboxStore::wholeFile(std::string_view key) const { return entry_import::fileNamedAfterKey(xmlFolder_, key); }

// Clears everything first, so calling load again rereads the table instead of merging into the old
// state.
void InboxStore::load() {
    entries_.clear();
    byKey_.clear();
    state_ = {};
    if (!store::findFileNoCase(companyDirectory_, std::string(kTable) + ".dbf")) {
        // Made as the work tables are, but kept from run to run: it is the inbox's memory.
        store::TableCreator creator;
        const auto fields = layout();
        creator.begin(2, static_cast<int>(fields.size()));
        for (const auto& f : fields) creator.addField(f.name, f.type, f.width, f.decimals);
        if (!creator.execute(companyDirectory_, std::string(kTable) + ".DBF", store::CodePage::Cp850))
            throw std::runtime_error("Erro na criação da tabela " + std::string(kTable) + ".DBF: " + creator.lastError());
    }
    store::DbfTable t;
    t.open(companyDirectory_, kTable, store::OpenMode::Shared, store::CodePage::Cp850);
    const int chave = t.fieldIndex("CHAVE"), nsu = t.fieldIndex("NSU"), tipo = t.fieldIndex("TIPO"),
              cnpj = t.fieldIndex("CNPJ"), nome = t.fieldIndex("NOME"), emissao = t.fieldIndex("EMISSAO"),
              valor = t.fieldIndex("VALOR"), situacao = t.fieldIndex("SITUACAO"), manif = t.fieldIndex("MANIF"),
              confdest = t.fieldIndex("CONFDEST"), consulta = t.fieldIndex("CONSULTA"), espera = t.fieldIndex("ESPERA");
    entries_.reserve(t.recordCount());
    for (t.first(); !t.eof(); t.next()) {
        const std::string kind = t.text(tipo);
        if (kind == kStateKind) {
            // An empty NSU on the state row is read as "0", so nsuValue comparisons start from
            // zero.
            state_.lastNsu = t.text(nsu).empty() ? "0" : t.text(nsu);
            state_.askedAt = static_cast<std::time_t>(t.number(consulta));
            state_.waitUntil = static_cast<std::time_t>(t.number(espera));
            state_.recno = t.recno();
            continue;
        }
        InboxEntry e;
        e.key = t.text(chave);
        // Rows with a malformed key are skipped, and so are repeats of a key already read; the
        // first row for a key is the one kept.
        if (!entry_import::isAccessKey(e.key) || byKey_.count(e.key)) continue;
        e.nsu = t.text(nsu);
        e.whole = kind == kWholeKind;
        e.cnpj = t.text(cnpj);
        e.name = t.text(nome);
        if (const auto d = t.date(emissao)) e.issuedAt = d->toIso();
        e.value = t.number(valor);
        e.situation = static_cast<int>(t.number(situacao));
        e.manifestation = static_cast<int>(t.number(manif));
        e.logNumber = t.text(confdest);
        e.recno = t.recno();
        byKey_.emplace(e.key, entries_.size());
        entries_.push_back(std::move(e));
    }
}

struct InboxStore::Writer {
    store::DbfTable table;
    // Puts the table on the entry's record in edit state, or on a new one.
    void editOrAppend(std::uint32_t& recno) {
        // A stale record number (go fails) falls back to appending. recno is zeroed so that post
        // stores the new record's number.
        if (recno != 0 && table.go(recno)) {
            table.edit();
        } else {
            table.append();
            recno = 0;
        }
    }
    void post(std::uint32_t& recno) {
        table.post();
        // Only a record that was just appended takes its number here. An edited record keeps its
        // own number.
        if (recno == 0) recno = table.recno();
    }
};

void InboxStore::saveState(Writer& w) {
    w.editOrAppend(state_.recno);
    w.table.setText("TIPO", kStateKind);
    w.table.setText("NSU", state_.lastNsu);
    w.table.setNumber("CONSULTA", static_cast<double>(state_.askedAt));
    w.table.setNumber("ESPERA", static_cast<double>(state_.waitUntil));
    w.post(state_.recno);
}

void InboxStore::fileOne(Writer& w, const nfe::DistDocument& d, FilingResult& result) {
    const std::string& key = d.accessKey;
    // A document with no valid key is not filed; the clerk is told its NSU and key.
    if (!entry_import::isAccessKey(key)) {
        result.refused.push_back("NSU " + d.nsu + ": " + std::string(entry_import::kMsgChaveInvalida) + key);
        return;
    }
    const auto found = byKey_.find(key);
    const bool isEvent = d.kind == nfe::DistDocKind::EventSummary || d.kind == nfe::DistDocKind::EventRecord;
    if (isEvent) {
        // Events change what we know of an NF-e we hold; those of others are not kept.
        if (found == byKey_.end()) return;
        InboxEntry& e = entries_[found->second];
        if (d.eventType == kCancellationEvent) {
            e.situation = 3;
        } else if (d.eventType / 100 == 2102 && e.manifestation == 0) {
            e.manifestation = d.eventType;
        } else {
            return;
        }
        w.editOrAppend(e.recno);
        w.table.setNumber("SITUACAO", e.situation);
        w.table.setNumber("MANIF", e.manifestation);
        w.post(e.recno);
        ++result.filed;
        return;
    }
    InboxEntry fresh;
    // A new key is built in fresh and indexed only after its record is posted, so fresh carries
    // its new recno into entries_.
    InboxEntry& e = found == byKey_.end() ? fresh : entries_[found->second];
    const bool whole = d.kind == nfe::DistDocKind::WholeNfe;
    if (whole) {
        std::error_code ec;
        fs::create_directories(xmlFolder_, ec);
        // The file is written before the row says TIPO "X", so a row marked whole always has its
        // file on disk.
        entry_import::writeFileReplacing(wholeFile(key), d.xml);
    } else if (e.whole) {
        // A summary after the whole NF-e: only its situation is news.
        if (d.situation != 0) e.situation = d.situation;
    }
    e.key = key;
    // The row keeps its place in the inbox: the NSU it was first seen under.
    if (e.nsu.empty()) e.nsu = d.nsu;
    e.whole = e.whole || whole;
    if (!d.issuerCnpj.empty()) e.cnpj = d.issuerCnpj;
    if (!d.issuerName.empty()) e.name = d.issuerName;
    // Only the date part is kept, and only when it parses. For example,
    // "2024-03-05T10:00:00-03:00" is stored as "2024-03-05".
    if (d.issuedAt.size() >= 10 && store::parseDate(d.issuedAt.substr(0, 10))) e.issuedAt = d.issuedAt.substr(0, 10);
    if (!d.totalValue.empty()) e.value = parseValue(d.totalValue);
    // A whole NF-e does not change the situation; only summaries (and cancellation events) do.
    if (!whole && d.situation != 0) e.situation = d.situation;
    w.editOrAppend(e.recno);
    w.table.setText("CHAVE", e.key);
    w.table.setText("NSU", e.nsu);
    w.table.setText("TIPO", e.whole ? kWholeKind : kSummaryKind);
    w.table.setText("CNPJ", e.cnpj);
    w.table.setText("NOME", e.name);
    w.table.setDate("EMISSAO", store::parseDate(e.issuedAt));
    w.table.setNumber("VALOR", e.value);
    w.table.setNumber("SITUACAO", e.situation);
    w.table.setNumber("MANIF", e.manifestation);
    w.table.setText("CONFDEST", e.logNumber);
    w.post(e.recno);
    // Checked against found rather than byKey_ again, because byKey_ has not been changed since
    // the lookup.
    if (found == byKey_.end()) {
        byKey_.emplace(key, entries_.size());
        entries_.push_back(std::move(fresh));
    }
    ++result.filed;
}

FilingResult InboxStore::file(const std::vector<nfe::DistDocument>& documents, std::string_view lastNsu) {
    FilingResult result;
    Writer w;
    w.table.open(companyDirectory_, kTable, store::OpenMode::Shared, store::CodePage::Cp850);
    for (const auto& d : documents) fileOne(w, d, result);
    // The state row is written only when the NSU moves forward. With the state at
    // "000000000000012" and an answer at "13", it moves and is saved; with an answer at "12",
    // nothing is written.
    if (nsuValue(lastNsu) > nsuValue(state_.lastNsu)) {
        state_.lastNsu = std::string(lastNsu);
        saveState(w);
    }
    return result;
}

// Each setter opens the table and rewrites the whole state row, so the NSU and the other timestamp
// are written again with their values in memory.
void InboxStore::setAsked(std::time_t at) {
    state_.askedAt = at;
    Writer w;
    w.table.open(companyDirectory_, kTable, store::OpenMode::Shared, store::CodePage::Cp850);
    saveState(w);
}

void InboxStore::setWaitUntil(std::time_t until) {
    state_.waitUntil = until;
    Writer w;
    w.table.open(companyDirectory_, kTable, store::OpenMode::Shared, store::CodePage::Cp850);
    saveState(w);
}

void InboxStore::setManifestation(std::string_view key, int eventType, const std::string& logNumber) {
    const auto found = byKey_.find(std::string(key));
    // A key not in the inbox is ignored and nothing is written.
    if (found == byKey_.end()) return;
    InboxEntry& e = entries_[found->second];
    e.manifestation = eventType;
    e.logNumber = logNumber;
    Writer w;
    w.table.open(companyDirectory_, kTable, store::OpenMode::Shared, store::CodePage::Cp850);
    w.editOrAppend(e.recno);
    w.table.setNumber("MANIF", e.manifestation);
    w.table.setText("CONFDEST", e.logNumber);
    w.post(e.recno);
}

}  // namespace inbox
