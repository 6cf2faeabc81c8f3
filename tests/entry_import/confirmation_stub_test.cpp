// A whole import of the sample company confirmed to the stand-in authority, through the scripted
// front end: the signed event reaches the authority, 135 is logged and marked and 573 is not,
// a wrong password ends the command with the work tables filled, the hand-off reads back with
// dbfread and its tags pass dbftool, and the password is printed and stored nowhere.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/support/authority_stub.h"
#include "tests/support/dbfread_oracle.h"
#include "tests/support/program_copy.h"
#include "tests/support/shared_schemas.h"
#include "store/whole_file.h"

namespace {

namespace fs = std::filesystem;
using test_authority::run;
using test_authority::shellQuoted;

const char* kKey = "35240508371654000133550010000452101580303353";  // nfe_mesmo_estado.xml

struct Outcome {
    int status = -1;
    std::string output;
    nlohmann::json tables;
};

class ConfirmationStub : public ::testing::Test {
protected:
    // The stand-in authority checks every event against the shared schema.
    void SetUp() override { SKIP_WITHOUT_NFE_SCHEMAS("Evento_ManifestaDest_PL_v1.01"); }
    void start(int answer) {
        folder_ = fs::temp_directory_path() / ("notadesk_confirm_" + std::to_string(::getpid()) + "_" +
                                               std::to_string(answer));
        fs::remove_all(folder_);
        const int port = test_authority::freePort();
        sample_ = test_authority::writeSampleCompany(folder_, test_authority::urlFor(port));
        stub_ = std::make_unique<test_authority::Stub>(sample_.authority, answer, port);
    }
    void TearDown() override {
        stub_.reset();
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    Outcome import(const std::string& password) {
        const fs::path scenario = folder_ / "cenario.txt";
        std::ofstream(scenario) << "file " << (sample_.company / "XML" / "nfe_mesmo_estado.xml").string()
                                << "\npress btnXML\npassword " << password << "\npress btnImportar\n";
        Outcome o;
        o.output = run("NOTADESK_DRIVE=" + shellQuoted(folder_) + " " + shellQuoted(test_support::programIn(folder_)) +
                           " --scenario " + shellQuoted(scenario) + " '\\QAP\\FIRMA001' XDADOS XITEM DEMO --dump " +
                           shellQuoted(folder_ / "out") + " 2>&1",
                       &o.status);
        std::ifstream dump(folder_ / "out" / "worktables.json");
        if (dump) o.tables = nlohmann::json::parse(dump, nullptr, false);
        return o;
    }
    std::string confirmations() {
        return run("/usr/bin/python3 -c \"import sys, dbfread\nfor r in dbfread.DBF(sys.argv[1]): "
                   "print(r['CODIGO_CON'], r['AMBIENTE'], r['CHAVE_NFE'], r['PROTOC'] != '')\" " +
                   shellQuoted(sample_.company / "SICONFDES.DBF") + " 2>&1");
    }
    // Every file of the company tree and the authority's folder that holds the text.
    std::vector<std::string> filesHolding(const std::string& text) {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
            if (!entry.is_regular_file()) continue;
            if (store::readWholeFile(entry.path()).find(text) != std::string::npos)
                found.push_back(entry.path().string());
        }
        return found;
    }
    fs::path archived() const { return sample_.company / "XMLENT" / (std::string(kKey) + ".xml"); }

