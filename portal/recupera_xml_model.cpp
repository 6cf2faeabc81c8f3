/*
 * Drives the retrieval form: it opens the portal's consultation page in its own browser and shows
 * the captcha. It submits the key and captcha the user typed, takes the text of the result page
 * and turns it into a file. That file goes to the portal import form, or to its CT-e hand-over.
 * Each browser completion runs trataDocumento, which chooses its step by comparing the current
 * address with the configured portal addresses. tratando_ and outraConclusao_ keep those
 * completions from nesting. The shared site form receives the chosen key and the file made.
 * progresso and progressoMaximo carry the browser's progress to the view.
 */
#include "store/whole_file.h"
#include "portal/recupera_xml_model.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "store/text.h"
#include "portal/captcha_download.h"
#include "portal/importacao_site_model.h"
#include "portal/pagina_para_xml.h"
#include "portal/remove_tags.h"

namespace portal {

namespace fs = std::filesystem;

namespace {

// The browser's waits for a page's body: the portal may be slow, but a page that never comes
// must not keep the window waiting for ever.
constexpr int kEsperaPaginaMs = 60000;

// Keeps the ASCII digits only; for example, "3519 0412-34" becomes "3519041234".
std::string onlyDigits(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits += c;
    return digits;
}

}  // namespace

// The button handlers are wired first. The browser's handlers are set before ReiniciaConsulta
// navigates, so the first page's completion reaches this model.
TfrmPrincipalRecuperaXML::TfrmPrincipalRecuperaXML(ui::UiPort& ui, TfrmImportacaoSITE& siteForm,
                                                   PortalSettings settings)
    : FormModel(ui, kClassName, kCaption), site(siteForm), portalSettings(std::move(settings)) {
    addControls();
    onClick(kBtnImportar, [this] { EnviaConsulta(); });
    onClick(kBtnPegarHTML, [this] { EnviaConsulta(); });
    onClick(kBtnGerarXML, [this] { GeraXMLeImporta(); });
    onClick(kBtnNovaConsulta, [this] { ReiniciaConsulta(); });
    onClick(kLb3, [this] { ReiniciaConsulta(); });
    // 1. Creation.
    browser_ = makeBrowser();
    browser_->onDocumentComplete = [this] { WebBrowser1DocumentComplete(); };
    browser_->onProgress = [this](int done, int maximum) { WebBrowser1ProgressChange(done, maximum); };
    ReiniciaConsulta();
    // A key already typed on the import form is carried over. An empty one leaves this form's key
    // untouched.
    if (!site.text(TfrmImportacaoSITE::kEdtTXML).empty())
        setText(kEdtChaveNFe, site.text(TfrmImportacaoSITE::kEdtTXML));
}

// The browser's handlers capture this object. They are cleared first, so nothing the browser
// delivers while it is being destroyed reaches a half-destroyed form.
TfrmPrincipalRecuperaXML::~TfrmPrincipalRecuperaXML() {
    if (browser_) {
        browser_->onDocumentComplete = nullptr;
        browser_->onProgress = nullptr;
    }
}

void TfrmPrincipalRecuperaXML::addControls() {
    using K = ui::ControlKind;
    ui::Control& chave = addControl(kEdtChaveNFe, K::Edit);
    chave.label = kLabelChave;
    // Holds the 44-digit NF-e access key and accepts digits only.
    chave.maxLength = 44;
    chave.rule = ui::InputRule::Digits;
    addControl(kEdtCaptcha, K::Edit).label = "Digite o código da imagem ao lado: ";
    // A label whose text is the captcha file's path; the view loads the picture from that path.
    addControl(kImage1, K::Label).tabStop = false;
    addControl(kLb3, K::Button, "Clique aqui caso não consiga visualizar a imagem").tabStop = false;
    ui::Control& status = addControl(kLblStatus, K::Label, "Conectando ao SEFAZ");
    status.visible = false;
    // A label in the model; the view reads the progress from progresso and progressoMaximo.
    ui::Control& barra = addControl(kProgressBar1, K::Label);
    barra.visible = false;
    barra.tabStop = false;
    addControl(kLblAviso, K::Label, kAviso);
    addControl(kBtnImportar, K::Button, "Importar").hint = "Atualiza a tabela.";
    // Outside the visible area.
    ui::Control& paginas = addControl(kPageControl, K::PageControl);
    paginas.items = {"Dados HTML", "Dados XML", "Sobre"};
    paginas.itemIndex = kPaginaHTML;
    paginas.tabStop = false;
    addControl(kMemo2, K::Memo).parent = kPageControl;
    addControl(kWBXML, K::Memo).parent = kPageControl;
    ui::Control& sobre = addControl(kLblSobre, K::Label, kAvisoSobre);
    sobre.parent = kPageControl;
    addControl(kBtnPegarHTML, K::Button, "Pegar HTML");
    addControl(kBtnGerarXML, K::Button, "Gerar XML");
    addControl(kBtnNovaConsulta, K::Button, "Nova Consulta").visible = false;
    setFocus(kEdtChaveNFe);
}

fs::path TfrmPrincipalRecuperaXML::arquivoCaptcha() const { return site.programFolder / "captcha.gif"; }

void TfrmPrincipalRecuperaXML::limpaCaptcha() { setText(kImage1, ""); }

// Cookies are cleared before navigating, so the deletion cannot remove the session cookie of the
// page loaded next. Importar becomes available again, while Gerar XML and Nova Consulta wait for a
// result page.
void TfrmPrincipalRecuperaXML::ReiniciaConsulta() {
    setEnabled(kBtnNovaConsulta, false);
    setEnabled(kBtnGerarXML, false);
    setText(kEdtCaptcha, "");
    setEnabled(kBtnImportar, true);
    LimpaCacheNavegador();
    setText(kMemo2, "");
    browser_->navigate(portalSettings.consultaRecupera());
}

void TfrmPrincipalRecuperaXML::LimpaCacheNavegador() { browser_->clearCacheAndCookies(); }

// The key is cleaned to digits and written back before it is validated. A bad key or an empty
// captcha stops here with focus moved to that field. All four action buttons are then disabled
// until trataDocumento re-enables them for the page that arrives.
void TfrmPrincipalRecuperaXML::EnviaConsulta() {
    const std::string chave = onlyDigits(text(kEdtChaveNFe));
    setText(kEdtChaveNFe, chave);
    if (!chaveNFeValida(chave)) {
        ui::error(ui(), kMsgChaveInvalida);
        setFocus(kEdtChaveNFe);
        return;
    }
    const std::string captcha = std::string(store::trimmed(text(kEdtCaptcha)));
    if (captcha.empty()) {
        ui::error(ui(), kMsgDigiteImagem);
        setFocus(kEdtCaptcha);
        return;
    }
    setText(kMemo2, "");
    for (const char* name : {kBtnImportar, kBtnPegarHTML, kBtnNovaConsulta, kBtnGerarXML}) setEnabled(name, false);
    try {
        const auto fill = [this](const char* element, const std::string& value) {
            if (!browser_->setValueByName(element, value))
                throw std::runtime_error(std::string("A página do portal não tem o campo ") + element + ".");
        };
        fill(kCampoChave, chave);
        fill(kCampoCaptcha, text(kEdtCaptcha));
        // The key the import records is the one asked for here.
        site.sChaveNfe = chave;
        if (!browser_->clickByName(kBotaoConsultar))
            throw std::runtime_error(std::string("A página do portal não tem o botão ") + kBotaoConsultar + ".");
    } catch (const std::exception& e) {
        // On failure only Nova Consulta comes back. Restarting then re-enables Importar, and the
        // captcha page re-enables Pegar HTML.
        setEnabled(kBtnNovaConsulta, true);
        ui::error(ui(), e.what());
    }
    setItemIndex(kPageControl, kPaginaHTML);
}

void TfrmPrincipalRecuperaXML::BaixaArquivo(const std::string& address, const fs::path& file) {
    // The request carries the browser's cookies for that address, so the download shares the
    // portal session that made the captcha.
    downloadFile(address, browser_->cookieHeader(address), file);
}

void TfrmPrincipalRecuperaXML::WebBrowser1DocumentComplete() {
    // A completion that arrives after the window closed is ignored.
    if (closed()) return;
    // A completion that arrives while one is being handled (a box open, a wait running) is
    // handled once that one is done.
    if (tratando_) {
        outraConclusao_ = true;
        return;
    }
    tratando_ = true;
    // Resets tratando_ however trataDocumento ends, including by an exception.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{tratando_};
    // Several completions that arrive during one handling lead to a single rerun, which reads the
    // browser's address at that point.
    do {
        outraConclusao_ = false;
        trataDocumento();
    } while (outraConclusao_ && !closed());
}

void TfrmPrincipalRecuperaXML::trataDocumento() {
    // Exact string comparison: any difference from a configured address, such as an extra query,
    // falls to the error branch.
    const std::string address = browser_->currentAddress();
    if (address == portalSettings.consultaRecupera()) {
        try {
            std::string fonte;
            // Only an image whose source equals the configured captcha address is taken. With
            // none, the error is shown and the picture is cleared, and Pegar HTML is enabled in
            // both cases.
            for (const std::string& src : browser_->imageSources())
                if (src == portalSettings.captcha()) {
                    fonte = src;
                    break;
                }
            if (fonte.empty()) throw std::runtime_error(kMsgSemCaptcha);
            BaixaArquivo(fonte, arquivoCaptcha());
            setText(kImage1, arquivoCaptcha().string());
        } catch (const std::exception& e) {
            limpaCaptcha();
            ui::error(ui(), e.what());
        }
        setEnabled(kBtnPegarHTML, true);
    } else if (address == portalSettings.visualizacao()) {
        browser_->navigate(portalSettings.impressao());
    } else if (address == portalSettings.consultaCompleta()) {
        std::optional<std::string> body;
        // Waits up to 60 s for a body. If the wait ends without one, the page text becomes empty.
        // The wait runs the event loop, so the window may have closed by the time it returns.
        browser_->waitUntil([&] { return (body = browser_->bodyHtml()).has_value(); }, kEsperaPaginaMs);
        if (closed()) return;
        setText(kMemo2, RemoveTags(body.value_or(std::string())));
        limpaCaptcha();
        setEnabled(kBtnGerarXML, true);
        GeraXMLeImporta();
    } else if (address == portalSettings.inexistente()) {
        ui::error(ui(), kMsgInexistente);
        limpaCaptcha();
        setEnabled(kBtnGerarXML, true);
        setEnabled(kBtnNovaConsulta, true);
    } else {
        ui::error(ui(), kMsgErroURL + address);
        limpaCaptcha();
        setEnabled(kBtnGerarXML, true);
        setEnabled(kBtnNovaConsulta, true);
    }
}

// Converts the page text in Memo2 into a file in the program folder and shows its contents on the
// XML tab. When the file exists, it is handed to the CT-e screen or to the import. Any exception
// is shown as an error.
void TfrmPrincipalRecuperaXML::GeraXMLeImporta() {
    try {
        FPath = PaginaParaXML(text(kMemo2), site.programFolder);
        setText(kWBXML, store::readWholeFile(FPath));
        setItemIndex(kPageControl, kPaginaXML);
        std::error_code ec;
        if (fs::is_regular_file(FPath, ec)) {
            // The file stays where it is: the import screen archives it under its key when the
            // import is confirmed and deletes it then; the CT-e screen reads it at once.
            if (site.destino.cte) {
                site.entregaCTe(FPath.string());
            } else {
                site.sArquivo = FPath.string();
                site.btnImportarClick();
            }
        }
    } catch (const std::exception& e) {
        ui::error(ui(), e.what());
    }
    // The hand-over may have closed this window, and then the buttons are left alone.
    if (closed()) return;
    setEnabled(kBtnNovaConsulta, true);
    setEnabled(kBtnPegarHTML, true);
}

void TfrmPrincipalRecuperaXML::WebBrowser1ProgressChange(int done, int maximum) {
    if (closed()) return;
    // A maximum of 0 marks the end of a load, and hides the bar and the status.
    if (maximum == 0) {
        setVisible(kProgressBar1, false);
        setVisible(kLblStatus, false);
        return;
    }
    progressoMaximo = maximum;
    // -1 or a value past the maximum hides both and resets the value to 0. For example, (40, 100)
    // shows 40 of 100, while (120, 100) hides.
    const bool mostra = !(done == -1 || done > maximum);
    progresso = mostra ? done : 0;
    setVisible(kProgressBar1, mostra);
    setVisible(kLblStatus, mostra);
    // Progress is not a control value, so the view is told to sync explicitly.
    changed(kProgressBar1);
}

void TfrmPrincipalRecuperaXML::FormKeyDown(ui::Key& key) {
    if (key != ui::Key::Esc) return;
    // The key is consumed so Esc does nothing further once it has closed the window.
    key = ui::Key::None;
    close();
}

void TfrmPrincipalRecuperaXML::formClose() { browser_->stop(); }

void TfrmPrincipalRecuperaXML::settle() {
    // Waits up to 60 s for the browser to go quiet; skipped once the window is closed.
    if (!closed()) browser_->settle(kEsperaPaginaMs);
}

}  // namespace portal
