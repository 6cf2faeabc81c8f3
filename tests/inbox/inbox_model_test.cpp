// The inbox screen's model in this process against a stand-in of the national environment: the
// walk from the last NSU to 137 and its memory, the hour between automatic requests and the 656
// answer, the recipient events (logged, marked, refused), the whole XML after awareness, the
// posted entries, the keys that cannot name a file, and the hand-over to the import screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "entry_import/import_screen_actions.h"
#include "entry_import/import_screen_model.h"
#include "inbox/inbox_fetch.h"
#include "inbox/inbox_open.h"
#include "inbox/inbox_screen_model.h"
#include "startup/data_module.h"
#include "startup/program_start.h"
#include "store/dbf_table.h"
#include "tests/support/company_fixture.h"
#include "tests/support/nfe_fixture.h"
#include "tests/support/recording_port.h"
#include "tests/inbox/inbox_fakes.h"
#include "entry_import/archive_file.h"
#include "store/whole_file.h"

namespace {

namespace fs = std::filesystem;
using inbox::TfrmCaixaNFe;
using inbox_fakes::key;

// Records boxes; a modal window is handed to the test's step.
struct Port : fixture::RecordingPort {
    // Set by a test to drive a modal window while it is open: showModal shows the form and then
    // runs this step inside the call. When it is left empty, the modal call returns right after
    // show.
    std::function<void(ui::FormModel&)> onModal;
    std::vector<std::string> progressSteps;  // "title done/total"
    // Each step is recorded as "title done/total" and true is always returned, so a progress bar
    // here is never cancelled. EventsGoToEverySelectedRow checks the first and last of these
    // entries.
    bool progress(std::string_view title, int done, int total) override {
        progressSteps.push_back(std::string(title) + " " + std::to_string(done) + "/" + std::to_string(total));
        return true;
    }
    void showModal(ui::FormModel& form) override {
        form.show();
        if (onModal) onModal(form);
    }
    // Joins every recorded box as "kind: text", one per line. Tests search this text for a message
    // and print it when an expectation fails.
    std::string texts() const {
        std::string all;
        for (const auto& b : boxes) all += b.kind + ": " + b.text + "\n";
        return all;
    }
};


// Shared setup for the inbox tests. SetUp calls the overridable build() before it sets
// NOTADESK_DRIVE and creates the data module. A subclass can therefore put posted entries into the
// company files before DataModuleCreate reads them.
class Inbox : public ::testing::Test {
protected:
    void SetUp() override {
        build();
        ::setenv("NOTADESK_DRIVE", company.drive.c_str(), 1);
        fs::create_directories(company.drive / "programa");
        // The data module gets the "programa" folder under the drive, which the line above creates
        // first.
        startup::DataModuleCreate(dm, parameters, company.drive / "programa");
    }
    // Clears the drive variable so the next test starts without this company's drive.
    void TearDown() override { ::unsetenv("NOTADESK_DRIVE"); }
    virtual void build() { company.build(); }

    // Each call builds a separate screen on the same data module, port and authority, with
    // services bound to this fixture's authority. Any automatic fetch happens during
    // FormCreate/show, so requests are already recorded when open returns. A second call within
    // one test behaves as a new run of the program.
    std::unique_ptr<TfrmCaixaNFe> open() {
        auto f = std::make_unique<TfrmCaixaNFe>(dm, port, authority.services(), inbox::inboxFolder(dm));
        f->FormCreate();
        f->show();
        return f;
    }
    // Finds the column by its field name in TfrmCaixaNFe::columns() and reads that cell's display
    // text. A field that matches no column gives "<no column>", so the comparison fails instead of
    // reading a wrong index.
    std::string cell(TfrmCaixaNFe& f, int row, const char* field) {
        const auto& columns = TfrmCaixaNFe::columns();
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (columns[c].field == field) return f.gridRows(TfrmCaixaNFe::kGrid).displayText(row, static_cast<int>(c));
        return "<no column>";
    }
    // The row showing this key (the grid shows the newest first).
    int rowOf(TfrmCaixaNFe& f, const std::string& k) {
        // A linear scan of the grid rows; -1 means the key is shown in no row.
        for (int r = 0; r < f.gridRows(TfrmCaixaNFe::kGrid).rowCount(); ++r)
            if (cell(f, r, "CHAVE") == k) return r;
        return -1;
    }
    void select(TfrmCaixaNFe& f, const std::string& k) {
        const int r = rowOf(f, k);
        // The ASSERT returns only from this helper, but it still marks the test as failed.
        ASSERT_GE(r, 0) << k;
        // The row call counts rows from 1, so the grid index found above is shifted by one.
        f.row(r + 1, TfrmCaixaNFe::kGrid);
    }
    // Reads SICONFDES.DBF in table order and joins code, event type, key and justification with
    // spaces, e.g. "1 1 <key> Ciência da Operação - KV Importação XML".
    std::vector<std::string> log() {
        std::vector<std::string> rows;
        store::DbfTable t;
        t.open(company.company(), "SICONFDES.DBF");
        for (t.first(); !t.eof(); t.next())
            rows.push_back(t.text("CODIGO_CON") + " " + t.text("TIPO_EV") + " " + t.text("CHAVE_NFE") + " " +
                           t.text("JUSTIF"));
        return rows;
    }
    // Where the screen writes a key's whole XML: XMLENT/CaixaNFe/<key>.xml under the company
    // folder.
    fs::path wholeFile(const std::string& k) { return company.company() / "XMLENT" / "CaixaNFe" / (k + ".xml"); }

