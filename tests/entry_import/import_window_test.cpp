// The import screen's window-level behaviour: creation from the command line, the theme, the
// CT-e mode, Esc with its question, and what closing leaves in the work tables.
#include "entry_import/import_screen_model.h"

#include <gtest/gtest.h>

#include "startup/program_start.h"
#include "store/date.h"
#include "tests/support/company_fixture.h"
#include "tests/support/dbfread_oracle.h"
#include "tests/support/recording_port.h"

namespace {

namespace fs = std::filesystem;

// Each test creates its form through create(); the recording port keeps the message boxes shown
// and supplies queued answers to questions.
class ImportWindow : public ::testing::Test {
protected:
    fixture::Company c{fixture::Kind::Plain};
    fixture::DriveVariable drive{c.drive};
    fixture::RecordingPort port;
    startup::TDM1 dm{port};
    std::unique_ptr<entry_import::TfrmImportacaoXML> form;

    void SetUp() override { c.writeSettings(); }

    entry_import::TfrmImportacaoXML& create(std::vector<std::string> parameters) {
        // The program folder is "/"; each call replaces the form that was held before.
        startup::DataModuleCreate(dm, parameters, "/");
        form = std::make_unique<entry_import::TfrmImportacaoXML>(dm, port, parameters);
        form->FormCreate();
        form->show();
        return *form;
    }

