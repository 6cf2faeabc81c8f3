/*
 * Handlers of the CT-e screen: reading NF-e files (one chosen file, several added one at a time,
 * or a whole folder), removing an NF-e from the list, checking coded boxes against ERP tables, and
 * writing the CT-e to its work tables. Every read goes through carregaxml, and btnVariosXMLClick
 * compares cdsXML's size before and after the read to learn whether an NF-e was added. The folder
 * import sets sArquivo and ImportaDiretorio and then calls btnVariosXMLClick once per file.
 * btnImportarClick validates the screen, builds every row, and only then writes the tables and
 * closes the form. attachCteHandlers wires everything, wrapping most handlers in guarded.
 */
#include "freight_import/cte_screen_actions.h"

#include <algorithm>
#include <filesystem>

#include "entry_import/authenticity_check.h"
#include "entry_import/problem_list.h"
#include "entry_import/work_row.h"
#include "freight_import/cte_screen_model.h"
#include "freight_import/cte_sides.h"
#include "freight_import/cte_values.h"
#include "freight_import/freight_reader.h"
#include "freight_import/freight_tables.h"
#include "lookup/lookup_functions.h"
#include "nfe/nfe_values.h"
#include "startup/tool_ini.h"
#include "store/date.h"
#include "store/sql_connection.h"
#include "store/text.h"

