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
        ui::error(f.ui(), e.what());
    }
}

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
    for (const char* name : {"btnImportar", "btnTipoMov", "btnVendedor", "btnCodTransp", "btnCodRemetente", "btnCodDest"})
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
    f.setText("edtVlrTotalNFe", moneyText(f.VlrTotalNFe));
    f.setText("edtVlrProdutos", moneyText(f.VlrProdutos));
    f.setText("edtPesoBruto", quantityText(f.PesoBruto));
    f.setText("edtPesoLiq", quantityText(f.PesoLiq));
    f.setText("edtQtdeVolume", quantityText(f.TotalVolume));
}

void enableSingleFile(TfrmImportacaoNFeCTe& f) {
    const bool few = f.cdsXML.size() < 2;
    f.setEnabled("btnArquivoXML", few);
    f.setEnabled("btnImpSITE", few);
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
        if (!f.Importado) f.setFocus("btnTipoMov");
    }
    // 5.
    if (!f.text("edtChaveNFe").empty()) {
        f.setEnabled("btnVariosXML", true);
        f.setEnabled("btnExcluirXML", true);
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
            if (!f.Importado) f.setFocus("btnTipoMov");
        }
    }
    // 2.
    showTotals(f);
    // 3.
    if (f.cdsXML.size() > before) {
        f.EmissaoNFe = f.text("edtEmissaoNFe");
        f.CfopNFe = f.text("edtCfopNFe");
        f.QtdeNFe = f.text("edtQtdeNFe");
        f.ModeloNFe = f.text("edtModeloNFe");
        f.SerieNFe = f.text("edtSerieNFe");
        f.Marca = f.text("edtMarca");
        f.ChaveNFe = f.text("edtChaveNFe");
        f.NumeroNFe = f.text("edtNumeroNFe");
    }
    // 4.
    for (const char* box : {"edtEmissaoNFe", "edtCfopNFe", "edtQtdeNFe", "edtModeloNFe", "edtNumeroNFe", "edtSerieNFe",
                            "edtMarca", "edtChaveNFe"})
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
    f.setText("edtPesoBruto", quantityText(boxValue(f, "edtPesoBruto") - row.PESO_NFE));
    f.PesoBruto -= row.PESO_NFE;
    f.setText("edtPesoLiq", quantityText(boxValue(f, "edtPesoLiq") - row.PESO_LIQ));
    f.PesoLiq -= row.PESO_LIQ;
    f.setText("edtVlrTotalNFe", moneyText(boxValue(f, "edtVlrTotalNFe") - row.VALOR_NFE));
    f.VlrTotalNFe -= row.VALOR_NFE;
    f.setText("edtVlrProdutos", moneyText(boxValue(f, "edtVlrProdutos") - row.VLR_PROD));
    f.VlrProdutos -= row.VLR_PROD;
    f.setText("edtQtdeVolume", quantityText(boxValue(f, "edtQtdeVolume") - row.VOLUME));
    f.TotalVolume -= row.VOLUME;
    f.cdsXML.erase(f.cdsXML.begin() + current);
    f.setItemIndex(TfrmImportacaoNFeCTe::kGridNotas, std::min(current, last - 1));
    // 3.
    enableSingleFile(f);
    listsChanged(f);
}

void btnVisualizaDirClick(TfrmImportacaoNFeCTe& f) {
    const std::string folder = std::string(store::trimmed(f.text("edtDir")));
    // 1.
    if (folder.empty()) {
        f.ui().balloonHint("edtDir", kMsgEscolherDiretorio, 3000);
        f.setFocus("edtDir");
        return;
    }
    // 2.
    f.ImportaDiretorio = true;
    f.setEnabled("btnImportar", true);
    for (const char* box : {"btnTipoMov", "btnVendedor", "btnCodTransp", "btnCodRemetente", "btnCodDest"})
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
    f.setEnabled("btnVisualizaDir", false);
    f.setEnabled("btnVariosXML", true);
    f.setEnabled("btnExcluirXML", true);
    f.ImportaDiretorio = false;
    showTotals(f);
    listsChanged(f);
    if (total == 0) {
        ui::information(f.ui(), kMsgNenhumXml);
        f.setFocus("edtDir");
    }
}

