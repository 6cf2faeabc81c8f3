// The work tables as the ERP reads them: layouts read back with dbfread, tags beside them, and
// every run starting from empty tables.
#include "entry_import/work_tables.h"

#include <gtest/gtest.h>

#include "tests/support/company_fixture.h"
#include "tests/support/dbfread_oracle.h"
#include "tests/support/recording_port.h"

namespace {

namespace fs = std::filesystem;

// Builds the lines dbfread is expected to print for a layout: upper-cased name, type, width and
// decimals separated by blanks, for example "VRUNIT N 18 6" for a numeric field of width 18 with 6
// decimals.
std::vector<std::string> expectedLines(const std::vector<store::FieldDef>& layout) {
    std::vector<std::string> lines;
    for (const auto& f : layout) {
        std::string name = f.name;
        for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        lines.push_back(name + " " + f.type + " " + std::to_string(f.width) + " " + std::to_string(f.decimals));
    }
    return lines;
}

// Upper-cases only the text before the first blank. Field names read back in any letter case can
// then be compared with expectedLines.
std::vector<std::string> upperNames(std::vector<std::string> lines) {
    for (auto& l : lines) {
        const auto blank = l.find(' ');
        for (std::size_t i = 0; i < blank; ++i) l[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(l[i])));
    }
    return lines;
}

// Each test gets a plain company, a port that records message boxes instead of showing them, and
// TDM1 pointed at the company folder.
class WorkTablesTest : public ::testing::Test {
protected:
    fixture::Company c{fixture::Kind::Plain};
    fixture::RecordingPort port;
    startup::TDM1 dm{port};
    void SetUp() override {
        dm.setCompanyDirectory(c.company());
        // The four-character branch mask sets FILIAL's width, and vgbTamItem 6 is the item code
        // length the ERP reads and writes.
        dm.settings.vgbMascFilial = "9999";
        dm.settings.vgbTamItem = 6;
    }
    // assignNames runs before the tables are returned, since every test creates tables right
    // after.
    entry_import::WorkTables tables(const std::string& header = "XDADOS", const std::string& items = "XITEM") {
        entry_import::WorkTables w(dm, header, items);
        w.assignNames();
        return w;
    }
};

TEST_F(WorkTablesTest, LayoutsReadBackWithDbfread) {
    auto w = tables();
    w.CriaTabelaTempProd();
    w.CriaTabelaTempDados();
    // No message box means both tables were created without error.
    EXPECT_TRUE(port.boxes.empty());

    const auto header = fixture::dbfread(c.company() / "XDADOS.DBF");
    // The argument 4 matches the width of the "9999" branch mask set in SetUp.
    EXPECT_EQ(upperNames(header.fields), expectedLines(entry_import::headerLayout(4)));
    ASSERT_EQ(header.fields.size(), 70u);
    EXPECT_EQ(header.fields[0], "DTEMI D 8 0");
    EXPECT_EQ(header.fields[50], "INFADFIS C 256 0");
    EXPECT_EQ(header.fields[51], "INFCOMP C 500 0");
    EXPECT_EQ(header.fields[69], "FILIAL C 4 0");  // as wide as the branch mask "9999"
    EXPECT_EQ(header.records, 0);

    const auto items = fixture::dbfread(c.company() / "XITEM.DBF");
    EXPECT_EQ(upperNames(items.fields), expectedLines(entry_import::itemLayout()));
    ASSERT_EQ(items.fields.size(), 57u);
    // CODITEM is 14 wide in the table, while the ERP length of 6 is applied by setCodItem and
    // codItem.
    EXPECT_EQ(items.fields[2], "CODITEM C 14 0");
    EXPECT_EQ(items.fields[12], "VRUNIT N 18 6");
    EXPECT_EQ(items.fields[56], "TP_LC_CT C 5 0");
    EXPECT_EQ(items.records, 0);

    // The tags beside the tables, named "x" + the table, and opened with them.
    EXPECT_TRUE(fs::exists(c.company() / "xXDADOS.cdx"));
    EXPECT_TRUE(fs::exists(c.company() / "xXITEM.cdx"));
    // The tag file is registered on the dataset by its base name, without the .cdx extension.
    EXPECT_EQ(dm.ibdxDados.tagFiles(), std::vector<std::string>{"xXDADOS"});
    dm.ibdProduto.open();
    // Opening the item table opens exactly one tag.
    EXPECT_EQ(dm.ibdProduto->openTagNames().size(), 1u);
}

