// The recipient's confirmation inside Impor&tar, with a sender that records the request and
// answers as told: what is sent, what is logged in SICONFDES, CONFDEST, the answer file, and how
// a failure of the send ends the command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "entry_import/import_check.h"
#include "entry_import/import_screen_actions.h"
#include "entry_import/import_screen_model.h"
#include "entry_import/manifestation.h"
#include "startup/data_module.h"
#include "startup/program_start.h"
#include "tests/support/company_fixture.h"
#include "tests/support/nfe_fixture.h"

namespace {

namespace fs = std::filesystem;
using nfe_fixture::Invoice;

// Runs the Impor&tar command end to end on a built company, with a UI port that records every
// dialog and answers yes, and a fake manifestation sender registered in place of the real one.
// ImportRun's constructor sets the drive environment variable, the environment setting, one
// product, one association and the MANIF_DEST text, and it points the global authority at its own
// record. start builds the company, writes that text as nfeConfig.ini and only then creates the
// data module and form, so changes to company or seen must come before import. The destructor
// unregisters the sender and clears the pointer, so no run sees another run's fake.
struct Port : ui::UiPort {
    // Messages are prefixed with their kind name, so checks compare strings such as "error: ..."
    // and "information: ...".
    std::vector<std::string> dialogs;
    std::optional<std::string> file;
    void message(ui::MessageKind kind, std::string_view, std::string_view text) override {
        dialogs.push_back(std::string(ui::messageKindName(kind)) + ": " + std::string(text));
    }
    // Always answers yes, so every confirmation the command asks for goes ahead; its text is
    // logged with the messages.
    bool question(std::string_view, std::string_view text) override {
        dialogs.emplace_back(text);
        return true;
    }
    // Returns whatever import stored before pressing the XML button; if nothing was stored it
    // returns nullopt, as if the dialog were cancelled.
    std::optional<std::string> chooseFile(std::string_view, std::string_view, std::string_view) override { return file; }
    std::optional<std::string> chooseFolder(std::string_view, std::string_view) override { return std::nullopt; }
    bool runLookup(ui::LookupSession&) override { return false; }
    void setFocus(std::string_view) override {}
    void showModal(ui::FormModel&) override {}
};

// What the fake authority saw and how it answers.
struct Authority {
    // Every request the sender received, in order; a send that throws is recorded too.
    std::vector<entry_import::ManifestationRequest> requests;
    // The answer status; tests change it before import to pick between the logged and the unlogged
    // outcome.
    int status = 135;
    std::string failure;  // thrown instead of answering when set
};
// The factory lambda has no captures, so FakeSender reaches the current run's Authority through
// this pointer, which ImportRun sets and clears.
Authority* authority = nullptr;

class FakeSender : public entry_import::ManifestationSender {
public:
    entry_import::ManifestationAnswer send(const entry_import::ManifestationRequest& r, ui::UiPort&) override {
        // Recorded before the failure check, so a failed send still counts as one request.
        authority->requests.push_back(r);
        if (!authority->failure.empty()) throw std::runtime_error(authority->failure);
        entry_import::ManifestationAnswer a;
        a.status = authority->status;
        // Echoes the request's numeric environment back as text.
        a.environment = std::to_string(r.environment);
        // A protocol is returned only for statuses up to 140; for example, 573 gets an empty one.
        a.protocol = authority->status <= 140 ? "135240000000042" : "";
        a.registeredAt = "2024-05-10T14:03:09-03:00";
        a.answerXml = "<retEvento><chNFe>" + r.accessKey + "</chNFe></retEvento>";
        return a;
    }
};

struct ImportRun {
    // The defaults turn automatic confirmation on ("S") and use environment "H", which the first
    // test expects to be sent as environment 2.
    explicit ImportRun(const std::string& automatico = "S", const std::string& environment = "H") {
        ::setenv("NOTADESK_DRIVE", company.drive.c_str(), 1);
        company.settings["CFG_NFE"] = environment;
        // The item code is right-aligned with spaces, and the association links the issuer's
        // product A100 to that item with movement type 0010.
        company.products = {{{"CODITEM", "           501"}, {"DESCRICAO", "PARAFUSO"}}};
        company.associations = {{{"CNPJ", nfe_fixture::kIssuerCnpj}, {"CODPXML", "A100"},
                                 {"CODITEM", "           501"}, {"TIPOMOV", "0010"}}};
        // INI text with CRLF line ends; only upper-case S enables the automatic confirmation, as
        // the lower-case case further down shows.
        config = "[MANIF_DEST]\r\nAUTOMATICO=" + automatico + "\r\nSERIE_CERT=7BB52E4A\r\n";
        authority = &seen;
        // A fresh registration per run; the destructor registers nullptr to undo it.
        entry_import::registerManifestationSender([] { return std::make_unique<FakeSender>(); });
    }
    ~ImportRun() {
        entry_import::registerManifestationSender(nullptr);
        authority = nullptr;
        ::unsetenv("NOTADESK_DRIVE");
    }
    // Builds the company, reads the NF-e and presses Impor&tar.
    void import(const Invoice& inv = Invoice{}) {
        // The file is stored in the port before the XML button is pressed, so the file dialog
        // hands the button the invoice written here.
        start();
        port.file = company.writeFile("nota.xml", inv.xml()).string();
        entry_import::btnXMLClick(*form);
        entry_import::btnImportarClick(*form);
    }
    // Reads the NF-e as the portal hands it over (a downloaded file) and presses Impor&tar.
    fs::path importFromPortal(const Invoice& inv = Invoice{}) {
        start();
        const fs::path downloaded = company.writeFile("download-portal.xml", inv.xml());
        // The portal path reads the downloaded file directly, without any file dialog.
        entry_import::carregaArquivoSite(*form, downloaded.string());
        entry_import::btnImportarClick(*form);
        return downloaded;
    }
    void start() {
        company.build();
        // Written after company.build(), into the company folder.
        std::ofstream(company.company() / "nfeConfig.ini") << config;
        dm = std::make_unique<startup::TDM1>(port);
        startup::DataModuleCreate(*dm, parameters, company.drive);
        form = std::make_unique<entry_import::TfrmImportacaoXML>(*dm, port, parameters);
        form->FormCreate();
    }
    std::string header(const char* field) {
        auto& t = form->workTables.header();
        if (!t.isOpen()) t.open();
        t->first();
        return t->eof() ? "<none>" : t->text(field);
    }
    // Each SICONFDES row comes back as one field=value string joined with "|", so whole rows are
    // compared at once.
    std::vector<std::string> log() {
        return company.rowsOf(company.company(), "SICONFDES.DBF",
                              {"CODIGO_CON", "AMBIENTE", "CHAVE_NFE", "TIPO_EV", "JUSTIF", "PROTOC", "DT_PROC",
                               "HR_PROC", "RETORNO"});
    }
    // The authority's answer is saved under manifEnt as <key>.xml, and the archived invoice goes
    // to XMLENT with the same name.
    fs::path answerFile() const { return company.company() / "manifEnt" / (std::string(nfe_fixture::kKey) + ".xml"); }
    fs::path archived() const { return company.company() / "XMLENT" / (std::string(nfe_fixture::kKey) + ".xml"); }

