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
#include "startup/ini_file.h"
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
        ui::error(f.ui(), e.what());
    }
}

std::string caminho(const TfrmImportacaoNFeCTe& f) {
    return std::string(store::trimmed(startup::IniFile(f.iniPath()).readString("DIRETORIO", "CAMINHO")));
}

void guardaCaminho(const TfrmImportacaoNFeCTe& f, const std::string& path) {
    startup::IniFile(f.iniPath()).writeString("DIRETORIO", "CAMINHO", path);
}

// The open dialog starts in its last folder when that exists (the program's folder the first
// time), unless CAMINHO names a path.
std::string dialogFolder(const TfrmImportacaoNFeCTe& f, const std::string& lastFolder) {
    std::error_code ec;
    std::string folder = !lastFolder.empty() && fs::is_directory(lastFolder, ec) ? lastFolder
                                                                                : f.dm.locations.programFolder.string();
    const std::string remembered = caminho(f);
    if (!remembered.empty()) folder = remembered;
    return folder;
}

// The open dialog's last folder, for the next time it is shown.
std::string& lastDialogFolder() {
    static std::string folder;
    return folder;
}

std::optional<std::string> chooseXml(TfrmImportacaoNFeCTe& f) {
    const auto chosen = f.ui().chooseFile("Abrir", dialogFolder(f, lastDialogFolder()), "Arquivos XML|*.xml");
    if (chosen) lastDialogFolder() = fs::path(*chosen).parent_path().string();
    return chosen;
}

void enableAfterRead(TfrmImportacaoNFeCTe& f) {
    for (const char* name : {TfrmImportacaoNFeCTe::kBtnImportar, TfrmImportacaoNFeCTe::kBtnTipoMov, TfrmImportacaoNFeCTe::kBtnVendedor, TfrmImportacaoNFeCTe::kBtnCodTransp, TfrmImportacaoNFeCTe::kBtnCodRemetente, TfrmImportacaoNFeCTe::kBtnCodDest})
        f.setEnabled(name, true);
}

// Reads the chosen file; its failure is shown with the dialog's own words.
void readChosen(TfrmImportacaoNFeCTe& f, const std::string& path) {
    f.arquivoDialogo = path;
    try {
        carregaxml(f);
        guardaCaminho(f, path);
    } catch (const std::exception& e) {
        ui::error(f.ui(), std::string(kMsgErroAbrirXml) + e.what());
    }
}

void showTotals(TfrmImportacaoNFeCTe& f) {
    f.setText(TfrmImportacaoNFeCTe::kEdtVlrTotalNFe, moneyText(f.VlrTotalNFe));
    f.setText(TfrmImportacaoNFeCTe::kEdtVlrProdutos, moneyText(f.VlrProdutos));
    f.setText(TfrmImportacaoNFeCTe::kEdtPesoBruto, quantityText(f.PesoBruto));
    f.setText(TfrmImportacaoNFeCTe::kEdtPesoLiq, quantityText(f.PesoLiq));
    f.setText(TfrmImportacaoNFeCTe::kEdtQtdeVolume, quantityText(f.TotalVolume));
}

void enableSingleFile(TfrmImportacaoNFeCTe& f) {
    const bool few = f.cdsXML.size() < 2;
    f.setEnabled(TfrmImportacaoNFeCTe::kBtnArquivoXML, few);
    f.setEnabled(TfrmImportacaoNFeCTe::kBtnImpSITE, few);
}

void listsChanged(TfrmImportacaoNFeCTe& f) { f.listsChanged(); }

double boxValue(const TfrmImportacaoNFeCTe& f, const char* box) {
    const auto v = boxNumber(f.text(box));
    if (!v) throw std::runtime_error("Valor inválido em " + std::string(box) + ": \"" + f.text(box) + "\"");
    return *v;
}

// ---- party checks -----------------------------------------------------------------------

void clearSide(TfrmImportacaoNFeCTe& f, const Side& side) {
    for (const char* box : {side.code, side.city, side.state, side.rate, side.status, side.name}) f.setText(box, "");
}