    fs::path folder_;
    test_authority::SampleCompany sample_;
    std::unique_ptr<test_authority::Stub> stub_;
};

TEST_F(ConfirmationStub, AcceptedConfirmationIsLoggedMarkedArchivedAndHandedOver) {
    start(135);
    const std::string before = confirmations();
    const Outcome o = import(sample_.password);
    EXPECT_EQ(o.status, 0) << o.output;
    const std::string line = stub_->nextLine();
    EXPECT_NE(line.find(std::string("chave=") + kKey + " evento=210200 tpAmb=2 assinatura=sim esquema=ok resposta=135"),
              std::string::npos)
        << line;
    // The sample log holds entry 1; this event is 2, and the header carries it.
    EXPECT_EQ(confirmations(), before + "2 2 " + kKey + " True\n");
    ASSERT_EQ(o.tables["XDADOS"].size(), 1u) << o.output;
    EXPECT_EQ(o.tables["XDADOS"][0]["CONFDEST"], "2");
    EXPECT_TRUE(fs::exists(sample_.company / "manifEnt" / (std::string(kKey) + ".xml")));
    EXPECT_TRUE(fs::exists(archived()));

    // The hand-off as another reader sees it, and its tags as the ERP will use them.
    EXPECT_EQ(fixture::dbfread(sample_.company / "XDADOS.DBF").records, 1);
    EXPECT_EQ(fixture::dbfread(sample_.company / "XITEM.DBF").records, static_cast<int>(o.tables["XITEM"].size()));
    for (const auto& [table, tag] : {std::pair{"XDADOS", "xXDADOS"}, std::pair{"XITEM", "xXITEM"}}) {
        int status = -1;
        const std::string check = run(std::string(NOTADESK_BIN_DIR) + "/dbftool check " + shellQuoted(sample_.company) +
                                          " " + table + " " + tag + " 2>&1",
                                      &status);
        EXPECT_EQ(status, 0) << check;
    }

    // The password: shown as a box, answered, and kept nowhere.
    EXPECT_NE(o.output.find("password [KV Importação XML] Senha do certificado digital (série " + sample_.serial +
                            "): -> ********"),
              std::string::npos)
        << o.output;
    EXPECT_EQ(o.output.find(sample_.password), std::string::npos);
    fs::remove(folder_ / "cenario.txt");  // the test's own answer
    EXPECT_EQ(filesHolding(sample_.password), std::vector<std::string>{});
}

TEST_F(ConfirmationStub, RefusedEventIsNotLoggedAndTheImportCompletes) {
    start(573);
    const std::string before = confirmations();
    const Outcome o = import(sample_.password);
    EXPECT_EQ(o.status, 0) << o.output;
    EXPECT_NE(stub_->nextLine().find("resposta=573"), std::string::npos);
    EXPECT_EQ(confirmations(), before);
    ASSERT_EQ(o.tables["XDADOS"].size(), 1u);
    EXPECT_EQ(o.tables["XDADOS"][0]["CONFDEST"], "");
    EXPECT_FALSE(fs::exists(sample_.company / "manifEnt" / (std::string(kKey) + ".xml")));
    EXPECT_TRUE(fs::exists(archived()));
}

TEST_F(ConfirmationStub, WrongPasswordEndsTheCommandWithTheTablesFilled) {
    start(135);
    const std::string before = confirmations();
    const Outcome o = import("senha-errada");
    EXPECT_NE(o.output.find("error [KV Importação XML] Senha do certificado digital incorreta."), std::string::npos)
        << o.output;
    EXPECT_EQ(confirmations(), before);
    EXPECT_FALSE(fs::exists(archived()));
    // The window stayed open: the dump taken there still holds the NF-e.
    ASSERT_EQ(o.tables["XDADOS"].size(), 1u) << o.output;
    EXPECT_EQ(o.tables["XDADOS"][0]["CHAVE"], kKey);
    EXPECT_FALSE(o.tables["XITEM"].empty());
}

// Settings of the company's nfeConfig.ini changed for one case (the file's own lines otherwise).
void setConfig(const fs::path& company, const std::string& key, const std::string& value) {
    const fs::path ini = company / "nfeConfig.ini";
    std::string lines = store::readWholeFile(ini);
    const auto at = lines.find(key + "=");
    ASSERT_NE(at, std::string::npos) << key;
    lines.replace(at, lines.find('\r', at) - at, key + "=" + value);
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << lines;
}

// What ends the command before anything is logged: each with its Portuguese error, the program
// open and the work tables filled, nothing archived.
TEST_F(ConfirmationStub, TransportAndSchemaFailuresEndTheCommandWithTheTablesFilled) {
    start(135);
    // A second company: its own CA, certificate and password, strangers to this authority.
    const test_authority::SampleCompany other =
        test_authority::writeSampleCompany(folder_ / "outra", test_authority::urlFor(stub_->port()));
    const fs::path schemas = folder_ / "KV" / "NFE" / "NFe_Util" / "Schemas";  // vgbNFE "H"
    const struct {
        const char* what;
        std::function<void()> prepare;
        std::string password;
        const char* message;
    } cases[] = {
        {"client certificate of another CA",
         [&] {
             setConfig(sample_.company, "PASTA_CERT", (other.company / "certificados").string());
             setConfig(sample_.company, "SERIE_CERT", other.serial);
         },
         other.password, "A conexão segura (TLS) com o serviço de eventos foi recusada"},
        {"server certificate of an unknown CA",
         [&] { setConfig(sample_.company, "CA_AUTORIDADE", (other.authority / "ca.pem").string()); }, sample_.password,
         "O certificado do servidor do serviço de eventos não é reconhecido"},
        {"event against a schema it does not follow",
         [&] {
             fs::create_directories(schemas);
             for (const auto& entry : fs::directory_iterator(NOTADESK_SHARED_DIR "/nfe-schemas/Evento_ManifestaDest_PL_v1.01"))
                 fs::copy_file(entry.path(), schemas / entry.path().filename(), fs::copy_options::overwrite_existing);
             fs::copy_file(schemas / "retEnvConfRecebto_v1.00.xsd", schemas / "envConfRecebto_v1.00.xsd",
                           fs::copy_options::overwrite_existing);
         },
         sample_.password, "O evento não passou na validação pelo esquema XSD"},
    };
    const fs::path ini = sample_.company / "nfeConfig.ini";
    const fs::path saved = folder_ / "nfeConfig.ini.original";
    fs::copy_file(ini, saved);
    const std::string before = confirmations();
    for (const auto& c : cases) {
        fs::copy_file(saved, ini, fs::copy_options::overwrite_existing);
        c.prepare();
        const Outcome o = import(c.password);
        EXPECT_NE(o.output.find(std::string("error [KV Importação XML] ") + c.message), std::string::npos)
            << c.what << "\n" << o.output;
        EXPECT_EQ(o.output.find(c.password), std::string::npos) << c.what;
        EXPECT_EQ(stub_->nextLine(300).find("resposta="), std::string::npos) << c.what;
        EXPECT_EQ(confirmations(), before) << c.what;
        EXPECT_FALSE(fs::exists(archived())) << c.what;
        ASSERT_EQ(o.tables["XDADOS"].size(), 1u) << c.what << "\n" << o.output;
        EXPECT_EQ(o.tables["XDADOS"][0]["CHAVE"], kKey) << c.what;
        EXPECT_FALSE(o.tables["XITEM"].empty()) << c.what;
    }

    // The installation's own schemas pass the event, which then goes through.
    fs::copy_file(saved, ini, fs::copy_options::overwrite_existing);
    fs::copy_file(NOTADESK_SHARED_DIR "/nfe-schemas/Evento_ManifestaDest_PL_v1.01/envConfRecebto_v1.00.xsd",
                  schemas / "envConfRecebto_v1.00.xsd", fs::copy_options::overwrite_existing);
    const Outcome o = import(sample_.password);
    EXPECT_EQ(o.status, 0) << o.output;
    EXPECT_NE(stub_->nextLine().find("assinatura=sim esquema=ok resposta=135"), std::string::npos);
    EXPECT_TRUE(fs::exists(archived()));
}

}  // namespace
