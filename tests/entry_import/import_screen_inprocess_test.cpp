// The import screen's model in this process: what the portal import changes in a read, and the
// run state the reader leaves for the import check (issuer document, base differences).
#include <gtest/gtest.h>

#include <cstdlib>

#include "entry_import/import_screen_actions.h"
#include "entry_import/import_screen_model.h"
#include "startup/data_module.h"
#include "startup/ini_file.h"
#include "startup/tool_ini.h"
#include "startup/program_start.h"
#include "store/date.h"
#include "tests/support/company_fixture.h"
#include "tests/support/nfe_fixture.h"

namespace {

using nfe_fixture::Invoice;

// Records every dialog; questions are answered `answer` (Yes), lookups and files cancelled.
struct RecordingPort : ui::UiPort {
    // Text of every message and question, in the order they were shown; tests clear it before a
    // step so they count only that step's dialogs.
    std::vector<std::string> dialogs;
    // What chooseFile hands back: a path makes btnXMLClick read that file, nullopt behaves like a
    // cancelled open dialog.
    std::optional<std::string> file;
    // Returned by every question; a test sets it false to answer No.
    bool answer = true;
    void message(ui::MessageKind, std::string_view, std::string_view text) override {
        dialogs.emplace_back(text);
    }
    bool question(std::string_view, std::string_view text) override {
        dialogs.emplace_back(text);
        return answer;
    }
    std::optional<std::string> chooseFile(std::string_view, std::string_view, std::string_view) override {
        return file;
    }
    std::optional<std::string> chooseFolder(std::string_view, std::string_view) override { return std::nullopt; }
    bool runLookup(ui::LookupSession&) override { return false; }
    void setFocus(std::string_view) override {}
    void showModal(ui::FormModel&) override {}
};

// port and dm are declared first, so dm(port) receives an already constructed port; parameters and
// form are used only in the constructor body, after every member exists.
struct Screen {
    // The drive variable is set before DataModuleCreate, so creation runs against this company's
    // drive; the destructor unsets it so the next test does not inherit it.
    explicit Screen(fixture::Company& company, const std::filesystem::path& programFolder) : dm(port) {
        ::setenv("NOTADESK_DRIVE", company.drive.c_str(), 1);
        startup::DataModuleCreate(dm, parameters, programFolder);
        form = std::make_unique<entry_import::TfrmImportacaoXML>(dm, port, parameters);
        form->FormCreate();
    }
    ~Screen() { ::unsetenv("NOTADESK_DRIVE"); }
    std::string header(const char* field) {
        auto& t = form->workTables.header();
        t->first();
        return t->eof() ? "<none>" : t->text(field);
    }
    RecordingPort port;
    startup::TDM1 dm;
    // The same list goes to DataModuleCreate and to the form, as the window tests also do.
    const std::vector<std::string> parameters{"\\QAP\\FIRMA001", "XDADOS", "XITEM", "JOAO"};
    std::unique_ptr<entry_import::TfrmImportacaoXML> form;
};

// A portal read with ChaveRFB already set is followed by a read of a file chosen in the same run.
// The portal read only proposes the movement type and writes no INI. The chosen-file read applies
// the movement type, shows the file and stores its path.
TEST(ImportScreenModel, PortalKeyWinsAndPortalReadsWaitForTheMovementType) {
    fixture::Company company;
    company.build();
    const auto programFolder = company.drive / "programa";
    std::filesystem::create_directories(programFolder);
    Screen s(company, programFolder);
    // Set on the form before the read; both reads below must put this key in the header, not the
    // key inside the XML.
    const std::string portalKey = "35100412345678000195550010000009991000009997";
    s.form->ChaveRFB = portalKey;
    const auto file = company.writeFile("portal.xml", Invoice{}.xml());
    // Reads the file the way a portal download is read, so ChaveRFB takes part.
    entry_import::carregaArquivoSite(*s.form, file.string());
    EXPECT_EQ(s.header("chave"), portalKey);
    EXPECT_EQ(s.form->text("edtTipoMov"), "0010");  // proposed
    EXPECT_EQ(s.header("codmov"), "");               // not applied until the box is left
    // After a portal read the file label stays hidden, the branch button stays off and Importar is
    // on. No tool INI exists yet, because only a chosen file's path is remembered.
    EXPECT_FALSE(s.form->visible("cxLabel2"));
    EXPECT_FALSE(s.form->enabled("btnFilial"));
    EXPECT_TRUE(s.form->enabled("btnImportar"));
    EXPECT_FALSE(std::filesystem::exists(programFolder / startup::kToolIniFileName));

    // A file chosen later in the same run still takes the portal's key; this read applies the
    // movement type and remembers the file's folder.
    s.port.file = company.writeFile("depois.xml", Invoice{}.xml()).string();
    // The port's file is now set, so chooseFile returns it and the form reads it as a chosen file.
    entry_import::btnXMLClick(*s.form);
    EXPECT_EQ(s.header("chave"), portalKey);
    EXPECT_EQ(s.header("codmov"), "0010");
    EXPECT_TRUE(s.form->visible("cxLabel2"));
    EXPECT_EQ(s.form->text("cxLabel2"), "Arquivo: " + *s.port.file);
    // DIRETORIO/CAMINHO holds the full path of the chosen file; the fallback test below starts its
    // open dialog from that entry.
    EXPECT_EQ(startup::IniFile(programFolder / startup::kToolIniFileName).readString("DIRETORIO", "CAMINHO"),
              *s.port.file);
    EXPECT_EQ(s.form->focused(), "btnImportar");
}

// One invoice item is built so that its COFINS base does not match the product amounts; the read
// must leave the issuer and recipient documents and one base-difference line. It must also leave
// the header boxes filled, and no dialog.
TEST(ImportScreenModel, ReadLeavesIssuerDocumentAndBaseDifferences) {
    fixture::Company company;
    // The only company setting changed from the default; the base-difference expectation below is
    // checked with it set.
    company.settings["CFG_EFDPC"] = "S";
    company.build();
    // The drive itself serves as program folder here.
    Screen s(company, company.drive);
    Invoice inv;
    // Item 0: code 77, product 100.00, vOutro 10.00, and a COFINS base of 100.00. The expected
    // line carries that 10.00 with a decimal comma, as "10,00".
    inv.items[0].cProd = "77";
    inv.items[0].vProd = "100.00";
    inv.items[0].prodExtra = "<vOutro>10.00</vOutro>";
    inv.items[0].cofins = "<COFINS><COFINSAliq><CST>01</CST><vBC>100.00</vBC><pCOFINS>7.60</pCOFINS>"
                          "<vCOFINS>7.60</vCOFINS></COFINSAliq></COFINS>";
    s.port.file = company.writeFile("nota.xml", inv.xml()).string();
    entry_import::btnXMLClick(*s.form);
    EXPECT_EQ(s.form->DocEmitente, nfe_fixture::kIssuerCnpj);
    EXPECT_EQ(s.form->CNPJDestinatario, nfe_fixture::kCompanyCnpj);
    EXPECT_EQ(s.form->diferencasBase, std::vector<std::string>{"Produto:    77  10,00"});
    EXPECT_EQ(s.form->text("edtDataEmi"), "15/04/2010");
    EXPECT_EQ(s.form->text("edtFor"), "FERRAGENS SAO JOAO LTDA");
    EXPECT_EQ(s.form->text("edtEstado"), "SP");
    EXPECT_EQ(s.form->text("edtCFOPTM"), "1.102");
    EXPECT_EQ(s.form->text("edtDescTM"), "COMPRA DENTRO DO ESTADO");
    // gtest evaluates the streamed text only when the check fails, so front() is read only when
    // dialogs is not empty.
    EXPECT_TRUE(s.port.dialogs.empty()) << s.port.dialogs.front();

    // Enter leaves a box (its rule runs) and moves to the next usable one: the branch box is
    // disabled without accounting integration.
    s.form->typeText("edtTipoMov", "40");
    // Enter runs the box's leave rule: "40" is padded to "0040" and written to codmov. Focus then
    // skips the disabled btnFilial and lands on edtData.
    s.form->key(ui::Key::Enter, "edtTipoMov");
    EXPECT_EQ(s.form->text("edtTipoMov"), "0040");
    EXPECT_EQ(s.header("codmov"), "0040");
    EXPECT_EQ(s.form->focused(), "edtData");
    s.form->typeText("edtData", "99/99/9999");
    // An impossible date is replaced by today's date, and Enter does not move the focus.
    s.form->key(ui::Key::Enter, "edtData");
    EXPECT_EQ(s.form->focused(), "edtData");  // refused: today, and the box keeps the focus
    EXPECT_EQ(s.form->text("edtData"), store::Date::today().toDmy());

    // A pasted code that is not a number: the conversion's own words, nothing changed.
    s.port.dialogs.clear();
    // setText puts the text in without typing, like a paste; leave then runs the check, which
    // reports the integer conversion's message and leaves codmov at 0040.
    s.form->setText("edtTipoMov", "4x");
    s.form->leave("edtTipoMov");
    ASSERT_EQ(s.port.dialogs.size(), 1u);
    EXPECT_EQ(s.port.dialogs[0], "'4x' não é um número inteiro válido");
    EXPECT_EQ(s.header("codmov"), "0040");
    // Restores a valid code so later leaves of this box raise no message.
    s.form->setText("edtTipoMov", "0040");

    // The supplier check compares with the issuer's document: a CPF issuer gets the CPF words.
    s.port.dialogs.clear();
    // An 11-digit issuer document is treated as a CPF, so the mismatch message for supplier 1
    // names the CPF and the focus stays on the supplier box.
    s.form->DocEmitente = "12345678909";
    s.form->typeText("btnCodFor", "1");
    s.form->leave("btnCodFor");
    // The supplier code is right-aligned to five characters: "1" becomes "    1".
    EXPECT_EQ(s.form->text("btnCodFor"), "    1");
    ASSERT_EQ(s.port.dialogs.size(), 1u);
    EXPECT_EQ(s.port.dialogs[0], "CPF do Fornecedor diferente do arquivo XML!");
    EXPECT_EQ(s.form->focused(), "btnCodFor");
    s.form->DocEmitente = nfe_fixture::kIssuerCnpj;
    // With the issuer document restored the check passes, and the focus moves on to the item grid.
    s.form->leave("btnCodFor");
    EXPECT_EQ(s.form->focused(), entry_import::TfrmImportacaoXML::kItemGrid);

    // Cancelling the dialog keeps the read, and the grid does not claim a read is going on.
    s.port.file.reset();
    entry_import::btnXMLClick(*s.form);
    EXPECT_EQ(s.form->control(entry_import::TfrmImportacaoXML::kItemGrid).emptyText,
              entry_import::TfrmImportacaoXML::kItemGridEmpty);
    EXPECT_EQ(s.header("nf"), "000000123");
}

// The waiting text shows only during a read; what a refused or declined file leaves on screen
// belongs to no earlier invoice.
TEST(ImportScreenModel, RefusedOrDeclinedFilesLeaveNoWaitingTextNorTheEarlierSupplier) {
    fixture::Company company;
    company.build();
    Screen s(company, company.drive);
    // Only a reference is kept, so the observer reads the grid's live emptyText each time the form
    // notifies it. waitingShown then records a waiting text that has already gone by the end of
    // the read.
    const auto& grid = s.form->control(entry_import::TfrmImportacaoXML::kItemGrid);
    bool waitingShown = false;
    s.form->setObserver([&](std::string_view) {
        if (grid.emptyText == entry_import::kEmptyGridWaiting) waitingShown = true;
    });
    // A good first read fills the supplier boxes, so the declined case can show that they were
    // cleared and not left over.
    s.port.file = company.writeFile("boa.xml", Invoice{}.xml()).string();
    entry_import::btnXMLClick(*s.form);
    ASSERT_EQ(s.form->text("btnCodFor"), "    1");

    struct Case {
        const char* label;
        std::string content;
        std::string message;  // "" when no error box is expected
    };
    // A recipient CNPJ other than the company's raises the recipient question, which this port
    // answers No.
    Invoice otherRecipient;
    otherRecipient.destCnpj = "11111111000191";
    for (const Case& c : {Case{"empty file", "", "O arquivo está vazio."},
                          Case{"a PDF named .xml", "%PDF-1.4\n%...", "O arquivo não é um XML (começa com %PDF)."},
                          Case{"No to the recipient question", otherRecipient.xml(), ""}}) {
        SCOPED_TRACE(c.label);
        s.port.dialogs.clear();
        s.port.answer = false;
        waitingShown = false;
        // Each case rewrites the same file name with its own content.
        s.port.file = company.writeFile("outra.xml", c.content).string();
        entry_import::btnXMLClick(*s.form);
        EXPECT_TRUE(waitingShown);
        // Whatever the outcome, the grid is back to its idle text, not the waiting text.
        EXPECT_EQ(grid.emptyText, entry_import::TfrmImportacaoXML::kItemGridEmpty);
        ASSERT_FALSE(s.port.dialogs.empty());
        if (!c.message.empty()) {
            // find(...) == 0 means the last dialog starts with the open-error prefix followed by
            // the case's own words; text after that is allowed.
            EXPECT_EQ(s.port.dialogs.back().find(std::string(entry_import::kMsgErroAbrirXml) + c.message), 0u)
                << s.port.dialogs.back();
        } else {
            // After No, the supplier and address boxes are empty instead of showing boa.xml's
            // supplier.
            for (const char* box : {"btnCodFor", "edtFor", "edtCidade", "edtEstado"})
                EXPECT_EQ(s.form->text(box), "") << box;
        }
    }
}

TEST(ImportScreenModel, RememberedFolderThatNoLongerExistsFallsBackToTheProgramFolder) {
    fixture::Company company;
    company.build();
    const auto programFolder = company.drive / "programa";
    std::filesystem::create_directories(programFolder);
    // The remembered path points into a folder that is never created.
    startup::IniFile(programFolder / startup::kToolIniFileName)
        .writeString("DIRETORIO", "CAMINHO", (company.drive / "sumiu" / "nota.xml").string());
    // Records the folder the open dialog would start in, then cancels the dialog.
    struct StartPort : RecordingPort {
        std::string start;
        std::optional<std::string> chooseFile(std::string_view, std::string_view folder, std::string_view) override {
            start = std::string(folder);
            return std::nullopt;
        }
    };
    fixture::Company& c = company;
    ::setenv("NOTADESK_DRIVE", c.drive.c_str(), 1);
    StartPort port;
    startup::TDM1 dm(port);
    const std::vector<std::string> parameters{"\\QAP\\FIRMA001", "XDADOS", "XITEM", "JOAO"};
    startup::DataModuleCreate(dm, parameters, programFolder);
    entry_import::TfrmImportacaoXML form(dm, port, parameters);
    form.FormCreate();
    entry_import::btnXMLClick(form);
    // The remembered folder is missing, so the dialog starts in the program folder.
    EXPECT_EQ(std::filesystem::path(port.start), programFolder);
    const auto kept = company.drive / "guardada";
    std::filesystem::create_directories(kept);
    // Once the remembered file's folder exists, the dialog starts there. The folder is passed as a
    // string with a trailing "/", so the check compares strings and not paths.
    startup::IniFile(programFolder / startup::kToolIniFileName)
        .writeString("DIRETORIO", "CAMINHO", (kept / "nota.xml").string());
    entry_import::btnXMLClick(form);
    EXPECT_EQ(port.start, kept.string() + "/");
    ::unsetenv("NOTADESK_DRIVE");
}

}  // namespace