void clientExit(TfrmImportacaoNFeCTe& f, const Side& side, const std::string& cnpjXml, bool checkIdentity) {
    // 1.
    if (store::trimmed(f.text(side.code)).empty()) {
        clearSide(f, side);
        return;
    }
    // 2.
    const std::string code = clientCode(f.text(side.code));
    f.setText(side.code, code);
    store::SqlQuery q(f.dm.DB());
    q.add("select * from clientes where codigo_cli = :codigo");
    q.setParam("codigo", code);
    q.open();
    // 3.
    if (q.eof()) {
        ui::information(f.ui(), kMsgClienteNaoCadastrado);
        f.setText(side.code, "");
        f.setFocus(side.code);
        return;
    }
    // 4.
    f.setText(side.name, q.text("nome_cli"));
    f.setText(side.city, q.text("cidade_cli"));
    f.setText(side.state, q.text("estado_cli"));
    f.setText(side.rate, q.hasField("cod_est") ? q.text("cod_est") : std::string());
    f.setText(side.status, q.text("status_cli"));
    // 5.
    if (!checkIdentity) return;
    const std::string cgc = q.text("cgc_cli");
    const std::string cpf = q.hasField("cpf_cli") ? q.text("cpf_cli") : std::string();
    const bool differs = !cgc.empty() ? cgc != cnpjXml : cpf != cnpjXml;
    if (!differs) return;
    ui::information(f.ui(), !cgc.empty() ? side.cnpjDiffers : side.cpfDiffers);
    clearSide(f, side);
    f.setFocus(side.code);
}

void rateExit(TfrmImportacaoNFeCTe& f, const Side& side) {
    if (store::trimmed(f.text(side.rate)).empty()) return;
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
    const std::string chosen = lookup::PesquisaEstado(f.ui(), false, f.dm.IBQAux(),
                                                      side.rateCondition + lookup::sqlQuoted(f.text(side.state)));
    if (!chosen.empty()) f.setText(side.rate, chosen);
}

// A coded box: the number with leading zeros looked up by its key; true when found (the
// first row's fields are then in q).
bool lookUpCode(TfrmImportacaoNFeCTe& f, const char* box, int width, store::SqlQuery& q, const char* sql) {
    const auto code = zeroFilledCode(f.text(box), width);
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
            key = ui::Key::None;
            if (f8 && f.control(name).kind == ui::ControlKind::SearchEdit) f.press(name);
            return;
        }
        if (key != ui::Key::Enter) return;
        key = ui::Key::None;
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
        if (lines.empty()) continue;
        text += (text.empty() ? "" : "\r\n") + std::string("NF-e ") + n.NUMERO_NF + " série " + n.SERIE_NF + ":\r\n" +
                lines;
    }
    return text.empty() ? text : std::string(kProblemasAutenticidadeNotas) + "\r\n \r\n" + text;
}

}  // namespace

// ---- files --------------------------------------------------------------------------------

void btnArquivoXMLClick(TfrmImportacaoNFeCTe& f) {
    // 1.
    f.cdsXML.clear();
    f.cdsProdutos.clear();
    f.VlrProdutos = f.VlrTotalNFe = f.PesoBruto = f.PesoLiq = f.TotalVolume = 0;
    f.CNPJRem.clear();
    f.CNPJDest.clear();
    listsChanged(f);
    bool read = false;
    if (!f.sArquivo.empty()) {
        // 2. A file handed in by the portal retrieval.
        read = true;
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
        enableAfterRead(f);
        if (!f.Importado) f.setFocus(TfrmImportacaoNFeCTe::kBtnTipoMov);
    }
    // 5.
    if (!f.text(TfrmImportacaoNFeCTe::kEdtChaveNFe).empty()) {
        f.setEnabled(TfrmImportacaoNFeCTe::kBtnVariosXML, true);
        f.setEnabled(TfrmImportacaoNFeCTe::kBtnExcluirXML, true);
    }
    listsChanged(f);
}