    // Adds one product row with code A1; itemRows then counts it in XITEM.DBF on disk.
    void addItemRow() {
        dm.ibdProduto.open();
        dm.ibdProduto->append();
        dm.ibdProduto->setText("codpxml", "A1");
        dm.ibdProduto.post();
        dm.ibdProduto.close();
    }
    // Counts the records in the file on disk, as dbfread reads them, rather than asking the open
    // table.
    int itemRows() { return fixture::dbfread(c.company() / "XITEM.DBF").records; }
};

// With three parameters the user becomes "IMP", yet the theme comes from the SKIN_ key and not
// from SKIN_IMP. Only btnXML, btnImpSITE and btnFechar start enabled.
TEST_F(ImportWindow, ThreeParametersGiveUserImpAndThemeKeySkinUnderscore) {
    c.writeUserIni("[SKIN]\r\nSKIN_=Office2007Blue\r\nSKIN_IMP=Office2007Silver\r\n");
    auto& f = create({"\\QAP\\FIRMA001", "XDADOS", "XITEM"});
    EXPECT_EQ(dm.settings.vgbUsuario, "IMP");
    EXPECT_EQ(port.themeApplied, "Office2007Blue");
    EXPECT_EQ(f.caption(), "Importação XML NFe - Entradas");
    EXPECT_EQ(f.focused(), "btnXML");
    EXPECT_EQ(f.text("edtData"), store::Date::today().toDmy());
    EXPECT_EQ(f.text("cxLabel2"), "Arquivo:");
    EXPECT_TRUE(fs::exists(c.company() / "XDADOS.DBF"));
    EXPECT_TRUE(fs::exists(c.company() / "XITEM.DBF"));
    for (const char* name : {"edtTipoMov", "btnFilial", "edtData", "btnCodFor", "cxGroupBox1", "btnRecalcular",
                             "btnAssociarCFOPTM", "btnImportar", "btnConsumo", "btnAssociarNCM", "edtDataEmi",
                             "btnAliqFornecedor"})
        EXPECT_FALSE(f.enabled(name)) << name;
    for (const char* name : {"btnXML", "btnImpSITE", "btnFechar"}) EXPECT_TRUE(f.enabled(name)) << name;
}

struct ThemeCase {
    const char* name;
    friend void PrintTo(const ThemeCase& c, std::ostream* os) { *os << c.name; }  // readable test names
    // An empty value means no user INI is written.
    std::string userIni;  // empty: no user INI at all
    std::string theme;
};

class ImportWindowTheme : public ImportWindow, public ::testing::WithParamInterface<ThemeCase> {};

TEST_P(ImportWindowTheme, SettingOfTheUser) {
    if (!GetParam().userIni.empty()) c.writeUserIni(GetParam().userIni);
    // A lowercase company path and a fourth parameter, JOAO, which picks the SKIN_JOAO key.
    auto& f = create({"\\qap\\firma001", "XDADOS", "XITEM", "JOAO"});
    EXPECT_EQ(port.themeApplied, GetParam().theme);
    EXPECT_EQ(f.skinName, GetParam().theme);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportWindowTheme,
    ::testing::Values(ThemeCase{"NoUserIni", "", "Office2007Black"},
                      ThemeCase{"Office2010BlackBecomes2007", "[SKIN]\nSKIN_JOAO=Office2010Black\n", "Office2007Black"},
                      ThemeCase{"EmptyValue", "[SKIN]\nSKIN_JOAO=\n", "Office2007Black"},
                      ThemeCase{"OtherNameKept", "[skin]\nskin_joao=Office2007Blue\n", "Office2007Blue"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImportWindow, CteModeStartsAsTheUserAndCreatesNoEntryWorkTable) {
    c.writeUserIni("[SKIN]\nSKIN_JOAO=Office2007Blue\n");
    // The second parameter "xdadosct" switches to CT-e mode, and the user is taken from the third
    // parameter.
    auto& f = create({"\\QAP\\FIRMA001", "xdadosct", "JOAO"});
    EXPECT_TRUE(f.cteMode);
    EXPECT_EQ(dm.settings.vgbUsuario, "JOAO");
    EXPECT_EQ(port.themeApplied, "Office2007Blue");
    // findFileNoCase checks that the entry tables are absent under any letter case.
    EXPECT_FALSE(store::findFileNoCase(c.company(), "XDADOS.DBF"));
    EXPECT_FALSE(store::findFileNoCase(c.company(), "XITEM.DBF"));
}

TEST_F(ImportWindow, EmptyRegimeAfterNfseEndsWithItsMessage) {
    // With NFSE and no company regime, create shows one information box and then throws
    // EndProgram.
    EXPECT_THROW(create({"\\QAP\\FIRMA001", "NFSE", "XITEM"}), ui::EndProgram);
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_EQ(port.boxes[0].kind, "information");
    EXPECT_EQ(port.boxes[0].text,
              "Favor preencher o campo Tributação Empresa! \r \rDados da Empresa > Aba Outras Configurações (F6).");
}

TEST_F(ImportWindow, EscBeforeAFileClosesAtOnceAndEmptiesTheTables) {
    auto& f = create({"\\QAP\\FIRMA001", "XDADOS", "XITEM"});
    addItemRow();
    // Before a file has been read, Esc closes without a question and empties the item table.
    f.key(ui::Key::Esc);
    EXPECT_TRUE(f.closed());
    EXPECT_TRUE(port.boxes.empty());  // no question
    EXPECT_EQ(itemRows(), 0);
}

// One Esc scenario: the answer, the movement box before and after, whether the window closes, and
// how many item rows remain.
struct EscCase {
    const char* name;
    friend void PrintTo(const EscCase& c, std::ostream* os) { *os << c.name; }  // readable test names
    bool answer;
    std::string tipoMovBefore;
    bool closed;
    int rows;
    std::string tipoMovAfter;
};

class ImportWindowEsc : public ImportWindow, public ::testing::WithParamInterface<EscCase> {};

TEST_P(ImportWindowEsc, AfterAFileAsksFirst) {
    auto& f = create({"\\QAP\\FIRMA001", "XDADOS", "XITEM"});
    // A label naming a file, as after a read; with the bare "Arquivo:" label, Esc closes without
    // asking (see the test above).
    f.setText("cxLabel2", "Arquivo: /tmp/nota.xml");
    f.setText("edtTipoMov", GetParam().tipoMovBefore);
    addItemRow();
    port.answers.push_back(GetParam().answer);
    // Esc is pressed while btnXML has the focus, and the focus stays there in every case.
    f.key(ui::Key::Esc, "btnXML");
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_EQ(port.boxes[0].kind, "question");
    EXPECT_EQ(port.boxes[0].title, "KV Importação XML");
    EXPECT_EQ(port.boxes[0].text, "Deseja realmente cancelar importação?");
    EXPECT_EQ(f.closed(), GetParam().closed);
    // PodeFechar follows the answer given to the question.
    EXPECT_EQ(f.PodeFechar, GetParam().answer);
    EXPECT_EQ(itemRows(), GetParam().rows);
    EXPECT_EQ(f.text("edtTipoMov"), GetParam().tipoMovAfter);
    EXPECT_EQ(f.focused(), "btnXML");
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportWindowEsc,
                         ::testing::Values(EscCase{"NoKeepsWindowAndTables", false, "", false, 1, "0010"},
                                           EscCase{"NoKeepsATypedMovement", false, "0020", false, 1, "0020"},
                                           EscCase{"YesClosesAndEmpties", true, "", true, 0, "0010"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImportWindow, RefusedCloseAfterNoUntilTheCloseButton) {
    auto& f = create({"\\QAP\\FIRMA001", "XDADOS", "XITEM"});
    f.setText("cxLabel2", "Arquivo: /tmp/nota.xml");
    port.answers.push_back(false);
    f.key(ui::Key::Esc);
    // After No, close() is refused until btnFechar is pressed; that button closes the window and
    // empties the rows.
    EXPECT_FALSE(f.close());
    addItemRow();
    f.press("btnFechar");
    EXPECT_TRUE(f.closed());
    EXPECT_EQ(itemRows(), 0);
}

TEST_F(ImportWindow, ClosingTheWindowLeavesRowsOnlyForAConfirmedImport) {
    {
        auto& f = create({"\\QAP\\FIRMA001", "XDADOS", "XITEM"});
        addItemRow();
        // Closing without a confirmed import empties XITEM.DBF.
        EXPECT_TRUE(f.close());
        EXPECT_EQ(itemRows(), 0);
    }
    // A second data module on the same port and company, with the import marked as confirmed.
    startup::TDM1 dm2(port);
    startup::DataModuleCreate(dm2, {"\\QAP\\FIRMA001", "XDADOS", "XITEM"}, "/");
    entry_import::TfrmImportacaoXML f2(dm2, port, {"\\QAP\\FIRMA001", "XDADOS", "XITEM"});
    f2.FormCreate();
    dm2.ibdProduto.open();
    dm2.ibdProduto->append();
    dm2.ibdProduto.post();
    f2.importConfirmed = true;
    EXPECT_TRUE(f2.close());
    // A confirmed import closes the table but keeps its row on disk.
    EXPECT_FALSE(dm2.ibdProduto.isOpen());
    EXPECT_EQ(itemRows(), 1);
}

}  // namespace
