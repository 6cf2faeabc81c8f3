// Two notadesk processes registering clients at the same time, both taking codes from SICHAVES:
// no code is handed out twice, and the tags of the tables both appended to stay sound.
#include <gtest/gtest.h>

#include <future>
#include <set>

#include "tests/freight_import/cte_cases.h"

namespace {

using namespace cte_cases;

// Left-pads value with zeros to width digits, so digits(7, 3) gives "007"; the value must not have
// more digits than width.
std::string digits(int value, int width) {
    std::string s = std::to_string(value);
    return std::string(static_cast<std::size_t>(width) - s.size(), '0') + s;
}

// Each file has a sender and a recipient nobody knows yet, a postal prefix and a CFOP of its own.
std::string scenarioOf(const Company& c, int process, int files) {
    std::string s;
    for (int i = 0; i < files; ++i) {
        // n runs 100..107 for process 1 and 200..207 for process 2, so every file of both runs
        // differs. With n = 103 the postal prefix is "20103" and the CFOP "5103".
        const int n = process * 100 + i;
        Invoice inv = invoiceNumbered(n);
        nfe_fixture::replaceAll(inv.issuer, nfe_fixture::kIssuerCnpj, nfe_fixture::cnpjWithCheckDigits("5" + digits(n, 11)));
        nfe_fixture::replaceAll(inv.issuer, "<CEP>01001000</CEP>", "<CEP>" + digits(20000 + n, 5) + "000</CEP>");
        inv.destCnpj = nfe_fixture::cnpjWithCheckDigits("6" + digits(n, 11));
        inv.items[0].cfop = "5" + digits(n % 1000, 3);
        const auto file = c.writeFile("p" + std::to_string(process) + "/n" + std::to_string(i) + ".xml", inv.xml());
        // The answers are queued ahead of the read: yes to registering the unknown sender and yes
        // to the unknown recipient, so each file adds two clients.
        s += "file " + file.string() + "\nanswer yes Remetente\ncancel\nanswer yes Destinatário\ncancel\npress btnArquivoXML\n";
    }
    return s;
}

int run(const std::string& command) { return std::system(command.c_str()); }

TEST(CteConcurrency, TwoProgramsNeverHandOutTheSameClientCode) {
    Company c;
    c.settings["CFG_CLIAUT"] = "S";
    c.build();
    constexpr int kFiles = 8;
    // Both scenarios are written before either process starts. std::launch::async gives each run
    // its own thread, so the two notadesk processes work on the same company at once.
    const std::string first = scenarioOf(c, 1, kFiles), second = scenarioOf(c, 2, kFiles);
    auto a = std::async(std::launch::async, [&] { return c.run(first); });
    auto b = std::async(std::launch::async, [&] { return c.run(second); });
    const RunResult ra = a.get(), rb = b.get();
    EXPECT_EQ(ra.status, 0) << ra.output;
    EXPECT_EQ(rb.status, 0) << rb.output;

    const auto codes = c.rowsOf(c.company(), "CLIENTES.DBF", {"CODIGO_CLI"});
    const std::set<std::string> distinct(codes.begin(), codes.end());
    EXPECT_EQ(distinct.size(), codes.size()) << "a code was handed out twice";
    // The two fixture clients plus two per file for 2 processes × 8 files make 34 codes, and the
    // counter moves from 41 to 73.
    EXPECT_EQ(codes.size(), 2u + 2u * 2u * kFiles);
    EXPECT_EQ(c.rowsOf(c.company(), "SICHAVES.DBF", {"U_CODCLI"}),
              std::vector<std::string>{"U_CODCLI=" + std::to_string(41 + 2 * 2 * kFiles)});

    const std::string dbftool = std::string("'") + NOTADESK_BIN_DIR + "/dbftool' check ";
    const std::string company = "'" + c.company().string() + "' ";
    // Exit status 0 from dbftool check is taken as the table and the named indexes being sound;
    // its output is discarded.
    EXPECT_EQ(run(dbftool + company + "CLIENTES INDCODCL INDNOMCL INDCGCCL INDFATCL INDCPFCL >/dev/null"), 0);
    EXPECT_EQ(run(dbftool + company + "LFCODCFO LFCDCFO >/dev/null"), 0);
    EXPECT_EQ(run(dbftool + "'" + c.root().string() + "' SICEP SICODCEP SINOMCEP >/dev/null"), 0);
    EXPECT_EQ(c.rowsOf(c.root(), "SICEP.DBF", {"COCEP"}).size(), 2u * kFiles);
}

}  // namespace