namespace freight_import {

namespace {

namespace fs = std::filesystem;

// A handler's failure is shown in an error box and the screen stays as it was.
template <class Action>
void guarded(TfrmImportacaoNFeCTe& f, Action action) {
    try {
        action();
    } catch (const std::exception& e) {
        // Only std::exception is caught, and its message is shown as is; any other exception
        // passes through.
        ui::error(f.ui(), e.what());
    }
}

// The path remembered through startup::lastXmlPath in the program's folder; when it is empty,
// dialogFolder falls back to the last folder.
std::string caminho(const TfrmImportacaoNFeCTe& f) {
    return startup::lastXmlPath(f.dm.locations.programFolder);
}

void guardaCaminho(const TfrmImportacaoNFeCTe& f, const std::string& path) {
    startup::keepLastXmlPath(f.dm.locations.programFolder, path);
}

// The open dialog starts in its last folder when that exists (the program's folder the first
// time), unless CAMINHO names a path.
std::string dialogFolder(const TfrmImportacaoNFeCTe& f, const std::string& lastFolder) {
    std::error_code ec;
    // The error_code form of is_directory does not throw, so an unreachable path simply counts as
    // not a folder.
    std::string folder = !lastFolder.empty() && fs::is_directory(lastFolder, ec) ? lastFolder
                                                                                : f.dm.locations.programFolder.string();
    const std::string remembered = caminho(f);
    // A remembered path always wins. For example, with a last folder A and a remembered path B,
    // the dialog opens in B.
    if (!remembered.empty()) folder = remembered;
    return folder;
}

// The open dialog's last folder, for the next time it is shown.
std::string& lastDialogFolder() {
    // This is a function-local static, so it is shared by every opening of the screen within the
    // process. It starts empty, which makes the first dialog open in the program's folder.
    static std::string folder;
    return folder;
}

std::optional<std::string> chooseXml(TfrmImportacaoNFeCTe& f) {
    const auto chosen = f.ui().chooseFile("Abrir", dialogFolder(f, lastDialogFolder()), "Arquivos XML|*.xml");
    // Only a chosen file updates the folder; cancelling the dialog keeps the previous one.
    if (chosen) lastDialogFolder() = fs::path(*chosen).parent_path().string();
    return chosen;
}

void enableAfterRead(TfrmImportacaoNFeCTe& f) {
    for (const char* name : {Cte::kBtnImportar, Cte::kBtnTipoMov, Cte::kBtnVendedor, Cte::kBtnCodTransp,
                             Cte::kBtnCodRemetente, Cte::kBtnCodDest})
        f.setEnabled(name, true);
}

// Reads the chosen file; its failure is shown with the dialog's own words.
void readChosen(TfrmImportacaoNFeCTe& f, const std::string& path) {
    // The path is stored before the read. guardaCaminho runs only after carregaxml returns, so the
    // path of a file that failed is not remembered.
    f.arquivoDialogo = path;
    try {
        carregaxml(f);
        guardaCaminho(f, path);
    } catch (const std::exception& e) {
        // The failure is reported here and not rethrown. The callers therefore still enable the
        // buttons that follow a read.
        ui::error(f.ui(), std::string(kMsgErroAbrirXml) + e.what());
    }
}

void showTotals(TfrmImportacaoNFeCTe& f) {
    f.setText(Cte::kEdtVlrTotalNFe, moneyText(f.VlrTotalNFe));
    f.setText(Cte::kEdtVlrProdutos, moneyText(f.VlrProdutos));
    f.setText(Cte::kEdtPesoBruto, quantityText(f.PesoBruto));
    f.setText(Cte::kEdtPesoLiq, quantityText(f.PesoLiq));
    f.setText(Cte::kEdtQtdeVolume, quantityText(f.TotalVolume));
}

void enableSingleFile(TfrmImportacaoNFeCTe& f) {
    // With two or more NF-es in the list, single-file reading and the portal are disabled.
    // Removing NF-es down to one enables them again.
    const bool few = f.cdsXML.size() < 2;
    f.setEnabled(Cte::kBtnArquivoXML, few);
    f.setEnabled(Cte::kBtnImpSITE, few);
}

void listsChanged(TfrmImportacaoNFeCTe& f) { f.listsChanged(); }

double boxValue(const TfrmImportacaoNFeCTe& f, const char* box) {
    const auto v = boxNumber(f.text(box));
    // Throws with the box's name and its text; the caller's guarded wrapper shows the message.
    if (!v) throw std::runtime_error("Valor inválido em " + std::string(box) + ": \"" + f.text(box) + "\"");
    return *v;
}

// ---- party checks -----------------------------------------------------------------------

void clearSide(TfrmImportacaoNFeCTe& f, const Side& side) {
    // Clears all six boxes of the side, so nothing from an earlier client is left on screen.
    for (const char* box : {side.code, side.city, side.state, side.rate, side.status, side.name}) f.setText(box, "");
}

void clientExit(TfrmImportacaoNFeCTe& f, const Side& side, const std::string& cnpjXml, bool checkIdentity) {
    // 1.
    if (store::trimmed(f.text(side.code)).empty()) {
        // An empty code clears the whole side, including the name, city, state, rate and status
        // left by an earlier code.
        clearSide(f, side);
        return;
    }
    // 2.
    const std::string code = clientCode(f.text(side.code));
    // The box is rewritten with the code as clientCode returns it, and that same code is used in
    // the query.
    f.setText(side.code, code);
    store::SqlQuery q(f.dm.DB());
    q.add("select * from clientes where codigo_cli = :codigo");
    q.setParam("codigo", code);
    q.open();
    // 3.
    if (q.eof()) {
        // An unknown code empties and focuses only the code box; the name, city and other boxes
        // keep what they showed before.
        ui::information(f.ui(), kMsgClienteNaoCadastrado);
        f.setText(side.code, "");
        f.setFocus(side.code);
        return;
    }
    // 4.
    f.setText(side.name, q.text("nome_cli"));
    f.setText(side.city, q.text("cidade_cli"));
    f.setText(side.state, q.text("estado_cli"));
    // cod_est and cpf_cli are read only when the clientes row has those fields; otherwise their
    // values count as empty.
    f.setText(side.rate, q.hasField("cod_est") ? q.text("cod_est") : std::string());
    f.setText(side.status, q.text("status_cli"));
    // 5.
    if (!checkIdentity) return;
    const std::string cgc = q.text("cgc_cli");
    const std::string cpf = q.hasField("cpf_cli") ? q.text("cpf_cli") : std::string();
    // The CNPJ takes precedence: when cgc_cli is filled, only it is compared; otherwise cpf_cli is
    // compared. The comparison is exact text, so, for example, an empty cgc with cpf "123" against
    // an XML value of "123" passes.
    const bool differs = !cgc.empty() ? cgc != cnpjXml : cpf != cnpjXml;
    if (!differs) return;
    // The message names whichever document was compared, and a mismatch then clears the whole
    // side.
    ui::information(f.ui(), !cgc.empty() ? side.cnpjDiffers : side.cpfDiffers);
    clearSide(f, side);
    f.setFocus(side.code);
}

void rateExit(TfrmImportacaoNFeCTe& f, const Side& side) {
    // An empty rate box is allowed and is left unchecked.
    if (store::trimmed(f.text(side.rate)).empty()) return;
    // Pads the code to 3 characters. When zeroFilledCode gives no value, the code counts as not
    // found and no query runs.
    const auto code = zeroFilledCode(f.text(side.rate), 3);
    std::string uf;
    bool found = false;
    if (code) {
        f.setText(side.rate, *code);
        store::SqlQuery q(f.dm.DB());
        q.add("select uf_est from siestest where codigo_est = :codigo");
        q.setParam("codigo", *code);
        q.open();
        found = !q.eof();
        if (found) uf = q.text("uf_est");
    }
    // The rate must exist and its uf_est must equal the side's state box. Either failure clears
    // and refocuses the rate box.
    if (!found) {
        ui::information(f.ui(), side.rateUnknown);
    } else if (uf != f.text(side.state)) {
        ui::information(f.ui(), side.rateOtherState);
    } else {
        return;
    }
    f.setText(side.rate, "");
    f.setFocus(side.rate);
}

void rateSearch(TfrmImportacaoNFeCTe& f, const Side& side) {
    // The search's condition is the side's rateCondition completed with the quoted text of the
    // side's state box.
    const std::string chosen = lookup::PesquisaEstado(f.ui(), false, f.dm.IBQAux(),
                                                      side.rateCondition + lookup::sqlQuoted(f.text(side.state)));
    // An empty result, as on a cancelled search, leaves the box untouched.
    if (!chosen.empty()) f.setText(side.rate, chosen);
}

// A coded box: the number with leading zeros looked up by its key; true when found (the
// first row's fields are then in q).
bool lookUpCode(TfrmImportacaoNFeCTe& f, const char* box, int width, store::SqlQuery& q, const char* sql) {
    const auto code = zeroFilledCode(f.text(box), width);
    // Text that zeroFilledCode rejects counts as not found; the box is not rewritten and no query
    // runs.
    if (!code) return false;
    f.setText(box, *code);
    q.add(sql);
    q.setParam("codigo", *code);
    q.open();
    return !q.eof();
}

// Enter leaves the box (its check runs) and moves on; F8 opens the box's search where it has one
// (the state/rate boxes open theirs by the button only).
void enterMovesOn(TfrmImportacaoNFeCTe& f, const char* name, bool f8 = true) {
    f.onKeyDown(name, [&f, name, f8](ui::Key& key) {
        if (key == ui::Key::F8) {
            // F8 is swallowed in every box. Only SearchEdit boxes registered with f8 true press
            // their button.
            key = ui::Key::None;
            if (f8 && f.control(name).kind == ui::ControlKind::SearchEdit) f.press(name);
            return;
        }
        if (key != ui::Key::Enter) return;
        key = ui::Key::None;
        // The exit check runs first. Focus moves on only when the form is still open and the box
        // still has focus, so a check that moved focus elsewhere keeps it there.
        f.leave(name);
        if (f.closed() || f.focused() != name) return;
        f.focusNext();
    });
}

// What the authenticity check found in the signed NF-es of this CT-e; empty when nothing.
std::string authenticityProblems(const TfrmImportacaoNFeCTe& f) {
    std::string text;
    for (const NotaCte& n : f.cdsXML) {
        const std::string lines = entry_import::authenticityFindingLines(n.autenticidade);
        // NF-es without findings are skipped. Each entry is headed by its number and series, and
        // entries are separated by CRLF.
        if (lines.empty()) continue;
        text += (text.empty() ? "" : "\r\n") + std::string("NF-e ") + n.NUMERO_NF + " série " + n.SERIE_NF + ":\r\n" +
                lines;
    }
    // The heading is added only when at least one NF-e had findings.
    return text.empty() ? text : std::string(kProblemasAutenticidadeNotas) + "\r\n \r\n" + text;
}

}  // namespace

// ---- files --------------------------------------------------------------------------------

void btnArquivoXMLClick(TfrmImportacaoNFeCTe& f) {
    // 1.
    f.cdsXML.clear();
    // A single-file read discards every NF-e, item and running total already gathered, along with
    // the sender and recipient CNPJs.
    f.cdsProdutos.clear();
    f.VlrProdutos = f.VlrTotalNFe = f.PesoBruto = f.PesoLiq = f.TotalVolume = 0;
    f.CNPJRem.clear();
    f.CNPJDest.clear();
    // The lists are refreshed at once, so the grid is empty while the dialog is open and the file
    // is read.
    listsChanged(f);
    bool read = false;
    if (!f.sArquivo.empty()) {
        // 2. A file handed in by the portal retrieval.
        read = true;
        // A portal file is read under guarded, so a failure shows the plain message without the
        // kMsgErroAbrirXml prefix that readChosen adds.
        guarded(f, [&f] { carregaxml(f); });
    } else {
        // 3.
        f.Importado = false;
        if (const auto chosen = chooseXml(f)) {
            read = true;
            readChosen(f, *chosen);
        }
    }
    // 4.
    if (read) {
        // The buttons are enabled after any attempted read, even a failed one. Focus goes to the
        // movement type only when Importado is still false.
        enableAfterRead(f);
        if (!f.Importado) f.setFocus(Cte::kBtnTipoMov);
    }
    // 5.
    if (!f.text(Cte::kEdtChaveNFe).empty()) {
        // The add and remove buttons are enabled only when the NF-e key box is filled; with the
        // box empty they keep their previous state.
        f.setEnabled(Cte::kBtnVariosXML, true);
        f.setEnabled(Cte::kBtnExcluirXML, true);
    }
    listsChanged(f);
}

void btnVariosXMLClick(TfrmImportacaoNFeCTe& f) {
    // The size before the read tells step 3 whether this call added an NF-e.
    const std::size_t before = f.cdsXML.size();
    // 1.
    if (!f.sArquivo.empty()) {
        // This exception is not caught here: both the button's guarded wrapper and the folder loop
        // catch it.
        carregaxml(f);  // a folder import reports the failure and ends
        enableAfterRead(f);
    } else {
        f.Importado = false;
        if (const auto chosen = chooseXml(f)) {
            readChosen(f, *chosen);
            enableAfterRead(f);
            if (!f.Importado) f.setFocus(Cte::kBtnTipoMov);
        }
    }
    // 2.
    showTotals(f);
    // 3.
    if (f.cdsXML.size() > before) {
        // The boxes of the NF-e just added are copied into fields before step 4 clears them.
        // btnImportarClick falls back to these kept values whenever a box is empty.
        f.EmissaoNFe = f.text(Cte::kEdtEmissaoNFe);
        f.CfopNFe = f.text(Cte::kEdtCfopNFe);
        f.QtdeNFe = f.text(Cte::kEdtQtdeNFe);
        f.ModeloNFe = f.text(Cte::kEdtModeloNFe);
        f.SerieNFe = f.text(Cte::kEdtSerieNFe);
        f.Marca = f.text(Cte::kEdtMarca);
        f.ChaveNFe = f.text(Cte::kEdtChaveNFe);
        f.NumeroNFe = f.text(Cte::kEdtNumeroNFe);
    }
    // 4.
    for (const char* box : {Cte::kEdtEmissaoNFe, Cte::kEdtCfopNFe, Cte::kEdtQtdeNFe, Cte::kEdtModeloNFe,
                            Cte::kEdtNumeroNFe, Cte::kEdtSerieNFe, Cte::kEdtMarca, Cte::kEdtChaveNFe})
        f.setText(box, "");
    // 5.
    enableSingleFile(f);
    // Step 4 clears the detail boxes after every call. During a folder import the grid is
    // refreshed only once, at the end of the loop.
    if (!f.ImportaDiretorio) listsChanged(f);
}

void btnExcluirXMLClick(TfrmImportacaoNFeCTe& f) {
    // 1.
    if (f.cdsXML.size() < 2) {
        // The last NF-e cannot be removed; with fewer than two in the list, nothing changes.
        ui::information(f.ui(), kMsgExclusaoTodas);
        return;
    }
    // 2.
    // The NF-e of the grid's current row, or of its first row shown when none is current; none
    // when the filter row hides them all.
    const ui::GridRows& shown = f.gridRows(Cte::kGridNotas);
    int current = f.gridSourceRow(Cte::kGridNotas);
    // A negative result means the grid has no current row, so the first shown row is tried; a
    // negative result there means no row is shown.
    if (current < 0) current = shown.sourceRow(0);
    // An out-of-range source row is ignored without any message.
    if (current < 0 || current >= static_cast<int>(f.cdsXML.size())) return;
    // The row is copied because the erase below would invalidate a reference into cdsXML.
    const NotaCte row = f.cdsXML[static_cast<std::size_t>(current)];
    // Each total is reduced in two places: the box from its shown text and the field from its
    // running value. For example, a box showing 150 and a PESO_NFE of 50 gives 100, and the two
    // can differ if the box was edited.
    f.setText(Cte::kEdtPesoBruto, quantityText(boxValue(f, Cte::kEdtPesoBruto) - row.PESO_NFE));
    f.PesoBruto -= row.PESO_NFE;
    f.setText(Cte::kEdtPesoLiq, quantityText(boxValue(f, Cte::kEdtPesoLiq) - row.PESO_LIQ));
    f.PesoLiq -= row.PESO_LIQ;
    f.setText(Cte::kEdtVlrTotalNFe, moneyText(boxValue(f, Cte::kEdtVlrTotalNFe) - row.VALOR_NFE));
    f.VlrTotalNFe -= row.VALOR_NFE;
    f.setText(Cte::kEdtVlrProdutos, moneyText(boxValue(f, Cte::kEdtVlrProdutos) - row.VLR_PROD));
    f.VlrProdutos -= row.VLR_PROD;
    f.setText(Cte::kEdtQtdeVolume, quantityText(boxValue(f, Cte::kEdtQtdeVolume) - row.VOLUME));
    f.TotalVolume -= row.VOLUME;
    f.cdsXML.erase(f.cdsXML.begin() + current);
    // The row below takes the deleted one's place (the one above when it was the last).
    f.setItemIndex(Cte::kGridNotas, std::max(f.control(Cte::kGridNotas).itemIndex, 0));
    // 3.
    enableSingleFile(f);
    listsChanged(f);
}

void btnVisualizaDirClick(TfrmImportacaoNFeCTe& f) {
    // The folder is taken trimmed, so a box holding only spaces counts as empty.
    const std::string folder = std::string(store::trimmed(f.text(Cte::kEdtDir)));
    // 1.
    if (folder.empty()) {
        // The hint stays up for 3000 ms.
        f.ui().balloonHint(Cte::kEdtDir, kMsgEscolherDiretorio, 3000);
        f.setFocus(Cte::kEdtDir);
        return;
    }
    // 2.
    f.ImportaDiretorio = true;
    f.setEnabled(Cte::kBtnImportar, true);
    for (const char* box :
         {Cte::kBtnTipoMov, Cte::kBtnVendedor, Cte::kBtnCodTransp, Cte::kBtnCodRemetente, Cte::kBtnCodDest})
        f.setEnabled(box, true);
    // The folder is remembered before any file is read. A failure to store it is shown but does
    // not stop the import.
    guarded(f, [&] { guardaCaminho(f, folder); });

    // 3. Every *.xml of the folder (any letter case of the extension), in name order.
    std::vector<fs::path> files;
    std::error_code ec;
    // An error opening or walking the folder ends the listing silently; when nothing was found,
    // this leads to kMsgNenhumXml.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (store::lowerCase(it->path().extension().string()) != ".xml") continue;
        files.push_back(it->path());
    }
    // Paths sort lexicographically, so "a10.xml" comes before "a2.xml".
    std::sort(files.begin(), files.end());
    const int total = static_cast<int>(files.size());
    int lidos = 0;
    const char* kProgress = "Importando XML do diretório...";
    // The progress bar is shown only when the folder holds XML files.
    if (total > 0) f.ui().progress(kProgress, 0, total);
    for (const fs::path& file : files) {
        f.sArquivo = file.string();
        try {
            // sArquivo is set, so btnVariosXMLClick opens no dialog. The first exception stops the
            // loop and leaves the remaining files unread.
            btnVariosXMLClick(f);
        } catch (const std::exception& e) {
            ui::error(f.ui(), std::string(e.what()) + "\r\nArquivo: " + file.string());
            break;
        }
        ++lidos;
        // progress returns false when the person cancels. The message then counts the files
        // already read, for example "3 de 10".
        if (!f.ui().progress(kProgress, lidos, total)) {
            ui::information(f.ui(), std::string(kMsgImportacaoCancelada) + std::to_string(lidos) + " de " +
                                        std::to_string(total) + " arquivos lidos.");
            break;
        }
    }
    // When the loop stopped early, this moves the bar to its end.
    if (total > 0 && lidos < total) f.ui().progress(kProgress, total, total);

