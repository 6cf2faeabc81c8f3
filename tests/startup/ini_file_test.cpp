/*
 * Tests startup::IniFile reading and writing on files written by the fixture. Section and key
 * names match without regard to case. Values are taken raw, with surrounding blanks and one pair
 * of enclosing quotes dropped. Comment lines and keys of other sections are not found, the first
 * of two same-named sections wins, bytes above 0x7F come back as UTF-8, and a missing file or key
 * reads as empty. A write is checked against the whole file: only the one key changes and the
 * file's own line endings are kept.
 */
#include "startup/ini_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/company_fixture.h"
#include "store/whole_file.h"

namespace {

struct ReadCase {
    const char* name;
    // Test names print the case's name, not its bytes.
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
    std::string content;
    std::string section;
    std::string key;
    std::string expected;
};

class IniRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, FindsValuesAsTheProfileFunctionsDo) {
    fixture::Company c{fixture::Kind::Plain};
    const auto path = c.root() / "NORVIX.INI";
    fixture::writeText(path, GetParam().content);
    // Each case writes its content to NORVIX.INI and reads a single key back.
    EXPECT_EQ(startup::IniFile(path).readString(GetParam().section, GetParam().key), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    ::testing::Values(
        ReadCase{"SectionAndKeyIgnoreCase", "[ambiente]\r\ndirxmlent=XMLENT\r\n", "AMBIENTE", "DIRXMLENT", "XMLENT"},
        ReadCase{"ValueRawNoEscapes", "[A]\nK=C:\\QAP\\XML\\n%20;x\n", "A", "K", "C:\\QAP\\XML\\n%20;x"},
        ReadCase{"BlanksAroundDropped", "[A]\n  K  =  v a l  \n", "A", "K", "v a l"},
        ReadCase{"EnclosingQuotesDropped", "[A]\nK=\" spaced \"\n", "A", "K", " spaced "},
        ReadCase{"KeyOfAnotherSectionNotSeen", "[A]\nX=1\n[B]\nK=2\n", "A", "K", ""},
        ReadCase{"MissingSection", "[A]\nK=1\n", "Z", "K", ""},
        ReadCase{"CommentIsNoKey", "[A]\n;K=1\n", "A", ";K", ""},
        ReadCase{"FirstSectionOfANameWins", "[A]\nK=1\n[a]\nK=2\n", "A", "K", "1"},
        ReadCase{"AnsiBytesBecomeUtf8", "[A]\nK=Cons\xE1vel\n", "A", "K", "Cons\xC3\xA1vel"},
        ReadCase{"EmptyValue", "[SKIN]\nSKIN_=\n", "SKIN", "SKIN_", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniRead, MissingFileReadsEmpty) {
    EXPECT_EQ(startup::IniFile("/nonexistent/dir/x.ini").readString("A", "B"), "");
}

struct WriteCase {
    const char* name;
    // Test names print the case's name, not its bytes.
    friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
    std::string before;
    std::string after;
};

class IniWrite : public ::testing::TestWithParam<WriteCase> {};

// After the write, the key is read back through lower-case names, so the written value must be
// found again without regard to case.
TEST_P(IniWrite, ChangesOnlyTheKey) {
    fixture::Company c{fixture::Kind::Plain};
    const auto path = c.root() / "ImportacaoXML.ini";
    // An empty before means no file exists before the write.
    if (!GetParam().before.empty()) fixture::writeText(path, GetParam().before);
    startup::IniFile(path).writeString("DIRETORIO", "CAMINHO", "/x/nota 1.xml");
    EXPECT_EQ(store::readWholeFile(path), GetParam().after);
    EXPECT_EQ(startup::IniFile(path).readString("diretorio", "caminho"), "/x/nota 1.xml");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniWrite,
    ::testing::Values(
        WriteCase{"NewFile", "", "[DIRETORIO]\r\nCAMINHO=/x/nota 1.xml\r\n"},
        WriteCase{"ReplacesExistingKeyKeepsTheRest",
                  "; comment\r\n[Diretorio]\r\nCaminho=old\r\nOUTRO=1\r\n[Z]\r\nK=v\r\n",
                  "; comment\r\n[Diretorio]\r\nCAMINHO=/x/nota 1.xml\r\nOUTRO=1\r\n[Z]\r\nK=v\r\n"},
        WriteCase{"AddsKeyAtTheEndOfItsSection", "[DIRETORIO]\nA=1\n\n[Z]\nK=v\n",
                  "[DIRETORIO]\nA=1\nCAMINHO=/x/nota 1.xml\n\n[Z]\nK=v\n"},
        WriteCase{"AddsSectionAtTheEnd", "[Z]\r\nK=v\r\n", "[Z]\r\nK=v\r\n\r\n[DIRETORIO]\r\nCAMINHO=/x/nota 1.xml\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
