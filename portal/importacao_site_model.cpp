/*
 * Backs the portal import form: it takes a 44-digit access key and gets its XML either through the
 * retrieval form or by driving the portal's download page in an embedded browser, which a
 * one-second timer keeps filling. It then hands the file and key to the opening screen through
 * DestinoImportacao::importa. Browsers and the retrieval form are created lazily and owned here;
 * fechaJanelas stops the timer and closes both forms.
 */
#include "portal/importacao_site_model.h"

#include <cstdlib>
#include <system_error>

#include "nfe/access_key.h"
#include "portal/recupera_xml_model.h"

namespace portal {

namespace fs = std::filesystem;

namespace {

// A function-local static, so the registered callback exists before any registration or use.
std::function<std::string()>& downloadsFolder() {
    static std::function<std::string()> registered;
    return registered;
}

// "https://host:port/..." -> "host".
std::string hostOf(const std::string& address) {
    const auto scheme = address.find("://");
    const std::string rest = scheme == std::string::npos ? address : address.substr(scheme + 3);
    return rest.substr(0, rest.find_first_of(":/"));
}

// An empty path, a directory or any filesystem error all count as no file.
bool fileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

}  // namespace

void registerDownloadsFolder(std::function<std::string()> folder) { downloadsFolder() = std::move(folder); }

// A registered folder wins only when it answers non-empty; otherwise HOME/Downloads, and with HOME
// unset or empty the temporary directory.
std::string pastaDownloads() {
    if (downloadsFolder()) {
        std::string folder = downloadsFolder()();
        if (!folder.empty()) return folder;
    }
    const char* home = std::getenv("HOME");
    return home && *home ? (fs::path(home) / "Downloads").string() : fs::temp_directory_path().string();
}

bool chaveNFeValida(const std::string& digits) { return nfe::isValidPortalAccessKey(digits); }

TfrmImportacaoSITE::TfrmImportacaoSITE(ui::UiPort& ui, fs::path folder, DestinoImportacao destinoDado)
    : FormModel(ui, kClassName, kCaption), programFolder(std::move(folder)), destino(std::move(destinoDado)) {
    addControls();
    // The downloads folder is read once, when the form is made, and every file name of this form
    // is built in it.
    sPathCache = pastaDownloads();
    onChange(kEdtTXML, [this] { edtTXMLChange(); });
    onExit(kEdtTXML, [this] { edtTXMLExit(); });
    onClick(kBtnImportar, [this] { btnImportarClick(); });
    onClick(kBtnFechar, [this] { btnFecharClick(); });
    onClick(kBtnConsultar, [this] { btnConsultarClick(); });
    onClick(kBtnRecuperaXML, [this] { btnRecuperaXMLClick(); });
    addTimer(kTimer1, kTimer1IntervalMs, [this] { Timer1Timer(); });
    onKeyDown(kEdtTXML, [this](ui::Key& key) {
        // Enter leaves the box, as everywhere on the ERP's screens.
        if (key != ui::Key::Enter) return;
        // Clearing the key stops the Enter from being handled any further.
        key = ui::Key::None;
        leave(kEdtTXML);
    });
}

TfrmImportacaoSITE::~TfrmImportacaoSITE() = default;

void TfrmImportacaoSITE::addControls() {
    using K = ui::ControlKind;
    ui::Control& chave = addControl(kEdtTXML, K::Edit);
    chave.label = kLabelChave;
    chave.maxLength = 44;
    chave.rule = ui::InputRule::Digits;
    ui::Control& tipo = addControl(kRgTipoImportacao, K::RadioGroup, "Tipo de Importação:");
    tipo.items = {"Com Certificado", "Sem Certificado"};
    tipo.itemIndex = kSemCertificado;
    tipo.text = tipo.items[kSemCertificado];
    ui::Control& importar = addControl(kBtnImportar, K::Button, "Importar");
    importar.hint = "Atualiza a tabela.";
    // Enabled only by the key box's change and exit handlers, once the text is 44 characters long.
    importar.enabled = false;
    ui::Control& fechar = addControl(kBtnFechar, K::Button, "Fechar");
    fechar.hint = "Fecha o formulario atual.";
    fechar.causesValidation = false;
    addControl(kBtnConsultar, K::Button, "Buscar XML").visible = false;
    addControl(kBtnRecuperaXML, K::Button, "Importar sem Certi").visible = false;
    setFocus(kEdtTXML);
}

PortalSettings TfrmImportacaoSITE::settings() const { return PortalSettings::read(programFolder); }

void TfrmImportacaoSITE::edtTXMLChange() {
    const std::string chave = text(kEdtTXML);
    // An empty or all-space text leaves the button's state as it is; any other text enables it
    // exactly at 44 characters.
    if (chave.find_first_not_of(' ') != std::string::npos) setEnabled(kBtnImportar, chave.size() == 44);
}

void TfrmImportacaoSITE::edtTXMLExit() {
    const std::string chave = text(kEdtTXML);
    setEnabled(kBtnImportar, chave.size() == 44);
    // An invalid non-empty key shows the message every time, but takes the focus back only the
    // first time, since focoDevolvido is never reset here.
    if (!chave.empty() && !chaveNFeValida(chave)) {
        ui::information(ui(), kMsgChaveNFeInvalida);
        if (!focoDevolvido) {
            focoDevolvido = true;
            setFocus(kEdtTXML);
        }
        return;
    }
    if (chave.empty()) return;
    // A 44-character key immediately starts the fetch of the selected mode; any other length
    // disables the import button.
    if (chave.size() == 44) {
        setEnabled(kBtnImportar, true);
        if (control(kRgTipoImportacao).itemIndex == kSemCertificado) {
            btnRecuperaXMLClick();
        } else {
            btnConsultarClick();
            setFocus(kWbWebMain);
        }
    } else {
        ui::information(ui(), kMsgTamanhoChave);
        setFocus(kEdtTXML);
        setEnabled(kBtnImportar, false);
    }
}

void TfrmImportacaoSITE::btnRecuperaXMLClick() {
    if (recupera_) return;  // already open: this form waits for it
    try {
        // A constructor failure, such as unreadable settings, is shown to the person and leaves no
        // form open.
        recupera_ = std::make_unique<TfrmPrincipalRecuperaXML>(ui(), *this, settings());
    } catch (const std::exception& e) {
        ui::error(ui(), e.what());
        return;
    }
    ui().showModal(*recupera_);
    // showModal returns only when the retrieval form ends, so recupera_ points at it exactly while
    // it is open.
    recupera_.reset();
}

void TfrmImportacaoSITE::btnImportarClick() {
    if (!fileExists(sArquivo)) return;
    // The key of the NF-e fetched (the retrieval form may have been given another than the one
    // typed here); the import records it as the NF-e's key.
    const std::string chave = sChaveNfe.empty() ? text(kEdtTXML) : sChaveNfe;
    // Without an importa callback the form still closes, handing over nothing.
    if (destino.importa) destino.importa(sArquivo, chave);
    fechaJanelas();
}

void TfrmImportacaoSITE::entregaCTe(const std::string& file) {
    // The key is read before fechaJanelas closes the form.
    const std::string chave = sChaveNfe.empty() ? text(kEdtTXML) : sChaveNfe;
    // The CT-e screen stops the timer and closes the portal windows before it reads.
    fechaJanelas();
    if (destino.importa) destino.importa(file, chave);
}

void TfrmImportacaoSITE::fechaJanelas() {
    // The timer stops first, so no FillForm tick runs while the forms close.
    setTimerEnabled(kTimer1, false);
    if (recupera_ && !recupera_->closed()) recupera_->close();
    if (!closed()) close();
}

void TfrmImportacaoSITE::btnConsultarClick() {
    // 1.
    downloadIniciado = false;
    sChaveNfe = text(kEdtTXML);
    if (!chaveNFeValida(sChaveNfe)) return;  // the key names the file: 44 checked digits only
    sArquivo = (fs::path(sPathCache) / (sChaveNfe + ".xml")).string();
    std::error_code ec;
    // Removing a previous file makes a later fileExists mean this key's new download.
    fs::remove(sArquivo, ec);
    fs::create_directories(sPathCache, ec);  // the browser saves the download there
    // 2.
    try {
        const PortalSettings portal = settings();
        // One main browser serves every consult of this form.
        if (!webMain_) webMain_ = makeBrowser();
        if (destino.certificado) {
            if (const std::optional<CertificadoCliente> certificado = destino.certificado())
                webMain_->useClientCertificate(hostOf(portal.address), certificado->certificadoPem,
                                               certificado->chavePem);
        }
        changed();  // the view shows the browser from now on
        webMain_->setDownloadTarget(sArquivo);
        webMain_->navigate(portal.consultaDownload());
        // A timeout is thrown as an error and shown behind kMsgFalhaConectar; the timer only
        // starts once the page has loaded.
        if (!webMain_->waitUntil([this] { return webMain_->readyStateComplete(); }, 60000))
            throw std::runtime_error("o portal não respondeu a tempo.");
        setTimerEnabled(kTimer1, true);
    } catch (const std::exception& e) {
        ui::error(ui(), std::string(kMsgFalhaConectar) + e.what());
        return;
    }
    // 3.
    FillForm(*webMain_, "", sChaveNfe);
}

void TfrmImportacaoSITE::Timer1Timer() {
    if (closed() || !webMain_) return;
    // The timer fills the key currently in the box, which may differ from sChaveNfe.
    FillForm(*webMain_, "", text(kEdtTXML));
}

void TfrmImportacaoSITE::mostraArquivo() {
    if (!webBrowser1_) webBrowser1_ = makeBrowser();
    webBrowser1_->showFile(sArquivo);
    changed();  // the view shows the small browser from now on
}

bool TfrmImportacaoSITE::FillForm(Browser& browser, const std::string& fieldName, const std::string& value) {
    (void)fieldName;
    // The browser's waits let the timer tick meanwhile: one walk at a time.
    if (preenchendo_) return false;
    preenchendo_ = true;
    // The destructor clears preenchendo_ on every way out of FillForm, exceptions included.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{preenchendo_};
    const std::string chave = text(kEdtTXML);
    // sArquivo follows the key now in the box whenever that key is valid.
    if (chaveNFeValida(chave)) sArquivo = (fs::path(sPathCache) / (chave + ".xml")).string();
    bool preenchido = false;
    try {
        for (const BrowserForm& form : browser.forms()) {
            for (const std::string& element : form.elements) {
                if (element == kCampoChave) {
                    // setValueByName runs for each key field listed, before the ||, so a later
                    // miss cannot undo an earlier fill.
                    preenchido = browser.setValueByName(kCampoChave, value) || preenchido;
                } else if (element == kBotaoDownload && !downloadIniciado) {
                    // The browser saves the portal's download as sArquivo by itself: no key
                    // press is sent to any other window.
                    browser.setDownloadTarget(sArquivo);
                    browser.clickByName(kBotaoDownload);
                    downloadIniciado = true;
                    // When the file is already saved right after the click, it is shown and the
                    // portal page is stopped.
                    if (fileExists(sArquivo)) {
                        mostraArquivo();
                        browser.stop();
                    }
                }
            }
        }
    } catch (const std::exception&) {
        // An exception from the browser skips the hand-over; the next tick tries again.
        return preenchido;
    }
    // A download that finishes later is handed over on a later tick, which then closes the form
    // and stops the timer.
    if (downloadIniciado && fileExists(sArquivo)) btnImportarClick();
    return preenchido;
}

void TfrmImportacaoSITE::FormKeyDown(ui::Key& key) {
    if (key != ui::Key::Esc) return;
    key = ui::Key::None;
    close();
}

void TfrmImportacaoSITE::formClose() {
    setTimerEnabled(kTimer1, false);
    if (webMain_) webMain_->stop();
}

void TfrmImportacaoSITE::settle() {
    // The page of the portal download, and the download it started, go on between the steps.
    if (!closed() && webMain_) webMain_->settle(2000);
}

}  // namespace portal
