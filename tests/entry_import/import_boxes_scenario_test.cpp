// The import screen's header boxes after a read: supplier code, branch, state/rate and entry
// date, with Enter moving on as the ERP's screens do.
#include <gtest/gtest.h>

#include "store/date.h"
#include "tests/entry_import/scenario_cases.h"

namespace {

using namespace scenario_cases;

// Each case gives a label, an optional change to the company and invoice before the build, the
// answers queued for questions the read itself asks, the steps typed afterwards, and a check of
// the run's output and tables.
TEST(BoxesScenario, HeaderBoxes) {
    runCases({
        {"supplier codes: unknown, another CNPJ, the issuer", nullptr, "",
         "type btnCodFor 12\nleave btnCodFor\ntype btnCodFor 7\nleave btnCodFor\ntype btnCodFor 1\nleave btnCodFor\n",
         [](const RunResult& r, const Company&) {
             // Code 12 matches no supplier at all, so it gets the not-registered box rather than
             // the CNPJ comparison.
             EXPECT_TRUE(has(r, "information [KV Importação XML] Código do Fornecedor não cadastrado! -> OK"));
             // Code 7 is a registered supplier whose CNPJ differs from the file's issuer.
             EXPECT_TRUE(has(r, "information [KV Importação XML] CNPJ do Fornecedor diferente do arquivo XML! -> OK"));
             // Only two messages: the issuer's own code passes.
             EXPECT_EQ(r.output.find("CPF do Fornecedor"), std::string::npos);
             // Every "information" box is counted, searching on from the last hit, so a third
             // message for code 1 would make the count 3.
             std::size_t count = 0;
             for (auto at = r.output.find("information"); at != std::string::npos; at = r.output.find("information", at + 1))
                 ++count;
             EXPECT_EQ(count, 2u);
         }},
        {"branch: filled from the first branch, an unknown one is refused and emptied",
         [](Company& c, Invoice&) { c.settings["INTE_CT"] = "S"; }, "",
         "type btnFilial 5\nleave btnFilial\n",
         [](const RunResult& r, const Company&) {
             // With integration on, branch 5 is refused and the box is cleared, so the header
             // keeps an empty branch rather than 5.
             EXPECT_TRUE(has(r, "information [KV Importação XML] Filial não Cadastrada no sistema! -> OK"));
             EXPECT_EQ(field(ROW0(r, header), "filial"), "");
         }},
        {"branch: a known one is stored by leaving the box",
         [](Company& c, Invoice&) {
             // A second branch, 002, is registered so that typing it is accepted.
             c.settings["INTE_CT"] = "S";
             c.branches.push_back({{"CODIGO_FIL", "002"}, {"NOME_FIL", "FILIAL"}});
         },
         "", "type btnFilial 002\nleave btnFilial\n",
         [](const RunResult& r, const Company&) {
             // No information box of any kind may appear for a known branch.
             EXPECT_EQ(r.output.find("information"), std::string::npos);
             EXPECT_EQ(field(ROW0(r, header), "filial"), "002");
         }},
        {"state/rate box of a new supplier: another state's code, an unknown one, its own",
         [](Company& c, Invoice&) { c.suppliers.erase(c.suppliers.begin()); }, "answer yes Fornecedor\ncancel\n",
         "type btnAliqFornecedor 2\nleave btnAliqFornecedor\ntype btnAliqFornecedor 9\nleave btnAliqFornecedor\n"
         "type btnAliqFornecedor 1\nleave btnAliqFornecedor\n",
         [](const RunResult& r, const Company&) {
             // Removing the issuer's supplier makes the read ask about registering it; the answers
             // say yes, then cancel the register screen. Code 2 belongs to another state and code
             // 9 to none, giving these two messages, while code 1 is the supplier's own.
             EXPECT_TRUE(has(r, "information [KV Importação XML] Alíquota do Estado diferente do Estado do Fornecedor! -> OK"));
             EXPECT_TRUE(has(r, "information [KV Importação XML] Alíquota/Estado do Fornecedor não cadastrado! -> OK"));
         }},
        {"F8 in the supplier box searches suppliers; the chosen one is checked on leaving", nullptr, "",
         "pick CGC_FOR=22333444000181\nkey F8 btnCodFor\nleave btnCodFor\n",
         [](const RunResult& r, const Company&) {
             // F8 opens a lookup on the supplier table; the picked row's CNPJ differs from the
             // issuer's, so leaving the box gives the CNPJ message.
             EXPECT_TRUE(has(r, "lookup [")) << r.output;
             EXPECT_TRUE(has(r, "FORNECED"));
             EXPECT_TRUE(has(r, "information [KV Importação XML] CNPJ do Fornecedor diferente do arquivo XML! -> OK"));
         }},
        {"F8 in the branch box searches branches when integration is on",
         [](Company& c, Invoice&) {
             c.settings["INTE_CT"] = "S";
             c.branches.push_back({{"CODIGO_FIL", "002"}, {"NOME_FIL", "FILIAL"}});
         },
         "", "pick CODIGO_FIL=002\nkey F8 btnFilial\nleave btnFilial\n",
         [](const RunResult& r, const Company&) {
             // F8 here must search the branch table, and the picked 002 reaches the header.
             EXPECT_TRUE(has(r, "CTFILIAL"));
             EXPECT_EQ(field(ROW0(r, header), "filial"), "002");
         }},
        {"the state/rate button of a new supplier searches the supplier's state only",
         [](Company& c, Invoice&) { c.suppliers.erase(c.suppliers.begin()); }, "answer yes Fornecedor\ncancel\n",
         "pick CODIGO_EST=001\npress btnAliqFornecedor\nleave btnAliqFornecedor\n",
         [](const RunResult& r, const Company&) {
             // Two searches: the reader's own and the button's, both for SP only.
             std::size_t count = 0;
             // The state filter is counted the same way as the messages above: exactly two
             // searches, both limited to SP, and no information box after the pick.
             for (auto at = r.output.find("UF_EST = 'SP'"); at != std::string::npos;
                  at = r.output.find("UF_EST = 'SP'", at + 1))
                 ++count;
             EXPECT_EQ(count, 2u) << r.output;
             EXPECT_EQ(r.output.find("information"), std::string::npos) << r.output;
         }},
        {"entry date: a date that does not exist becomes today, Enter stores a good one", nullptr, "",
         "type edtData 31/02/2010\nleave edtData\n",
         [](const RunResult& r, const Company&) {
             // 31/02/2010 does not exist, so the stored entry date is the day the test runs,
             // compared in ISO form.
             EXPECT_EQ(field(ROW0(r, header), "dtent"), store::Date::today().toIso());
         }},
        {"entry date typed and Enter", nullptr, "", "type edtData 20/04/2010\nkey Enter edtData\n",
         [](const RunResult& r, const Company&) { EXPECT_EQ(field(ROW0(r, header), "dtent"), "2010-04-20"); }},
    });
}

}  // namespace
