// The registration dialog's handlers: code normalisation, the ICMS CST and product-type rules,
// the exit-CFOP check and search, the IPI CST and revenue-code checks, the PIS/COFINS searches,
// the CST list it searches in, the confirmation and the cancel.
#include <filesystem>

#include "entry_import/association_model.h"
#include "entry_import/import_screen_model.h"
#include "entry_import/item_code.h"
#include "entry_import/product_registration_model.h"
#include "lookup/lookup_functions.h"
#include "nfe/nfe_values.h"
#include "startup/data_module.h"
#include "startup/table_messages.h"
#include "store/dbf_table.h"
#include "store/sql_connection.h"
#include "store/text.h"

namespace entry_import {

namespace {

// Runs a handler and turns its failures into messages: a locked record reports the ITEM table as
// locked, any other exception shows its own text, so neither escapes the handler.
template <class Action>
void guardedR(TfrmCadProduto& f, Action action) {
    try {
        action();
    } catch (const store::LockedError&) {
        ui::information(f.ui(), std::string(kMsgRegistroBloqueado) + "ITEM" + std::string(kMsgRegistroBloqueadoFim));
    } catch (const std::exception& e) {
        ui::error(f.ui(), e.what());
    }
}

// A text of spaces only counts as empty.
bool emptyText(const std::string& s) { return store::trimmed(s).empty(); }

// Opens a query on the root connection for the CST search and writes its result into the given
// field; the same search serves both exit fields and both entry fields.
void pisCofinsSearch(TfrmCadProduto& f, const char* field) {
    guardedR(f, [&] {
        store::SqlQuery query(f.dm.AdsConnectionRaiz());
        f.setField(field, lookup::PesquisaCSTPisCofins(f.ui(), false, query));
    });
}

}  // namespace

// The PIS/COFINS CST codes and descriptions that CriaTabelaCST writes into an empty TABCSTPC
// table; built on the first call and kept for the program's life.
const std::vector<std::pair<std::string, std::string>>& tabelaCstPisCofins() {
    static const std::vector<std::pair<std::string, std::string>> rows = {
        {"01", "Operação Tributável com Alíquota Básica"},
        {"02", "Operação Tributável com Alíquota Diferenciada"},
        {"03", "Operação Tributável com Alíquota por Unidade de Medida de Produto"},
        {"04", "Operação Tributável Monofásica - Revenda a Alíquota Zero"},
        {"05", "Operação Tributável por Substituição Tributária"},
        {"06", "Operação Tributável a Alíquota Zero"},
        {"07", "Operação Isenta da Contribuição"},
        {"08", "Operação sem Incidência da Contribuição"},
        {"09", "Operação com Suspensão da Contribuição"},
        {"49", "Outras Operações de Saída"},
        {"50", "Operação Tributável com Operação com Direito a Crédito - Vinculada Exclusivamente a Receita Tributada "
               "no Mercado Interno"},
        {"51", "Operação com Direito a Crédito – Vinculada Exclusivamente a Receita Não Tributada no Mercado Interno"},
        {"52", "Operação com Direito a Crédito - Vinculada Exclusivamente a Receita de Exportação"},
        {"53", "Operação com Direito a Crédito - Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno"},
        {"54", "Operação com Direito a Crédito - Vinculada a Receitas Tributadas no Mercado Interno e de Exportação"},
        {"55", "Operação com Direito a Crédito - Vinculada a Receitas Não-Tributadas no Mercado Interno e de Exportação"},
        {"56", "Operação com Direito a Crédito - Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno, e "
               "de Exportação"},
        {"60", "Crédito Presumido - Operação de Aquisição Vinculada Exclusivamente a Receita Tributada no Mercado "
               "Interno"},
        {"61", "Crédito Presumido - Operação de Aquisição Vinculada Exclusivamente a Receita Não-Tributada no Mercado "
               "Interno"},
        {"62", "Crédito Presumido - Operação de Aquisição Vinculada Exclusivamente a Receita de Exportação"},
        {"63", "Crédito Presumido - Operação de Aquisição Vinculada a Receitas Tributadas e Não-Tributadas no Mercado "
               "Interno"},
        {"64", "Crédito Presumido - Operação de Aquisição Vinculada a Receitas Tributadas no Mercado Interno e de "
               "Exportação"},
        {"65", "Crédito Presumido - Operação de Aquisição Vinculada a Receitas Não-Tributadas no Mercado Interno e de "
               "Exportação"},
        {"66", "Crédito Presumido - Operação de Aquisição Vinculada a Receitas Tributadas e Não-Tributadas no Mercado "
               "Interno, e de Exportação"},
        {"67", "Crédito Presumido - Outras Operações"},
        {"70", "Operação de Aquisição sem Direito a Crédito"},
        {"71", "Operação de Aquisição com Isenção"},
        {"72", "Operação de Aquisição com Suspensão"},
        {"73", "Operação de Aquisição a Alíquota Zero"},
        {"74", "Operação de Aquisição sem Incidência da Contribuição"},
        {"75", "Operação de Aquisição por Substituição Tributária"},
        {"98", "Outras Operações de Entrada"},
        {"99", "Outras Operações"},
    };
    return rows;
}

// Makes sure TABCSTPC.dbf exists in the drive's QAP folder and holds the CST list: creates folder
// and file with CODIGO (2) and DESCRICAO (1000) when missing, opens it shared, fills it when empty
// and closes it again. Each failure shows a message and returns without throwing.
void CriaTabelaCST(TfrmCadProduto& f) {
    namespace fs = std::filesystem;
    startup::TableObject& list = f.dm.ibdTabCSTPC;
    const fs::path folder = startup::childNoCase(f.dm.locations.drive, "QAP");
    list.close();
    list.setFolder(folder);
    list.setFileName("TABCSTPC.dbf");
    if (!list.exists()) {
        std::error_code ec;
        // A folder that cannot be created shows up as the creation failure below, through the
        // error message there.
        fs::create_directories(folder, ec);
        store::TableCreator creator;
        if (!creator.begin(2, 2)) {
            ui::information(f.ui(), startup::kMsgErroCriacaoArquivo);
            return;
        }
        if (!creator.addField("CODIGO", 'C', 2) || !creator.addField("DESCRICAO", 'C', 1000, 2) ||
            !creator.execute(folder, "TABCSTPC.dbf")) {
            ui::information(f.ui(), startup::kMsgErroCriacao);
            return;
        }
    }
    try {
        list.open(store::OpenMode::Shared);
    } catch (const std::exception&) {
        ui::error(f.ui(), startup::kMsgErroAbrirTabelas, startup::kTituloErroTabelas);
        return;
    }
    try {
        if (list->recordCount() == 0) {
            // Filled under one table lock, so two stations never fill it twice.
            list->lockTable();
            // The count is read again after the lock, so a fill another station finished before
            // the lock is seen and not repeated.
            list->refresh();
            if (list->recordCount() == 0)
                for (const auto& [code, description] : tabelaCstPisCofins()) {
                    list->append();
                    list->setText("CODIGO", code);
                    list->setText("DESCRICAO", description);
                    list.post();
                }
            list->unlockTable();
        }
    } catch (const std::exception& e) {
        ui::error(f.ui(), e.what());
    }
    list.close();
}

// Normalises the typed code and writes it to both CODITEM and the box. Unless tipoItemAtual
// reports 4, codigoNumerico applies vgbTamItem; when vgbTamItem is 13 and vgbTipoItem is 4,
// codigoLivre13 is applied as well.
void edtCodigoExit(TfrmCadProduto& f) {
    guardedR(f, [&] {
        std::string code = f.text(TfrmCadProduto::kEdtCodigo);
        if (emptyText(code)) return;
        if (tipoItemAtual(f.dm) != 4) code = codigoNumerico(code, f.dm.settings.vgbTamItem);
        if (f.dm.settings.vgbTamItem == 13 && f.dm.settings.vgbTipoItem == 4) code = codigoLivre13(code);
        f.setField("CODITEM", code);
        f.setText(TfrmCadProduto::kEdtCodigo, code);
    });
}

// Enables only the boxes the first two characters of the ICMS CST need: all four start disabled,
// 10 enables ST reduction, MVA and internal rate, 20 enables ICMS reduction, and 70 enables all
// four. Any other CST leaves them disabled. Also runs when a value is chosen.
void cbbCODTRIBUTExit(TfrmCadProduto& f) {
    const std::string cst = f.text(TfrmCadProduto::kCbbCODTRIBUT).substr(0, 2);
    for (const char* name : {TfrmCadProduto::kEdtRedST, TfrmCadProduto::kEdtRedICMS, TfrmCadProduto::kEdtMVA,
                             TfrmCadProduto::kEdtAliqInterna})
        f.setEnabled(name, false);
    if (cst == "10" || cst == "70") {
        f.setEnabled(TfrmCadProduto::kEdtRedST, true);
        f.setEnabled(TfrmCadProduto::kEdtMVA, true);
        f.setEnabled(TfrmCadProduto::kEdtAliqInterna, true);
    }
    if (cst == "20" || cst == "70") f.setEnabled(TfrmCadProduto::kEdtRedICMS, true);
}

// Expense and consumption-material types lock the CFOP box and the margin and clear MARG_LUCRO.
// Other types unlock the CFOP box, enable it only when the settings give a CFOP per item
// (otherwise COD_CFO is cleared) and enable the margin.
void EDbComboBox3Exit(TfrmCadProduto& f) {
    const std::string type = f.text(TfrmCadProduto::kEDbComboBox3);
    if (type == "D - Despesa" || type == "U - Material Uso Consumo") {
        f.mutableControl(TfrmCadProduto::kEdtCFOP).readOnly = true;
        f.setEnabled(TfrmCadProduto::kEdtCFOP, false);
        f.setEnabled(TfrmCadProduto::kEdtMargem, false);
        f.setField("MARG_LUCRO", "");
        return;
    }
    f.mutableControl(TfrmCadProduto::kEdtCFOP).readOnly = false;
    if (!f.dm.settings.cfopPerItem()) {
        f.setEnabled(TfrmCadProduto::kEdtCFOP, false);
        f.setField("COD_CFO", "");
    } else {
        f.setVisible(TfrmCadProduto::kEdtCFOP, true);
        f.setEnabled(TfrmCadProduto::kEdtCFOP, true);
    }
    f.setEnabled(TfrmCadProduto::kEdtMargem, true);
}

// The sale price box is disabled only for the raw-material type and enabled for any other.
void EDbComboBox3Select(TfrmCadProduto& f) {
    // Serves "CST Simples:" too, as the screen hangs it there.
    f.setEnabled(TfrmCadProduto::kEdtPrecoVenda, f.text(TfrmCadProduto::kEDbComboBox3) != "5 - Insumos /Mat. Prima");
}

// Checks COD_CFO against LFCODCFO; an empty code skips the check. A refused code is cleared and
// focus goes back to the CFOP box.
void edtCFOPExit(TfrmCadProduto& f) {
    guardedR(f, [&] {
        const std::string cfop = std::string(store::trimmed(f.field("COD_CFO")));
        if (cfop.empty()) return;
        store::SqlQuery q(f.dm.DB());
        q.add("select codigo_cfs, tipo_cfs from LFCODCFO where codigo_cfs = :cfop");
        q.setParam("cfop", cfop);
        q.open();
        // eof chooses the message: no row means the CFOP is not registered, a row of type E means
        // it is not an exit CFOP.
        if (q.eof() || std::string(store::trimmed(q.text("tipo_cfs"))) == "E") {
            ui::information(f.ui(), q.eof() ? kMsgCfopNaoCadastrado : kMsgCfopSaida);
            f.setField("COD_CFO", "");
            f.setFocus(TfrmCadProduto::kEdtCFOP);
        }
    });
}

void edtCFOPPropertiesButtonClick(TfrmCadProduto& f) {
    guardedR(f, [&] {
        // The search offers only CFOPs of type S; an empty result leaves COD_CFO as it was.
        const std::string code = lookup::PesquisaCFOP(f.ui(), false, f.dm.IBQAux(), "tipo_cfs = 'S' ");
        if (!code.empty()) f.setField("COD_CFO", code);
    });
}

// Accepts an empty CST_IPI or one of 50 to 55 and 90; anything else is refused, cleared and
// refocused. E.g. 49 is refused.
void edtCSTExit(TfrmCadProduto& f) {
    const std::string cst = std::string(store::trimmed(f.field("CST_IPI")));
    if (cst.empty()) return;
    for (const char* allowed : {"50", "51", "52", "53", "54", "55", "90"})
        if (cst == allowed) return;
    ui::information(f.ui(), kMsgCstIpi);
    f.setField("CST_IPI", "");
    f.setFocus(TfrmCadProduto::kEdtCST);
}

void edtTribReceitaExit(TfrmCadProduto& f) {
    const std::string code = std::string(store::trimmed(f.field("CDCOF_REC")));
    if (code.empty()) return;
    // The code is kept only when it parses as a number above 99: e.g. 100 passes, while 99 or text
    // that is not a number is refused.
    const auto number = nfe::tryParseDecimal(code);
    if (number && *number > 99) return;
    ui::information(f.ui(), kMsgTribReceita);
    f.setField("CDCOF_REC", "");
    f.setFocus(TfrmCadProduto::kEdtTribReceita);
}

// Checks in order: state rate when vgbAliqProd is S, a code, a code not already in ITEM, a
// description and a sale price. The first failure shows its message and returns with the record
// still unposted.
void eBitBtn21Click(TfrmCadProduto& f) {
    guardedR(f, [&] {
        // Every refusal comes before anything is posted.
        if (f.dm.settings.vgbAliqProd == "S" && emptyText(f.field("ICMS_EST"))) {
            ui::information(f.ui(), kMsgInformeAliquotaEstado);
            f.setFocus(TfrmCadProduto::kCxDBLookupComboBox3);
            return;
        }
        const std::string code = f.field("CODITEM");
        if (emptyText(code)) {
            ui::information(f.ui(), kMsgInformeCodigo);
            return;
        }
        {
            store::SqlQuery q(f.dm.DB());
            q.add("select coditem from ITEM where coditem = :code");
            q.setParam("code", code);
            q.open();
            if (!q.eof()) {
                ui::information(f.ui(), kMsgCodigoJaCadastrado);
                return;
            }
        }
        if (emptyText(f.field("DESCRICAO"))) {
            ui::information(f.ui(), kMsgInformeDescricao);
            return;
        }
        if (emptyText(f.text(TfrmCadProduto::kEdtPrecoVenda))) {
            ui::information(f.ui(), kMsgInformePreco);
            return;
        }
        // posted tells the cancel button the record is saved, so it is not undone there.
        f.dm.ibditem.post();  // stamps USUARIO
        f.posted = true;
        // The NF-e item takes the new code; the association's confirmation posts it.
        const std::string itemCode = f.dm.settings.numericItemCodes() ? codigoNumerico(code, f.dm.settings.vgbTamItem) : code;
        TfrmAssociaCod& a = f.association;
        a.setField("CODITEM", itemCode);
        a.setText(TfrmAssociaCod::kEdtCodProduto, a.field("CODITEM"));
        // Confirms the association with the new code through its own confirm handler; only then
        // does this dialog close.
        eBitBtn24Click(a);
        f.close();
    });
}

void eBitBtn22Click(TfrmCadProduto& f) {
    // Cancel discards an edit in progress unless the confirm already posted the record.
    if (!f.posted && f.record().editing()) f.record().cancel();
    f.close();
}

// The ICMS CST combo runs the same rule on choose and on exit, and both type combos share
// EDbComboBox3Select.
void attachRegistrationHandlers(TfrmCadProduto& f) {
    f.onExit(TfrmCadProduto::kEdtCodigo, [&f] { edtCodigoExit(f); });
    f.onExit(TfrmCadProduto::kCbbCODTRIBUT, [&f] { cbbCODTRIBUTExit(f); });
    f.onExit(TfrmCadProduto::kEDbComboBox3, [&f] { EDbComboBox3Exit(f); });
    f.onExit(TfrmCadProduto::kEdtCFOP, [&f] { edtCFOPExit(f); });
    f.onButtonClick(TfrmCadProduto::kEdtCFOP, [&f] { edtCFOPPropertiesButtonClick(f); });
    f.onExit(TfrmCadProduto::kEdtCST, [&f] { edtCSTExit(f); });
    f.onExit(TfrmCadProduto::kEdtTribReceita, [&f] { edtTribReceitaExit(f); });
    f.onButtonClick(TfrmCadProduto::kBtnPISSaida, [&f] { pisCofinsSearch(f, "COD_PIS"); });
    f.onButtonClick(TfrmCadProduto::kBtnCofinsSaida, [&f] { pisCofinsSearch(f, "COD_COFINS"); });
    f.onButtonClick(TfrmCadProduto::kBtnPisEnt, [&f] { pisCofinsSearch(f, "CST_PIS"); });
    f.onButtonClick(TfrmCadProduto::kBtnCofEnt, [&f] { pisCofinsSearch(f, "CST_COFINS"); });
    f.onChosen(TfrmCadProduto::kEDbComboBox3, [&f] { EDbComboBox3Select(f); });
    f.onChosen(TfrmCadProduto::kCbCSTSimples, [&f] { EDbComboBox3Select(f); });
    f.onChosen(TfrmCadProduto::kCbbCODTRIBUT, [&f] { cbbCODTRIBUTExit(f); });
    f.onClick(TfrmCadProduto::kEBitBtn21, [&f] { eBitBtn21Click(f); });
    f.onClick(TfrmCadProduto::kEBitBtn22, [&f] { eBitBtn22Click(f); });
}

}  // namespace entry_import