    // 4.
    f.sArquivo.clear();
    // sArquivo was just cleared, so a later single or multi-file button opens the dialog instead
    // of rereading the folder's last file.
    f.setEnabled(Cte::kBtnVisualizaDir, false);
    f.setEnabled(Cte::kBtnVariosXML, true);
    f.setEnabled(Cte::kBtnExcluirXML, true);
    f.ImportaDiretorio = false;
    showTotals(f);
    f.listsChanged(static_cast<int>(f.cdsXML.size()) - 1);  // the NF-e read last is the current one
    // Even with no files, the buttons above were enabled and the folder was remembered.
    if (total == 0) {
        ui::information(f.ui(), kMsgNenhumXml);
        f.setFocus(Cte::kEdtDir);
    }
}

void edtDirExit(TfrmImportacaoNFeCTe& f) {
    const std::string folder = f.text(Cte::kEdtDir);
    std::error_code ec;
    // An empty box is accepted; only a non-empty path that is not an existing folder is refused
    // and cleared.
    if (folder.empty() || fs::is_directory(folder, ec)) return;
    ui::information(f.ui(), kMsgDiretorioNaoExiste);
    f.setText(Cte::kEdtDir, "");
    f.setFocus(Cte::kEdtDir);
}

// ---- checks -------------------------------------------------------------------------------

