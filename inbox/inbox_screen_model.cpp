/*
 * Backs the inbox window. It lists the InboxStore's entries in a grid, newest NSU first, and marks
 * the ones already posted in the ERP's entry table. It also drives the distribution walk and the
 * recipient events. The buttons act on the grid selection, which selectedKeys turns into access
 * keys through entryOfRow. runBatch runs a per-row step for each key under a cancellable progress
 * bar, and reportBatch folds the row outcomes into one message. sendEvent sends one event, logs it
 * and records it on the entry, and after any change to the store reloadRows rebuilds the grid from
 * it.
 */
#include "inbox/inbox_screen_model.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "entry_import/archive_file.h"
#include "entry_import/manifestation.h"
#include "inbox/inbox_fetch.h"
#include "nfe/event_settings.h"
#include "store/text.h"
#include "startup/ini_file.h"
#include "startup/locations.h"
#include "store/dbf_table.h"
#include "store/find_file.h"

namespace inbox {

namespace fs = std::filesystem;

namespace {

// These event types label the manifestation column, the log text and the batch titles below.
constexpr int kAwareness = 210210;
constexpr int kUnknownOperation = 210220;
constexpr int kOperationNotDone = 210240;
// Justification limits count characters, not bytes (see characters()). The edit's maxLength uses
// the upper limit.
constexpr std::size_t kShortestJustification = 15;
constexpr std::size_t kLongestJustification = 255;

std::string manifestationName(int eventType) {
    // Any other type, including 0 (no event yet), shows an empty cell.
    switch (eventType) {
        case 210200: return "Confirmada";
        case kAwareness: return "Ciência";
        case kUnknownOperation: return "Desconhecida";
        case kOperationNotDone: return "Não realizada";
        default: return "";
    }
}

// What the log keeps as the event's text.
std::string eventTitle(int eventType) {
    // Any type not listed falls to the confirmation title.
    switch (eventType) {
        case kAwareness: return "Ciência da Operação";
        case kUnknownOperation: return "Desconhecimento da Operação";
        case kOperationNotDone: return "Operação não Realizada";
        default: return "Confirmação da Operação";
    }
}

std::string situationName(int situation) {
    // Any situation other than 2 or 3, including 0, shows as authorised.
    switch (situation) {
        case 2: return "Denegada";
        case 3: return "Cancelada";
        default: return "Autorizada";
    }
}

std::size_t characters(std::string_view utf8) {
    // Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): "Não" is 4 bytes but 3
    // characters.
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string valueText(double value) {
    char text[64];
    // Always two decimals, e.g. 1234.5 becomes "1234.50"; column 5's Number format then displays
    // it.
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

}  // namespace

fs::path inboxFolder(const startup::TDM1& dm) {
    // The folder is the company ini's AMBIENTE/DIRXMLENT setting under the company XML folder,
    // with the store's subfolder matched without regard to case.
    const startup::IniFile companyIni(dm.locations.companyIni);
    const std::string dirxmlent = companyIni.readString("AMBIENTE", "DIRXMLENT");
    return startup::childNoCase(startup::companyXmlFolder(dm.companyDirectory(), dirxmlent), InboxStore::kFolder);
}

const std::vector<ui::GridColumn>& TfrmCaixaNFe::columns() {
    // Built once. Its order fixes the cell order in reloadRows, the format indexes in the
    // constructor and the JSON keys in dumpJson.
    static const std::vector<ui::GridColumn> list = {
        {"CNPJ Emitente", "CNPJ"},  {"Emitente", "NOME"},     {"Número", "NUMERO"},
        {"Série", "SERIE"},         {"Emissão", "EMISSAO"},   {"Valor", "VALOR"},
        {"Situação", "SITUACAO"},   {"Documento", "TIPO"},    {"Manifestação", "MANIF"},
        {"Lançamento", "LANCADA"},  {"Chave de Acesso", "CHAVE"},
    };
    return list;
}

TfrmCaixaNFe::TfrmCaixaNFe(startup::TDM1& dm_, ui::UiPort& ui, InboxServices services_, fs::path xmlFolder)
    : ui::FormModel(ui, "TfrmCaixaNFe", kCaption),
      dm(dm_),
      services(std::move(services_)),
      caixa(dm_.companyDirectory(), std::move(xmlFolder)) {
    addControls();
    // Format indexes follow columns(): 2 is Número (kept as text), 4 is Emissão as a date and 5 is
    // Valor as a number with 2 decimals.
    source_.formats.assign(columns().size(), {});
    source_.formats[2] = {ui::CellKind::Text, 0};
    source_.formats[4] = {ui::CellKind::Date, 0};
    source_.formats[5] = {ui::CellKind::Number, 2};
    gridRows(kGrid).setWholeResult(true);
    // The grid reads straight from source_, which reloadRows refills.
    gridRows(kGrid).setSource(&source_);

    onClick(kBtnBuscarNovas, [this] { btnBuscarNovasClick(); });
    onClick(kBtnCiencia, [this] { btnCienciaClick(); });
    onClick(kBtnDesconhecer, [this] { btnDesconhecerClick(); });
    onClick(kBtnNaoRealizada, [this] { btnNaoRealizadaClick(); });
    onClick(kBtnImportar, [this] { btnImportarClick(); });
    onClick(kBtnFechar, [this] { close(); });
    // Enter or a double-click on a row imports it.
    onClick(kGrid, [this] { btnImportarClick(); });
    onKeyDown(kGrid, [this](ui::Key& key) {
        if (key != ui::Key::Enter) return;
        // Enter is consumed so that no other handler acts on it after the import.
        key = ui::Key::None;
        btnImportarClick();
    });
}

void TfrmCaixaNFe::addControls() {
    using K = ui::ControlKind;
    {
        ui::Control& grid = addControl(kGrid, K::Grid);
        grid.columns = columns();
        grid.multiSelect = true;  // the events go to every NF-e selected
        grid.emptyText = "Nenhuma NF-e na caixa: use \"Buscar novas\".";
    }
    addControl(kStatusLabel, K::Label).tabStop = false;
    addControl(kBtnBuscarNovas, K::Button, "&Buscar novas").hint =
        "Busca no serviço de distribuição as NF-e novas (F5)";
    addControl(kBtnCiencia, K::Button, "&Ciência").hint = "Ciência da Operação: a SEFAZ libera o XML completo";
    addControl(kBtnDesconhecer, K::Button, "&Desconhecer").hint = "Desconhecimento da Operação";
    {
        ui::Control& c = addControl(kEdtJustificativa, K::Edit);
        c.label = "Justificativa:";
        c.maxLength = static_cast<int>(kLongestJustification);
    }
    addControl(kBtnNaoRealizada, K::Button, "&Não realizada").hint = "Operação não Realizada (com justificativa)";
    addControl(kBtnImportar, K::Button, "&Importar").hint = "Abre o XML completo na importação";
    addControl(kBtnFechar, K::Button, "&Fechar").causesValidation = false;
}

void TfrmCaixaNFe::FormCreate() {
    // The store is loaded here, not in the constructor, so a load failure surfaces to the caller
    // of FormCreate.
    caixa.load();
    reloadRows();
    showStatus();
}

void TfrmCaixaNFe::formShow() {
    setFocus(kGrid);
    // Showing the window starts an automatic walk, which fetchNew skips within the quiet hour.
    busca(false);
}

void TfrmCaixaNFe::FormKeyDown(ui::Key& key) {
    if (key == ui::Key::Esc) {
        key = ui::Key::None;
        close();
    } else if (key == ui::Key::F5) {
        key = ui::Key::None;
        btnBuscarNovasClick();
    }
}

nfe::DistRequest TfrmCaixaNFe::baseRequest() const {
    nfe::DistRequest r;
    r.environment = dm.settings.nfeEnvironment();
    // The state code and the CNPJ are trimmed, so a blank CNPJ setting becomes empty and busca
    // stops on it.
    r.authorUf = ufCode(store::trimmed(dm.settings.vgbUF));
    r.cnpj = std::string(store::trimmed(dm.settings.vgbCGCEmp));
    return r;
}

void TfrmCaixaNFe::showStatus() {
    const InboxState& s = caixa.state();
    std::string text = "Último NSU: " + std::to_string(nsuValue(s.lastNsu));
    if (s.askedAt != 0) text += "   Última consulta: " + localMinute(s.askedAt);
    // The wait is shown only while it is still in the future.
    if (s.waitUntil > services.now()) text += "   Nova consulta após " + localMinute(s.waitUntil);
    setText(kStatusLabel, text);
}

void TfrmCaixaNFe::busca(bool clerkAsked) {
    try {
        if (baseRequest().cnpj.empty()) {
            ui::information(ui(), kMsgSemCnpj);
            return;
        }
        const FetchOutcome out = fetchNew(caixa, services, baseRequest(), clerkAsked, ui());
        reloadRows();
        showStatus();
        // An automatic walk stays silent unless it filed something or ended on a status other than
        // 137. A walk the clerk asked for always reports.
        if (!out.message.empty() && (clerkAsked || out.filed > 0 || out.lastStatus != 137))
            ui::information(ui(), out.message);
    } catch (const std::exception& e) {
        // Rows and status are refreshed even on failure, because pages filed before the error are
        // already in the store.
        reloadRows();
        showStatus();
        ui::error(ui(), std::string(kMsgServico) + e.what());
    }
}

void TfrmCaixaNFe::readPosted() {
    posted_.clear();
    // The posted entries' keys read straight from the table: it holds every entry the company
    // ever posted, and only the keys of the inbox are looked for.
    const auto file = store::findFileNoCase(dm.companyDirectory(), "SINFENT2.dbf");
    if (!file || caixa.entries().empty()) return;
    try {
        store::DbfTable t;
        // Opened in shared mode with the cp850 code page.
        t.open(dm.companyDirectory(), file->filename().string(), store::OpenMode::Shared, store::CodePage::Cp850);
        const int chave = t.fieldIndex("CHAVE_NFE");
        for (t.first(); !t.eof(); t.next()) {
            std::string_view key = t.raw(chave);
            while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
            // The field is space-padded; only full 44-character keys that are also in the inbox
            // are kept.
            if (key.size() == 44 && caixa.find(key)) posted_.insert(std::string(key));
        }
    } catch (const std::exception&) {
        // A table the ERP holds or left damaged: nothing is shown as posted rather than no inbox.
    }
}

void TfrmCaixaNFe::reloadRows() {
    readPosted();
    const auto& entries = caixa.entries();
    entryOfRow.resize(entries.size());
    // entryOfRow[row] is the store index shown at that grid row; every use of a grid row goes
    // through it.
    for (std::size_t i = 0; i < entries.size(); ++i) entryOfRow[i] = i;
    // The sort is stable, so entries with equal NSU keep their store order. For example, NSUs 5,
    // 9, 7 show as 9, 7, 5.
    std::stable_sort(entryOfRow.begin(), entryOfRow.end(), [&](std::size_t a, std::size_t b) {
        return nsuValue(entries[a].nsu) > nsuValue(entries[b].nsu);
    });
    source_.rows.clear();
    source_.rows.reserve(entries.size());
    for (std::size_t i : entryOfRow) {
        const InboxEntry& e = entries[i];
        // Cells must follow the columns() order; number and series are taken from the access key
        // itself.
        source_.rows.push_back({e.cnpj, e.name, numberFromKey(e.key), seriesFromKey(e.key), e.issuedAt,
                                valueText(e.value), situationName(e.situation), e.whole ? "XML completo" : "Resumo",
                                manifestationName(e.manifestation), posted_.count(e.key) ? "já lançada" : "", e.key});
    }
    gridRows(kGrid).reload();
    changed(kGrid);
}

std::string TfrmCaixaNFe::dumpJson() const {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    // gridRows is only available non-const, hence the cast; it is read only for each column's
    // format.
    const ui::GridRows& shown = const_cast<TfrmCaixaNFe*>(this)->gridRows(kGrid);
    for (int r = 0; r < static_cast<int>(source_.rows.size()); ++r) {
        nlohmann::ordered_json row = nlohmann::ordered_json::object();
        for (std::size_t c = 0; c < columns().size(); ++c)
            row[columns()[c].field] = ui::gridDisplayText(source_.rows[static_cast<std::size_t>(r)][c], shown.format(static_cast<int>(c)));
        // NSU is not a grid column, so it comes from the entry behind the row.
        row["NSU"] = std::to_string(nsuValue(caixa.entries()[entryOfRow[static_cast<std::size_t>(r)]].nsu));
        rows.push_back(std::move(row));
    }
    return nlohmann::ordered_json{{"CAIXA", rows}}.dump();
}

std::vector<std::string> TfrmCaixaNFe::selectedKeys() {
    std::vector<std::string> keys;
    // Selected source rows outside entryOfRow are dropped.
    for (int row : gridSelectedSourceRows(kGrid))
        if (row >= 0 && static_cast<std::size_t>(row) < entryOfRow.size())
            keys.push_back(caixa.entries()[entryOfRow[static_cast<std::size_t>(row)]].key);
    if (keys.empty()) {
        // An empty selection is reported here, so callers just return on an empty list.
        ui::information(ui(), kMsgSelecione);
        setFocus(kGrid);
    }
    return keys;
}

std::vector<TfrmCaixaNFe::RowOutcome> TfrmCaixaNFe::runBatch(const std::string& title,
                                                             const std::vector<std::string>& keys,
                                                             const std::function<RowOutcome(const InboxEntry&)>& step) {
    std::vector<RowOutcome> outcomes;
    const int total = static_cast<int>(keys.size());
    // progress returns false once the clerk cancels. Keys after that get the interrupted line
    // without running the step.
    bool going = ui().progress(title, 0, total);
    for (const std::string& key : keys) {
        RowOutcome out;
        if (!going) {
            out.line = std::string(kMsgLinhaInterrompido);
        } else if (const InboxEntry* entry = caixa.find(key)) {
            try {
                out = step(*entry);
            } catch (const std::exception& e) {
                out.alone = e.what();
                // A throwing step becomes an error row, so one NF-e's failure does not stop the
                // others.
                out.line = std::string(kMsgLinhaErro) + e.what();
                out.kind = ui::MessageKind::Error;
            }
            // Counts the outcomes already recorded plus this one, so the third key shows 3 of
            // total.
            going = ui().progress(title, static_cast<int>(outcomes.size()) + 1, total);
        }
        out.key = key;
        outcomes.push_back(std::move(out));
    }
    if (going) ui().progress(title, total, total);
    else ui().progress(title, 1, 1);  // the bar closes
    return outcomes;
}

void TfrmCaixaNFe::reportBatch(const std::string& heading, const std::vector<RowOutcome>& outcomes) {
    // The gravest of the rows' kinds (Information < Warning < Error).
    const auto gravity = [](ui::MessageKind k) {
        return k == ui::MessageKind::Error ? 2 : k == ui::MessageKind::Warning ? 1 : 0;
    };
    ui::MessageKind kind = ui::MessageKind::Information;
    for (const RowOutcome& o : outcomes)
        if (gravity(o.kind) > gravity(kind)) kind = o.kind;
    // A single NF-e gets its own full text, shown only when non-empty. The heading and the per-row
    // lines are for two or more.
    if (outcomes.size() == 1) {
        if (!outcomes.front().alone.empty()) ui().message(kind, ui::kAppTitle, outcomes.front().alone);
        return;
    }
    std::string text = heading;
    for (const RowOutcome& o : outcomes) {
        const InboxEntry* e = caixa.find(o.key);
        // Each line reads "NF-e number/series name: outcome"; the name appears only when the entry
        // is still found and has one.
        text += "\rNF-e " + numberFromKey(o.key) + "/" + seriesFromKey(o.key) +
                (e && !e->name.empty() ? " " + e->name : std::string()) + ": " + o.line;
    }
    ui().message(kind, ui::kAppTitle, text);
}

std::string TfrmCaixaNFe::sendEvent(const InboxEntry& entry, int eventType, const std::string& justification) {
    entry_import::ManifestationRequest request;
    request.cnpj = std::string(store::trimmed(dm.settings.vgbCGCEmp));
    request.accessKey = entry.key;
    request.environment = dm.settings.nfeEnvironment();
    std::tie(request.preparedAt, request.timestamp) = entry_import::localNow();
    request.certificateSerial = nfe::readEventSettings(dm.companyDirectory()).certificateSerial;
    request.schemaFolder = entry_import::schemaFolder(dm.locations.drive, dm.settings.vgbNFE);
    request.companyDirectory = dm.companyDirectory();
    request.eventType = eventType;
    request.justification = justification;
    // The answer is kept under the key: a key that cannot name a file stops before the send.
    const fs::path answerFile = entry_import::fileNamedAfterKey(
        startup::childNoCase(dm.companyDirectory(), entry_import::kManifAnswerFolder) / std::to_string(eventType),
        entry.key);
    request.lotNumber = entry_import::nextManifestationNumber(dm);

    const entry_import::ManifestationAnswer answer = services.event(request);
    // A status above 140 is returned as "status - reason", and nothing is logged, recorded or
    // written. An empty return means the event was registered.
    if (answer.status > 140)
        return std::to_string(answer.status) + (answer.reason.empty() ? "" : " - " + answer.reason);
    entry_import::logManifestation(dm, request, answer, entry_import::manifestationLogType(eventType),
                                   eventType == kOperationNotDone ? justification
                                                                  : eventTitle(eventType) + " - KV Importação XML");
    // The entry records this event and its lot number. The batches read this record to skip an
    // event already sent and to decide whether awareness is needed.
    caixa.setManifestation(entry.key, eventType, std::to_string(request.lotNumber));
    if (!answer.answerXml.empty()) {
        std::error_code ec;
        fs::create_directories(answerFile.parent_path(), ec);
        // The answer XML is written only when the service returned one. A failed folder creation
        // is left for the write to report.
        entry_import::writeFileReplacing(answerFile, answer.answerXml);
    }
    return {};
}

void TfrmCaixaNFe::btnCienciaClick() {
    try {
        cienciaDasSelecionadas();
    } catch (const std::exception& e) {
        reloadRows();
        ui::error(ui(), e.what());
    }
}

void TfrmCaixaNFe::cienciaDasSelecionadas() {
    const std::vector<std::string> keys = selectedKeys();
    if (keys.empty()) return;
    const std::string registered = std::string(kMsgEventoRegistrado) + "Ciência da Operação.";
    const auto outcomes = runBatch("Enviando Ciência da Operação", keys, [&](const InboxEntry& entry) {
        RowOutcome out;
        // An entry that already has its whole XML needs neither the event nor the fetch.
        if (entry.whole) {
            out.alone = std::string(kMsgJaCompleto);
            out.line = std::string(kMsgLinhaJaCompleto);
            return out;
        }
        const std::string key = entry.key;
        // Awareness already registered (here or elsewhere): only the XML is missing.
        const bool send = entry.manifestation == 0;
        if (send) {
            // A refused event stops that row before any XML request.
            if (const std::string refused = sendEvent(entry, kAwareness, {}); !refused.empty()) {
                out.alone = std::string(kMsgEventoRecusado) + refused;
                out.line = std::string(kMsgLinhaRecusado) + refused;
                out.kind = ui::MessageKind::Warning;
                return out;
            }
        }
        std::string message;
        // Asks for the whole XML even when the event was sent just now. If the XML is not released
        // yet, fetchWhole's message becomes the row's text.
        const bool whole = fetchWhole(caixa, services, baseRequest(), key, message);
        out.alone = whole ? registered + " XML completo recebido." : registered + "\r" + message;
        // The line mentions the registration only when an event was sent, followed by either the
        // received notice or fetchWhole's message.
        out.line = std::string(send ? kMsgLinhaRegistrado : "") + (send ? " " : "") +
                   (whole ? std::string(kMsgLinhaXmlRecebido) : message);
        return out;
    });
    reloadRows();
    // fetchWhole may have set a wait, which the status line shows.
    showStatus();
    reportBatch("Ciência da Operação de " + std::to_string(keys.size()) + " NF-e:", outcomes);
}

void TfrmCaixaNFe::sendConclusiveEvent(int eventType, const std::string& justification,
                                       std::string_view confirmAlone) {
    const std::vector<std::string> keys = selectedKeys();
    if (keys.empty()) return;
    // The same event twice is refused by the authority: those rows are only said.
    std::vector<std::string> toSend;
    for (const std::string& key : keys)
        if (const InboxEntry* e = caixa.find(key); e && e->manifestation != eventType) toSend.push_back(key);
    if (!toSend.empty()) {
        const std::string question =
            keys.size() == 1 ? std::string(confirmAlone)
                             : "Registrar " + eventTitle(eventType) + " para " + std::to_string(toSend.size()) +
                                   " NF-e?\rO evento não pode ser desfeito.";
        // When every selected row already has this event, no question is asked and the batch only
        // reports them.
        if (!ui().question(ui::kAppTitle, question)) return;
    }
    bool anyRegistered = false;
    const auto outcomes = runBatch("Enviando " + eventTitle(eventType), keys, [&](const InboxEntry& entry) {
        RowOutcome out;
        if (entry.manifestation == eventType) {
            out.alone = std::string(kMsgEventoJaRegistrado);
            out.line = std::string(kMsgLinhaJaRegistrado);
        } else if (const std::string refused = sendEvent(entry, eventType, justification); !refused.empty()) {
            out.alone = std::string(kMsgEventoRecusado) + refused;
            out.line = std::string(kMsgLinhaRecusado) + refused;
            out.kind = ui::MessageKind::Warning;
        } else {
            anyRegistered = true;
            out.alone = std::string(kMsgEventoRegistrado) + eventTitle(eventType) + ".";
            out.line = std::string(kMsgLinhaRegistrado);
        }
        return out;
    });
    // Cleared only when at least one event was registered, so the text stays for a retry after
    // refusals.
    if (anyRegistered && eventType == kOperationNotDone) setText(kEdtJustificativa, "");
    reloadRows();
    reportBatch(eventTitle(eventType) + " de " + std::to_string(keys.size()) + " NF-e:", outcomes);
}

void TfrmCaixaNFe::btnDesconhecerClick() {
    try {
        sendConclusiveEvent(kUnknownOperation, {}, kMsgConfirmaDesconhecer);
    } catch (const std::exception& e) {
        reloadRows();
        ui::error(ui(), e.what());
    }
}

void TfrmCaixaNFe::btnNaoRealizadaClick() {
    // One justification for every NF-e selected, checked before anything is sent.
    const std::string justification = std::string(store::trimmed(text(kEdtJustificativa)));
    // Checked before any selection or question; e.g. "Sem pedido" (10 characters) gets the
    // short-justification message.
    const std::size_t length = characters(justification);
    if (length < kShortestJustification || length > kLongestJustification) {
        ui::information(ui(), kMsgJustificativaCurta);
        setFocus(kEdtJustificativa);
        return;
    }
    try {
        sendConclusiveEvent(kOperationNotDone, justification, kMsgConfirmaNaoRealizada);
    } catch (const std::exception& e) {
        reloadRows();
        ui::error(ui(), e.what());
    }
}

void TfrmCaixaNFe::btnImportarClick() {
    try {
        const std::vector<std::string> keys = selectedKeys();
        if (keys.empty()) return;
        // The import screen reads one NF-e: with several selected, which one is not guessed.
        if (keys.size() > 1) {
            ui::information(ui(), kMsgImportarUma);
            setFocus(kGrid);
            return;
        }
        const InboxEntry* entry = caixa.find(keys.front());
        if (!entry) return;
        // A summary has no XML to import; awareness has to bring in the whole XML first.
        if (!entry->whole) {
            ui::information(ui(), kMsgSoResumo);
            return;
        }
        const fs::path file = caixa.wholeFile(entry->key);
        if (importa) {
            // As its own window, the inbox closes after a confirmed import; otherwise it reloads
            // the rows, which re-reads the posted keys.
            if (importa(file.string())) close();
            else reloadRows();
            return;
        }
        // Opened from the import screen: the path is left for openFromImportScreen, which loads it
        // after the window closes.
        arquivoImportar = file.string();
        close();
    } catch (const std::exception& e) {
        ui::error(ui(), e.what());
    }
}

}  // namespace inbox
