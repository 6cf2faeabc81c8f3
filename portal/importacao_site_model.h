#pragma once
// The portal import form TfrmImportacaoSITE: takes an NF-e's access key and either opens the
// retrieval form (mode "Sem Certificado", the default) or drives the portal's own XML download
// in the main browser (mode "Com Certificado"), and hands the file it gets to the screen that
// opened it.
//
// Glossary of the controls (the screen's names):
//   edtTXML the access key, rgTipoImportacao Com/Sem Certificado, btnImportar hand the file
//   over, btnFechar close, btnConsultar (hidden) the portal download, btnRecuperaXML (hidden)
//   opens the retrieval form; wb_webMain the main browser (shown by the view), WebBrowser1 the
//   small browser that shows the downloaded file, Timer1 the one-second timer that fills the
//   portal's form.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "portal/browser.h"
#include "portal/portal_settings.h"
#include "ui/form_model.h"

namespace portal {

class TfrmPrincipalRecuperaXML;

// The company's certificate for the portal download, as PEM texts (in memory only).
struct CertificadoCliente {
    std::string certificadoPem;
    std::string chavePem;
};

// The screen that opened the portal import and takes its file.
struct DestinoImportacao {
    // The CT-e screen (the file goes to its own reader) rather than the import screen.
    bool cte = false;
    // Reads the file as if the person had chosen it; key: the access key typed here.
    std::function<void(const std::string& file, const std::string& key)> importa;
    // The certificate the main browser presents to the portal ("Com Certificado"); nullopt or
    // unset: none is configured. Throws std::exception with the person's message.
    std::function<std::optional<CertificadoCliente>()> certificado;
};

class TfrmImportacaoSITE : public ui::FormModel {
public:
    static constexpr const char* kClassName = "TfrmImportacaoSITE";
    static constexpr const char* kCaption = "Importação XML do SITE da Receita ";
    // ---- control names ---------------------------------------------------------------------
    // Prefixes: edt... a text box; rg... a radio group; btn... a button; wb... a browser.
    static constexpr const char* kEdtTXML = "edtTXML";
    static constexpr const char* kRgTipoImportacao = "rgTipoImportacao";
    static constexpr const char* kBtnImportar = "btnImportar";
    static constexpr const char* kBtnFechar = "btnFechar";
    static constexpr const char* kBtnConsultar = "btnConsultar";
    static constexpr const char* kBtnRecuperaXML = "btnRecuperaXML";
    // The main browser: the view's widget, not a control of this model.
    static constexpr const char* kWbWebMain = "wb_webMain";
    static constexpr int kComCertificado = 0;
    static constexpr int kSemCertificado = 1;

    // programFolder: where ImportacaoXML.ini, the captcha and the generated XML live.
    TfrmImportacaoSITE(ui::UiPort& ui, std::filesystem::path programFolder, DestinoImportacao destino);
    ~TfrmImportacaoSITE() override;

    const std::filesystem::path programFolder;
    DestinoImportacao destino;

    std::string sChaveNfe;   // the key being fetched
    std::string sPathCache;  // the user's downloads folder
    std::string sArquivo;    // the XML file to hand over
    bool downloadIniciado = false;  // the portal's download button was pressed for this key
    bool focoDevolvido = false;     // the invalid-key message has taken the focus back once
    static constexpr const char* kTimer1 = "Timer1";
    static constexpr int kTimer1IntervalMs = 1000;

    // The main browser of the portal download (made when that mode first needs it).
    Browser* wb_webMain() const { return webMain_.get(); }
    // The small browser showing the downloaded file (made when the file is first shown).
    Browser* WebBrowser1() const { return webBrowser1_.get(); }
    // The retrieval form while it is open (the global reference the import steps close).
    TfrmPrincipalRecuperaXML* frmRecupera() const { return recupera_.get(); }

    // ---- handlers ----------------------------------------------------------------------------
    void edtTXMLChange();
    void edtTXMLExit();
    void btnImportarClick();  // also the retrieval form's hand-over
    void btnFecharClick() { close(); }
    void btnConsultarClick();     // the portal download
    void btnRecuperaXMLClick();   // the retrieval form
    void Timer1Timer();
    // Fills the portal's key field and presses its download button once; true when the key
    // field was found and filled. The field name is not used: the portal's names are fixed.
    bool FillForm(Browser& browser, const std::string& fieldName, const std::string& value);
    void FormKeyDown(ui::Key& key);
    // The retrieval form's file for the CT-e screen, which closes both forms itself.
    void entregaCTe(const std::string& file);
    // Closes the retrieval form (if open) and this form, stopping the timer.
    void fechaJanelas();

protected:
    void formKeyDown(ui::Key& key) override { FormKeyDown(key); }
    void formClose() override;
    void settle() override;

private:
    void addControls();
    PortalSettings settings() const;

    // Shows sArquivo in the small browser.
    void mostraArquivo();

    std::unique_ptr<Browser> webMain_;
    std::unique_ptr<Browser> webBrowser1_;
    bool preenchendo_ = false;  // FillForm is running (its waits let the timer tick again)
    std::unique_ptr<TfrmPrincipalRecuperaXML> recupera_;
};

// The key rules of a key box of the portal forms: a valid portal access key.
bool chaveNFeValida(const std::string& digits);

// The user's downloads folder (the desktop's settings); the Qt half registers Qt's answer.
void registerDownloadsFolder(std::function<std::string()> folder);
std::string pastaDownloads();

inline constexpr const char* kMsgChaveNFeInvalida = "Favor informar uma Chave NFe válida!";
inline constexpr const char* kMsgTamanhoChave = "Tamanho da Chave XML inválido!";
inline constexpr const char* kMsgFalhaConectar = "Falha ao conectar ao site\r";
inline constexpr const char* kLabelChave = "Chave de acesso da nota fiscal: ";

}  // namespace portal