void btnCodRemetenteExit(TfrmImportacaoNFeCTe& f) { clientExit(f, kSender, f.cnpjRemetente, true); }

void btnCodDestExit(TfrmImportacaoNFeCTe& f) {
    // The recipient's document is compared with the XML only when the destination company is not
    // fixed.
    clientExit(f, kRecipient, f.cnpjDestinatario, !f.empresaDestinoFixo());
    // This runs after clientExit, so when Importar is enabled it takes the focus even after
    // clientExit has focused the code box on a refusal.
    if (f.enabled(Cte::kBtnImportar)) f.setFocus(Cte::kBtnImportar);
}

void btnEstRemetenteExit(TfrmImportacaoNFeCTe& f) { rateExit(f, kSender); }
void btnEstDestinatarioExit(TfrmImportacaoNFeCTe& f) { rateExit(f, kRecipient); }
void btnEstRemetentePropertiesButtonClick(TfrmImportacaoNFeCTe& f) { rateSearch(f, kSender); }
void btnEstDestinatarioPropertiesButtonClick(TfrmImportacaoNFeCTe& f) { rateSearch(f, kRecipient); }

void btnTipoMovExit(TfrmImportacaoNFeCTe& f) {
    // An empty type shows a reminder only; nothing is cleared and focus is not forced back.
    if (store::trimmed(f.text(Cte::kBtnTipoMov)).empty()) {
        ui::information(f.ui(), kMsgInformeNatureza);
        return;
    }
    store::SqlQuery q(f.dm.DB());
    // The code is padded to 4 characters, and the CFOP shown is the type's cod_cfo_tm.
    if (!lookUpCode(f, Cte::kBtnTipoMov, 4, q, "select desc_tm, cod_cfo_tm from tipomov where codigo_tm = :codigo")) {
        ui::information(f.ui(), kMsgNaturezaNaoCadastrada);
        // The description and CFOP shown belonged to the code just refused.
        for (const char* box : {Cte::kBtnTipoMov, Cte::kEdtDescTipoMov, Cte::kEdtCfopTipoMov}) f.setText(box, "");
        f.setFocus(Cte::kBtnTipoMov);
        return;
    }
    f.setText(Cte::kEdtDescTipoMov, q.text("desc_tm"));
    f.setText(Cte::kEdtCfopTipoMov, q.text("cod_cfo_tm"));
}

