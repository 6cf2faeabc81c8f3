/*
 * Tests the start-up data module TDM1 on fixture company folders, with a RecordingPort recording
 * each message box instead of showing it. They cover loading the company settings record,
 * including the rates chosen by tax regime and the boxes that end the program through
 * ui::EndProgram. They also cover the user stamp built from the user name and an injectable clock,
 * and the check that creates or repairs the CADEMAIL mail-account table and its EMAILCOD index.
 * The last tests check how DataModuleCreate handles its parameter list. Each test builds its own
 * company tree, so no state passes between tests.
 */
#include "startup/data_module.h"

#include <gtest/gtest.h>

#include <fstream>

#include "startup/program_start.h"
#include "tests/support/company_fixture.h"
#include "tests/support/dbfread_oracle.h"
#include "tests/support/recording_port.h"
#include "store/whole_file.h"

namespace {

namespace fs = std::filesystem;

// What one settings load leaves behind: whether it ended the program, the boxes it showed, and the
// settings values, which are copied even when the load ended.
struct Loaded {
    bool ended = false;
    std::vector<fixture::RecordingPort::Box> boxes;
    std::string cstPadrao;
    double pis = -1;
    double cofins = -1;
    int tamItem = -1;
    std::string mascFilial;
};

// The settings of a plain company with `changes`, and without the fields named in `omit`.
Loaded load(const std::map<std::string, std::string>& changes = {}, std::vector<std::string> omit = {}) {
    // Starts from the plain company's settings, overrides the given fields, marks the omitted
    // ones, and writes the settings table before the load reads it.
    fixture::Company c{fixture::Kind::Plain};
    for (const auto& [k, v] : changes) c.settings[k] = v;
    c.omittedSettings = std::move(omit);
    c.writeSettings();
    fixture::RecordingPort port;
    startup::TDM1 dm(port);
    dm.setCompanyDirectory(c.company());
    Loaded out;
    // Only EndProgram is caught, so that the boxes and the settings can still be checked after an
    // ending load; any other exception escapes and fails the test.
    try {
        dm.CarregaDadosEmpresa();
    } catch (const ui::EndProgram&) {
        out.ended = true;
    }
    // Copied outside the try, so the snapshot is filled whether the load ended or not.
    out.boxes = port.boxes;
    out.cstPadrao = dm.settings.cstPadrao;
    out.pis = dm.settings.alq_pis;
    out.cofins = dm.settings.alq_cofins;
    out.tamItem = dm.settings.vgbTamItem;
    out.mascFilial = dm.settings.vgbMascFilial;
    return out;
}

// Baseline: the plain fixture loads with no box and these values.
TEST(SettingsLoad, ReadsTheRecord) {
    const Loaded l = load({});
    EXPECT_FALSE(l.ended);
    EXPECT_TRUE(l.boxes.empty());
    EXPECT_EQ(l.cstPadrao, "00");
    EXPECT_EQ(l.tamItem, 6);
    EXPECT_EQ(l.mascFilial, "999");
    EXPECT_DOUBLE_EQ(l.pis, 1.65);
    EXPECT_DOUBLE_EQ(l.cofins, 7.6);
}

// regime is written as TP_EMPRESA, ended says whether the load must end the program, and pis is
// the expected PIS rate when it does not end.
struct RegimeCase {
    const char* name;
    // Test names print the case's name, not its bytes.
    friend void PrintTo(const RegimeCase& c, std::ostream* os) { *os << c.name; }
    std::string regime;
    bool ended;
    double pis;
};

class SettingsRegime : public ::testing::TestWithParam<RegimeCase> {};

TEST_P(SettingsRegime, RatesOnlyForRegimesOneToThree) {
    const Loaded l = load({{"TP_EMPRESA", GetParam().regime}});
    EXPECT_EQ(l.ended, GetParam().ended);
    // The rates of an ended load are not checked.
    if (!GetParam().ended) {
        EXPECT_TRUE(l.boxes.empty());
        EXPECT_DOUBLE_EQ(l.pis, GetParam().pis);
        EXPECT_DOUBLE_EQ(l.cofins, GetParam().pis == 0 ? 0 : 7.6);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsRegime,
                         ::testing::Values(RegimeCase{"Two", "2", false, 1.65}, RegimeCase{"Four", "4", false, 0},
                                           RegimeCase{"Five", "5", false, 0}, RegimeCase{"X", "X", true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// rfind with position 0 is a prefix check: the box must start with the fixed message. The text
// must then contain the "\n\rDiretorio.:" marker and the company folder name FIRMA001.
TEST(SettingsLoad, NotAWholeRegimeEndsWithTheLoadFailureBox) {
    const Loaded l = load({{"TP_EMPRESA", "X"}});
    ASSERT_TRUE(l.ended);
    ASSERT_EQ(l.boxes.size(), 1u);
    EXPECT_EQ(l.boxes[0].kind, "error");
    EXPECT_EQ(l.boxes[0].text.rfind("Erro ao abrir os dados da empresa o sistema sera fechado ", 0), 0u);
    EXPECT_NE(l.boxes[0].text.find("\n\rDiretorio.:"), std::string::npos);
    EXPECT_NE(l.boxes[0].text.find("FIRMA001"), std::string::npos);
}

// A missing CT_CST is tolerated and leaves an empty default, unlike a missing UF, which ends the
// program.
TEST(SettingsLoad, WithoutCtCstLoadsWithAnEmptyDefault) {
    const Loaded l = load({}, {"CT_CST"});
    EXPECT_FALSE(l.ended);
    EXPECT_TRUE(l.boxes.empty());
    EXPECT_EQ(l.cstPadrao, "");
}

TEST(SettingsLoad, MissingRequiredFieldEndsTheProgram) {
    const Loaded l = load({}, {"UF"});
    ASSERT_TRUE(l.ended);
    ASSERT_EQ(l.boxes.size(), 1u);
    EXPECT_EQ(l.boxes[0].kind, "error");
    EXPECT_NE(l.boxes[0].text.find("Erro ao abrir os dados da empresa"), std::string::npos);
}

// An empty regime shows an information box, not an error box, and it is the only box shown.
TEST(SettingsLoad, EmptyRegimeShowsItsOwnMessageAlone) {
    const Loaded l = load({{"TP_EMPRESA", ""}});
    ASSERT_TRUE(l.ended);
    ASSERT_EQ(l.boxes.size(), 1u);
    EXPECT_EQ(l.boxes[0].kind, "information");
    EXPECT_EQ(l.boxes[0].text,
              "Favor preencher o campo Tributação Empresa. \r \rDados da Empresa > Aba Outras Configurações (F6).");
}

struct StampCase {
    const char* name;
    // Test names print the case's name, not its bytes.
    friend void PrintTo(const StampCase& c, std::ostream* os) { *os << c.name; }
    std::string user;
    int hour;
    int minute;
    std::string expected;
};

class UserStamp : public ::testing::TestWithParam<StampCase> {};

// The expected stamps show its layout. Day and month take two digits each; tm_mon counts from
// zero, so 1 prints as 02. The user name is cut to three characters, and the hour takes two
// digits. Only the first digit of the unpadded minute is kept, so 7 gives "7", 47 gives "4" and 0
// gives "0": 9:07 becomes "2502IMP097".
TEST_P(UserStamp, DayMonthUserHourMinute) {
    std::tm moment{};
    moment.tm_mday = 25;
    moment.tm_mon = 1;
    moment.tm_hour = GetParam().hour;
    moment.tm_min = GetParam().minute;
    fixture::RecordingPort port;
    startup::TDM1 dm(port);
    dm.settings.vgbUsuario = GetParam().user;
    // A fixed clock makes the stamp independent of when the test runs.
    dm.clock = [moment] { return moment; };
    EXPECT_EQ(dm.ReturnaUsuario(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, UserStamp,
                         ::testing::Values(StampCase{"NineOhSeven", "IMP", 9, 7, "2502IMP097"},
                                           StampCase{"SecondMinuteDigitCut", "IMP", 9, 47, "2502IMP094"},
                                           StampCase{"Afternoon", "IMP", 14, 5, "2502IMP145"},
                                           StampCase{"OneLetterUser", "A", 14, 5, "2502A145"},
                                           StampCase{"LongUserCut", "JOAOZINHO", 0, 0, "2502JOA000"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A FORNECED table with just a code and a USUARIO field and no rows is written. Posting one
// appended row must fill USUARIO with the stamp at the fixed clock.
TEST(UserStamp, EveryFornecedPostCarriesIt) {
    fixture::Company c{fixture::Kind::Plain};
    fixture::writeTable(c.company(), "FORNECED.DBF", {fixture::C("CODIGO_FOR", 5), fixture::C("USUARIO", 10)}, {});
    fixture::RecordingPort port;
    startup::TDM1 dm(port);
    dm.setCompanyDirectory(c.company());
    dm.settings.vgbUsuario = "IMP";
    dm.clock = [] {
        std::tm m{};
        m.tm_mday = 25;
        m.tm_mon = 1;
        m.tm_hour = 9;
        m.tm_min = 7;
        return m;
    };
    dm.ibdForneced.open();
    dm.ibdForneced->append();
    dm.ibdForneced->setText("CODIGO_FOR", "00001");
    dm.ibdForneced.post();
    dm.ibdForneced->first();
    EXPECT_EQ(dm.ibdForneced->text("USUARIO"), "2502IMP097");
}

// ---- mail-account table ----------------------------------------------------------------------

class MailAccounts : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so the company and the port exist before dm,
    // which takes the port by reference.
    fixture::Company c{fixture::Kind::Plain};
    fixture::RecordingPort port;
    startup::TDM1 dm{port};
    // The mail-account table belongs under the root directory, so both directories are set before
    // any check runs.
    void SetUp() override {
        dm.setCompanyDirectory(c.company());
        dm.setRootDirectory(c.root());
    }
};

// The layout is compared as "name type width decimals" for each field. The index file is looked up
// without regard to case.
TEST_F(MailAccounts, MissingTableIsCreatedWithItsLayoutAndIndex) {
    dm.VerificaCadEmail();
    EXPECT_TRUE(port.boxes.empty());
    const auto t = fixture::dbfread(c.root() / "CADEMAIL.DBF");
    EXPECT_EQ(t.fields, (std::vector<std::string>{"CODIGO N 5 0", "EMAIL C 50 0", "STATUS C 1 0", "USUARIO C 40 0",
                                                  "SENHA C 20 0", "SERV_POP3 C 50 0", "PORT_POP3 N 5 0",
                                                  "SERV_SMTP C 50 0", "PORT_SMTP N 5 0", "MODSSL C 20 0",
                                                  "MENSAGE C 150 0", "FIRMA N 3 0"}));
    EXPECT_TRUE(store::findFileNoCase(c.root(), "EMAILCOD.CDX"));
}

// The second call finds an index file even though it holds no CDX data, and leaves it byte for
// byte unchanged without any box.
TEST_F(MailAccounts, ExistingIndexFileIsLeftAlone) {
    dm.VerificaCadEmail();
    const auto cdx = *store::findFileNoCase(c.root(), "EMAILCOD.CDX");
    fixture::writeText(cdx, "stale");  // not even a CDX: it must not be opened or rebuilt
    dm.VerificaCadEmail();
    EXPECT_EQ(store::readWholeFile(cdx), "stale");
    EXPECT_TRUE(port.boxes.empty());
}

// Write permission is removed for everyone and the index is deleted. The check must restore owner
// write, rebuild the index and leave it openable through its EMAILCOD tag.
TEST_F(MailAccounts, ReadOnlyTableWithoutIndexBecomesWritableAndIndexed) {
    dm.VerificaCadEmail();
    fs::remove(*store::findFileNoCase(c.root(), "EMAILCOD.CDX"));
    const auto table = c.root() / "CADEMAIL.DBF";
    fs::permissions(table, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    dm.VerificaCadEmail();
    EXPECT_TRUE(port.boxes.empty());
    EXPECT_NE(fs::status(table).permissions() & fs::perms::owner_write, fs::perms::none);
    ASSERT_TRUE(store::findFileNoCase(c.root(), "EMAILCOD.CDX"));
    store::DbfTable t;
    t.open(c.root(), "CADEMAIL.DBF");
    EXPECT_NO_THROW(t.openTag("EMAILCOD"));
}

// A file that is not a table makes the indexing fail. The failure shows exactly one box with this
// text and VerificaCadEmail does not throw, so start-up can go on.
TEST_F(MailAccounts, IndexFailureIsReportedAndStartupGoesOn) {
    fixture::writeText(c.root() / "CADEMAIL.DBF", "not a table");
    EXPECT_NO_THROW(dm.VerificaCadEmail());
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_EQ(port.boxes[0].text, "Erro na criação do indice: EMAILCOD na tabela: CADEMAIL");
}

// ---- start-up on the data side ---------------------------------------------------------------

TEST(DataModuleCreate, TwoParametersGiveOneErrorBoxAndEnd) {
    // Two parameters are too few: one error box is shown and EndProgram is thrown.
    fixture::RecordingPort port;
    startup::TDM1 dm(port);
    EXPECT_THROW(startup::DataModuleCreate(dm, {"\\QAP\\FIRMA001", "XDADOS"}, "/"), ui::EndProgram);
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_EQ(port.boxes[0].kind, "error");
    EXPECT_EQ(port.boxes[0].text, "Parametro da FIRMA ou das tabelas não informados! Sistema sera encerrado.");
}

TEST(DataModuleCreate, NfseSkipsTheSettings) {
    // With "NFSE" as the second parameter, start-up needs no settings table and creates no
    // mail-account table. DriveVariable points the drive variable at the fixture's drive for this
    // test's scope.
    fixture::Company c{fixture::Kind::Plain};  // no DADOSSIS at all
    fixture::DriveVariable drive(c.drive);
    fixture::RecordingPort port;
    startup::TDM1 dm(port);
    EXPECT_NO_THROW(startup::DataModuleCreate(dm, {"\\QAP\\FIRMA001", "NFSE", "X"}, "/"));
    EXPECT_TRUE(port.boxes.empty());
    EXPECT_EQ(dm.settings.vgbtipo, "");
    EXPECT_FALSE(store::findFileNoCase(c.root(), "CADEMAIL.DBF"));
}

}  // namespace
