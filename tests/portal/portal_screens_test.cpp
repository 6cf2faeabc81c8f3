// The portal import form and the retrieval form as models: the key box's typing and leaving
// rules, the checks before a submit, and what each page the browser reaches leads to. The
// browser is a scripted one here; the web engine against the stand-in portal is driven by the
// scenario tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "nfe/access_key.h"
#include "portal/importacao_site_model.h"
#include "portal/recupera_xml_model.h"
#include "tests/portal/fake_browser.h"
#include "tests/support/recording_port.h"

namespace {

namespace fs = std::filesystem;

// A 44-digit access key whose check digit is correct: the "valid key" case opens the retrieval
// window with it. The other tests build their variants from it.
const std::string kKey = "35240508371654000133550010000452101580303353";

// The key with its first 43 digits changed at from and its check digit made right again.
std::string withDigits(std::string key, std::size_t from, const std::string& digits) {
    // Overwrites digits.size() characters from position from, drops the old last digit and appends
    // the check digit that accessKeyCheckDigit computes over the remaining 43. For example,
    // withDigits(kKey, 4, "13") puts 13 at positions 4–5 and recomputes the last digit, so only
    // that field is wrong. The result is dereferenced, so this relies on a value coming back for
    // those 43 digits.
    key.replace(from, digits.size(), digits);
    key.pop_back();
    return key + std::to_string(*nfe::accessKeyCheckDigit(key));
}

// The modal windows opened, by class, in order.
class Port : public fixture::RecordingPort {
public:
    std::vector<std::string> opened;
    // The form is shown before onOpen runs, so a test's hook drives an already visible modal form
    // while the code that opened it is still inside showModal.
    void showModal(ui::FormModel& form) override {
        opened.push_back(form.className());
        form.show();
        if (onOpen) onOpen(form);
    }
    // Left empty, showModal only records and shows.
    std::function<void(ui::FormModel&)> onOpen;
    // Flattens the recorded boxes into "kind: text" strings, such as "information: Favor informar
    // uma Chave NFe válida!", so a whole list can be compared in one EXPECT_EQ.
    std::vector<std::string> texts() const {
        std::vector<std::string> t;
        for (const auto& b : boxes) t.push_back(b.kind + ": " + b.text);
        return t;
    }
};

class PortalScreens : public ::testing::Test {
protected:
    // Browsers are swapped for scripted ones before any form is built. The INI points the portal
    // at a loopback address and sets TIPOCONTEUDO, which reappears at the end of the consultation
    // URLs checked below.
    void SetUp() override {
        fixture::useFakeBrowsers();
        folder_ = fs::temp_directory_path() / ("notadesk_portal_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        std::ofstream(folder_ / "ImportacaoXML.ini") << "[PORTAL]\r\nENDERECO=http://127.0.0.1:9\r\nTIPOCONTEUDO=abc=\r\n";
    }
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    portal::TfrmImportacaoSITE site(portal::DestinoImportacao destino = {}) {
        return portal::TfrmImportacaoSITE(port_, folder_, std::move(destino));
    }
    fs::path folder_;
    Port port_;
};

// Typing keeps only digits and stops at 44. btnImportar is enabled only when exactly 44 digits are
// kept. "35.24-05/0837 1654" keeps its 14 digits, and 43 digits followed by "x" stay at 43 and
// disabled.
TEST_F(PortalScreens, KeyBoxTypingKeepsDigitsAndEnablesImportarAtFortyFour) {
    const struct {
        std::string typed;
        std::string kept;
        bool importar;
    } cases[] = {
        {"3524", "3524", false},
        {"35.24-05/0837 1654", "35240508371654", false},
        {kKey, kKey, true},
        {kKey + "9", kKey, true},  // 44 at most
        {kKey.substr(0, 43) + "x", kKey.substr(0, 43), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new form for each case, so text and button state do not carry over from the case
        // before.
        portal::TfrmImportacaoSITE form(port_, folder_, {});
        form.typeText("edtTXML", c.typed);
        EXPECT_EQ(form.text("edtTXML"), c.kept);
        EXPECT_EQ(form.enabled("btnImportar"), c.importar);
    }
}

// Leaving the box checks the key. An empty box says nothing and opens nothing. A short key, a
// wrong check digit, state 10, month 13 or a bad CNPJ each give exactly one information box and no
// retrieval window. A key with 91 in front and a right check digit opens the retrieval window.
TEST_F(PortalScreens, LeavingTheKeyBoxChecksTheKeyBeforeOpeningTheRetrieval) {
    const std::string wrong = "Favor informar uma Chave NFe válida!";
    const struct {
        const char* what;
        std::string key;
        std::vector<std::string> boxes;
        bool opensRetrieval;
    } cases[] = {
        {"empty", "", {}, false},
        {"valid key", kKey, {}, true},
        {"wrong check digit", kKey.substr(0, 43) + (kKey.back() == '9' ? "0" : "9"), {"information: " + wrong}, false},
        {"short key", kKey.substr(0, 40), {"information: " + wrong}, false},
        {"state 10", withDigits(kKey, 0, "10"), {"information: " + wrong}, false},
        {"month 13", withDigits(kKey, 4, "13"), {"information: " + wrong}, false},
        {"bad CNPJ", withDigits(kKey, 6, "08371654000134"), {"information: " + wrong}, false},
        {"national environment 91", withDigits(kKey, 0, "91"), {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The port outlives each form, so its recorded boxes and windows are cleared per case.
        port_.boxes.clear();
        port_.opened.clear();
        portal::TfrmImportacaoSITE form(port_, folder_, {});
        form.typeText("edtTXML", c.key);
        form.leave("edtTXML");
        EXPECT_EQ(port_.texts(), c.boxes);
        EXPECT_EQ(!port_.opened.empty(), c.opensRetrieval);
        // Enablement follows the length alone: a 44-digit key with a wrong check digit still
        // enables btnImportar.
        EXPECT_EQ(form.enabled("btnImportar"), c.key.size() == 44);
        if (c.opensRetrieval) {
            EXPECT_EQ(port_.opened, std::vector<std::string>{"TfrmPrincipalRecuperaXML"});
            // It opened on the consultation page with the key typed here.
            ASSERT_NE(fixture::lastFakeBrowser(), nullptr);
        }
    }
}

// The first failed leave pulls the focus back to the key box, but the second leaves it on
// btnFechar. The information box still appears both times, hence two boxes.
TEST_F(PortalScreens, InvalidKeyTakesTheFocusBackOnlyOnce) {
    portal::TfrmImportacaoSITE form(port_, folder_, {});
    form.typeText("edtTXML", "123");
    form.setFocus("btnFechar");
    form.leave("edtTXML");
    EXPECT_EQ(form.focused(), "edtTXML");
    form.setFocus("btnFechar");
    form.leave("edtTXML");
    EXPECT_EQ(form.focused(), "btnFechar");
    EXPECT_EQ(port_.boxes.size(), 2u);
}

// The portal download ("Com Certificado"): the main browser shows the portal's consultation
// page, Timer1 fills its key field every second and presses its download button once; the file
// the browser saves is handed over.
class PortalDownload : public PortalScreens {
protected:
    void SetUp() override {
        PortalScreens::SetUp();
        // importa records "file key", so tests can check what was handed over, and when.
        destino_.importa = [this](const std::string& file, const std::string& key) {
            handed_.push_back(file + " " + key);
        };
    }
    // The form in download mode after the key was typed and left, on a page with the portal's form.
    std::unique_ptr<portal::TfrmImportacaoSITE> start() {
        auto form = std::make_unique<portal::TfrmImportacaoSITE>(port_, folder_, destino_);
        // The form looks for the saved file under the test folder's Downloads, where the tests
        // themselves write file().
        form->sPathCache = downloads().string();
        form->typeText("edtTXML", kKey);
        // "Com Certificado" is chosen before the box is left, so the leave puts the form in
        // download mode. It navigates its own browser to the consultation page and enables Timer1.
        form->choose("rgTipoImportacao", "Com Certificado");
        form->leave("edtTXML");
        main_ = fixture::lastFakeBrowser();
        // The page gets the portal form's fields only after the navigation, so the ticks, not the
        // navigation, are what find them.
        main_->pageForms = {{"aspnetForm",
                             {"__VIEWSTATE", portal::kCampoChave, portal::kCampoCaptcha, portal::kBotaoConsultar,
                              portal::kBotaoDownload}}};
        return form;
    }
    fs::path downloads() const { return folder_ / "Downloads"; }
    fs::path file() const { return downloads() / (kKey + ".xml"); }

    portal::DestinoImportacao destino_;
    std::vector<std::string> handed_;
    fixture::FakeBrowser* main_ = nullptr;
};

TEST_F(PortalDownload, ButtonPressedOnceWhileTheKeyIsFilledEverySecondThenTheFileIsHandedOver) {
    // A file of an earlier fetch is not taken for this one's.
    fs::create_directories(downloads());
    std::ofstream(file()) << "<antigo/>";
    auto form = start();
    // Starting the download deletes a file already sitting at the expected name, so a file from an
    // earlier fetch cannot be mistaken for the new one.
    EXPECT_FALSE(fs::exists(file()));
    // The download address is the INI address plus "/PORTAL/consulta.aspx", with the INI's
    // TIPOCONTEUDO appended.
    EXPECT_EQ(main_->navigations,
              std::vector<std::string>{"http://127.0.0.1:9/PORTAL/consulta.aspx?tipoConsulta=completa&tipoConteudo=abc="});
    EXPECT_TRUE(form->timerEnabled(portal::TfrmImportacaoSITE::kTimer1));
    for (int tick = 0; tick < 3; ++tick) {
        // values is cleared before each tick, so the check shows the key was filled again on that
        // tick.
        main_->values.clear();
        form->fireTimer(portal::TfrmImportacaoSITE::kTimer1);
        EXPECT_EQ(main_->values[portal::kCampoChave], kKey);
    }
    // One click across three ticks: the download button is pressed once, while the key is filled
    // on every tick.
    EXPECT_EQ(main_->clicks, std::vector<std::string>{portal::kBotaoDownload});
    EXPECT_TRUE(handed_.empty());
    EXPECT_FALSE(form->closed());
    // The download arrives: the next tick hands it over and the form closes with its timer.
    std::ofstream(file()) << "<nfeProc/>";
    // The tick that finds the file calls importa with its path and the key, closes the form and
    // stops Timer1. No viewer browser is left, and the click count stays at one.
    form->fireTimer(portal::TfrmImportacaoSITE::kTimer1);
    EXPECT_EQ(handed_, std::vector<std::string>{file().string() + " " + kKey});
    EXPECT_TRUE(form->closed());
    EXPECT_FALSE(form->timerEnabled(portal::TfrmImportacaoSITE::kTimer1));
    EXPECT_EQ(form->WebBrowser1(), nullptr);
    EXPECT_EQ(main_->clicks.size(), 1u);
}

// When the file exists right after the click, that same tick shows it in a second browser
// (WebBrowser1, not main_). It also stops the main browser, hands the file over and closes the
// form.
TEST_F(PortalDownload, FileSavedAtTheClickIsShownInTheSmallBrowserAndTheMainOneEnds) {
    auto form = start();
    main_->onClick = [this](const std::string&) { std::ofstream(file()) << "<nfeProc/>"; };
    form->fireTimer(portal::TfrmImportacaoSITE::kTimer1);
    ASSERT_NE(form->WebBrowser1(), nullptr);
    auto* viewer = static_cast<fixture::FakeBrowser*>(form->WebBrowser1());
    EXPECT_NE(viewer, main_);
    EXPECT_EQ(viewer->shownFiles, std::vector<fs::path>{file()});
    EXPECT_TRUE(main_->stopped);
    EXPECT_EQ(handed_, std::vector<std::string>{file().string() + " " + kKey});
    EXPECT_TRUE(form->closed());
}

// The certificate is installed on the main browser for the INI address's host, without the port,
// before any navigation, and no box appears.
TEST_F(PortalDownload, CompanyCertificateGoesToThePortalsHostBeforeThePageIsAskedFor) {
    destino_.certificado = [] {
        return std::optional<portal::CertificadoCliente>(portal::CertificadoCliente{"-----CERT-----", "-----KEY-----"});
    };
    auto form = start();
    EXPECT_EQ(main_->certificateHost, "127.0.0.1");
    EXPECT_TRUE(main_->certificateBeforeNavigation);
    EXPECT_TRUE(port_.boxes.empty());
}

// An exception from the certificate callback becomes one error box: "Falha ao conectar ao site", a
// carriage return, then the exception text. Nothing is navigated and the form stays open.
TEST_F(PortalDownload, CertificateThatCannotBeOpenedStopsBeforeThePortal) {
    destino_.certificado = []() -> std::optional<portal::CertificadoCliente> {
        throw std::runtime_error("Senha do certificado não informada.");
    };
    auto form = start();
    EXPECT_TRUE(main_->navigations.empty());
    EXPECT_EQ(port_.texts(),
              std::vector<std::string>{"error: Falha ao conectar ao site\rSenha do certificado não informada."});
    EXPECT_FALSE(form->closed());
}

// On a page whose forms lack the portal's fields, ticks neither fill nor click, and they neither
// warn nor close.
TEST_F(PortalDownload, PageWithoutThePortalFormOnlyWaits) {
    auto form = start();
    main_->pageForms = {{"outro", {"q", "enviar"}}};
    for (int tick = 0; tick < 2; ++tick) form->fireTimer(portal::TfrmImportacaoSITE::kTimer1);
    EXPECT_TRUE(main_->clicks.empty());
    EXPECT_TRUE(main_->values.empty());
    EXPECT_FALSE(form->closed());
    EXPECT_TRUE(port_.boxes.empty());
}

class Retrieval : public PortalScreens {
protected:
    // The retrieval form opened from the portal import form's key box, with the test's steps.
    void open(const std::function<void(portal::TfrmPrincipalRecuperaXML&, fixture::FakeBrowser&)>& steps,
              portal::DestinoImportacao destino = {}) {
        // The hook captures steps by reference and runs only inside form.leave below, while open
        // is still on the stack. Modal forms of any other class are passed over.
        port_.onOpen = [&](ui::FormModel& form) {
            if (form.className() != portal::TfrmPrincipalRecuperaXML::kClassName) return;
            auto& r = static_cast<portal::TfrmPrincipalRecuperaXML&>(form);
            steps(r, *fixture::lastFakeBrowser());
        };
        portal::TfrmImportacaoSITE form(port_, folder_, std::move(destino));
        form.typeText("edtTXML", kKey);
        form.leave("edtTXML");
        // Read after the retrieval window has returned, so a test can tell whether closing it also
        // closed the import form.
        siteClosed_ = form.closed();
    }
    const std::string base = "http://127.0.0.1:9";
    bool siteClosed_ = false;
};

// Unlike the download, the retrieval navigates to lower-case "/portal/" and starts with cleared
// cookies. The key typed in the import form arrives in edtChaveNFe.
TEST_F(Retrieval, OpensTheConsultationPageWithTheKeyAndAnEmptyCookieJar) {
    open([&](portal::TfrmPrincipalRecuperaXML& r, fixture::FakeBrowser& b) {
        EXPECT_EQ(b.navigations, std::vector<std::string>{base + "/portal/consulta.aspx?tipoConsulta=completa&tipoConteudo=abc="});
        EXPECT_TRUE(b.clearedCookies);
        EXPECT_EQ(r.text("edtChaveNFe"), kKey);
        EXPECT_TRUE(r.enabled("btnImportar"));
        EXPECT_FALSE(r.enabled("btnGerarXML"));
    });
}

// Three submits. First, a wrong check digit gives "Chave Inválida." and refocuses the key box.
// Next, a key grouped with spaces passes, but a blank captcha is refused with focus on edtCaptcha
// and nothing clicked. Last, the key is stored as 44 plain digits, the portal's key and captcha
// fields are filled, consultar is clicked, and all four buttons are disabled.
TEST_F(Retrieval, SubmitChecksKeyAndCaptchaThenFillsThePortalForm) {
    open([&](portal::TfrmPrincipalRecuperaXML& r, fixture::FakeBrowser& b) {
        r.typeText("edtChaveNFe", kKey.substr(0, 43) + (kKey.back() == '9' ? "0" : "9"));
        r.press("btnImportar");
        EXPECT_EQ(port_.texts(), std::vector<std::string>{"error: Chave Inválida."});
        EXPECT_EQ(r.focused(), "edtChaveNFe");

        port_.boxes.clear();
        r.typeText("edtChaveNFe", "3524 0508 3716 5400 0133 5500 1000 0452 1015 8030 3353");
        r.typeText("edtCaptcha", "   ");
        r.press("btnImportar");
        EXPECT_EQ(port_.texts(), std::vector<std::string>{"error: Digite o valor da imagem."});
        EXPECT_EQ(r.focused(), "edtCaptcha");
        EXPECT_TRUE(b.clicks.empty());

        port_.boxes.clear();
        r.typeText("edtCaptcha", "x7Kq");
        r.press("btnImportar");
        EXPECT_TRUE(port_.boxes.empty());
        EXPECT_EQ(r.text("edtChaveNFe"), kKey);
        EXPECT_EQ(b.values[portal::kCampoChave], kKey);
        EXPECT_EQ(b.values[portal::kCampoCaptcha], "x7Kq");
        EXPECT_EQ(b.clicks, std::vector<std::string>{portal::kBotaoConsultar});
        for (const char* button : {"btnImportar", "btnPegarHTML", "btnNovaConsulta", "btnGerarXML"})
            EXPECT_FALSE(r.enabled(button)) << button;
        r.close();
    });
}

// Addresses are matched exactly, case included. The viewer page leads to the upper-case printable
// page, the not-found page gives its message, and the same path in upper case counts as an unknown
// address.
TEST_F(Retrieval, EachPageReachedLeadsWhereItShould) {
    open([&](portal::TfrmPrincipalRecuperaXML& r, fixture::FakeBrowser& b) {
        // The viewer page goes on to its printable page, once.
        b.finish(base + "/portal/visualizacaoNFe/completa/Default.aspx");
        EXPECT_EQ(b.navigations.back(), base + "/PORTAL/visualizacaoNFe/completa/impressao.aspx");
        // Two navigations, the opening consultation and the printable page, so the viewer page led
        // on only once.
        EXPECT_EQ(b.navigations.size(), 2u);
        EXPECT_TRUE(port_.boxes.empty());

        // The not-found page.
        b.finish(base + "/portal/inexistente_completa.aspx");
        EXPECT_EQ(port_.texts(), std::vector<std::string>{"error: NF-e INEXISTENTE na base nacional, favor consultar "
                                                          "esta NF-e no site da SEFAZ de origem."});
        EXPECT_TRUE(r.enabled("btnGerarXML"));
        EXPECT_TRUE(r.enabled("btnNovaConsulta"));

        // Any other address, compared whole (case included).
        port_.boxes.clear();
        // btnGerarXML is disabled first, so the check below shows that the unknown address enables
        // it again.
        r.setEnabled("btnGerarXML", false);
        const std::string other = base + "/PORTAL/inexistente_completa.aspx";
        b.finish(other);
        EXPECT_EQ(port_.texts(), std::vector<std::string>{"error: Erro carregando URL: " + other});
        EXPECT_TRUE(r.enabled("btnGerarXML"));

        // The consultation page without the captcha picture says so instead of failing later.
        port_.boxes.clear();
        // Reaching the consultation page with no captcha picture gives kMsgSemCaptcha, leaves
        // Image1 empty and enables btnPegarHTML.
        b.finish(base + "/portal/consulta.aspx?tipoConsulta=completa&tipoConteudo=abc=");
        EXPECT_EQ(port_.texts(), std::vector<std::string>{"error: " + std::string(portal::kMsgSemCaptcha)});
        EXPECT_EQ(r.text("Image1"), "");
        EXPECT_TRUE(r.enabled("btnPegarHTML"));
        r.close();
    });
}

// Esc closes only the retrieval window and stops its browser; the import form that opened it stays
// open.
TEST_F(Retrieval, EscClosesTheRetrievalAndTheImportFormStaysOpen) {
    open([&](portal::TfrmPrincipalRecuperaXML& r, fixture::FakeBrowser& b) {
        r.key(ui::Key::Esc);
        EXPECT_TRUE(r.closed());
        EXPECT_TRUE(b.stopped);
    });
    EXPECT_FALSE(siteClosed_);
}

TEST(PortalSettings, AddressesComeFromTheIniAndOnlyHttpsOrThisMachineIsAllowed) {
    const struct {
        const char* address;
        bool allowed;
    } cases[] = {
        {"https://www.nfe.fazenda.gov.br", true}, {"http://127.0.0.1:8080", true}, {"http://localhost", true},
        {"http://www.nfe.fazenda.gov.br", false}, {"http://127.0.0.1.example.com", false},
        {"ftp://127.0.0.1", false},           {"https://", false},
    };
    for (const auto& c : cases) EXPECT_EQ(portal::isAllowedPortalAddress(c.address), c.allowed) << c.address;

    const fs::path folder = fs::temp_directory_path() / ("notadesk_portal_ini_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const portal::PortalSettings defaults = portal::PortalSettings::read(folder);
    EXPECT_EQ(defaults.consultaRecupera(),
              "https://www.nfe.fazenda.gov.br/portal/consulta.aspx?tipoConsulta=completa&tipoConteudo=XbSeqxE8pl8=");
    std::ofstream(folder / "ImportacaoXML.ini") << "[PORTAL]\r\nENDERECO=http://www.nfe.fazenda.gov.br/\r\n";
    EXPECT_THROW(portal::PortalSettings::read(folder), std::runtime_error);
    fs::remove_all(folder);
}

}  // namespace