void edtDirExit(TfrmImportacaoNFeCTe& f) {
    const std::string folder = f.text("edtDir");
    std::error_code ec;
    if (folder.empty() || fs::is_directory(folder, ec)) return;
    ui::information(f.ui(), kMsgDiretorioNaoExiste);
    f.setText("edtDir", "");
    f.setFocus("edtDir");
}

// ---- checks -------------------------------------------------------------------------------

void btnCodRemetenteExit(TfrmImportacaoNFeCTe& f) { clientExit(f, kSender, f.cnpjRemetente, true); }

void btnCodDestExit(TfrmImportacaoNFeCTe& f) {
    clientExit(f, kRecipient, f.cnpjDestinatario, !f.empresaDestinoFixo());
    if (f.enabled("btnImportar")) f.setFocus("btnImportar");
}

void btnEstRemetenteExit(TfrmImportacaoNFeCTe& f) { rateExit(f, kSender); }
void btnEstDestinatarioExit(TfrmImportacaoNFeCTe& f) { rateExit(f, kRecipient); }
void btnEstRemetentePropertiesButtonClick(TfrmImportacaoNFeCTe& f) { rateSearch(f, kSender); }
void btnEstDestinatarioPropertiesButtonClick(TfrmImportacaoNFeCTe& f) { rateSearch(f, kRecipient); }

void btnTipoMovExit(TfrmImportacaoNFeCTe& f) {
    if (store::trimmed(f.text("btnTipoMov")).empty()) {
        ui::information(f.ui(), kMsgInformeNatureza);
        return;
    }
    store::SqlQuery q(f.dm.DB());
    if (!lookUpCode(f, "btnTipoMov", 4, q, "select desc_tm, cod_cfo_tm from tipomov where codigo_tm = :codigo")) {
        ui::information(f.ui(), kMsgNaturezaNaoCadastrada);
        // The description and CFOP shown belonged to the code just refused.
        for (const char* box : {"btnTipoMov", "edtDescTipoMov", "edtCfopTipoMov"}) f.setText(box, "");
        f.setFocus("btnTipoMov");
        return;
    }
    f.setText("edtDescTipoMov", q.text("desc_tm"));
    f.setText("edtCfopTipoMov", q.text("cod_cfo_tm"));
}

void btnVendedorExit(TfrmImportacaoNFeCTe& f) {
    if (store::trimmed(f.text("btnVendedor")).empty()) return;
    store::SqlQuery q(f.dm.DB());
    if (!lookUpCode(f, "btnVendedor", 5, q, "select nome_ven from vendedor where codigo_ven = :codigo")) {
        ui::information(f.ui(), kMsgVendedorNaoCadastrado);
        f.setText("edtDescVendedor", "");
        return;
    }
    f.setText("edtDescVendedor", q.text("nome_ven"));
}

void btnCodTranspExit(TfrmImportacaoNFeCTe& f) {
    if (store::trimmed(f.text("btnCodTransp")).empty()) return;
    store::SqlQuery q(f.dm.DB());
    if (!lookUpCode(f, "btnCodTransp", 5, q, "select nome_tra from siesttra where codigo_tra = :codigo")) {
        ui::information(f.ui(), kMsgTransportadorNaoCadastrado);
        f.setText("btnCodTransp", "");
        return;
    }
    f.setText("edtDescTransportador", q.text("nome_tra"));
}

void edtPrevEntregaExit(TfrmImportacaoNFeCTe& f) {
    if (f.enabled("btnCodRemetente") && f.control(TfrmImportacaoNFeCTe::kPageControl).itemIndex == 0)
        f.setFocus("btnCodRemetente");
}

// ---- import -------------------------------------------------------------------------------

