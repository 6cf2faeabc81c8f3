#pragma once
// The retrieval form TfrmPrincipalRecuperaXML: opens the portal's complete-consultation page in
// a hidden browser, shows the portal's captcha, submits key and captcha, takes the text of the
// result page, converts it into an NF-e file and hands the file to the portal import form.
//
// Glossary of the controls (the screen's names):
//   edtChaveNFe the access key, edtCaptcha the captcha text, Image1 the captcha picture (its
//   text is the picture's file), lb3 the link that starts a new consultation, lblStatus and
//   ProgressBar1 the browser's progress, lblAviso the warning, btnImportar submit; outside the
//   visible area: pgcDados with Memo2 ("Dados HTML", the page text), WBXML ("Dados XML", the
//   file made) and "Sobre", btnPegarHTML submit again, btnGerarXML convert the page text again,
//   btnNovaConsulta (hidden) a new consultation. WebBrowser1 is the hidden browser.
#include <filesystem>
#include <memory>
#include <string>

#include "portal/browser.h"
#include "portal/portal_settings.h"
#include "ui/form_model.h"

namespace portal {

class TfrmImportacaoSITE;

class TfrmPrincipalRecuperaXML : public ui::FormModel {
public:
    static constexpr const char* kClassName = "TfrmPrincipalRecuperaXML";
    static constexpr const char* kCaption = "Importação XML";
    // ---- control names ---------------------------------------------------------------------
    // Prefixes: edt... a text box; lb.../lbl... a label (lb3 is a link); btn... a button; pgc...
    // the page control; Memo.../WB... a text box of several lines; Image... a picture.
    static constexpr const char* kPageControl = "pgcDados";
    static constexpr const char* kEdtChaveNFe = "edtChaveNFe";
    static constexpr const char* kEdtCaptcha = "edtCaptcha";
    static constexpr const char* kImage1 = "Image1";
    static constexpr const char* kLb3 = "lb3";
    static constexpr const char* kLblStatus = "lblStatus";
    static constexpr const char* kProgressBar1 = "ProgressBar1";
    static constexpr const char* kLblAviso = "lblAviso";
    static constexpr const char* kBtnImportar = "btnImportar";
    static constexpr const char* kMemo2 = "Memo2";
    static constexpr const char* kLblSobre = "lblSobre";
    static constexpr const char* kBtnPegarHTML = "btnPegarHTML";
    static constexpr const char* kBtnGerarXML = "btnGerarXML";
    static constexpr const char* kBtnNovaConsulta = "btnNovaConsulta";
    static constexpr const char* kWBXML = "WBXML";
    static constexpr int kPaginaHTML = 0;
    static constexpr int kPaginaXML = 1;

    // Creation: makes the browser (std::runtime_error when the program has none) and starts a
    // consultation at once.
    TfrmPrincipalRecuperaXML(ui::UiPort& ui, TfrmImportacaoSITE& site, PortalSettings settings);
    ~TfrmPrincipalRecuperaXML() override;

    TfrmImportacaoSITE& site;
    const PortalSettings portalSettings;
    std::filesystem::path FPath;  // the XML file the conversion made
    int progresso = 0;            // the browser's progress (ProgressBar1)
    int progressoMaximo = 0;

    Browser& WebBrowser1() { return *browser_; }
    std::filesystem::path arquivoCaptcha() const;

    // ---- steps and handlers --------------------------------------------------------------------
    void ReiniciaConsulta();  // also lb3 and "Nova Consulta"
    void EnviaConsulta();     // "Importar" and "Pegar HTML"
    void GeraXMLeImporta();   // "Gerar XML" and the result page
    // Empties the hidden browser's own cache and cookies (a profile of its own): nothing of the
    // user's other programs is touched.
    void LimpaCacheNavegador();
    // Downloads address into file with the program's HTTP layer and the browser's cookies.
    void BaixaArquivo(const std::string& address, const std::filesystem::path& file);
    void WebBrowser1DocumentComplete();
    void WebBrowser1ProgressChange(int done, int maximum);
    void FormKeyDown(ui::Key& key);

protected:
    void formKeyDown(ui::Key& key) override { FormKeyDown(key); }
    void formClose() override;
    void settle() override;

private:
    void addControls();
    void trataDocumento();
    void limpaCaptcha();

    std::unique_ptr<Browser> browser_;
    bool tratando_ = false;  // a completion is being handled
    bool outraConclusao_ = false;  // and another came meanwhile
};

inline constexpr const char* kMsgChaveInvalida = "Chave Inválida.";
inline constexpr const char* kMsgDigiteImagem = "Digite o valor da imagem.";
inline constexpr const char* kMsgInexistente =
    "NF-e INEXISTENTE na base nacional, favor consultar esta NF-e no site da SEFAZ de origem.";
inline constexpr const char* kMsgErroURL = "Erro carregando URL: ";
inline constexpr const char* kMsgSemCaptcha = "A página do portal não trouxe a imagem de verificação.";
inline constexpr const char* kAviso =
    "AS INFORMAÇÕES GERADAS POR ESTE PROGRAMA NÃO SUBSTITUEM O XML ORIGINAL DA NF-E! \r\nSolicite aos "
    "fornecedores o envio do xml original, além de obrigatório, é mais seguro.";
inline constexpr const char* kAvisoSobre =
    "OS ARQUIVOS GERADOS POR ESTE PROGRAMA NÃO SUBSTITUEM O XML ORIGINAL DA NF-E! Solicite aos fornecedores "
    "o envio do xml original, além de obrigatório, é mais seguro.";

// The portal's element names.
inline constexpr const char* kCampoChave = "ctl00$ContentPlaceHolder1$txtChaveAcessoCompleta";
inline constexpr const char* kCampoCaptcha = "ctl00$ContentPlaceHolder1$txtCaptcha";
inline constexpr const char* kBotaoConsultar = "ctl00$ContentPlaceHolder1$btnConsultar";
inline constexpr const char* kBotaoDownload = "ctl00$ContentPlaceHolder1$btnDownload";

}  // namespace portal