void btnVariosXMLClick(TfrmImportacaoNFeCTe& f) {
    const std::size_t before = f.cdsXML.size();
    // 1.
    if (!f.sArquivo.empty()) {
        carregaxml(f);  // a folder import reports the failure and ends
        enableAfterRead(f);
    } else {
        f.Importado = false;
        if (const auto chosen = chooseXml(f)) {
            readChosen(f, *chosen);
            enableAfterRead(f);
            if (!f.Importado) f.setFocus(TfrmImportacaoNFeCTe::kBtnTipoMov);
        }
    }
    // 2.
    showTotals(f);
    // 3.
    if (f.cdsXML.size() > before) {
        f.EmissaoNFe = f.text(TfrmImportacaoNFeCTe::kEdtEmissaoNFe);
        f.CfopNFe = f.text(TfrmImportacaoNFeCTe::kEdtCfopNFe);
        f.QtdeNFe = f.text(TfrmImportacaoNFeCTe::kEdtQtdeNFe);
        f.ModeloNFe = f.text(TfrmImportacaoNFeCTe::kEdtModeloNFe);
        f.SerieNFe = f.text(TfrmImportacaoNFeCTe::kEdtSerieNFe);
        f.Marca = f.text(TfrmImportacaoNFeCTe::kEdtMarca);
        f.ChaveNFe = f.text(TfrmImportacaoNFeCTe::kEdtChaveNFe);
        f.NumeroNFe = f.text(TfrmImportacaoNFeCTe::kEdtNumeroNFe);
    }
    // 4.
    for (const char* box : {TfrmImportacaoNFeCTe::kEdtEmissaoNFe, TfrmImportacaoNFeCTe::kEdtCfopNFe, TfrmImportacaoNFeCTe::kEdtQtdeNFe, TfrmImportacaoNFeCTe::kEdtModeloNFe, TfrmImportacaoNFeCTe::kEdtNumeroNFe, TfrmImportacaoNFeCTe::kEdtSerieNFe,
                            TfrmImportacaoNFeCTe::kEdtMarca, TfrmImportacaoNFeCTe::kEdtChaveNFe})
        f.setText(box, "");
    // 5.
    enableSingleFile(f);
    if (!f.ImportaDiretorio) listsChanged(f);
}

void btnExcluirXMLClick(TfrmImportacaoNFeCTe& f) {
    // 1.
    if (f.cdsXML.size() < 2) {
        ui::information(f.ui(), kMsgExclusaoTodas);
        return;
    }
    // 2.
    const int last = static_cast<int>(f.cdsXML.size()) - 1;
    const int current = std::clamp(f.control(TfrmImportacaoNFeCTe::kGridNotas).itemIndex, 0, last);
    const NotaCte row = f.cdsXML[static_cast<std::size_t>(current)];
    f.setText(TfrmImportacaoNFeCTe::kEdtPesoBruto, quantityText(boxValue(f, TfrmImportacaoNFeCTe::kEdtPesoBruto) - row.PESO_NFE));
    f.PesoBruto -= row.PESO_NFE;
    f.setText(TfrmImportacaoNFeCTe::kEdtPesoLiq, quantityText(boxValue(f, TfrmImportacaoNFeCTe::kEdtPesoLiq) - row.PESO_LIQ));
    f.PesoLiq -= row.PESO_LIQ;
    f.setText(TfrmImportacaoNFeCTe::kEdtVlrTotalNFe, moneyText(boxValue(f, TfrmImportacaoNFeCTe::kEdtVlrTotalNFe) - row.VALOR_NFE));
    f.VlrTotalNFe -= row.VALOR_NFE;
    f.setText(TfrmImportacaoNFeCTe::kEdtVlrProdutos, moneyText(boxValue(f, TfrmImportacaoNFeCTe::kEdtVlrProdutos) - row.VLR_PROD));
    f.VlrProdutos -= row.VLR_PROD;
    f.setText(TfrmImportacaoNFeCTe::kEdtQtdeVolume, quantityText(boxValue(f, TfrmImportacaoNFeCTe::kEdtQtdeVolume) - row.VOLUME));
    f.TotalVolume -= row.VOLUME;
    f.cdsXML.erase(f.cdsXML.begin() + current);
    f.setItemIndex(TfrmImportacaoNFeCTe::kGridNotas, std::min(current, last - 1));
    // 3.
    enableSingleFile(f);
    listsChanged(f);
}