void btnVendedorExit(TfrmImportacaoNFeCTe& f) {
    if (store::trimmed(f.text(Cte::kBtnVendedor)).empty()) return;
    store::SqlQuery q(f.dm.DB());
    // The code is padded to 5 characters. On a refusal, only the name is cleared and the typed
    // code stays.
    if (!lookUpCode(f, Cte::kBtnVendedor, 5, q, "select nome_ven from vendedor where codigo_ven = :codigo")) {
        ui::information(f.ui(), kMsgVendedorNaoCadastrado);
        f.setText(Cte::kEdtDescVendedor, "");
        return;
    }
    f.setText(Cte::kEdtDescVendedor, q.text("nome_ven"));
}

void btnCodTranspExit(TfrmImportacaoNFeCTe& f) {
    if (store::trimmed(f.text(Cte::kBtnCodTransp)).empty()) return;
    store::SqlQuery q(f.dm.DB());
    // On a refusal, only the code is cleared; the name shown for an earlier code stays.
    if (!lookUpCode(f, Cte::kBtnCodTransp, 5, q, "select nome_tra from siesttra where codigo_tra = :codigo")) {
        ui::information(f.ui(), kMsgTransportadorNaoCadastrado);
        f.setText(Cte::kBtnCodTransp, "");
        return;
    }
    f.setText(Cte::kEdtDescTransportador, q.text("nome_tra"));
}

