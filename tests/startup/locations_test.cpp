#include "startup/locations.h"

#include <gtest/gtest.h>

#include "tests/support/company_fixture.h"

namespace {

struct Case {
    const char* name;
    // Test names print the case's name, not its bytes.
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
    std::string parameter1;
    std::string diretorioRaiz;
    bool hasRoot;
};

class Locations : public ::testing::TestWithParam<Case> {};

TEST_P(Locations, FindTheSameFoldersWhateverTheCase) {
    fixture::Company c{fixture::Kind::Plain};
    fixture::writeText(c.root() / "NORVIX.INI", "[A]\n");
    fixture::writeText(c.root() / "Norvix.ini", "[SKIN]\n");
    const auto l = startup::computeLocations(GetParam().parameter1, c.drive, c.drive);
    EXPECT_EQ(l.diretorioRaiz, GetParam().diretorioRaiz);
    if (GetParam().hasRoot) {
        EXPECT_EQ(l.companyDir, c.company());
        EXPECT_EQ(l.rootDir, c.root());
        EXPECT_EQ(l.companyIni, c.root() / "NORVIX.INI");
    } else {
        EXPECT_TRUE(l.rootDir.empty());
    }
    // The user INI is \Qap\Norvix.ini: the exact name wins over NORVIX.INI in the same folder.
    // On Windows the two are one file, named as it was first written.
#ifdef _WIN32
    EXPECT_EQ(l.userIni, c.root() / "NORVIX.INI");
#else
    EXPECT_EQ(l.userIni, c.root() / "Norvix.ini");
#endif
}

INSTANTIATE_TEST_SUITE_P(Cases, Locations,
                         ::testing::Values(Case{"UpperCase", "\\QAP\\FIRMA001", "\\QAP\\", true},
                                           Case{"LowerCase", "\\qap\\firma001", "\\qap\\", true},
                                           Case{"TrailingBackslash", "\\QAP\\FIRMA001\\", "\\QAP\\", true},
                                           Case{"NoFirma", "\\QAP\\EMPRESA1", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LocationsDrive, UserIniFallsBackToTheOtherCaseOfTheSameFile) {
    fixture::Company c{fixture::Kind::Plain};
    fixture::writeText(c.root() / "NORVIX.INI", "[SKIN]\n");
    // On the ERP's machine Norvix.ini and NORVIX.INI are one file.
    EXPECT_EQ(startup::computeLocations("\\QAP\\FIRMA001", c.drive, c.drive).userIni, c.root() / "NORVIX.INI");
}

TEST(LocationsDrive, NotadeskDriveNamesTheDrive) {
    fixture::Company c{fixture::Kind::Plain};
    fixture::DriveVariable v(c.drive);
    EXPECT_EQ(startup::programDrive("/usr/bin"), c.drive);
}

}  // namespace