void btnVisualizaDirClick(TfrmImportacaoNFeCTe& f) {
    const std::string folder = std::string(store::trimmed(f.text(TfrmImportacaoNFeCTe::kEdtDir)));
    // 1.
    if (folder.empty()) {
        f.ui().balloonHint(TfrmImportacaoNFeCTe::kEdtDir, kMsgEscolherDiretorio, 3000);
        f.setFocus(TfrmImportacaoNFeCTe::kEdtDir);
        return;
    }
    // 2.
    f.ImportaDiretorio = true;
    f.setEnabled(TfrmImportacaoNFeCTe::kBtnImportar, true);
    for (const char* box : {TfrmImportacaoNFeCTe::kBtnTipoMov, TfrmImportacaoNFeCTe::kBtnVendedor, TfrmImportacaoNFeCTe::kBtnCodTransp, TfrmImportacaoNFeCTe::kBtnCodRemetente, TfrmImportacaoNFeCTe::kBtnCodDest})
        f.setEnabled(box, true);
    guarded(f, [&] { guardaCaminho(f, folder); });

    // 3. Every *.xml of the folder (any letter case of the extension), in name order.
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (store::lowerCase(it->path().extension().string()) != ".xml") continue;
        files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    const int total = static_cast<int>(files.size());
    int lidos = 0;
    const char* kProgress = "Importando XML do diretório...";
    if (total > 0) f.ui().progress(kProgress, 0, total);
    for (const fs::path& file : files) {
        f.sArquivo = file.string();
        try {
            btnVariosXMLClick(f);
        } catch (const std::exception& e) {
            ui::error(f.ui(), std::string(e.what()) + "\r\nArquivo: " + file.string());
            break;
        }
        ++lidos;
        if (!f.ui().progress(kProgress, lidos, total)) {
            ui::information(f.ui(), std::string(kMsgImportacaoCancelada) + std::to_string(lidos) + " de " +
                                        std::to_string(total) + " arquivos lidos.");
            break;
        }
    }
    if (total > 0 && lidos < total) f.ui().progress(kProgress, total, total);

    // 4.
    f.sArquivo.clear();
    f.setEnabled(TfrmImportacaoNFeCTe::kBtnVisualizaDir, false);
    f.setEnabled(TfrmImportacaoNFeCTe::kBtnVariosXML, true);
    f.setEnabled(TfrmImportacaoNFeCTe::kBtnExcluirXML, true);
    f.ImportaDiretorio = false;
    showTotals(f);
    listsChanged(f);
    if (total == 0) {
        ui::information(f.ui(), kMsgNenhumXml);
        f.setFocus(TfrmImportacaoNFeCTe::kEdtDir);
    }
}

void edtDirExit(TfrmImportacaoNFeCTe& f) {
    const std::string folder = f.text(TfrmImportacaoNFeCTe::kEdtDir);
    std::error_code ec;
    if (folder.empty() || fs::is_directory(folder, ec)) return;
    ui::information(f.ui(), kMsgDiretorioNaoExiste);
    f.setText(TfrmImportacaoNFeCTe::kEdtDir, "");
    f.setFocus(TfrmImportacaoNFeCTe::kEdtDir);
}

// ---- checks -------------------------------------------------------------------------------

void btnCodRemetenteExit(TfrmImportacaoNFeCTe& f) { clientExit(f, kSender, f.cnpjRemetente, true); }

void btnCodDestExit(TfrmImportacaoNFeCTe& f) {
    clientExit(f, kRecipient, f.cnpjDestinatario, !f.empresaDestinoFixo());
    if (f.enabled(TfrmImportacaoNFeCTe::kBtnImportar)) f.setFocus(TfrmImportacaoNFeCTe::kBtnImportar);
}