void edtPrevEntregaExit(TfrmImportacaoNFeCTe& f) {
    // Focus jumps to the sender only on the first page (itemIndex 0) and only when the sender box
    // is enabled.
    if (f.enabled(Cte::kBtnCodRemetente) && f.control(Cte::kPageControl).itemIndex == 0)
        f.setFocus(Cte::kBtnCodRemetente);
}

// ---- import -------------------------------------------------------------------------------

void btnImportarClick(TfrmImportacaoNFeCTe& f) {
    // 1-2.
    if (store::trimmed(f.text(Cte::kBtnCodRemetente)).empty()) {
        // The sender and recipient codes are required, and blanks alone count as empty.
        ui::information(f.ui(), kMsgInformeRemetente);
        f.setFocus(Cte::kBtnCodRemetente);
        return;
    }
    if (store::trimmed(f.text(Cte::kBtnCodDest)).empty()) {
        ui::information(f.ui(), kMsgInformeDestinatario);
        f.setFocus(Cte::kBtnCodDest);
        return;
    }
    // 3. Dates the ERP could not store are refused here rather than written blank.
    const std::string emissao = std::string(store::trimmed(f.text(Cte::kEdtEmissaoCTe)));
    const std::string previsao = std::string(store::trimmed(f.text(Cte::kEdtPrevEntrega)));
    const auto dataEmissao = store::parseDate(emissao);
    // An empty date is allowed; only non-empty text that parseDate rejects stops the import here.
    if (!emissao.empty() && !dataEmissao) {
        ui::information(f.ui(), "Data de Emissão inválida!");
        f.setFocus(Cte::kEdtEmissaoCTe);
        return;
    }
    const auto dataPrevisao = store::parseDate(previsao);
    if (!previsao.empty() && !dataPrevisao) {
        ui::information(f.ui(), "Previsão de Entrega inválida!");
        f.setFocus(Cte::kEdtPrevEntrega);
        return;
    }
    // Delivery before emission is refused only when both dates parse; equal dates pass.
    if (dataPrevisao && dataEmissao && *dataPrevisao < *dataEmissao) {
        ui::information(f.ui(), kMsgPrevisaoMenor);
        f.setFocus(Cte::kEdtPrevEntrega);
        return;
    }

    // Information only, as in the entry import: the person has already answered for each file.
    if (const std::string problems = authenticityProblems(f); !problems.empty())
        entry_import::mostraRetorno(f.ui(), problems);

    // The findings are shown without stopping the import. Everything below is built and checked
    // before any table is touched, so a bad number writes nothing.
    guarded(f, [&f] {
        // Returns the box's text, or the value btnVariosXMLClick kept when the box is empty,
        // because those boxes are cleared after each added file.
        auto orKept = [&f](const char* box, const std::string& kept) {
            const std::string t = f.text(box);
            return t.empty() ? kept : t;
        };
        // Throws on text boxNumber refuses, naming the field; guarded shows it and the form stays
        // open.
        auto numberOf = [](const std::string& text, const char* what) {
            const auto v = boxNumber(text);
            if (!v) throw std::runtime_error(std::string("Valor inválido em ") + what + ": \"" + text + "\"");
            return *v;
        };
        // Takes at most n leading characters of the combo text, fewer when the text is shorter.
        auto first = [&f](const char* list, std::size_t n) {
            const std::string t = f.text(list);
            return t.substr(0, std::min(n, t.size()));
        };
        entry_import::WorkRow row;
        row.set("CDFIS_CRT", f.text(Cte::kEdtCfopTipoMov));
        row.set("DATA_CRT", f.text(Cte::kEdtEmissaoCTe));
        row.set("DT_P_ENT", f.text(Cte::kEdtPrevEntrega));
        row.set("REMETENTE", f.text(Cte::kBtnCodRemetente));
        row.set("DESTINATA", f.text(Cte::kBtnCodDest));
        row.set("TIPO_MOV", f.text(Cte::kBtnTipoMov));
        row.set("NAT_CARGA", f.text(Cte::kEdtNaturezaCarga));
        row.set("QTDE", numberOf(orKept(Cte::kEdtQtdeNFe, f.QtdeNFe), "Quantidade"));
        row.set("ESPECIE", f.text(Cte::kEdtEspecie));
        row.set("NFISCAL", orKept(Cte::kEdtNumeroNFe, f.NumeroNFe));
        // The NF-e model is always written as "55", whatever the model box shows.
        row.set("MODELO_NF", "55");
        row.set("DTEM_NF", orKept(Cte::kEdtEmissaoNFe, f.EmissaoNFe));
        row.set("SERIE_NF", orKept(Cte::kEdtSerieNFe, f.SerieNFe));
        row.set("CODVEND1", f.text(Cte::kBtnVendedor));
        row.set("VLPROD_NF", numberOf(f.text(Cte::kEdtVlrProdutos), "Valor dos Produtos"));
        row.set("VALOR", numberOf(f.text(Cte::kEdtVlrTotalNFe), "Valor Total"));
        // Empty weight boxes fall back to the running totals. The same gross weight fills both
        // PBRUTO_NF and PESO.
        const double bruto =
            f.text(Cte::kEdtPesoBruto).empty() ? f.PesoBruto : numberOf(f.text(Cte::kEdtPesoBruto), "Peso Bruto");
        row.set("PBRUTO_NF", bruto);
        row.set("PLIQ_NF",
                f.text(Cte::kEdtPesoLiq).empty() ? f.PesoLiq : numberOf(f.text(Cte::kEdtPesoLiq), "Peso Líquido"));
        row.set("PESO", bruto);
        row.set("QTDVOL_NF", numberOf(f.text(Cte::kEdtQtdeVolume), "Quantidade/Volume"));
        row.set("CHAVE_NFE", orKept(Cte::kEdtChaveNFe, f.ChaveNFe));
        row.set("CFOP_NF", orKept(Cte::kEdtCfopNFe, f.CfopNFe));
        row.set("MARCA", orKept(Cte::kEdtMarca, f.Marca));
        row.set("VR_FRETE", numberOf(f.text(Cte::kEdtVlrFrete), "Valor do Frete"));
        row.set("COD_TRANS", f.text(Cte::kBtnCodTransp));
        row.set("PLACA_TRA", f.text(Cte::kEdtPlaca));
        row.set("FRETE_CRT", first(Cte::kCbbFrete, 1));
        row.set("FAT_CONS", first(Cte::kCbbFaturar, 1));
        // TIPO_EMIS and TIPO_SERV both take the first character of the same combo.
        row.set("TIPO_EMIS", first(Cte::kCbbTipoTransp, 1));
        row.set("TIPO_SERV", first(Cte::kCbbTipoTransp, 1));
        row.set("CST_ICM", first(Cte::kCbbCST, 2));
        // Each row is checked against its table's layout here, before either table is opened.
        row.checkFits(xdadosctLayout());
        std::vector<entry_import::WorkRow> notas;
        for (const NotaCte& n : f.cdsXML) {
            entry_import::WorkRow r;
            r.set("NUMERO_NF", n.NUMERO_NF);
            r.set("SERIE_NF", n.SERIE_NF);
            r.set("DATA_NF", n.DATA_NF);
            r.set("CHAVE_NFE", n.CHAVE_NFE);
            r.set("PESO_BRU", n.PESO_NFE);
            r.set("PESO_LIQ", n.PESO_LIQ);
            r.set("VLR_PROD", n.VLR_PROD);
            r.set("VLR_NFE", n.VALOR_NFE);
            r.set("VOLUME", n.VOLUME);
            r.checkFits(xnotasctLayout());
            notas.push_back(std::move(r));
        }

        // 4.
        startup::TableObject& dados = f.dm.ibdxDadosCTe;
        // Zapping needs exclusive access, so the table is reopened exclusively, emptied, and then
        // reopened shared to append its single header row.
        dados.close();
        dados.open(store::OpenMode::Exclusive);
        dados->zap();
        dados.close();
        dados.open(store::OpenMode::Shared);
        dados->append();
        row.writeTo(dados.table());
        dados.post();
        dados.close();
        // 5.
        startup::TableObject& xnotas = f.dm.ibdXNOTASCT;
        xnotas.close();
        // XNOTASCT is not emptied here; the NF-e rows are appended to whatever it already holds.
        xnotas.open(store::OpenMode::Shared);
        for (const entry_import::WorkRow& r : notas) {
            xnotas->append();
            r.writeTo(xnotas.table());
            xnotas.post();
        }
        xnotas.close();
        // 6.
        f.importConfirmed = true;
        f.setEnabled(Cte::kBtnImportar, false);
        f.close();
    });
}