void btnImportarClick(TfrmImportacaoNFeCTe& f) {
    // 1-2.
    if (store::trimmed(f.text("btnCodRemetente")).empty()) {
        ui::information(f.ui(), kMsgInformeRemetente);
        f.setFocus("btnCodRemetente");
        return;
    }
    if (store::trimmed(f.text("btnCodDest")).empty()) {
        ui::information(f.ui(), kMsgInformeDestinatario);
        f.setFocus("btnCodDest");
        return;
    }
    // 3. Dates the ERP could not store are refused here rather than written blank.
    const std::string emissao = std::string(store::trimmed(f.text("edtEmissaoCTe")));
    const std::string previsao = std::string(store::trimmed(f.text("edtPrevEntrega")));
    const auto dataEmissao = store::parseDate(emissao);
    if (!emissao.empty() && !dataEmissao) {
        ui::information(f.ui(), "Data de Emissão inválida!");
        f.setFocus("edtEmissaoCTe");
        return;
    }
    const auto dataPrevisao = store::parseDate(previsao);
    if (!previsao.empty() && !dataPrevisao) {
        ui::information(f.ui(), "Previsão de Entrega inválida!");
        f.setFocus("edtPrevEntrega");
        return;
    }
    if (dataPrevisao && dataEmissao && *dataPrevisao < *dataEmissao) {
        ui::information(f.ui(), kMsgPrevisaoMenor);
        f.setFocus("edtPrevEntrega");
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
        row.set("CDFIS_CRT", f.text("edtCfopTipoMov"));
        row.set("DATA_CRT", f.text("edtEmissaoCTe"));
        row.set("DT_P_ENT", f.text("edtPrevEntrega"));
        row.set("REMETENTE", f.text("btnCodRemetente"));
        row.set("DESTINATA", f.text("btnCodDest"));
        row.set("TIPO_MOV", f.text("btnTipoMov"));
        row.set("NAT_CARGA", f.text("edtNaturezaCarga"));
        row.set("QTDE", numberOf(orKept("edtQtdeNFe", f.QtdeNFe), "Quantidade"));
        row.set("ESPECIE", f.text("edtEspecie"));
        row.set("NFISCAL", orKept("edtNumeroNFe", f.NumeroNFe));
        row.set("MODELO_NF", "55");
        row.set("DTEM_NF", orKept("edtEmissaoNFe", f.EmissaoNFe));
        row.set("SERIE_NF", orKept("edtSerieNFe", f.SerieNFe));
        row.set("CODVEND1", f.text("btnVendedor"));
        row.set("VLPROD_NF", numberOf(f.text("edtVlrProdutos"), "Valor dos Produtos"));
        row.set("VALOR", numberOf(f.text("edtVlrTotalNFe"), "Valor Total"));
        const double bruto =
            f.text("edtPesoBruto").empty() ? f.PesoBruto : numberOf(f.text("edtPesoBruto"), "Peso Bruto");
        row.set("PBRUTO_NF", bruto);
        row.set("PLIQ_NF", f.text("edtPesoLiq").empty() ? f.PesoLiq : numberOf(f.text("edtPesoLiq"), "Peso Líquido"));
        row.set("PESO", bruto);
        row.set("QTDVOL_NF", numberOf(f.text("edtQtdeVolume"), "Quantidade/Volume"));
        row.set("CHAVE_NFE", orKept("edtChaveNFe", f.ChaveNFe));
        row.set("CFOP_NF", orKept("edtCfopNFe", f.CfopNFe));
        row.set("MARCA", orKept("edtMarca", f.Marca));
        row.set("VR_FRETE", numberOf(f.text("edtVlrFrete"), "Valor do Frete"));
        row.set("COD_TRANS", f.text("btnCodTransp"));
        row.set("PLACA_TRA", f.text("edtPlaca"));
        row.set("FRETE_CRT", first("cbbFrete", 1));
        row.set("FAT_CONS", first("cbbFaturar", 1));
        row.set("TIPO_EMIS", first("cbbTipoTransp", 1));
        row.set("TIPO_SERV", first("cbbTipoTransp", 1));
        row.set("CST_ICM", first("cbbCST", 2));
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
        f.setEnabled("btnImportar", false);
        f.close();
    });
}