    fixture::Company company;
    std::string config;
    Authority seen;
    Port port;
    const std::vector<std::string> parameters{"\\QAP\\FIRMA001", "XDADOS", "XITEM", "JOAO"};
    std::unique_ptr<startup::TDM1> dm;
    std::unique_ptr<entry_import::TfrmImportacaoXML> form;
};

// Status 135 on an empty log: lot 1, one log row with code 1, CONFDEST set to that code, the
// answer saved and the form closed.
TEST(Manifestation, AcceptedEventIsLoggedMarkedAndKept) {
    ImportRun run;
    run.import();
    ASSERT_EQ(run.seen.requests.size(), 1u) << ::testing::PrintToString(run.port.dialogs);
    const auto& r = run.seen.requests[0];
    EXPECT_EQ(r.accessKey, nfe_fixture::kKey);
    EXPECT_EQ(r.cnpj, nfe_fixture::kCompanyCnpj);
    EXPECT_EQ(r.environment, 2);  // "H"
    EXPECT_EQ(r.lotNumber, 1);    // empty log
    EXPECT_EQ(r.certificateSerial, "7BB52E4A");
    EXPECT_EQ(r.schemaFolder, run.company.drive / "KV" / "NFE" / "NFe_Util" / "Schemas");
    EXPECT_EQ(run.log(), std::vector<std::string>{
                             "CODIGO_CON=1|AMBIENTE=2|CHAVE_NFE=" + std::string(nfe_fixture::kKey) +
                             "|TIPO_EV=0|JUSTIF=Confirmação da Operação - KV Importação XML|PROTOC=135240000000042"
                             "|DT_PROC=10/05/2024|HR_PROC=14:03:09|RETORNO="});
    EXPECT_EQ(run.header("CONFDEST"), "1");
    EXPECT_EQ(run.company.fileBytes(run.answerFile().parent_path(), run.answerFile().filename().string()),
              "<retEvento><chNFe>" + std::string(nfe_fixture::kKey) + "</chNFe></retEvento>");
    EXPECT_TRUE(fs::exists(run.archived()));
    EXPECT_TRUE(run.form->closed());
}

TEST(Manifestation, LogNumberFollowsTheLastRecordAndStatusDecidesTheLog) {
    struct Case {
        const char* label;
        int status;
        bool logged;
    };
    // Existing codes 6 and 7 make the next lot and code 8; a logged status adds a third row and
    // writes "8" into CONFDEST.
    for (const Case& c : {Case{"136 is logged like 135", 136, true}, Case{"573 is not logged", 573, false}}) {
        SCOPED_TRACE(c.label);
        ImportRun run("S", "P");
        run.company.confirmations = {{{"CODIGO_CON", "6"}}, {{"CODIGO_CON", "7"}}};
        run.seen.status = c.status;
        run.import();
        ASSERT_EQ(run.seen.requests.size(), 1u);
        EXPECT_EQ(run.seen.requests[0].lotNumber, 8);
        EXPECT_EQ(run.seen.requests[0].environment, 1);  // "P" is production
        EXPECT_EQ(run.log().size(), c.logged ? 3u : 2u);
        EXPECT_EQ(run.header("CONFDEST"), c.logged ? "8" : "");
        EXPECT_EQ(fs::exists(run.answerFile()), c.logged);
        // The import completes either way.
        EXPECT_TRUE(fs::exists(run.archived()));
        EXPECT_TRUE(run.form->closed());
    }
}

// Each block uses its own ImportRun, so the sender registration and environment variable are reset
// between blocks.
TEST(Manifestation, SkippedWhenOffOrAddressedToAnotherCompany) {
    {
        SCOPED_TRACE("AUTOMATICO in lower case");
        // Lower-case "s" does not switch the confirmation on, yet the import still finishes.
        ImportRun run("s");
        run.import();
        EXPECT_TRUE(run.seen.requests.empty());
        EXPECT_TRUE(run.form->closed());
    }
    {
        SCOPED_TRACE("another recipient");
        ImportRun run;
        Invoice inv;
        // A recipient CNPJ other than the company's means no request is sent.
        inv.destCnpj = "11111111000191";
        run.port.dialogs.clear();
        run.import(inv);
        EXPECT_TRUE(run.seen.requests.empty());
    }
    {
        SCOPED_TRACE("an empty environment sends to production with the other schema folder");
        // An empty environment setting is sent as 1 and uses the KV/Schemas folder instead of
        // KV/NFE/NFe_Util/Schemas.
        ImportRun run("S", "");
        run.import();
        ASSERT_EQ(run.seen.requests.size(), 1u);
        EXPECT_EQ(run.seen.requests[0].environment, 1);
        EXPECT_EQ(run.seen.requests[0].schemaFolder, run.company.drive / "KV" / "Schemas");
    }
}

// A thrown send is shown as an error and leaves the form open, with nothing archived or logged but
// the header still holding the key, so pressing the button again can finish the import.
TEST(Manifestation, AFailedSendEndsTheCommandWithTheTablesFilled) {
    ImportRun run;
    run.seen.failure = "Falha na conexão com o serviço de eventos.";
    run.import();
    EXPECT_EQ(run.port.dialogs.back(), "error: Falha na conexão com o serviço de eventos.");
    EXPECT_FALSE(run.form->closed());
    EXPECT_FALSE(fs::exists(run.archived()));
    EXPECT_TRUE(run.log().empty());
    EXPECT_EQ(run.header("CONFDEST"), "");
    EXPECT_EQ(run.header("CHAVE"), nfe_fixture::kKey);
    // Pressing again after the cause is gone completes the import.
    run.seen.failure.clear();
    entry_import::btnImportarClick(*run.form);
    EXPECT_TRUE(run.form->closed());
    EXPECT_EQ(run.log().size(), 1u);
}

TEST(ImportFromPortal, CompletesTheHeaderArchivesAndDeletesTheDownload) {
    // "N" turns the confirmation off, so only the portal import path is exercised.
    ImportRun run("N");
    const fs::path downloaded = run.importFromPortal();
    // The portal's read leaves the movement type proposed but not applied: the check fills the
    // header from the boxes.
    EXPECT_EQ(run.header("CODMOV"), "0010") << ::testing::PrintToString(run.port.dialogs);
    // The supplier code in the header matches the supplier box on the form.
    EXPECT_EQ(run.header("CODFOR"), run.form->text("btnCodFor"));
    EXPECT_TRUE(run.form->closed());
    EXPECT_TRUE(fs::exists(run.archived()));  // no file was chosen in the dialog: the copy is made
    EXPECT_FALSE(fs::exists(downloaded));
}

TEST(ImportFromPortal, AnEntryAlreadyPostedEmptiesTheTablesAndDeletesTheDownload) {
    ImportRun run("N");
    // A posted entry that already has this key makes the import stop with a message naming entry
    // 000042.
    run.company.postedEntries = {{{"CODIGO_NF", "000042"}, {"CHAVE_NFE", nfe_fixture::kKey}}};
    const fs::path downloaded = run.importFromPortal();
    EXPECT_EQ(run.port.dialogs.back(), "information: Nota Fiscal já importada!\r\nLançamento 000042");
    EXPECT_TRUE(run.form->closed());
    EXPECT_EQ(run.header("CHAVE"), "<none>");
    EXPECT_FALSE(fs::exists(downloaded));
    EXPECT_FALSE(fs::exists(run.archived()));
}

TEST(Manifestation, RegistrationTimeAsTheLogWantsIt) {
    using entry_import::registrationDateAndTime;
    // An ISO stamp with a zone offset and text already split into date and time both give the
    // day/month/year date and the hh:mm:ss time, and unreadable text gives two empty strings.
    EXPECT_EQ(registrationDateAndTime("2024-05-10T14:03:09-03:00"), std::make_pair(std::string("10/05/2024"),
                                                                                    std::string("14:03:09")));
    EXPECT_EQ(registrationDateAndTime("10/05/2024 14:03:09"), std::make_pair(std::string("10/05/2024"),
                                                                              std::string("14:03:09")));
    EXPECT_EQ(registrationDateAndTime("ontem"), std::make_pair(std::string(), std::string()));
}

}  // namespace
