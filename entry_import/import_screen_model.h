#pragma once
// The import screen TfrmImportacaoXML as a model: the window's controls as plain state, the
// data module, the ui port and the work tables, and the window-level handlers (creation,
// FormShow, Esc, close permission, closing).
//
// How to extend it (the reader, the rules and the screen's other handlers live in other files
// of entry_import/):
//  - Controls: every control of the screen is created in addControls() under the screen's name
//    with its caption, label, input rule, maximum length and initial enabled state. Read and
//    change them through the FormModel API: text("edtTipoMov"), setText("btnCodFor", "00012"),
//    setEnabled(...), setVisible(...), setChecked(...), setFocus("btnImportar"). A control you
//    need that is missing here: add it in addControls() (or in your attach function with
//    addControl(...), giving `parent` when it sits in a group or page), keep the tab order.
//  - Handlers: write each as a free function or a member of your own class taking the model
//    (`void btnCodForExit(TfrmImportacaoXML& f)`), and hang it on its control in an attach
//    function called from attachHandlers() below, e.g.
//        f.onExit("btnCodFor", [&f] { btnCodForExit(f); });
//        f.onClick("btnXML", [&f] { btnXMLClick(f); });
//        f.onButtonClick("edtTipoMov", ...);   // the search button, and F8 when no key handler
//        f.onKeyDown("cxGrid1", [&f](ui::Key& k) { ... });
//    Add your attach function's declaration to import_screen_handlers.h and its call to
//    attachHandlers() in import_screen_model.cpp: that is the one line shared between us.
//  - A handler talks to the person only through f.ui() (ui::information(f.ui(), "..."),
//    f.ui().question(ui::kAppTitle, "..."), chooseFile, runLookup, showModal for a dialog
//    model). It catches std::exception at its top to show its own words; never catch (...):
//    ui::EndProgram and the scripted front end's stop must pass through.
//  - Tables: f.dm (TDM1: settings record, table objects, SQL connections) and f.workTables
//    (XDADOS/XITEM objects, emptyAll, codItem). The Qt view only mirrors this state; no rule
//    lives there.
//  - Ending the program from a handler: close the window with f.close() (FormCloseQuery asks
//    PodeFechar); an import handed to the ERP sets importConfirmed first, so the window's
//    closing keeps the work tables filled.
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
    // Company INI settings.
    std::string DIRXMLENT;        // [AMBIENTE] archive folder inside the company directory
    std::string CadForMaiusculo;  // [GERAL] "S": new suppliers in upper case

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
    static constexpr const char* kPageControl = "cxPageControl1";
    static constexpr const char* kItemGrid = "cxGrid1";
    static constexpr const char* kHeaderGrid = "cxGrid2";
    // The button that opens the inbox of NF-e addressed to the company.
    static constexpr const char* kInboxButton = "btnCaixaNFe";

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
