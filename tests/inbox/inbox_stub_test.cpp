// The inbox of the sample company against the stand-in authority, through the scripted front
// end: the first opening walks from NSU 0 to 137 and keeps the last NSU; the NF-e already posted
// shows as "já lançada"; Ciência sends 210210 and brings the whole XML by its key; the next
// fetch asks from the NSU kept and a 656 stops it with the time to try again; Importar runs the
// import of the kept file, whose confirmation reaches the authority too.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "inbox/inbox_fetch.h"
#include "tests/support/authority_stub.h"
#include "tests/support/program_copy.h"

namespace {

namespace fs = std::filesystem;
using test_authority::run;
using test_authority::shellQuoted;

const std::string kKey = "35240508371654000133550010000452101580303353";  // nfe_mesmo_estado.xml

struct Outcome {
    int status = -1;
    std::string output;
    nlohmann::json tables;
};

class InboxStub : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("notadesk_inbox_stub_" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        const int port = test_authority::freePort();
        sample_ = test_authority::writeSampleCompany(folder_, test_authority::urlFor(port));
        // A repeated request is "too many" for a minute: the second run always meets it.
        stub_ = std::make_unique<test_authority::Stub>(sample_.authority, 135, port,
                                                       std::vector<std::string>{"--repeat-window-ms", "60000"});
    }
    void TearDown() override {
        stub_.reset();
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    Outcome inbox(const std::string& steps) {
        const fs::path scenario = folder_ / "cenario.txt";
        std::ofstream(scenario) << steps;
        Outcome o;
        fs::remove_all(folder_ / "out");
        o.output = run("NOTADESK_DRIVE=" + shellQuoted(folder_) + " " + shellQuoted(test_support::programIn(folder_)) +
                           " --scenario " + shellQuoted(scenario) + " '\\QAP\\FIRMA001' CAIXANFE DEMO --dump " +
                           shellQuoted(folder_ / "out") + " 2>&1",
                       &o.status);
        std::ifstream dump(folder_ / "out" / "worktables.json");
        if (dump) o.tables = nlohmann::json::parse(dump, nullptr, false);
        return o;
    }
    // The stub's lines of this run (it prints one per request).
    std::vector<std::string> lines() {
        std::vector<std::string> all;
        for (std::string line = stub_->nextLine(500); !line.empty(); line = stub_->nextLine(500)) all.push_back(line);
        return all;
    }

    fs::path folder_;
    test_authority::SampleCompany sample_;
    std::unique_ptr<test_authority::Stub> stub_;
};

bool holds(const std::vector<std::string>& lines, std::size_t at, const std::string& text) {
    return at < lines.size() && lines[at].find(text) != std::string::npos;
}

TEST_F(InboxStub, WalkAwarenessTooManyRequestsAndImport) {
    // 1. The first opening asks from NSU 0 and walks to the end.
    const Outcome first = inbox("password " + sample_.password + "\ngrid cxGridCaixa\n");
    EXPECT_EQ(first.status, 0) << first.output;
    const auto walk = lines();
    ASSERT_GE(walk.size(), 2u) << first.output;
    EXPECT_TRUE(holds(walk, 0, "consulta=ultNSU:000000000000000 esquema=ok resposta=138")) << walk[0];
    EXPECT_TRUE(holds(walk, walk.size() - 1, "resposta=137")) << walk.back();
    const auto& caixa = first.tables["CAIXA"];
    ASSERT_TRUE(caixa.is_array()) << first.output;
    ASSERT_FALSE(caixa.empty());
    int row = 0, posted = 0;
    for (std::size_t i = 0; i < caixa.size(); ++i) {
        EXPECT_EQ(caixa[i]["TIPO"], "Resumo");
        if (caixa[i]["CHAVE"] == kKey) row = static_cast<int>(i) + 1;
        if (caixa[i]["LANCADA"] == "já lançada") ++posted;
    }
    ASSERT_GT(row, 0) << caixa.dump();
    EXPECT_EQ(posted, 1) << "nfe_ja_lancada.xml is in SINFENT2";
    const std::string lastNsu = std::to_string(caixa.size());
    EXPECT_NE(first.output.find(std::to_string(caixa.size()) + " documento(s) recebido(s)."), std::string::npos);

    // 2. Ciência brings the whole XML; the clerk's fetch asks from the NSU kept and meets 656;
    //    Importar runs the import of the file, confirmed to the authority.
    const Outcome second = inbox("password " + sample_.password + "\nrow " + std::to_string(row) +
                                 " cxGridCaixa\npress btnCiencia\npress btnBuscarNovas\npress btnImportar\n"
                                 "press btnImportar\n");
    EXPECT_EQ(second.status, 0) << second.output;
    const auto asked = lines();
    ASSERT_GE(asked.size(), 4u) << second.output;
    EXPECT_TRUE(holds(asked, 0, "chave=" + kKey + " evento=210210 tpAmb=2 assinatura=sim esquema=ok resposta=135"))
        << asked[0];
    EXPECT_TRUE(holds(asked, 1, "consulta=chNFe:" + kKey + " esquema=ok resposta=138")) << asked[1];
    EXPECT_TRUE(holds(asked, 2, "consulta=ultNSU:" + std::string(15 - lastNsu.size(), '0') + lastNsu +
                                    " esquema=ok resposta=656"))
        << asked[2];
    EXPECT_TRUE(holds(asked, 3, "chave=" + kKey + " evento=210200")) << asked[3];
    EXPECT_NE(second.output.find(std::string(inbox::kMsgAguarde).substr(0, 40)), std::string::npos) << second.output;
    EXPECT_NE(second.output.find("Tente novamente após "), std::string::npos);

    ASSERT_EQ(second.tables["XDADOS"].size(), 1u) << second.output;
    EXPECT_EQ(second.tables["XDADOS"][0]["CHAVE"], kKey);
    EXPECT_NE(second.tables["XDADOS"][0]["CONFDEST"], "");
    EXPECT_TRUE(fs::exists(sample_.company / "XMLENT" / (kKey + ".xml")));
    EXPECT_TRUE(fs::exists(sample_.company / "XMLENT" / "CaixaNFe" / (kKey + ".xml")));
    EXPECT_TRUE(fs::exists(sample_.company / "manifEnt" / "210210" / (kKey + ".xml")));
    const auto& after = second.tables["CAIXA"];
    ASSERT_GE(after.size(), static_cast<std::size_t>(row));
    EXPECT_EQ(after[row - 1]["CHAVE"], kKey);
    EXPECT_EQ(after[row - 1]["TIPO"], "XML completo");
    EXPECT_EQ(after[row - 1]["MANIF"], "Ciência");

    // The awareness is in the ERP's log as the confirmation is, read by another reader.
    const std::string log = run("/usr/bin/python3 -c \"import sys, dbfread\nfor r in dbfread.DBF(sys.argv[1]): "
                                "print(r['TIPO_EV'], r['CHAVE_NFE'], r['PROTOC'] != '')\" " +
                                shellQuoted(sample_.company / "SICONFDES.DBF") + " 2>&1");
    EXPECT_NE(log.find("1 " + kKey + " True"), std::string::npos) << log;
    EXPECT_NE(log.find("0 " + kKey + " True"), std::string::npos) << log;
}

// Three summaries selected at once: Ciência goes to each, and each turns into its whole XML.
TEST_F(InboxStub, AwarenessOfSeveralSelectedSummaries) {
    const Outcome run = inbox("password " + sample_.password + "\nselect cxGridCaixa 1-3\npress btnCiencia\n");
    EXPECT_EQ(run.status, 0) << run.output;
    const auto asked = lines();
    const auto& caixa = run.tables["CAIXA"];
    ASSERT_GE(caixa.size(), 4u) << run.output;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string key = caixa[i]["CHAVE"];
        EXPECT_EQ(caixa[i]["TIPO"], "XML completo") << key;
        EXPECT_EQ(caixa[i]["MANIF"], "Ciência") << key;
        EXPECT_TRUE(fs::exists(sample_.company / "XMLENT" / "CaixaNFe" / (key + ".xml"))) << key;
        // The event, then the XML asked by its key.
        const auto event = std::find_if(asked.begin(), asked.end(), [&](const std::string& l) {
            return l.find("chave=" + key + " evento=210210") != std::string::npos &&
                   l.find("esquema=ok resposta=135") != std::string::npos;
        });
        ASSERT_NE(event, asked.end()) << key << "\n" << run.output;
        ASSERT_NE(event + 1, asked.end());
        EXPECT_NE(event[1].find("consulta=chNFe:" + key + " esquema=ok resposta=138"), std::string::npos) << event[1];
    }
    EXPECT_EQ(caixa[3]["TIPO"], "Resumo");
    EXPECT_EQ(caixa[3]["MANIF"], "");
    EXPECT_NE(run.output.find("information [KV Importação XML] Ciência da Operação de 3 NF-e:\\rNF-e "),
              std::string::npos)
        << run.output;
}

}  // namespace