// ---- wiring -------------------------------------------------------------------------------

void attachCteHandlers(TfrmImportacaoNFeCTe& f) {
    // btnArquivoXMLClick, btnVisualizaDirClick and btnImportarClick are wired without guarded;
    // each catches its read or write failures itself.
    f.onClick(Cte::kBtnFechar, [&f] { f.btnFecharClick(); });
    attachCtePortalHandlers(f);
    f.onClick(Cte::kBtnArquivoXML, [&f] { btnArquivoXMLClick(f); });
    f.onClick(Cte::kBtnVariosXML, [&f] { guarded(f, [&f] { btnVariosXMLClick(f); }); });
    f.onClick(Cte::kBtnExcluirXML, [&f] { guarded(f, [&f] { btnExcluirXMLClick(f); }); });
    f.onClick(Cte::kBtnVisualizaDir, [&f] { btnVisualizaDirClick(f); });
    f.onClick(Cte::kBtnImportar, [&f] { btnImportarClick(f); });
    f.onExit(Cte::kEdtDir, [&f] { edtDirExit(f); });
    // The folder dialog starts at the box's text, and a cancelled dialog leaves the box unchanged.
    f.onButtonClick(Cte::kEdtDir, [&f] {
        if (const auto chosen = f.ui().chooseFolder("Selecione o diretório", f.text(Cte::kEdtDir)))
            f.setText(Cte::kEdtDir, *chosen);
    });

    f.onExit(Cte::kBtnCodRemetente, [&f] { guarded(f, [&f] { btnCodRemetenteExit(f); }); });
    f.onExit(Cte::kBtnCodDest, [&f] { guarded(f, [&f] { btnCodDestExit(f); }); });
    for (const char* box : {Cte::kBtnCodRemetente, Cte::kBtnCodDest})
        f.onButtonClick(box, [&f, box] {
            // Unlike the other searches, the client search's result replaces the box even when it
            // is empty.
            guarded(f, [&f, box] { f.setText(box, lookup::PesquisaCliente(f.ui(), false, f.dm.IBQAux())); });
        });
    f.onExit(Cte::kBtnEstRemetente, [&f] { guarded(f, [&f] { btnEstRemetenteExit(f); }); });
    f.onExit(Cte::kBtnEstDestinatario, [&f] { guarded(f, [&f] { btnEstDestinatarioExit(f); }); });
    f.onButtonClick(Cte::kBtnEstRemetente, [&f] { guarded(f, [&f] { btnEstRemetentePropertiesButtonClick(f); }); });
    f.onButtonClick(Cte::kBtnEstDestinatario,
                    [&f] { guarded(f, [&f] { btnEstDestinatarioPropertiesButtonClick(f); }); });

    f.onExit(Cte::kBtnTipoMov, [&f] { guarded(f, [&f] { btnTipoMovExit(f); }); });
    f.onButtonClick(Cte::kBtnTipoMov, [&f] {
        guarded(f, [&f] {
            // Only movement types whose CFOP starts with 5 or 6 are offered.
            const std::string code = lookup::PesquisaTipoMovimento(
                f.ui(), f.dm.IBQAux(), " substring(cod_cfo_tm,1,1) = '5' or substring(cod_cfo_tm,1,1) = '6' ");
            if (!code.empty()) f.setText(Cte::kBtnTipoMov, code);
        });
    });
    f.onExit(Cte::kBtnVendedor, [&f] { guarded(f, [&f] { btnVendedorExit(f); }); });
    f.onButtonClick(Cte::kBtnVendedor, [&f] {
        guarded(f, [&f] {
            const std::string code = lookup::PesquisaVendedor(f.ui(), false, f.dm.IBQAux());
            if (!code.empty()) f.setText(Cte::kBtnVendedor, code);
        });
    });
    f.onExit(Cte::kBtnCodTransp, [&f] { guarded(f, [&f] { btnCodTranspExit(f); }); });
    f.onButtonClick(Cte::kBtnCodTransp, [&f] {
        guarded(f, [&f] {
            const std::string code = lookup::PesquisaTransportador(f.ui(), false, f.dm.IBQAux());
            if (!code.empty()) f.setText(Cte::kBtnCodTransp, code);
        });
    });
    f.onExit(Cte::kEdtPrevEntrega, [&f] { edtPrevEntregaExit(f); });

    for (const char* box :
         {Cte::kBtnTipoMov, Cte::kEdtEmissaoCTe, Cte::kBtnVendedor, Cte::kBtnCodTransp, Cte::kEdtVlrFrete,
          Cte::kEdtPrevEntrega, Cte::kBtnCodRemetente, Cte::kBtnCodDest, Cte::kEdtDir})
        enterMovesOn(f, box);
    // The rate boxes get Enter handling but no F8 search; their search opens from the button only.
    enterMovesOn(f, Cte::kBtnEstRemetente, false);
    enterMovesOn(f, Cte::kBtnEstDestinatario, false);
}

}  // namespace freight_import