TEST_F(WorkTablesTest, TagsFollowTheirKeysOnWrites) {
    auto w = tables();
    w.CriaTabelaTempProd();
    w.CriaTabelaTempDados();
    dm.ibdProduto.open();
    // The codes are appended out of order, so reading in tag order proves the index was updated on
    // each post.
    for (const char* code : {"300", "100", "200"}) {
        dm.ibdProduto->append();
        w.setCodItem(code);
        dm.ibdProduto.post();
    }
    dm.ibdProduto->setOrder("xXITEM");
    std::vector<std::string> order;
    for (dm.ibdProduto->first(); !dm.ibdProduto->eof(); dm.ibdProduto->next()) order.push_back(w.codItem());
    EXPECT_EQ(order, (std::vector<std::string>{"100", "200", "300"}));
}

TEST_F(WorkTablesTest, ItemCodeIsReadAndWrittenWithTheErpLength) {
    auto w = tables();
    w.CriaTabelaTempProd();
    dm.ibdProduto.open();
    dm.ibdProduto->append();
    // Eight characters go in, and six come back through both codItem and the raw field, because
    // vgbTamItem is 6.
    w.setCodItem("12345678");
    dm.ibdProduto.post();
    dm.ibdProduto->first();
    EXPECT_EQ(w.codItem(), "123456");
    EXPECT_EQ(dm.ibdProduto->text("coditem"), "123456");
}

TEST_F(WorkTablesTest, StaleTagWithoutTableIsRemoved) {
    // A file with the tag's name but unreadable content and no table beside it.
    fixture::writeText(c.company() / "xXITEM.cdx", "stale index of another table");
    auto w = tables();
    w.CriaTabelaTempProd();
    EXPECT_TRUE(port.boxes.empty());
    dm.ibdProduto.open();  // would fail on the stale file
    dm.ibdProduto->append();
    w.setCodItem("1");
    // The post succeeds only if table creation replaced the stale tag.
    EXPECT_NO_THROW(dm.ibdProduto.post());
}

TEST_F(WorkTablesTest, LeftoverHeaderTableIsReplacedByAnEmptyOne) {
    auto w = tables();
    w.CriaTabelaTempDados();
    dm.ibdxDados.open();
    dm.ibdxDados->append();
    // Any non-empty key serves. The row is posted and the table closed, so the file holds one
    // record before it is created again.
    dm.ibdxDados->setText("chave", "35250211222333000181550010000001231000001234");
    dm.ibdxDados.post();
    dm.ibdxDados.close();
    ASSERT_EQ(fixture::dbfread(c.company() / "XDADOS.DBF").records, 1);

    auto again = tables();
    again.CriaTabelaTempDados();
    // Creating the table again leaves zero records.
    EXPECT_EQ(fixture::dbfread(c.company() / "XDADOS.DBF").records, 0);
}

TEST_F(WorkTablesTest, NamesComeFromTheCommandLineInAnyCase) {
    // The leftover's lower-case name differs from the requested "XDAD1" only in letter case.
    fixture::writeText(c.company() / "xdad1.dbf", "old");  // a leftover in another letter case
    auto w = tables("XDAD1", "XIT1");
    w.CriaTabelaTempProd();
    w.CriaTabelaTempDados();
    EXPECT_FALSE(fs::exists(c.company() / "xdad1.dbf"));
    // The header table is created under the upper-case name with the same 70 fields as XDADOS.
    EXPECT_EQ(fixture::dbfread(c.company() / "XDAD1.DBF").fields.size(), 70u);
    EXPECT_TRUE(fs::exists(c.company() / "xXDAD1.cdx"));
    EXPECT_TRUE(fs::exists(c.company() / "xXIT1.cdx"));
}

TEST_F(WorkTablesTest, EmptyAllKeepsTheStructure) {
    auto w = tables();
    w.CriaTabelaTempProd();
    w.CriaTabelaTempDados();
    dm.ibdProduto.open();
    dm.ibdProduto->append();
    w.setCodItem("1");
    dm.ibdProduto.post();
    // emptyAll removes every record but keeps all 57 fields of the item table.
    w.emptyAll();
    const auto items = fixture::dbfread(c.company() / "XITEM.DBF");
    EXPECT_EQ(items.records, 0);
    EXPECT_EQ(items.fields.size(), 57u);
}

TEST_F(WorkTablesTest, MissingFolderIsReportedAndStartupGoesOn) {
    // The company folder does not exist, so creating either table fails.
    dm.setCompanyDirectory(c.company() / "GONE");
    auto w = tables();
    EXPECT_NO_THROW(w.CriaTabelaTempProd());
    EXPECT_NO_THROW(w.CriaTabelaTempDados());
    // One box per table, in call order: items first, then the header.
    ASSERT_EQ(port.boxes.size(), 2u);
    EXPECT_EQ(port.boxes[0].text, "Erro na criação do arquivo XITEM !!");
    EXPECT_EQ(port.boxes[1].text, "Erro na criação do arquivo XDADOS !!");
}

}  // namespace