void btnEstRemetenteExit(TfrmImportacaoNFeCTe& f) { rateExit(f, kSender); }
void btnEstDestinatarioExit(TfrmImportacaoNFeCTe& f) { rateExit(f, kRecipient); }
void btnEstRemetentePropertiesButtonClick(TfrmImportacaoNFeCTe& f) { rateSearch(f, kSender); }
void btnEstDestinatarioPropertiesButtonClick(TfrmImportacaoNFeCTe& f) { rateSearch(f, kRecipient); }

void btnTipoMovExit(TfrmImportacaoNFeCTe& f) {
    if (store::trimmed(f.text(TfrmImportacaoNFeCTe::kBtnTipoMov)).empty()) {
        ui::information(f.ui(), kMsgInformeNatureza);
        return;
    }
    store::SqlQuery q(f.dm.DB());
    if (!lookUpCode(f, TfrmImportacaoNFeCTe::kBtnTipoMov, 4, q, "select desc_tm, cod_cfo_tm from tipomov where codigo_tm = :codigo")) {
        ui::information(f.ui(), kMsgNaturezaNaoCadastrada);
        // The description and CFOP shown belonged to the code just refused.
        for (const char* box : {TfrmImportacaoNFeCTe::kBtnTipoMov, TfrmImportacaoNFeCTe::kEdtDescTipoMov, TfrmImportacaoNFeCTe::kEdtCfopTipoMov}) f.setText(box, "");
        f.setFocus(TfrmImportacaoNFeCTe::kBtnTipoMov);
        return;
    }
    f.setText(TfrmImportacaoNFeCTe::kEdtDescTipoMov, q.text("desc_tm"));
    f.setText(TfrmImportacaoNFeCTe::kEdtCfopTipoMov, q.text("cod_cfo_tm"));
}

void btnVendedorExit(TfrmImportacaoNFeCTe& f) {
    if (store::trimmed(f.text(TfrmImportacaoNFeCTe::kBtnVendedor)).empty()) return;
    store::SqlQuery q(f.dm.DB());
    if (!lookUpCode(f, TfrmImportacaoNFeCTe::kBtnVendedor, 5, q, "select nome_ven from vendedor where codigo_ven = :codigo")) {
        ui::information(f.ui(), kMsgVendedorNaoCadastrado);
        f.setText(TfrmImportacaoNFeCTe::kEdtDescVendedor, "");
        return;
    }
    f.setText(TfrmImportacaoNFeCTe::kEdtDescVendedor, q.text("nome_ven"));
}

void btnCodTranspExit(TfrmImportacaoNFeCTe& f) {
    if (store::trimmed(f.text(TfrmImportacaoNFeCTe::kBtnCodTransp)).empty()) return;
    store::SqlQuery q(f.dm.DB());
    if (!lookUpCode(f, TfrmImportacaoNFeCTe::kBtnCodTransp, 5, q, "select nome_tra from siesttra where codigo_tra = :codigo")) {
        ui::information(f.ui(), kMsgTransportadorNaoCadastrado);
        f.setText(TfrmImportacaoNFeCTe::kBtnCodTransp, "");
        return;
    }
    f.setText(TfrmImportacaoNFeCTe::kEdtDescTransportador, q.text("nome_tra"));
}

void edtPrevEntregaExit(TfrmImportacaoNFeCTe& f) {
    if (f.enabled(TfrmImportacaoNFeCTe::kBtnCodRemetente) && f.control(TfrmImportacaoNFeCTe::kPageControl).itemIndex == 0)
        f.setFocus(TfrmImportacaoNFeCTe::kBtnCodRemetente);
}

// ---- import -------------------------------------------------------------------------------

