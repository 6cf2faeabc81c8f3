#pragma once
// The import screen TfrmImportacaoXML: the clerk picks a supplier's NF-e file, the screen reads
// it into the work tables (XDADOS, the header; XITEM, the items), checks it against the company's
// ERP tables and hands it to the ERP, which posts the entry from the work tables.
//
// How the screen is built:
//  - This class is the window as plain state (ui::FormModel): every control is created in
//    addControls() under the screen's name, with its caption, label, input rule, maximum length
//    and first enabled state, in tab order. Handlers read and change them by name through the
//    FormModel API (text, setText, setEnabled, setFocus ...).
//  - The handlers are free functions taking the model, each in the file of the rules it belongs
//    to, hung on their controls by an attach function (import_screen_handlers.h lists them):
//    file choice and reading (import_screen_actions.cpp, nfe_reader.cpp), movement type
//    (movement_type_rules.cpp), credit boxes (credit_choices.cpp), the check before the hand-off
//    (import_check.cpp), the authenticity lines (authenticity_check.cpp).
//  - A handler talks to the person only through ui(): message boxes, questions, file choice,
//    lookups, and showModal for the screen's dialogs (association, registration, problem list),
//    each a FormModel of its own. It catches std::exception at its top to show its own words and
//    never catches (...): ui::EndProgram and the scripted front end's stop pass through.
//  - dm is the data module (the company's settings, the ERP's table objects and SQL
//    connections); workTables holds the XDADOS/XITEM table objects, and itemRows/headerRows are
//    what the grids show of them (computed columns such as the product's description included).
//  - Two front ends run the same model: the Qt window (import_screen_view_qt.h) only mirrors its
//    state and forwards events; the scripted front end (notadesk --scenario) drives it by control
//    name. No rule lives in either.
//  - Closing: FormCloseQuery asks PodeFechar; an import handed to the ERP sets importConfirmed
//    first, so the window's closing keeps the work tables filled for the ERP to post.
#include <optional>
#include <string>
#include <vector>

#include "entry_import/work_table_rows.h"
#include "entry_import/work_tables.h"
#include "nfe/authenticity.h"
#include "startup/data_module.h"
#include "ui/form_model.h"

namespace entry_import {

class TfrmImportacaoXML : public ui::FormModel {
public:
    static constexpr const char* kCaption = "Importação XML NFe - Entradas";
    static constexpr const char* kQuestionTitle = "KV Importação XML";
    static constexpr const char* kFileLabelEmpty = "Arquivo:";
    static constexpr const char* kItemGridEmpty = "KV Importação XML - NF de Entrada";

    // parameters: the command line without the program (1: company directory, 2: header
    // table, 3: item table, 4: user).
    TfrmImportacaoXML(startup::TDM1& dm, ui::UiPort& ui, std::vector<std::string> parameters);

    startup::TDM1& dm;
    WorkTables workTables;
    std::vector<std::string> parameters;

    // ---- run state --------------------------------------------------------------------------
    bool PodeFechar = true;        // the window closes only while true
    bool importConfirmed = false;  // the import was handed to the ERP: closing keeps the tables
    bool cteMode = false;          // "XDADOSCT" on the command line: this window stays hidden
    bool consumo = false;          // consumption flag (goods for own use)
    bool dicaRecalcular = false;   // the recalculation hint has been shown
    std::string diretorioRaiz;     // parameter 1 up to the "\" before FIRMA
    std::string skinName;          // the theme applied
    // NF-e read state (the reader and the rules of the movement type): the portal's key, which
    // wins over the file's; the issuer's document and the recipient's CNPJ of the last read;
    // the base-difference lines of the last read; the codes of the movement type last applied.
    std::string ChaveRFB;
    std::string DocEmitente;
    std::string CNPJDestinatario;
    std::vector<std::string> diferencasBase;
    // The authenticity verdict of the file last read (none while no file was checked), and
    // whether the person abandoned that file at the broken-signature question.
    std::optional<nfe::Authenticity> autenticidade;
    bool arquivoAbandonado = false;
    std::string cstPisTM, cstCofinsTM, cstIpiTM;
    // A box whose rule refused its value names itself here when it takes the focus back, so
    // Enter does not move on from it.
    std::string focoRetido;
    // The file last chosen in the open-file dialog (empty when none was), and whether the NF-e
    // on the screen came from the portal (its file is a downloaded one, deleted after the import).
    std::string arquivoEscolhido;
    bool arquivoDoSite = false;
    // A file handed over by the window that opened this one (the inbox), read as a chosen file
    // once the window shows.
    std::string arquivoInicial;
    // Company INI settings ([GERAL] CadForMaiusculo lives with the company settings).
    std::string DIRXMLENT;  // [AMBIENTE] archive folder inside the company directory

