// Esc after a file through the scripted front end: the question, what No keeps, what Yes and
// the end of a batch run leave for the ERP.
#include <gtest/gtest.h>

#include "tests/support/company_fixture.h"
#include "tests/support/dbfread_oracle.h"
#include "tests/support/nfe_fixture.h"

namespace {

struct EscCase {
    const char* name;
    // Test names print the case's name, not its bytes.
    friend void PrintTo(const EscCase& c, std::ostream* os) { *os << c.name; }
    std::string answer;
    std::size_t dumpedItems;  // the tables when the last step has run
};

class EscScenario : public ::testing::TestWithParam<EscCase> {};

TEST_P(EscScenario, AfterAFile) {
    fixture::Company c;
    c.build();
    nfe_fixture::Invoice invoice;
    invoice.items.resize(2);
    invoice.items[1].cProd = "B2";
    const auto file = c.writeFile("nota.xml", invoice.xml());
    const auto r = c.run("file " + file.string() + "\npress btnXML\nanswer " + GetParam().answer +
                         " cancelar\nkey Esc\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("question [KV Importação XML] Deseja realmente cancelar importação? -> " +
                            GetParam().answer + "\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.items().size(), GetParam().dumpedItems) << r.output;
    // Either way the ERP finds nothing to post: nobody confirmed the import.
    EXPECT_EQ(fixture::dbfread(c.company() / "XITEM.DBF").records, 0);
    EXPECT_EQ(fixture::dbfread(c.company() / "XDADOS.DBF").records, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, EscScenario,
                         ::testing::Values(EscCase{"NoKeepsTheTablesUntilTheRunEnds", "no", 2},
                                           EscCase{"YesEmptiesThem", "yes", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