namespace {

// Records of a table as dbfread sees them, one JSON object per line.
std::vector<std::string> readWithDbfread(const std::filesystem::path& file, const std::string& fields) {
    // The table is decoded as cp850 with strict errors, so any byte that does not decode makes
    // Python fail. Each record prints as one JSON line holding only the requested fields.
    // sort_keys puts the keys in alphabetical order, which is the order the expected strings use;
    // None stays null.
    const std::string script =
        "import sys, json, dbfread\n"
        "t = dbfread.DBF(sys.argv[1], encoding='cp850', char_decode_errors='strict')\n"
        "for r in t:\n"
        "    print(json.dumps({k: (str(r[k]) if r[k] is not None else None) for k in sys.argv[2].split(',')}, "
        "ensure_ascii=False, sort_keys=True))\n";
    // The script is written beside the table, inside the company folder.
    const auto scriptFile = file.parent_path() / "ler_dbf.py";
    std::ofstream(scriptFile) << script;
    // 2>&1 sends a Python error into the returned lines, where it breaks the size assertions
    // instead of disappearing.
    const std::string command =
        "/usr/bin/python3 '" + scriptFile.string() + "' '" + file.string() + "' '" + fields + "' 2>&1";
    std::vector<std::string> lines;
    FILE* pipe = ::popen(command.c_str(), "r");
    // If popen fails, the result is empty and the callers' size assertions fail.
    if (!pipe) return lines;
    char buffer[8192];
    std::string line;
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        line = buffer;
        // Drops only the trailing newline that fgets keeps.
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    ::pclose(pipe);
    return lines;
}

TEST(ImportScreenModel, RowsWrittenReadBackWithDbfread) {
    fixture::Company company;
    // With the first fixture supplier removed, the issuer is unknown; the read registers it as a
    // new supplier, with code 8 as expected below.
    company.suppliers.erase(company.suppliers.begin());
    company.build();
    Screen s(company, company.drive);
    Invoice inv;
    // Item 1 carries four- and six-decimal amounts, which must read back unrounded: 1.2345 and
    // 10.123456.
    inv.items.resize(2);
    inv.items[1].cProd = "B2";
    inv.items[1].qCom = "1.2345";
    inv.items[1].vUnCom = "10.123456";
    s.port.file = company.writeFile("nota.xml", inv.xml()).string();
    entry_import::btnXMLClick(*s.form);  // the new supplier is registered (Yes), no rate chosen

    const auto header = readWithDbfread(company.company() / "XDADOS.DBF", "CHAVE,NF,SERIE,DTEMI,TPESBRUTO,CODFOR,NOMEE");
    ASSERT_EQ(header.size(), 1u);
    // NOMEE comes back in mixed case with accents, decoded from cp850. TPESBRUTO holds the comma
    // text "12,345".
    EXPECT_EQ(header[0], std::string("{\"CHAVE\": \"") + nfe_fixture::kKey +
                             "\", \"CODFOR\": \"    8\", \"DTEMI\": \"2010-04-15\", \"NF\": \"000000123\", "
                             "\"NOMEE\": \"Ferragens São João Ltda\", \"SERIE\": \"001\", \"TPESBRUTO\": \"12,345\"}");
    const auto items = readWithDbfread(company.company() / "XITEM.DBF", "CODPXML,QTDE,VRUNIT,CFOP,CST");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1], "{\"CFOP\": \"1102\", \"CODPXML\": \"B2\", \"CST\": \"0\", \"QTDE\": \"1.2345\", "
                        "\"VRUNIT\": \"10.123456\"}");
    const auto suppliers = readWithDbfread(company.company() / "FORNECED.DBF", "CODIGO_FOR,NOME_FOR,CGC_FOR,CEP_FOR");
    // Two rows: the fixture supplier that remains, and the one the read registered.
    ASSERT_EQ(suppliers.size(), 2u);
    EXPECT_EQ(suppliers[1], "{\"CEP_FOR\": \"01001-000\", \"CGC_FOR\": \"12345678000195\", \"CODIGO_FOR\": \"    8\", "
                            "\"NOME_FOR\": \"Ferragens São João Ltda\"}");
}

}  // namespace

