/*
 * Handles the screen's own events: reading an XML file, the supplier, branch, state/rate and date
 * boxes, Enter and F8 on those boxes, and opening an item from the grid. readFile is the one
 * reading path. It resets the movement-type boxes, calls carregaxml, then fills the branch,
 * enables the controls, records the remembered path and places the focus. The box exit handlers
 * run inside guarded and hold the focus with retemFoco, which enterMovesOn detects through
 * focoRetido. Two file-level function pointers, the inbox opener and the item dialog, let other
 * code replace the windows opened here.
 */
#include "entry_import/import_screen_actions.h"

#include <filesystem>

#include "entry_import/association_model.h"
#include "entry_import/guarded.h"
#include "entry_import/import_screen_model.h"
#include "entry_import/movement_type_rules.h"
#include "entry_import/nfe_reader.h"
#include "lookup/lookup_functions.h"
#include "nfe/nfe_values.h"
#include "startup/tool_ini.h"
#include "store/date.h"
#include "store/dbf_table.h"
#include "store/sql_connection.h"
#include "store/text.h"
#include "startup/erp_code.h"

namespace entry_import {

namespace {

namespace fs = std::filesystem;

// The folder the open-file dialog starts in: the folder of the last file read, when it still
// exists; the program's folder otherwise.
std::string startFolder(const TfrmImportacaoXML& f) {
    // For a remembered path "C:\nfe\a.xml" the start folder is "C:\nfe\", with the separator kept
    // by cut + 1.
    const fs::path program = f.dm.locations.programFolder;
    const std::string last = startup::lastXmlPath(program);
    if (last.empty()) return program.string();
    const auto cut = last.find_last_of("/\\");
    if (cut == std::string::npos) return program.string();
    const std::string folder = last.substr(0, cut + 1);
    std::error_code ec;
    return fs::is_directory(folder, ec) ? folder : program.string();
}

// These controls become usable only after a successful read.
void enableAfterRead(TfrmImportacaoXML& f) {
    for (const char* name :
         {TfrmImportacaoXML::kEdtTipoMov, TfrmImportacaoXML::kBtnImportar, TfrmImportacaoXML::kBtnConsumo,
          TfrmImportacaoXML::kBtnAssociarCFOPTM, TfrmImportacaoXML::kBtnRecalcular, TfrmImportacaoXML::kBtnAssociarNCM,
          TfrmImportacaoXML::kCxGroupBox1, TfrmImportacaoXML::kEdtData, TfrmImportacaoXML::kEdtDataEmi,
          TfrmImportacaoXML::kBtnCodFor, TfrmImportacaoXML::kEdtFor, TfrmImportacaoXML::kEdtCidade,
          TfrmImportacaoXML::kEdtEstado})
        f.setEnabled(name, true);
}

void firstItem(TfrmImportacaoXML& f) {
    startup::TableObject& items = f.workTables.items();
    if (items.isOpen()) items->first();
}

// Writes to the first header row only; an empty header table is left untouched.
void postHeaderText(TfrmImportacaoXML& f, const char* field, const std::string& value) {
    startup::TableObject& header = f.workTables.header();
    if (!header.isOpen()) header.open(store::OpenMode::Shared);
    header->first();
    if (header->eof()) return;
    header->edit();
    header->setText(field, value);
    header.post();
}

// Enter leaves the box (its exit handler runs) and moves to the next box in tab order, as the
// ERP's screens do; F8 opens the box's search.
void enterMovesOn(TfrmImportacaoXML& f, const char* name) {
    f.onKeyDown(name, [&f, name](ui::Key& key) {
        // F8 presses only search boxes; every key other than F8 and Enter passes through
        // untouched.
        if (key == ui::Key::F8) {
            if (f.control(name).kind == ui::ControlKind::SearchEdit) f.press(name);
            return;
        }
        if (key != ui::Key::Enter) return;
        // Clearing the key keeps the control from handling Enter itself.
        key = ui::Key::None;
        f.setFocus(name);
        // Cleared before the exit runs, so only a retemFoco from this exit shows up here.
        f.focoRetido.clear();
        f.leave(name);
        // A refused value keeps the focus on its box; a rule that sent the focus elsewhere wins.
        if (f.closed() || f.focoRetido == name || f.focused() != name) return;
        f.focusNext();
    });
}

void readFile(TfrmImportacaoXML& f, const std::string& path, bool fromPortal) {
    // Stored before reading, so removeDownloadedFile knows whether to delete the file later.
    f.arquivoDoSite = fromPortal;
    f.setText(TfrmImportacaoXML::kCxLabel2, "Arquivo: " + path);
    f.setText(TfrmImportacaoXML::kEdtTipoMov, "");
    f.setText(TfrmImportacaoXML::kEdtDescTM, "");
    f.setText(TfrmImportacaoXML::kEdtCFOPTM, "");
    // carregaxml may close the window or abandon the file. The rest is then skipped, and the
    // controls stay disabled.
    carregaxml(f);
    if (f.closed() || f.arquivoAbandonado) return;
    // Only a chosen file checks a proposed movement type right away; a portal file waits until the
    // box is left.
    if (!fromPortal && !f.text(TfrmImportacaoXML::kEdtTipoMov).empty()) {
        edtTipoMovExit(f);
        if (f.closed()) return;
    }
    firstItem(f);
    if (!fromPortal) {
        if (f.dm.settings.accountingIntegration()) {
            f.setEnabled(TfrmImportacaoXML::kBtnFilial, true);
            store::SqlQuery q(f.dm.DB());
            q.add(" select * from ctfilial ");
            q.open();
            // The branch box takes the first CTFILIAL row's code, or stays empty when there is
            // none.
            f.setText(TfrmImportacaoXML::kBtnFilial, q.eof() ? std::string() : q.text("CODIGO_FIL"));
        } else {
            f.setEnabled(TfrmImportacaoXML::kBtnFilial, false);
        }
    }
    enableAfterRead(f);
    if (fromPortal) {
        f.setVisible(TfrmImportacaoXML::kCxLabel2, false);
    } else {
        f.setVisible(TfrmImportacaoXML::kCxLabel2, true);
        // Only chosen files update the remembered folder.
        startup::keepLastXmlPath(f.dm.locations.programFolder, path);
    }
    // The focus goes to the first thing still missing: the movement type, or else the import
    // button.
    f.setFocus(f.text(TfrmImportacaoXML::kEdtTipoMov).empty() ? TfrmImportacaoXML::kEdtTipoMov
                                                              : TfrmImportacaoXML::kBtnImportar);
}

}  // namespace

namespace {

void setEmptyGridText(TfrmImportacaoXML& f, std::string_view text) {
    // After a read that closed the window, the grid is left alone.
    if (f.closed()) return;
    f.mutableControl(TfrmImportacaoXML::kItemGrid).emptyText = std::string(text);
    f.changed(TfrmImportacaoXML::kItemGrid);
}

}  // namespace

// The dialog-free twin of btnXMLClick, with the same waiting text and error handling.
void carregaArquivoEscolhido(TfrmImportacaoXML& f, const std::string& chosen) {
    try {
        f.arquivoEscolhido = chosen;
        setEmptyGridText(f, kEmptyGridWaiting);
        try {
            readFile(f, chosen, false);
        } catch (...) {
            setEmptyGridText(f, TfrmImportacaoXML::kItemGridEmpty);
            throw;
        }
        setEmptyGridText(f, TfrmImportacaoXML::kItemGridEmpty);
    } catch (const std::exception& e) {
        ui::error(f.ui(), std::string(kMsgErroAbrirXml) + e.what());
    }
}

namespace {
// Stays null until registered. attachScreenHandlers reads it for the button's visibility, so
// registering must come first.
InboxOpener inboxOpener = nullptr;
}  // namespace

void registerInboxOpener(InboxOpener opener) { inboxOpener = opener; }

void btnXMLClick(TfrmImportacaoXML& f) {
    try {
        const std::string folder = startFolder(f);
        const auto chosen = f.ui().chooseFile("Abrir", folder, "Arquivos XML (*.xml)");
        // A cancelled dialog changes nothing.
        if (!chosen) return;
        f.arquivoEscolhido = *chosen;
        // The waiting text only while the file is read: a grid left empty by a refused file
        // or a declined question must not claim a read is still going on.
        setEmptyGridText(f, kEmptyGridWaiting);
        try {
            readFile(f, *chosen, false);
        } catch (...) {
            setEmptyGridText(f, TfrmImportacaoXML::kItemGridEmpty);
            throw;
        }
        setEmptyGridText(f, TfrmImportacaoXML::kItemGridEmpty);
    } catch (const std::exception& e) {
        ui::error(f.ui(), std::string(kMsgErroAbrirXml) + e.what());
    }
}

void carregaArquivoSite(TfrmImportacaoXML& f, const std::string& path) {
    try {
        readFile(f, path, true);
    } catch (const std::exception& e) {
        ui::error(f.ui(), std::string(kMsgErroAbrirXml) + e.what());
    }
}

void btnCodForExit(TfrmImportacaoXML& f) {
    guarded(f, [&] {
        const std::string typed = std::string(store::trimmed(f.text(TfrmImportacaoXML::kBtnCodFor)));
        if (typed.empty()) {
            f.setText(TfrmImportacaoXML::kEdtFor, "");
            ui::information(f.ui(), kMsgInformeFornecedor);
            retemFoco(f, TfrmImportacaoXML::kBtnCodFor);
            return;
        }
        const std::string code = startup::rightAlignedCode(typed, 5);
        // The box shows the code in the padded form used by the query.
        f.setText(TfrmImportacaoXML::kBtnCodFor, code);
        store::SqlQuery q(f.dm.DB());
        q.add("select cgc_for, codigo_for, nome_for from FORNECED where codigo_for = :code");
        q.setParam("code", code);
        q.open();
        if (q.eof()) {
            ui::information(f.ui(), kMsgFornecedorNaoExiste);
            f.setText(TfrmImportacaoXML::kBtnCodFor, "");
            retemFoco(f, TfrmImportacaoXML::kBtnCodFor);
            return;
        }
        f.setText(TfrmImportacaoXML::kEdtFor, q.text("nome_for"));
        const std::string document = f.DocEmitente;
        // The supplier's cgc_for must equal the emitter's document exactly. A 14-character
        // document gets the CNPJ message, any other length the CPF one.
        if (q.text("cgc_for") != document) {
            ui::information(f.ui(), document.size() == 14 ? kMsgCnpjDiferente : kMsgCpfDiferente);
            retemFoco(f, TfrmImportacaoXML::kBtnCodFor);
        } else {
            f.setFocus(TfrmImportacaoXML::kItemGrid);
        }
    });
}

void btnCodForPropertiesButtonClick(TfrmImportacaoXML& f) {
    guarded(f, [&] {
        const std::string code = lookup::PesquisaFornecedor(f.ui(), false, f.dm.IBQAux());
        // An empty result means the search was cancelled.
        if (code.empty()) return;
        f.setText(TfrmImportacaoXML::kBtnCodFor, code);
        store::SqlQuery q(f.dm.DB());
        q.add("select nome_for from FORNECED where codigo_for = :code");
        q.setParam("code", code);
        q.open();
        f.setText(TfrmImportacaoXML::kEdtFor, q.eof() ? std::string() : q.text("nome_for"));
    });
}

void btnFilialExit(TfrmImportacaoXML& f) {
    // Without accounting integration the box is neither checked nor posted.
    if (!f.dm.settings.accountingIntegration()) return;
    guarded(f, [&] {
        store::SqlQuery q(f.dm.DB());
        q.add("select codigo_fil, nome_fil from CTFILIAL where CODIGO_FIL = :code");
        q.setParam("code", f.text(TfrmImportacaoXML::kBtnFilial));
        q.open();
        if (q.eof()) {
            f.setText(TfrmImportacaoXML::kBtnFilial, "");
            retemFoco(f, TfrmImportacaoXML::kBtnFilial);
            ui::information(f.ui(), kMsgFilialNaoCadastrada);
        }
        q.close();
        // Runs in both cases, so an unknown code posts an empty FILIAL to the header.
        postHeaderText(f, "FILIAL", f.text(TfrmImportacaoXML::kBtnFilial));
    });
}

void btnFilialPropertiesButtonClick(TfrmImportacaoXML& f) {
    guarded(f, [&] {
        store::SqlQuery q(f.dm.DB());
        q.add(" select inte_ct from dadossis ");
        q.open();
        // Reads the integration flag from the first dadossis row rather than from settings.
        const bool integration = !q.eof() && std::string(store::trimmed(q.text("inte_ct"))) == "S";
        q.close();
        if (!integration) return;
        const std::string code = lookup::PesquisaFilial(f.ui(), false, f.dm.IBQAux());
        if (!code.empty()) f.setText(TfrmImportacaoXML::kBtnFilial, code);
    });
}

void btnAliqFornecedorExit(TfrmImportacaoXML& f) {
    guarded(f, [&] {
        const std::string typed = std::string(store::trimmed(f.text(TfrmImportacaoXML::kBtnAliqFornecedor)));
        if (typed.empty()) return;
        // The box is rewritten with the three-character filled code used by the query.
        const std::string code = nfe::zeroFill(typed, 3, "Alíquota/Estado");
        f.setText(TfrmImportacaoXML::kBtnAliqFornecedor, code);
        store::SqlQuery q(f.dm.DB());
        q.add("select CODIGO_EST, UF_EST from SIESTEST where CODIGO_EST = :code");
        q.setParam("code", code);
        q.open();
        // An unknown code is cleared without holding the focus; a code from another state also
        // holds it.
        if (q.eof()) {
            ui::information(f.ui(), kMsgAliquotaNaoCadastrada);
            f.setText(TfrmImportacaoXML::kBtnAliqFornecedor, "");
        } else if (q.text("UF_EST") != f.text(TfrmImportacaoXML::kEdtEstado)) {
            ui::information(f.ui(), kMsgAliquotaOutroEstado);
            f.setText(TfrmImportacaoXML::kBtnAliqFornecedor, "");
            retemFoco(f, TfrmImportacaoXML::kBtnAliqFornecedor);
        }
    });
}

void btnAliqFornecedorPropertiesButtonClick(TfrmImportacaoXML& f) {
    guarded(f, [&] {
        const std::string state = f.text(TfrmImportacaoXML::kEdtEstado);
        store::SqlQuery q(f.dm.DB());
        q.add("select CODIGO_EST from SIESTEST where UF_EST = :uf");
        q.setParam("uf", state);
        q.open();
        const bool any = !q.eof();
        q.close();
        // With no rate registered for the state, the search is not opened.
        if (!any) {
            ui::information(f.ui(), std::string(kMsgCadastrarEstadoAliquota) + state + ".");
            return;
        }
        const std::string code =
            lookup::PesquisaEstado(f.ui(), false, f.dm.IBQAux(), "  UF_EST = " + lookup::sqlQuoted(state));
        if (!code.empty()) f.setText(TfrmImportacaoXML::kBtnAliqFornecedor, code);
    });
}

void edtDataExit(TfrmImportacaoXML& f) {
    guarded(f, [&] {
        // An unparsable date becomes today and holds the focus; either way the box's text is
        // posted to DTENT.
        if (!store::parseDate(f.text(TfrmImportacaoXML::kEdtData))) {
            f.setText(TfrmImportacaoXML::kEdtData, store::Date::today().toDmy());
            retemFoco(f, TfrmImportacaoXML::kEdtData);
        }
        postHeaderText(f, "DTENT", f.text(TfrmImportacaoXML::kEdtData));
    });
}

namespace {
// The default dialog is the product association.
ItemDialog itemDialog = abreAssociacao;
}  // namespace

void registerItemDialog(ItemDialog dialog) { itemDialog = dialog ? dialog : abreAssociacao; }

void abreItemDaGrade(TfrmImportacaoXML& f) {
    guarded(f, [&] {
        startup::TableObject& items = f.workTables.items();
        if (!items.isOpen()) return;
        f.refreshGrids();
        // Maps the displayed row to its row in the table; a negative value means no row is
        // selected.
        const int row = f.gridSourceRow(TfrmImportacaoXML::kItemGrid);  // the grid may be sorted
        if (row < 0) return;
        // Walks the natural order row by row; a row past the end opens nothing.
        items->setOrder("");
        items->first();
        for (int i = 0; i < row && !items->eof(); ++i) items->next();
        if (items->eof()) return;
        items->edit();
        itemDialog(f);
    });
}

void attachScreenHandlers(TfrmImportacaoXML& f) {
    f.onClick(TfrmImportacaoXML::kBtnXML, [&f] { btnXMLClick(f); });
    // The button's visibility is fixed here, at attach time.
    f.setVisible(TfrmImportacaoXML::kInboxButton, inboxOpener != nullptr);
    f.onClick(TfrmImportacaoXML::kInboxButton, [&f] {
        if (inboxOpener) inboxOpener(f);
    });
    f.onExit(TfrmImportacaoXML::kBtnCodFor, [&f] { btnCodForExit(f); });
    f.onButtonClick(TfrmImportacaoXML::kBtnCodFor, [&f] { btnCodForPropertiesButtonClick(f); });
    f.onExit(TfrmImportacaoXML::kBtnFilial, [&f] { btnFilialExit(f); });
    f.onButtonClick(TfrmImportacaoXML::kBtnFilial, [&f] { btnFilialPropertiesButtonClick(f); });
    f.onExit(TfrmImportacaoXML::kBtnAliqFornecedor, [&f] { btnAliqFornecedorExit(f); });
    f.onButtonClick(TfrmImportacaoXML::kBtnAliqFornecedor, [&f] { btnAliqFornecedorPropertiesButtonClick(f); });
    f.onExit(TfrmImportacaoXML::kEdtData, [&f] { edtDataExit(f); });
    // Enter and F8 handling on these five boxes; the movement-type box's exit handler is attached
    // elsewhere.
    for (const char* box : {TfrmImportacaoXML::kEdtTipoMov, TfrmImportacaoXML::kBtnFilial, TfrmImportacaoXML::kEdtData,
                            TfrmImportacaoXML::kBtnCodFor, TfrmImportacaoXML::kBtnAliqFornecedor})
        enterMovesOn(f, box);
    f.onClick(TfrmImportacaoXML::kItemGrid, [&f] { abreItemDaGrade(f); });
    // Enter on the grid opens the row as a click does and is consumed.
    f.onKeyDown(TfrmImportacaoXML::kItemGrid, [&f](ui::Key& key) {
        if (key != ui::Key::Enter) return;
        key = ui::Key::None;
        abreItemDaGrade(f);
    });
}

}  // namespace entry_import