void btnImportarClick(TfrmImportacaoNFeCTe& f) {
    // 1-2.
    if (store::trimmed(f.text(TfrmImportacaoNFeCTe::kBtnCodRemetente)).empty()) {
        ui::information(f.ui(), kMsgInformeRemetente);
        f.setFocus(TfrmImportacaoNFeCTe::kBtnCodRemetente);
        return;
    }
    if (store::trimmed(f.text(TfrmImportacaoNFeCTe::kBtnCodDest)).empty()) {
        ui::information(f.ui(), kMsgInformeDestinatario);
        f.setFocus(TfrmImportacaoNFeCTe::kBtnCodDest);
        return;
    }
    // 3. Dates the ERP could not store are refused here rather than written blank.
    const std::string emissao = std::string(store::trimmed(f.text(TfrmImportacaoNFeCTe::kEdtEmissaoCTe)));
    const std::string previsao = std::string(store::trimmed(f.text(TfrmImportacaoNFeCTe::kEdtPrevEntrega)));
    const auto dataEmissao = store::parseDate(emissao);
    if (!emissao.empty() && !dataEmissao) {
        ui::information(f.ui(), "Data de Emissão inválida!");
        f.setFocus(TfrmImportacaoNFeCTe::kEdtEmissaoCTe);
        return;
    }
    const auto dataPrevisao = store::parseDate(previsao);
    if (!previsao.empty() && !dataPrevisao) {
        ui::information(f.ui(), "Previsão de Entrega inválida!");
        f.setFocus(TfrmImportacaoNFeCTe::kEdtPrevEntrega);
        return;
    }
    if (dataPrevisao && dataEmissao && *dataPrevisao < *dataEmissao) {
        ui::information(f.ui(), kMsgPrevisaoMenor);
        f.setFocus(TfrmImportacaoNFeCTe::kEdtPrevEntrega);
        return;
    }

    // Information only, as in the entry import: the person has already answered for each file.
    if (const std::string problems = authenticityProblems(f); !problems.empty())
        entry_import::mostraRetorno(f.ui(), problems);

    guarded(f, [&f] {
        auto orKept = [&f](const char* box, const std::string& kept) {
            const std::string t = f.text(box);
            return t.empty() ? kept : t;
        };
        auto numberOf = [](const std::string& text, const char* what) {
            const auto v = boxNumber(text);
            if (!v) throw std::runtime_error(std::string("Valor inválido em ") + what + ": \"" + text + "\"");
            return *v;
        };
        auto first = [&f](const char* list, std::size_t n) {
            const std::string t = f.text(list);
            return t.substr(0, std::min(n, t.size()));
        };
        entry_import::WorkRow row;
        row.set("CDFIS_CRT", f.text(TfrmImportacaoNFeCTe::kEdtCfopTipoMov));
        row.set("DATA_CRT", f.text(TfrmImportacaoNFeCTe::kEdtEmissaoCTe));
        row.set("DT_P_ENT", f.text(TfrmImportacaoNFeCTe::kEdtPrevEntrega));
        row.set("REMETENTE", f.text(TfrmImportacaoNFeCTe::kBtnCodRemetente));
        row.set("DESTINATA", f.text(TfrmImportacaoNFeCTe::kBtnCodDest));
        row.set("TIPO_MOV", f.text(TfrmImportacaoNFeCTe::kBtnTipoMov));
        row.set("NAT_CARGA", f.text(TfrmImportacaoNFeCTe::kEdtNaturezaCarga));
        row.set("QTDE", numberOf(orKept(TfrmImportacaoNFeCTe::kEdtQtdeNFe, f.QtdeNFe), "Quantidade"));
        row.set("ESPECIE", f.text(TfrmImportacaoNFeCTe::kEdtEspecie));
        row.set("NFISCAL", orKept(TfrmImportacaoNFeCTe::kEdtNumeroNFe, f.NumeroNFe));
        row.set("MODELO_NF", "55");
        row.set("DTEM_NF", orKept(TfrmImportacaoNFeCTe::kEdtEmissaoNFe, f.EmissaoNFe));
        row.set("SERIE_NF", orKept(TfrmImportacaoNFeCTe::kEdtSerieNFe, f.SerieNFe));
        row.set("CODVEND1", f.text(TfrmImportacaoNFeCTe::kBtnVendedor));
        row.set("VLPROD_NF", numberOf(f.text(TfrmImportacaoNFeCTe::kEdtVlrProdutos), "Valor dos Produtos"));
        row.set("VALOR", numberOf(f.text(TfrmImportacaoNFeCTe::kEdtVlrTotalNFe), "Valor Total"));
        const double bruto =
            f.text(TfrmImportacaoNFeCTe::kEdtPesoBruto).empty() ? f.PesoBruto : numberOf(f.text(TfrmImportacaoNFeCTe::kEdtPesoBruto), "Peso Bruto");
        row.set("PBRUTO_NF", bruto);
        row.set("PLIQ_NF", f.text(TfrmImportacaoNFeCTe::kEdtPesoLiq).empty() ? f.PesoLiq : numberOf(f.text(TfrmImportacaoNFeCTe::kEdtPesoLiq), "Peso Líquido"));
        row.set("PESO", bruto);
        row.set("QTDVOL_NF", numberOf(f.text(TfrmImportacaoNFeCTe::kEdtQtdeVolume), "Quantidade/Volume"));
        row.set("CHAVE_NFE", orKept(TfrmImportacaoNFeCTe::kEdtChaveNFe, f.ChaveNFe));
        row.set("CFOP_NF", orKept(TfrmImportacaoNFeCTe::kEdtCfopNFe, f.CfopNFe));
        row.set("MARCA", orKept(TfrmImportacaoNFeCTe::kEdtMarca, f.Marca));
        row.set("VR_FRETE", numberOf(f.text(TfrmImportacaoNFeCTe::kEdtVlrFrete), "Valor do Frete"));
        row.set("COD_TRANS", f.text(TfrmImportacaoNFeCTe::kBtnCodTransp));
        row.set("PLACA_TRA", f.text(TfrmImportacaoNFeCTe::kEdtPlaca));
        row.set("FRETE_CRT", first(TfrmImportacaoNFeCTe::kCbbFrete, 1));
        row.set("FAT_CONS", first(TfrmImportacaoNFeCTe::kCbbFaturar, 1));
        row.set("TIPO_EMIS", first(TfrmImportacaoNFeCTe::kCbbTipoTransp, 1));
        row.set("TIPO_SERV", first(TfrmImportacaoNFeCTe::kCbbTipoTransp, 1));
        row.set("CST_ICM", first(TfrmImportacaoNFeCTe::kCbbCST, 2));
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
        xnotas.open(store::OpenMode::Shared);
        for (const entry_import::WorkRow& r : notas) {
            xnotas->append();
            r.writeTo(xnotas.table());
            xnotas.post();
        }
        xnotas.close();
        // 6.
        f.importConfirmed = true;
        f.setEnabled(TfrmImportacaoNFeCTe::kBtnImportar, false);
        f.close();
    });
}