    // ---- window-level handlers --------------------------------------------------------------
    // Creation steps after the data module's (diretorioRaiz, tax-regime check, mode, INI,
    // entry date, table names, user and theme, work tables). Throws ui::EndProgram when the
    // tax regime is empty.
    void FormCreate();
    void FormShow() { show(); }
    void FormKeyDown(ui::Key& key);
    bool FormCloseQuery() { return PodeFechar; }
    void FormClose();
    // The close button: abandon the import.
    void btnFecharClick();
    // Reads the user's theme from the user INI and applies it, then creates the work tables.
    // Returns the value read (possibly empty).
    std::string LeSkinUsuario(const std::string& usuario);
    // Reads and applies the theme only (the CT-e mode creates no entry work table).
    std::string aplicaTema(const std::string& usuario);

    // ---- what the grids and the Valores page show ------------------------------------------
    // The rows of the item and header grids (the item grid's product description looked up in
    // the ERP's item table), read again when their table changed.
    WorkTableRows itemRows;
    WorkTableRows headerRows;
    void refreshGrids() override;
    // The Valores page: a caption and the header field it shows, in the page's order.
    struct Amount {
        const char* caption;
        const char* field;
    };
    static const std::vector<Amount>& amounts();
    // An amount as the page shows it ("R$ 2.035,45"); "" while there is no header row.
    std::string amountText(std::string_view field) const;

    // The page control's pages and the grids, by name.
    // ---- control names ---------------------------------------------------------------------
    // Prefixes: btn... a button, or a code box with its search button (btnCodFor, btnFilial,
    // btnAliqFornecedor: F8 searches); edt... a text box; cb... a check box; cx... a group, a
    // page, a grid or a label.
    static constexpr const char* kBtnXML = "btnXML";
    static constexpr const char* kEdtTipoMov = "edtTipoMov";
    static constexpr const char* kBtnFilial = "btnFilial";
    static constexpr const char* kEdtData = "edtData";
    static constexpr const char* kBtnCodFor = "btnCodFor";
    static constexpr const char* kCxGroupBox1 = "cxGroupBox1";
    static constexpr const char* kCbICMS = "cbICMS";
    static constexpr const char* kCbPIS = "cbPIS";
    static constexpr const char* kCbCOFINS = "cbCOFINS";
    static constexpr const char* kCbMovEst = "cbMovEst";
    static constexpr const char* kBtnRecalcular = "btnRecalcular";
    static constexpr const char* kEdtDataEmi = "edtDataEmi";
    static constexpr const char* kEdtFor = "edtFor";
    static constexpr const char* kEdtCidade = "edtCidade";
    static constexpr const char* kEdtEstado = "edtEstado";
    static constexpr const char* kEdtDescTM = "edtDescTM";
    static constexpr const char* kEdtCFOPTM = "edtCFOPTM";
    static constexpr const char* kBtnAssociarCFOPTM = "btnAssociarCFOPTM";
    static constexpr const char* kBtnImpSITE = "btnImpSITE";
    static constexpr const char* kBtnAliqFornecedor = "btnAliqFornecedor";
    static constexpr const char* kCxLabel2 = "cxLabel2";
    static constexpr const char* kBtnImportar = "btnImportar";
    static constexpr const char* kBtnConsumo = "btnConsumo";
    static constexpr const char* kBtnAssociarNCM = "btnAssociarNCM";
    static constexpr const char* kBtnFechar = "btnFechar";
    static constexpr const char* kPageControl = "cxPageControl1";
    static constexpr const char* kItemGrid = "cxGrid1";
    static constexpr const char* kHeaderGrid = "cxGrid2";
    // The button that opens the inbox of NF-e addressed to the company.
    static constexpr const char* kInboxButton = "btnCaixaNFe";
    // The pages: Produtos, Dados, Valores and the hidden manifestation page.
    static constexpr const char* kCxTabSheet1 = "cxTabSheet1";
    static constexpr const char* kCxTabSheet2 = "cxTabSheet2";
    static constexpr const char* kCxTabSheet3 = "cxTabSheet3";
    static constexpr const char* kCxTabSheet4 = "cxTabSheet4";

protected:
    void formShow() override;
    void formKeyDown(ui::Key& key) override;
    bool formCloseQuery() override { return FormCloseQuery(); }
    void formClose() override;

private:
    void addControls();
    void attachHandlers();
};

}  // namespace entry_import