namespace {

// Set only by recordItem, so it stays empty while no item dialog is registered.
std::string itemSeen;
// Records the current item's CODPXML, with " em edição" added if the items table is in edit state.
// It then cancels the edit so the row stays unchanged.
void recordItem(entry_import::TfrmImportacaoXML& f) {
    auto& items = f.workTables.items();
    itemSeen = items->text("CODPXML") + (items->editing() ? " em edição" : "");
    items->cancel();
}

TEST(ImportScreenModel, EnterOrDoubleClickOnAnItemOpensItsDialog) {
    fixture::Company company;
    company.build();
    Screen s(company, company.drive);
    Invoice inv;
    inv.items.resize(3);
    inv.items[1].cProd = "B2";
    inv.items[2].cProd = "C3";
    s.port.file = company.writeFile("nota.xml", inv.xml()).string();
    entry_import::btnXMLClick(*s.form);
    const char* grid = entry_import::TfrmImportacaoXML::kItemGrid;
    s.form->setFocus(grid);
    // Rows count from 1: row 2 is items[1], "B2".
    s.form->row(2);
    // With nothing registered, the default association dialog opens; showModal does nothing here,
    // and itemSeen stays empty.
    s.form->key(ui::Key::Enter, grid);  // the association dialog: shown and closed again, row untouched
    EXPECT_EQ(itemSeen, "");
    entry_import::registerItemDialog(recordItem);
    s.form->key(ui::Key::Enter, grid);
    EXPECT_EQ(itemSeen, "B2 em edição");
    s.form->row(3);
    // press on the grid acts as a double-click and opens the same dialog for row 3, "C3".
    s.form->press(grid);  // a double-click
    EXPECT_EQ(itemSeen, "C3 em edição");
    // Unregisters so that no later test calls recordItem.
    entry_import::registerItemDialog(nullptr);
}

}  // namespace