    fixture::Company company;
    Port port;
    // dm is built from port, so port must stay declared above it; members are constructed in
    // declaration order.
    startup::TDM1 dm{port};
    const std::vector<std::string> parameters{"\\QAP\\FIRMA001", "XDADOS", "XITEM", "JOAO"};
    // Lives for the whole test, so its queue, aware keys and recorded requests carry over from one
    // open() to the next.
    inbox_fakes::Authority authority;
};

// With the default page of 2 and five summaries, the walk goes like this. From 0 it gets NSU 1-2,
// from 2 it gets 3-4, from 4 it gets 5, and from 5 it gets nothing, which is answered with 137.
// That gives the four lastNsu values expected below.
TEST_F(Inbox, FirstFetchWalksToTheEndKeepsTheLastNsuAndTheNextAsksFromThere) {
    for (int n = 1; n <= 5; ++n) authority.addSummary(key(n), "FORNECEDOR " + std::to_string(n), "1234.5");
    {
        auto f = open();  // the first opening asks by itself
        std::vector<std::string> asked;
        for (const auto& r : authority.requests) asked.push_back(r.lastNsu);
        EXPECT_EQ(asked, (std::vector<std::string>{"000000000000000", "000000000000002", "000000000000004",
                                                   "000000000000005"}));
        EXPECT_EQ(authority.requests.front().cnpj, nfe_fixture::kCompanyCnpj);
        EXPECT_EQ(authority.requests.front().environment, 2);  // CFG_NFE "H"
        EXPECT_EQ(authority.requests.front().authorUf, 35);
        ASSERT_EQ(f->gridRows(TfrmCaixaNFe::kGrid).rowCount(), 5);
        // Newest first, in the Brazilian form, number and series from the key.
        EXPECT_EQ(cell(*f, 0, "CHAVE"), key(5));
        EXPECT_EQ(cell(*f, 0, "NUMERO"), "5");
        EXPECT_EQ(cell(*f, 0, "SERIE"), "1");
        EXPECT_EQ(cell(*f, 0, "EMISSAO"), "10/05/2024");
        // The summary value "1234.5" is shown with a dot for thousands and a comma with two
        // decimals.
        EXPECT_EQ(cell(*f, 0, "VALOR"), "1.234,50");
        EXPECT_EQ(cell(*f, 0, "TIPO"), "Resumo");
        EXPECT_EQ(cell(*f, 0, "CNPJ"), "12345678000195");
        EXPECT_EQ(nlohmann::json::parse(f->dumpJson())["CAIXA"].size(), 5u);
    }
    // A new run remembers the last NSU; the clerk's request starts there, and only new ones come.
    authority.requests.clear();
    authority.addSummary(key(6), "FORNECEDOR 6", "10");
    // Only 60 seconds after the first run, so opening must not fetch by itself.
    authority.clock += 60;
    auto f = open();
    EXPECT_TRUE(authority.requests.empty()) << "asked again within the hour";
    f->press("btnBuscarNovas");
    ASSERT_FALSE(authority.requests.empty());
    // The pressed fetch starts at NSU 5 and gets NSU 6. Then it asks again from 6 and receives
    // 137, so the grid grows by one row.
    EXPECT_EQ(authority.requests.front().lastNsu, "000000000000005");
    EXPECT_EQ(f->gridRows(TfrmCaixaNFe::kGrid).rowCount(), 6);
    EXPECT_NE(port.texts().find("1 documento(s) recebido(s)."), std::string::npos) << port.texts();
    // After the hour the opening asks by itself again.
    authority.requests.clear();
    // The clock is now past the quiet hour since the last request, so the next opening fetches
    // once. Starting from 6 with a queue of six, that single request gets 137.
    authority.clock += inbox::kQuietSeconds;
    open();
    EXPECT_EQ(authority.requests.size(), 1u);
}

TEST_F(Inbox, TooManyRequestsStopsTheWalkSaysWhenAndHoldsUntilThen) {
    authority.addSummary(key(1), "A", "1");
    // The authority answers 656 once and then resets nextStatus to 0. The walk must stop after
    // this first answer and hold further requests until clock plus kQuietSeconds.
    authority.nextStatus = 656;
    auto f = open();
    EXPECT_EQ(authority.requests.size(), 1u);
    const std::string when = inbox::localMinute(authority.clock + inbox::kQuietSeconds);
    EXPECT_NE(port.texts().find(std::string(inbox::kMsgAguarde) + when + "."), std::string::npos) << port.texts();
    EXPECT_NE(f->text(TfrmCaixaNFe::kStatusLabel).find("Nova consulta após " + when), std::string::npos);
    // Neither the clerk nor a new run asks before the hour.
    authority.clock += 600;
    f->press("btnBuscarNovas");
    open();
    EXPECT_EQ(authority.requests.size(), 1u);
    authority.clock += inbox::kQuietSeconds;
    f->press("btnBuscarNovas");
    // One request was the earlier 656, and the walk after the hold added two more.
    EXPECT_EQ(authority.requests.size(), 3u);  // the page and the 137
    EXPECT_EQ(f->gridRows(TfrmCaixaNFe::kGrid).rowCount(), 1);
}

TEST_F(Inbox, AwarenessIsLoggedMarkedAndTurnsTheSummaryIntoTheWholeXml) {
    // Only key(1) gets a whole invoice as its XML; key(2) keeps the default "<resNFe/>".
    authority.addSummary(key(1), "A", "1", nfe_fixture::Invoice().xml());
    authority.addSummary(key(2), "B", "2");
    auto f = open();
    select(*f, key(1));
    // Before awareness the row holds only a summary, so Importar answers with kMsgSoResumo.
    f->press("btnImportar");
    EXPECT_NE(port.texts().find(std::string(inbox::kMsgSoResumo)), std::string::npos);
    // The authority marks a key as aware only when it answers 135 to a 210210 event. The request
    // by key that follows therefore gets 138 with the whole XML instead of 137.
    f->press("btnCiencia");
    ASSERT_EQ(authority.events.size(), 1u) << port.texts();
    EXPECT_EQ(authority.events[0].eventType, 210210);
    EXPECT_EQ(authority.events[0].accessKey, key(1));
    EXPECT_EQ(authority.events[0].cnpj, nfe_fixture::kCompanyCnpj);
    EXPECT_EQ(authority.requests.back().accessKey, key(1));
    // A single log row: code 1, event type 1, and the fixed justification the screen sends with
    // Ciência.
    EXPECT_EQ(log(), (std::vector<std::string>{"1 1 " + key(1) + " Ciência da Operação - KV Importação XML"}));
    EXPECT_TRUE(fs::exists(company.company() / "manifEnt" / "210210" / (key(1) + ".xml")));
    const int r = rowOf(*f, key(1));
    EXPECT_EQ(cell(*f, r, "TIPO"), "XML completo");
    EXPECT_EQ(cell(*f, r, "MANIF"), "Ciência");
    EXPECT_EQ(cell(*f, rowOf(*f, key(2)), "TIPO"), "Resumo");
    EXPECT_EQ(store::readWholeFile(wholeFile(key(1))), nfe_fixture::Invoice().xml());
    // Kept across runs, with the manifestation's log number.
    authority.clock += 10;
    auto again = open();
    const auto dump = nlohmann::json::parse(again->dumpJson())["CAIXA"];
    EXPECT_EQ(dump[rowOf(*again, key(1))]["TIPO"], "XML completo");
    EXPECT_EQ(dump[rowOf(*again, key(1))]["MANIF"], "Ciência");
}

TEST_F(Inbox, RefusedEventIsNeitherLoggedNorMarked) {
    authority.addSummary(key(1), "A", "1");
    // The authority answers 573 with a duplicate-event reason and no protocol. The event reaches
    // the service but must leave no log row and no mark.
    authority.eventStatus = 573;
    auto f = open();
    select(*f, key(1));
    // Answers yes to the confirmation asked before Desconhecer is sent.
    port.answers.push_back(true);
    f->press("btnDesconhecer");
    EXPECT_EQ(authority.events.size(), 1u);
    EXPECT_NE(port.texts().find(std::string(inbox::kMsgEventoRecusado) + "573 - Rejeicao: Duplicidade de evento"),
              std::string::npos)
        << port.texts();
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(cell(*f, 0, "MANIF"), "");
}

// Only the last justification, with 19 characters, is sent. The others have at most 14 characters
// once trimmed. The accented case has 15 bytes but 14 characters, so the length must be counted in
// characters, not bytes.
TEST_F(Inbox, OperationNotDoneRefusesAShortJustificationBeforeSending) {
    authority.addSummary(key(1), "A", "1");
    authority.addSummary(key(2), "B", "1");
    auto f = open();
    select(*f, key(1));
    const struct {
        const char* typed;
        bool sent;
    } cases[] = {
        {"", false},
        {"curta demais", false},              // 12 characters
        {"   quatorze chars   ", false},      // 14 once trimmed
        {"não recebemos!", false},            // 14 characters, 15 bytes
        {"mercadoria não veio", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::size_t before = authority.events.size();
        // Boxes are cleared for each case so that boxes.at(0) is this case's message.
        port.boxes.clear();
        port.answers.push_back(true);
        f->typeText("edtJustificativa", c.typed);
        f->press("btnNaoRealizada");
        EXPECT_EQ(authority.events.size(), before + (c.sent ? 1 : 0));
        if (!c.sent) {
            EXPECT_EQ(port.boxes.at(0).text, inbox::kMsgJustificativaCurta);
            EXPECT_EQ(f->focused(), "edtJustificativa");
            // A refused justification asks no question, so the yes queued for this case was never
            // used and is dropped here.
            port.answers.clear();
        }
    }
    ASSERT_EQ(authority.events.size(), 1u);
    EXPECT_EQ(authority.events[0].eventType, 210240);
    EXPECT_EQ(authority.events[0].justification, "mercadoria não veio");
    // A single log row, where event type 3 goes with 210240 and the typed justification.
    EXPECT_EQ(log(), (std::vector<std::string>{"1 3 " + key(1) + " mercadoria não veio"}));
    EXPECT_EQ(cell(*f, rowOf(*f, key(1)), "MANIF"), "Não realizada");
    // Declined at the question: nothing leaves.
    select(*f, key(2));
    f->typeText("edtJustificativa", "mercadoria não veio");
    // Answering no to the question must stop the event before anything is sent.
    port.answers.push_back(false);
    f->press("btnNaoRealizada");
    EXPECT_EQ(authority.events.size(), 1u);
}

// Three summaries take NSU 1 to 3: one good key, one path-like text and a 43-digit key. The two
// bad ones are reported and kept out of the grid and the disk. lastNsu still moves to 3, so they
// are not fetched again.
TEST_F(Inbox, KeysThatCannotNameAFileAreReportedAndNothingIsWritten) {
    authority.addSummary(key(1), "A", "1");
    authority.addSummary("../../../../tmp/x", "B", "1");
    authority.addSummary("3524051234567800019555001000000002100000001", "C", "1");  // 43 digits
    auto f = open();
    EXPECT_EQ(f->gridRows(TfrmCaixaNFe::kGrid).rowCount(), 1);
    EXPECT_NE(port.texts().find("Documentos recusados (não gravados):"), std::string::npos) << port.texts();
    EXPECT_NE(port.texts().find("NSU 000000000000002: " + std::string(entry_import::kMsgChaveInvalida) +
                                "../../../../tmp/x"),
              std::string::npos);
    EXPECT_EQ(f->caixa.state().lastNsu, "000000000000003");
}

// Several rows selected: each event goes to every one it applies to under one progress bar,
// the others are said, a row that fails is said and the rest go on, and one message tells all.
TEST_F(Inbox, EventsGoToEverySelectedRow) {
    // Four summaries on one page of two give newest-first rows 4, 3, 2, 1.
    for (int n = 1; n <= 4; ++n) authority.addSummary(key(n), "FORNECEDOR " + std::to_string(n), "1");
    auto f = open();
    const auto rows = [&](std::initializer_list<int> numbers) {
        std::vector<int> r;
        for (int n : numbers) r.push_back(rowOf(*f, key(n)));
        return r;
    };
    // NF-e 1 holds its whole XML already; NF-e 2's event is lost on the way.
    select(*f, key(1));
    f->press("btnCiencia");
    ASSERT_EQ(authority.events.size(), 1u);
    // From now on, events for key(2) throw runtime_error the way a lost connection does.
    authority.unreachableFor.insert(key(2));
    port.boxes.clear();
    port.progressSteps.clear();
    f->selectRows(TfrmCaixaNFe::kGrid, rows({1, 2, 3, 4}));
    f->press("btnCiencia");
    std::vector<std::string> sent;
    for (const auto& e : authority.events) sent.push_back(std::to_string(e.eventType) + " " + e.accessKey);
    // key(1) was sent alone earlier; in the batch it is skipped because its whole XML is already
    // held. The batch goes in grid order, 4 then 3, and key(2) throws before it is recorded.
    EXPECT_EQ(sent, (std::vector<std::string>{"210210 " + key(1), "210210 " + key(4), "210210 " + key(3)}));
    for (int n : {1, 3, 4}) EXPECT_EQ(cell(*f, rowOf(*f, key(n)), "TIPO"), "XML completo") << n;
    EXPECT_EQ(cell(*f, rowOf(*f, key(2)), "TIPO"), "Resumo");
    ASSERT_EQ(port.boxes.size(), 1u) << port.texts();
    // A box of kind error, because one row could not be sent.
    EXPECT_EQ(port.boxes[0].kind, "error");
    // In the grid's order, newest first.
    EXPECT_EQ(port.boxes[0].text,
              "Ciência da Operação de 4 NF-e:"
              "\rNF-e 4/1 FORNECEDOR 4: evento registrado. XML completo recebido."
              "\rNF-e 3/1 FORNECEDOR 3: evento registrado. XML completo recebido."
              "\rNF-e 2/1 FORNECEDOR 2: não enviado: Falha de comunicação com a SEFAZ."
              "\rNF-e 1/1 FORNECEDOR 1: ignorada, o XML completo já está na caixa.");
    // With four rows selected, progress runs from 0/4 to 4/4.
    EXPECT_EQ(port.progressSteps.front(), "Enviando Ciência da Operação 0/4");
    EXPECT_EQ(port.progressSteps.back(), "Enviando Ciência da Operação 4/4");

    // One justification for all, one question; a row with the event already is only said.
    select(*f, key(3));
    port.answers = {true};
    f->typeText("edtJustificativa", "mercadoria não veio");
    f->press("btnNaoRealizada");
    port.boxes.clear();
    f->selectRows(TfrmCaixaNFe::kGrid, rows({1, 3, 4}));
    f->typeText("edtJustificativa", "pedido cancelado pelo comprador");
    port.answers = {true};
    f->press("btnNaoRealizada");
    ASSERT_EQ(port.boxes.size(), 2u) << port.texts();
    EXPECT_EQ(port.boxes[0].text, "Registrar Operação não Realizada para 2 NF-e?\rO evento não pode ser desfeito.");
    EXPECT_EQ(port.boxes[1].kind, "information");
    EXPECT_NE(port.boxes[1].text.find("NF-e 3/1 FORNECEDOR 3: ignorada, o evento já está registrado."),
              std::string::npos)
        << port.boxes[1].text;
    std::vector<std::string> justified;
    for (const auto& e : authority.events)
        if (e.eventType == 210240) justified.push_back(e.accessKey + " " + e.justification);
    EXPECT_EQ(justified, (std::vector<std::string>{key(3) + " mercadoria não veio",
                                                   key(4) + " pedido cancelado pelo comprador",
                                                   key(1) + " pedido cancelado pelo comprador"}));
    // The justification box is cleared after the events are sent.
    EXPECT_EQ(f->text("edtJustificativa"), "");

    // The same event alone again: said, not sent.
    select(*f, key(4));
    port.boxes.clear();
    const std::size_t before = authority.events.size();
    f->typeText("edtJustificativa", "pedido cancelado pelo comprador");
    f->press("btnNaoRealizada");
    EXPECT_EQ(authority.events.size(), before);
    ASSERT_EQ(port.boxes.size(), 1u) << port.texts();
    EXPECT_EQ(port.boxes[0].text, inbox::kMsgEventoJaRegistrado);

    // Importar reads one NF-e: with two selected it says so and stays.
    f->selectRows(TfrmCaixaNFe::kGrid, rows({3, 4}));
    port.boxes.clear();
    f->press("btnImportar");
    // With two rows selected the inbox stays open and imports nothing.
    EXPECT_FALSE(f->closed());
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_EQ(port.boxes[0].text, inbox::kMsgImportarUma);
}

// Started as CAIXANFE USER, the inbox is the program's first window: it takes the user's look as
// the import screen does when the program starts on it.
TEST_F(Inbox, OpenedOnItsOwnTheInboxTakesTheUsersTheme) {
    // Appends a [SKIN] section giving user JOAO the Office2007Blue theme.
    std::ofstream(dm.locations.userIni, std::ios::app) << "\r\n[SKIN]\r\nSKIN_JOAO=Office2007Blue\r\n";
    // The standalone inbox takes its services from this registration. Resetting it to nullptr
    // right afterwards keeps other tests from seeing this fixture's authority.
    inbox::registerServices([this](startup::TDM1&, ui::UiPort&) { return authority.services(); });
    inbox::StandaloneInbox standalone(dm, port, {"\\QAP\\FIRMA001", "CAIXANFE", "JOAO"});
    inbox::registerServices(nullptr);
    EXPECT_EQ(port.themeApplied, "Office2007Blue");
}

// Overrides build() so the company already holds a posted entry for key(2) before SetUp creates
// the data module.
class InboxWithPostedEntry : public Inbox {
protected:
    void build() override {
        company.postedEntries = {{{"CODIGO_NF", "000001"}, {"CHAVE_NFE", key(2)}, {"NUMERO_NF", "2"}}};
        company.build();
    }
};

TEST_F(InboxWithPostedEntry, AnEntryAlreadyPostedShowsAsPosted) {
    authority.addSummary(key(1), "A", "1");
    authority.addSummary(key(2), "B", "1");
    auto f = open();
    // The posted entry's CHAVE_NFE matches key(2), so only that row is marked.
    EXPECT_EQ(cell(*f, rowOf(*f, key(2)), "LANCADA"), "já lançada");
    EXPECT_EQ(cell(*f, rowOf(*f, key(1)), "LANCADA"), "");
}

TEST_F(Inbox, ImportarHandsTheWholeXmlToTheImportScreenWhichReadsIt) {
    nfe_fixture::Invoice invoice;
    authority.addSummary(invoice.key(), "FERRAGENS", "25", invoice.xml());
    // The key is marked aware up front, so a request by key returns the whole XML.
    authority.aware.insert(invoice.key());
    // Both hooks let F6 on the import screen open the inbox with this authority. They are reset to
    // nullptr after the key press.
    entry_import::registerInboxOpener(inbox::openFromImportScreen);
    inbox::registerServices([this](startup::TDM1&, ui::UiPort&) { return authority.services(); });
    entry_import::TfrmImportacaoXML importScreen(dm, port, parameters);
    importScreen.FormCreate();
    importScreen.show();
    // Runs inside showModal during the F6 press. It picks row 1, the only row since rows count
    // from 1, then sends Ciência and imports, which closes the inbox before F6 returns.
    port.onModal = [&](ui::FormModel& window) {
        auto& caixa = dynamic_cast<TfrmCaixaNFe&>(window);
        caixa.row(1, TfrmCaixaNFe::kGrid);
        caixa.press("btnCiencia");
        caixa.press("btnImportar");
        EXPECT_TRUE(caixa.closed());
    };
    importScreen.key(ui::Key::F6);
    entry_import::registerInboxOpener(nullptr);
    inbox::registerServices(nullptr);
    // The import screen must end up with the whole-XML file path as its chosen file and read it
    // into the header work table.
    EXPECT_EQ(importScreen.arquivoEscolhido, wholeFile(invoice.key()).string()) << port.texts();
    EXPECT_EQ(importScreen.text("cxLabel2"), "Arquivo: " + wholeFile(invoice.key()).string());
    auto& header = importScreen.workTables.header();
    header->first();
    ASSERT_FALSE(header->eof()) << port.texts();
    EXPECT_EQ(header->text("CHAVE"), invoice.key());
}

}  // namespace