// ---- wiring -------------------------------------------------------------------------------

void attachCteHandlers(TfrmImportacaoNFeCTe& f) {
    f.onClick(TfrmImportacaoNFeCTe::kBtnFechar, [&f] { f.btnFecharClick(); });
    attachCtePortalHandlers(f);
    f.onClick(TfrmImportacaoNFeCTe::kBtnArquivoXML, [&f] { btnArquivoXMLClick(f); });
    f.onClick(TfrmImportacaoNFeCTe::kBtnVariosXML, [&f] { guarded(f, [&f] { btnVariosXMLClick(f); }); });
    f.onClick(TfrmImportacaoNFeCTe::kBtnExcluirXML, [&f] { guarded(f, [&f] { btnExcluirXMLClick(f); }); });
    f.onClick(TfrmImportacaoNFeCTe::kBtnVisualizaDir, [&f] { btnVisualizaDirClick(f); });
    f.onClick(TfrmImportacaoNFeCTe::kBtnImportar, [&f] { btnImportarClick(f); });
    f.onExit(TfrmImportacaoNFeCTe::kEdtDir, [&f] { edtDirExit(f); });
    f.onButtonClick(TfrmImportacaoNFeCTe::kEdtDir, [&f] {
        if (const auto chosen = f.ui().chooseFolder("Selecione o diretório", f.text(TfrmImportacaoNFeCTe::kEdtDir)))
            f.setText(TfrmImportacaoNFeCTe::kEdtDir, *chosen);
    });

    f.onExit(TfrmImportacaoNFeCTe::kBtnCodRemetente, [&f] { guarded(f, [&f] { btnCodRemetenteExit(f); }); });
    f.onExit(TfrmImportacaoNFeCTe::kBtnCodDest, [&f] { guarded(f, [&f] { btnCodDestExit(f); }); });
    for (const char* box : {TfrmImportacaoNFeCTe::kBtnCodRemetente, TfrmImportacaoNFeCTe::kBtnCodDest})
        f.onButtonClick(box, [&f, box] {
            guarded(f, [&f, box] { f.setText(box, lookup::PesquisaCliente(f.ui(), false, f.dm.IBQAux())); });
        });
    f.onExit(TfrmImportacaoNFeCTe::kBtnEstRemetente, [&f] { guarded(f, [&f] { btnEstRemetenteExit(f); }); });
    f.onExit(TfrmImportacaoNFeCTe::kBtnEstDestinatario, [&f] { guarded(f, [&f] { btnEstDestinatarioExit(f); }); });
    f.onButtonClick(TfrmImportacaoNFeCTe::kBtnEstRemetente, [&f] { guarded(f, [&f] { btnEstRemetentePropertiesButtonClick(f); }); });
    f.onButtonClick(TfrmImportacaoNFeCTe::kBtnEstDestinatario, [&f] { guarded(f, [&f] { btnEstDestinatarioPropertiesButtonClick(f); }); });

    f.onExit(TfrmImportacaoNFeCTe::kBtnTipoMov, [&f] { guarded(f, [&f] { btnTipoMovExit(f); }); });
    f.onButtonClick(TfrmImportacaoNFeCTe::kBtnTipoMov, [&f] {
        guarded(f, [&f] {
            const std::string code = lookup::PesquisaTipoMovimento(
                f.ui(), f.dm.IBQAux(), " substring(cod_cfo_tm,1,1) = '5' or substring(cod_cfo_tm,1,1) = '6' ");
            if (!code.empty()) f.setText(TfrmImportacaoNFeCTe::kBtnTipoMov, code);
        });
    });
    f.onExit(TfrmImportacaoNFeCTe::kBtnVendedor, [&f] { guarded(f, [&f] { btnVendedorExit(f); }); });
    f.onButtonClick(TfrmImportacaoNFeCTe::kBtnVendedor, [&f] {
        guarded(f, [&f] {
            const std::string code = lookup::PesquisaVendedor(f.ui(), false, f.dm.IBQAux());
            if (!code.empty()) f.setText(TfrmImportacaoNFeCTe::kBtnVendedor, code);
        });
    });
    f.onExit(TfrmImportacaoNFeCTe::kBtnCodTransp, [&f] { guarded(f, [&f] { btnCodTranspExit(f); }); });
    f.onButtonClick(TfrmImportacaoNFeCTe::kBtnCodTransp, [&f] {
        guarded(f, [&f] {
            const std::string code = lookup::PesquisaTransportador(f.ui(), false, f.dm.IBQAux());
            if (!code.empty()) f.setText(TfrmImportacaoNFeCTe::kBtnCodTransp, code);
        });
    });
    f.onExit(TfrmImportacaoNFeCTe::kEdtPrevEntrega, [&f] { edtPrevEntregaExit(f); });

    for (const char* box : {TfrmImportacaoNFeCTe::kBtnTipoMov, TfrmImportacaoNFeCTe::kEdtEmissaoCTe, TfrmImportacaoNFeCTe::kBtnVendedor, TfrmImportacaoNFeCTe::kBtnCodTransp, TfrmImportacaoNFeCTe::kEdtVlrFrete, TfrmImportacaoNFeCTe::kEdtPrevEntrega,
                            TfrmImportacaoNFeCTe::kBtnCodRemetente, TfrmImportacaoNFeCTe::kBtnCodDest, TfrmImportacaoNFeCTe::kEdtDir})
        enterMovesOn(f, box);
    enterMovesOn(f, TfrmImportacaoNFeCTe::kBtnEstRemetente, false);
    enterMovesOn(f, TfrmImportacaoNFeCTe::kBtnEstDestinatario, false);
}

}  // namespace freight_import