// ---- wiring -------------------------------------------------------------------------------

void attachCteHandlers(TfrmImportacaoNFeCTe& f) {
    f.onClick("btnFechar", [&f] { f.btnFecharClick(); });
    attachCtePortalHandlers(f);
    f.onClick("btnArquivoXML", [&f] { btnArquivoXMLClick(f); });
    f.onClick("btnVariosXML", [&f] { guarded(f, [&f] { btnVariosXMLClick(f); }); });
    f.onClick("btnExcluirXML", [&f] { guarded(f, [&f] { btnExcluirXMLClick(f); }); });
    f.onClick("btnVisualizaDir", [&f] { btnVisualizaDirClick(f); });
    f.onClick("btnImportar", [&f] { btnImportarClick(f); });
    f.onExit("edtDir", [&f] { edtDirExit(f); });
    f.onButtonClick("edtDir", [&f] {
        if (const auto chosen = f.ui().chooseFolder("Selecione o diretório", f.text("edtDir")))
            f.setText("edtDir", *chosen);
    });

    f.onExit("btnCodRemetente", [&f] { guarded(f, [&f] { btnCodRemetenteExit(f); }); });
    f.onExit("btnCodDest", [&f] { guarded(f, [&f] { btnCodDestExit(f); }); });
    for (const char* box : {"btnCodRemetente", "btnCodDest"})
        f.onButtonClick(box, [&f, box] {
            guarded(f, [&f, box] { f.setText(box, lookup::PesquisaCliente(f.ui(), false, f.dm.IBQAux())); });
        });
    f.onExit("btnEstRemetente", [&f] { guarded(f, [&f] { btnEstRemetenteExit(f); }); });
    f.onExit("btnEstDestinatario", [&f] { guarded(f, [&f] { btnEstDestinatarioExit(f); }); });
    f.onButtonClick("btnEstRemetente", [&f] { guarded(f, [&f] { btnEstRemetentePropertiesButtonClick(f); }); });
    f.onButtonClick("btnEstDestinatario", [&f] { guarded(f, [&f] { btnEstDestinatarioPropertiesButtonClick(f); }); });

    f.onExit("btnTipoMov", [&f] { guarded(f, [&f] { btnTipoMovExit(f); }); });
    f.onButtonClick("btnTipoMov", [&f] {
        guarded(f, [&f] {
            const std::string code = lookup::PesquisaTipoMovimento(
                f.ui(), f.dm.IBQAux(), " substring(cod_cfo_tm,1,1) = '5' or substring(cod_cfo_tm,1,1) = '6' ");
            if (!code.empty()) f.setText("btnTipoMov", code);
        });
    });
    f.onExit("btnVendedor", [&f] { guarded(f, [&f] { btnVendedorExit(f); }); });
    f.onButtonClick("btnVendedor", [&f] {
        guarded(f, [&f] {
            const std::string code = lookup::PesquisaVendedor(f.ui(), false, f.dm.IBQAux());
            if (!code.empty()) f.setText("btnVendedor", code);
        });
    });
    f.onExit("btnCodTransp", [&f] { guarded(f, [&f] { btnCodTranspExit(f); }); });
    f.onButtonClick("btnCodTransp", [&f] {
        guarded(f, [&f] {
            const std::string code = lookup::PesquisaTransportador(f.ui(), false, f.dm.IBQAux());
            if (!code.empty()) f.setText("btnCodTransp", code);
        });
    });
    f.onExit("edtPrevEntrega", [&f] { edtPrevEntregaExit(f); });

    for (const char* box : {"btnTipoMov", "edtEmissaoCTe", "btnVendedor", "btnCodTransp", "edtVlrFrete", "edtPrevEntrega",
                            "btnCodRemetente", "btnCodDest", "edtDir"})
        enterMovesOn(f, box);
    enterMovesOn(f, "btnEstRemetente", false);
    enterMovesOn(f, "btnEstDestinatario", false);
}

}  // namespace freight_import
