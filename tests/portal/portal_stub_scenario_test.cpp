// The retrieval screens through the web engine against the stand-in portal, driven by the
// scripted front end as a person would: the key typed, the captcha shown, the submit, and what
// each page the portal answers with leads to.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "store/whole_file.h"
#include "tests/support/portal_stub.h"
#include "tests/support/program_copy.h"

namespace {

namespace fs = std::filesystem;
using test_authority::run;
using test_authority::shellQuoted;

const std::string kKey = "35240508371654000133550010000452101580303353";   // nfe_mesmo_estado.xml
const std::string kOther = "35240508371654000133550010000452111580303350";  // a valid key the portal lacks

struct Outcome {
    int status = -1;
    std::string output;
    nlohmann::json tables;
    std::vector<std::string> requests;
};

class PortalStubScenario : public ::testing::Test {
protected:
    void SetUp() override { prepare("", "nfe_mesmo_estado.xml"); }
    // The sample company (with sampleArgs), the stand-in portal serving its XML/served and the
    // program with its INI pointed there.
    void prepare(const std::string& sampleArgs, const std::string& served) {
        folder_ = fs::temp_directory_path() / ("notadesk_portalui_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        int status = 0;
        const std::string made = run(std::string(NOTADESK_BIN_DIR) + "/sample-company " + shellQuoted(folder_) + " " +
                                         sampleArgs + " 2>&1",
                                     &status);
        ASSERT_EQ(status, 0) << made;
        company_ = folder_ / "QAP" / "FIRMA001";
        stub_ = std::make_unique<test_portal::PortalStub>(std::vector<fs::path>{company_ / "XML" / served});
        program_ = test_support::programIn(folder_);
        setAddress(stub_->address());
    }
    // The home of the run: the desktop's download folder is its Downloads.
    fs::path home() const { return folder_ / "home"; }
    void TearDown() override {
        stub_.reset();
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    void setAddress(const std::string& address) {
        std::ofstream(program_.parent_path() / "ImportacaoXML.ini") << "[PORTAL]\r\nENDERECO=" << address << "\r\n";
    }
    Outcome scenario(const std::string& steps, const std::string& mode = "XDADOS XITEM") {
        const fs::path file = folder_ / "cenario.txt";
        std::ofstream(file) << steps;
        Outcome o;
        o.output = run(test_portal::webEngineEnvironment() + "HOME=" + shellQuoted(home()) +
                           " XDG_CONFIG_HOME=" + shellQuoted(home() / ".config") + " NOTADESK_DRIVE=" + shellQuoted(folder_) + " " +
                           shellQuoted(program_) + " --scenario " + shellQuoted(file) + " '\\QAP\\FIRMA001' " + mode +
                           " DEMO --dump " + shellQuoted(folder_ / "out") + " 2>&1",
                       &o.status);
        std::ifstream dump(folder_ / "out" / "worktables.json");
        if (dump) o.tables = nlohmann::json::parse(dump, nullptr, false);
        o.requests = stub_->lines();
        return o;
    }
    static std::string openAndAsk(const std::string& key, const std::string& captcha) {
        return "press btnImpSITE\ntype edtTXML " + key + "\nleave edtTXML\ntype edtCaptcha " + captcha +
               "\npress btnImportar\n";
    }
    static std::string withCertificate(const std::string& key, int seconds) {
        return "press btnImpSITE\nchoose rgTipoImportacao Com Certificado\ntype edtTXML " + key +
               "\nleave edtTXML\nwait " + std::to_string(seconds) + "\n";
    }
    static bool requested(const Outcome& o, const std::string& line) {
        return std::find(o.requests.begin(), o.requests.end(), line) != o.requests.end();
    }

    fs::path folder_, company_, program_;
    std::unique_ptr<test_portal::PortalStub> stub_;
};

TEST_F(PortalStubScenario, FetchedNFeIsConvertedAndReadByTheImportScreen) {
    const Outcome o = scenario(openAndAsk(kKey, "x7Kq"));
    // The captcha came with the browser's session, fetched by the program itself; the result
    // went through the viewer page and its printable page.
    EXPECT_TRUE(requested(o, "GET /scripts/srf/intercepta/captcha.aspx 200 cookie=sim navegador=nao")) << o.output;
    EXPECT_TRUE(requested(o, "POST /portal/consulta.aspx 302 cookie=sim navegador=sim"));
    EXPECT_TRUE(requested(o, "GET /PORTAL/visualizacaoNFe/completa/impressao.aspx 302 cookie=sim navegador=sim"));
    EXPECT_TRUE(requested(o, "GET /portal/consultaCompleta.aspx 200 cookie=sim navegador=sim"));
    EXPECT_EQ(o.status, 0) << o.output;
    ASSERT_EQ(o.tables["XDADOS"].size(), 1u) << o.output;
    EXPECT_EQ(o.tables["XDADOS"][0]["CHAVE"], kKey);
    EXPECT_FALSE(o.tables["XITEM"].empty());
}

TEST_F(PortalStubScenario, DownloadWithCertificateIsSavedByTheBrowserAndImportedOnATimerTick) {
    // The timer fills the key and presses the download button; the browser saves the portal's
    // file in the download folder and a later tick hands it to the import screen, which closes
    // the portal window (else the scenario would end with it open).
    const Outcome o = scenario(withCertificate(kKey, 60));
    EXPECT_TRUE(requested(o, "GET /PORTAL/consulta.aspx 200 cookie=nao navegador=sim")) << o.output;
    EXPECT_EQ(std::count(o.requests.begin(), o.requests.end(), "POST /PORTAL/consulta.aspx 200 cookie=sim navegador=sim"),
              1)
        << o.output;
    EXPECT_EQ(o.status, 0) << o.output;
    EXPECT_TRUE(fs::exists(home() / "Downloads" / (kKey + ".xml")));
    ASSERT_EQ(o.tables["XDADOS"].size(), 1u) << o.output;
    EXPECT_EQ(o.tables["XDADOS"][0]["CHAVE"], kKey);
    EXPECT_FALSE(o.tables["XITEM"].empty());
}

TEST_F(PortalStubScenario, DownloadOfAKeyThePortalLacksWaitsUntilTheLimitAndImportsNothing) {
    const Outcome o = scenario(withCertificate(kOther, 4) + "press btnFechar\n");
    EXPECT_EQ(o.status, 0) << o.output;
    EXPECT_TRUE(requested(o, "POST /PORTAL/consulta.aspx 302 cookie=sim navegador=sim")) << o.output;
    EXPECT_TRUE(requested(o, "GET /portal/inexistente_completa.aspx 200 cookie=sim navegador=sim")) << o.output;
    EXPECT_FALSE(fs::exists(home() / "Downloads" / (kOther + ".xml")));
    EXPECT_TRUE(o.tables["XDADOS"].empty());
}

TEST_F(PortalStubScenario, WrongCaptchaShowsTheConsultationAgainWithANewPicture) {
    const Outcome o = scenario(openAndAsk(kKey, "errado") + "key Esc\npress btnFechar\n");
    EXPECT_EQ(o.status, 0) << o.output;
    EXPECT_EQ(o.output.find("error ["), std::string::npos) << o.output;
    EXPECT_EQ(std::count(o.requests.begin(), o.requests.end(),
                         "GET /scripts/srf/intercepta/captcha.aspx 200 cookie=sim navegador=nao"),
              2)
        << o.output;
}

TEST_F(PortalStubScenario, KeyUnknownToThePortalGivesTheNotFoundMessage) {
    const Outcome o = scenario(openAndAsk(kOther, "x7Kq") + "key Esc\npress btnFechar\n");
    EXPECT_EQ(o.status, 0) << o.output;
    EXPECT_NE(o.output.find("error [KV Importação XML] NF-e INEXISTENTE na base nacional, favor consultar esta NF-e "
                            "no site da SEFAZ de origem. -> OK"),
              std::string::npos)
        << o.output;
    EXPECT_TRUE(o.tables["XDADOS"].empty());
}

TEST_F(PortalStubScenario, UnexpectedAddressIsNamedInTheMessage) {
    // The portal answers with another content type than the one set here: its result page is
    // not one the screen knows.
    std::ofstream(program_.parent_path() / "ImportacaoXML.ini", std::ios::app) << "TIPOCONTEUDO=outro\r\n";
    const Outcome o = scenario(openAndAsk(kKey, "x7Kq") + "key Esc\npress btnFechar\n");
    EXPECT_EQ(o.status, 0) << o.output;
    EXPECT_NE(o.output.find("error [KV Importação XML] Erro carregando URL: " + stub_->address() +
                            "/portal/consultaCompleta.aspx?tipoConteudo=XbSeqxE8pl8= -> OK"),
              std::string::npos)
        << o.output;
    EXPECT_TRUE(o.tables["XDADOS"].empty());
}

TEST_F(PortalStubScenario, PlainHttpToAnotherMachineIsRefused) {
    setAddress("http://www.nfe.fazenda.gov.br");
    const Outcome o = scenario("press btnImpSITE\ntype edtTXML " + kKey + "\nleave edtTXML\npress btnFechar\n");
    EXPECT_EQ(o.status, 0) << o.output;
    EXPECT_NE(o.output.find("error [KV Importação XML] Endereço do portal da NF-e inválido"), std::string::npos)
        << o.output;
    EXPECT_TRUE(o.requests.empty());
}

// The CT-e screen's portal button: the NF-e fetched goes into the CT-e screen's list of NF-es.
class PortalStubCte : public PortalStubScenario {
protected:
    void SetUp() override { prepare("--carrier", "CTE/SERRA_AZUL/nfe_7101.xml"); }
};

TEST_F(PortalStubCte, FetchedNFeJoinsTheCteList) {
    const std::string xml = store::readWholeFile(company_ / "XML" / "CTE" / "SERRA_AZUL" / "nfe_7101.xml");
    const auto at = xml.find("Id=\"NFe");
    ASSERT_NE(at, std::string::npos);
    const std::string key = xml.substr(at + 7, 44);
    const Outcome o = scenario(openAndAsk(key, "x7Kq") + "key Esc\n", "XDADOSCT");
    EXPECT_EQ(o.status, 0) << o.output;
    EXPECT_TRUE(requested(o, "GET /portal/consultaCompleta.aspx 200 cookie=sim navegador=sim")) << o.output;
    // One NF-e in the CT-e screen's list, the one fetched, with its number, key and weight.
    ASSERT_EQ(o.tables["cdsXML"].size(), 1u) << o.output;
    EXPECT_EQ(o.tables["cdsXML"][0]["CHAVE_NFE"], key);
    EXPECT_EQ(o.tables["cdsXML"][0]["NUMERO_NF"], "000007101");
    EXPECT_EQ(o.tables["cdsXML"][0]["PESO_NFE"], 101.0);
    EXPECT_FALSE(o.tables["cdsProdutos"].empty());
    // The file made from the page stays for the CT-e screen (the import screen's would be archived).
    EXPECT_TRUE(fs::exists(program_.parent_path() / (key + "-nfe.xml")));
}

}  // namespace
