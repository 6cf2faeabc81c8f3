// The association dialog's handlers: the product, CFOP and entry-type checks and searches, the
// PIS/COFINS and quantity edits, the confirmation that stores the association, the close that
// discards the row's changes, and the three buttons that write into the ERP product.
#include <cstdio>
#include <ctime>

#include "entry_import/association_model.h"
#include "entry_import/import_screen_model.h"
#include "entry_import/item_code.h"
#include "entry_import/movement_type_rules.h"
#include "entry_import/product_search_model.h"
#include "lookup/lookup_functions.h"
#include "nfe/nfe_values.h"
#include "nfe/tax_rules.h"
#include "store/date.h"
#include "store/dbf_table.h"
#include "store/sql_connection.h"
#include "store/text.h"

namespace entry_import {

namespace {

// A handler's top: a record held by another station is told in Portuguese (nothing of the step
// was written); any other failure is shown with its own text. The dialog stays as it was.
template <class Action>
void guardedA(TfrmAssociaCod& f, const char* table, Action action) {
    // Handlers pass in the table name only for the locked-record message, and any exception stops
    // the lambda where it was thrown.
    try {
        action();
    } catch (const store::LockedError&) {
        // The message is the two constant halves around the table name the handler passed in, such
        // as "ITEM" or "ITEM/SILOG".
        ui::information(f.ui(), std::string(kMsgRegistroBloqueado) + table + std::string(kMsgRegistroBloqueadoFim));
    } catch (const std::exception& e) {
        ui::error(f.ui(), e.what());
    }
}

std::string fourDecimals(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4f", value);
    std::string out = buffer;
    for (char& c : out)
        if (c == '.') c = ',';
    return out;
}

// A blank CFOP and a zero CFOP both give an empty string, which every caller reads as "no CFOP".
// Otherwise the integer becomes plain digits, so 1102 gives "1102".
std::string cfopDigits(TfrmAssociaCod& f) {
    store::DbfTable& row = f.row();
    if (row.isBlank("CFOP") || row.integer("CFOP") == 0) return {};
    return std::to_string(row.integer("CFOP"));
}

// The dotted form is the one matched against ctcfoitm, LFCODCFO and CTCFO in the queries below.
std::string cfopDottedOf(TfrmAssociaCod& f) { return nfe::cfopDotted(cfopDigits(f)); }

// Opens in shared mode only when the table is closed, so handlers can call this before each use.
void ensureOpen(startup::TableObject& t) {
    if (!t.isOpen()) t.open(store::OpenMode::Shared);
}

// Empties the stored product code, its description and its original number. The price box and the
// price button are left for the caller to set.
void clearProduct(TfrmAssociaCod& f) {
    f.setField("CODITEM", "");
    f.setText(TfrmAssociaCod::kEdtNomeProduto, "");
    f.setText(TfrmAssociaCod::kEdtNumeroOrig, "");
}

// Enter leaves the box (its exit handler runs) and moves on to the next box unless a rule sent
// the focus elsewhere; F8 opens the box's search.
void enterMovesOn(TfrmAssociaCod& f, const char* name) {
    f.onKeyDown(name, [&f, name](ui::Key& key) {
        // F8 acts only on search boxes and is not consumed, because the key is left as it is.
        if (key == ui::Key::F8) {
            if (f.control(name).kind == ui::ControlKind::SearchEdit) f.press(name);
            return;
        }
        if (key != ui::Key::Enter) return;
        // Setting the key to None consumes Enter.
        key = ui::Key::None;
        // Focusing the box before leaving it makes the later focused() comparison meaningful. An
        // exit handler that moves the focus elsewhere, or closes the dialog, stops the move to the
        // next box.
        f.setFocus(name);
        f.leave(name);
        if (f.closed() || f.focused() != name) return;
        f.focusNext();
    });
}

}  // namespace

// An empty box clears only the description and keeps the stored CODITEM. Otherwise the code is
// normalised, stored and looked up together with its group's p_iguais flag.
void edtCodProdutoExit(TfrmAssociaCod& f) {
    guardedA(f, "ITEM", [&] {
        if (store::trimmed(f.text(TfrmAssociaCod::kEdtCodProduto)).empty()) {
            f.setText(TfrmAssociaCod::kEdtNomeProduto, "");
            return;
        }
        // The query reads the code back through field("CODITEM"), so it uses the normalised value
        // just stored, not the typed text.
        const std::string code = normalizaCodigoItem(f.dm, f.text(TfrmAssociaCod::kEdtCodProduto));
        f.setField("CODITEM", code);
        store::SqlQuery q(f.dm.DB());
        q.add("select i.coditem, i.descricao, i.vendaNorm, s.p_iguais, i.descnum, i.status_itm");
        q.add("from ITEM i left join SIGRUPO s on s.codigo_gru = i.grupo where i.coditem = :code");
        q.setParam("code", f.field("CODITEM"));
        q.open();
        // An unknown code clears the product, makes the price box editable and enables the price
        // button before returning the focus to the code box.
        if (q.eof()) {
            ui::information(f.ui(), kMsgProdutoNaoCadastrado);
            clearProduct(f);
            f.precoEditavel = true;
            f.mutableControl(TfrmAssociaCod::kEdtPrecoVenda).readOnly = false;
            f.setEnabled(TfrmAssociaCod::kBtn1, true);
            f.setFocus(TfrmAssociaCod::kEdtCodProduto);
            return;
        }
        // An inactive product (status_itm "I") is refused like an unknown one, but the price box
        // and the price button keep their current state.
        if (std::string(store::trimmed(q.text("status_itm"))) == "I") {
            ui::information(f.ui(), kMsgProdutoInativo);
            clearProduct(f);
            f.setFocus(TfrmAssociaCod::kEdtCodProduto);
            return;
        }
        f.setText(TfrmAssociaCod::kEdtNomeProduto, q.text("descricao"));
        f.setText(TfrmAssociaCod::kEdtPrecoVenda, fourDecimals(q.number("vendaNorm")));
        f.setText(TfrmAssociaCod::kEdtNumeroOrig, q.text("descnum"));
        // The price is editable only when the group's p_iguais is not "S" and the vgbVendaCusto
        // setting is not "S". The same flag drives the read-only state of the price box and the
        // price button.
        f.precoEditavel = std::string(store::trimmed(q.text("p_iguais"))) != "S" && f.dm.settings.vgbVendaCusto != "S";
        f.mutableControl(TfrmAssociaCod::kEdtPrecoVenda).readOnly = !f.precoEditavel;
        f.setEnabled(TfrmAssociaCod::kBtn1, f.precoEditavel);
        // With accounting integration and no entry type yet, the focus goes to the entry-type box.
        // Otherwise it goes straight to the confirm button.
        if (f.dm.settings.accountingIntegration() && store::trimmed(f.field("TP_LC_CT")).empty())
            f.setFocus(TfrmAssociaCod::kEdtDBTipoLanc);
        else
            f.setFocus(TfrmAssociaCod::kEBitBtn24);
    });
}

// The search starts from the XML description, and an empty result leaves the code as it was. The
// product check afterwards runs outside the guard, so it runs even when the search threw.
void edtCodProdutoPropertiesButtonClick(TfrmAssociaCod& f) {
    guardedA(f, "ITEM", [&] {
        f.setFocus(TfrmAssociaCod::kEdtCodProduto);
        const std::string code = pesquisaItem(f.ui(), f.dm.DB(), f.field("DESC_ITEM"));
        if (!code.empty()) {
            f.setText(TfrmAssociaCod::kEdtCodProduto, code);
            f.setField("CODITEM", normalizaCodigoItem(f.dm, code));
        }
        f.setFocus(TfrmAssociaCod::kEBitBtn24);
    });
    // Leaving the box for the confirm button runs the product check.
    edtCodProdutoExit(f);
}

// Checks run in order. An item-specific link in ctcfoitm wins and sets the entry type. Otherwise
// the CFOP must exist in LFCODCFO and must not be an output CFOP. Then, with integration, CTCFO
// decides the entry type.
void edtCFOPExit(TfrmAssociaCod& f) {
    guardedA(f, "XITEM", [&] {
        const std::string cfop = cfopDottedOf(f);
        if (cfop.empty()) return;
        {
            store::SqlQuery q(f.dm.DB());
            q.add("select codtp_lan from ctcfoitm where coditm_lan = :item and codcfo_lan = :cfop");
            q.setParam("item", f.field("CODITEM"));
            q.setParam("cfop", cfop);
            q.open();
            // The item-specific entry type is taken without the LFCODCFO check below.
            if (!q.eof()) {
                f.setField("TP_LC_CT", q.text("codtp_lan"));
                return;
            }
        }
        {
            store::SqlQuery q(f.dm.DB());
            q.add("select codigo_cfs, tipo_cfs from LFCODCFO where codigo_cfs = :cfop");
            q.setParam("cfop", cfop);
            q.open();
            // eof picks the not-registered message and tipo_cfs "S" picks the other. Both clear
            // CFOP, so the confirmation asks for a CFOP again.
            if (q.eof() || std::string(store::trimmed(q.text("tipo_cfs"))) == "S") {
                ui::information(f.ui(), q.eof() ? kMsgCfopNaoCadastrado : kMsgCfopEntrada);
                f.setField("CFOP", "");
                f.setFocus(TfrmAssociaCod::kEdtCFOP);
                return;
            }
        }
        if (!f.dm.settings.accountingIntegration()) return;
        store::SqlQuery q(f.dm.DB());
        q.add("select codtp_lan from CTCFO where codigo_cfs = :cfop");
        q.setParam("cfop", cfop);
        q.open();
        // Only a single CTCFO link is taken directly. Zero or several links open the entry-type
        // search, which itself reports when there are none.
        if (q.rowCount() == 1) {
            q.first();
            f.setField("TP_LC_CT", q.text("codtp_lan"));
        } else {
            q.close();
            edtDBTipoLancPropertiesButtonClick(f);
        }
    });
}

void edtCFOPPropertiesButtonClick(TfrmAssociaCod& f) {
    guardedA(f, "XITEM", [&] {
        // The search offers only entry CFOPs (tipo_cfs 'E'). Its dotted result is stored without
        // dots, so "1.102" is stored as "1102".
        std::string code = lookup::PesquisaCFOP(f.ui(), false, f.dm.IBQAux(), "tipo_cfs = 'E' ");
        if (code.empty()) return;
        std::string digits;
        for (char c : code)
            if (c != '.') digits += c;
        f.setField("CFOP", digits);
    });
}

void edtDBTipoLancExit(TfrmAssociaCod& f) {
    // Without accounting integration the box is not checked at all.
    if (!f.dm.settings.accountingIntegration()) return;
    guardedA(f, "XITEM", [&] {
        std::string code = std::string(store::trimmed(f.field("TP_LC_CT")));
        if (code.empty()) return;
        // Codes shorter than five characters go through nfe::zeroFill to width 5 and are written
        // back, so the box shows the same form that is looked up.
        if (code.size() < 5) code = nfe::zeroFill(code, 5, "Tipo de Lançamento Contábil");
        f.setField("TP_LC_CT", code);
        // refuse clears both the code and its description and returns the focus to the box.
        // Callers return its void result to end the handler.
        auto refuse = [&](const std::string& message) {
            ui::information(f.ui(), message);
            f.setFocus(TfrmAssociaCod::kEdtDBTipoLanc);
            f.setField("TP_LC_CT", "");
            f.setText(TfrmAssociaCod::kEdtDescTipoLanc, "");
        };
        store::SqlQuery type(f.dm.DB());
        type.add("select codigo_lan, desc_lan from CTTPLAN where codigo_lan = :code");
        type.setParam("code", code);
        type.open();
        // The type must exist in CTTPLAN and be linked to this CFOP in CTCFO. The missing-link
        // message names the dotted CFOP.
        if (type.eof()) return refuse(std::string(kMsgTipoLancNaoCadastrado));
        const std::string cfop = cfopDottedOf(f);
        store::SqlQuery link(f.dm.DB());
        link.add("select codtp_lan from CTCFO where codigo_cfs = :cfop and codtp_lan = :code");
        link.setParam("cfop", cfop);
        link.setParam("code", code);
        link.open();
        if (link.eof()) return refuse(std::string(kMsgTipoLancNaoAssociado) + cfop + ".");
        // The description is shown and the focus moved on only after both checks pass.
        f.setText(TfrmAssociaCod::kEdtDescTipoLanc, type.text("desc_lan"));
        f.setFocus(TfrmAssociaCod::kEBitBtn24);
    });
}

// The search lists only the types that CTCFO links to the current CFOP. With none it just asks for
// one to be registered. A cancelled search leaves TP_LC_CT unchanged.
void edtDBTipoLancPropertiesButtonClick(TfrmAssociaCod& f) {
    guardedA(f, "XITEM", [&] {
        const std::string cfop = cfopDottedOf(f);
        store::SqlQuery q(f.dm.DB());
        q.add("select codtp_lan from CTCFO where codigo_cfs = :cfop");
        q.setParam("cfop", cfop);
        q.open();
        const bool any = !q.eof();
        q.close();
        if (!any) {
            ui::information(f.ui(), std::string(kMsgCadastrarTipoLanc) + cfop + ".");
            return;
        }
        // The CFOP is quoted with sqlQuoted because it goes into the filter text rather than a
        // query parameter.
        const std::string code = lookup::PesquisaTipoLancamento(f.ui(), false, f.dm.IBQAux(),
                                                                " codigo_cfs = " + lookup::sqlQuoted(cfop));
        if (!code.empty()) f.setField("TP_LC_CT", code);
    });
}

namespace {

// Recomputes the value from a percentage rate and a base: a rate of 1.65 on a base of 200.00 gives
// 3.30.
void rateExit(TfrmAssociaCod& f, const char* rate, const char* base, const char* value) {
    guardedA(f, "XITEM", [&] {
        store::DbfTable& row = f.row();
        f.setNumberField(value, row.number(rate) / 100.0 * row.number(base));
    });
}

// CST 1 to 9 and 49 are refused with a message and change nothing. CST 70 to 75 set rate, base and
// value to zero. Any other number, and text that does not parse (n = -1), applies the company rate
// to the gross total.
void cstExit(TfrmAssociaCod& f, const char* cstField, const char* rate, const char* base, const char* value,
             double companyRate) {
    guardedA(f, "XITEM", [&] {
        const std::string cst = std::string(store::trimmed(f.field(cstField)));
        if (cst.empty()) return;
        const auto number = nfe::tryParseDecimal(cst);
        // The parsed decimal is truncated to int, so "50" and "50.9" both count as 50.
        const int n = number ? static_cast<int>(*number) : -1;
        if ((n >= 1 && n <= 9) || n == 49) {
            ui::information(f.ui(), kMsgCstEntrada);
            return;
        }
        if (n >= 70 && n <= 75) {
            f.setNumberField(rate, 0);
            f.setNumberField(base, 0);
            f.setNumberField(value, 0);
            return;
        }
        // The company rates are percentages, as the movement type applies them.
        const double total = f.row().number("VRTOTAL");
        f.setNumberField(rate, companyRate);
        f.setNumberField(base, total);
        // A total of 1000.00 at a company rate of 1.65 gives a base of 1000.00 and a value of
        // 16.50.
        f.setNumberField(value, total * companyRate / 100.0);
    });
}

}  // namespace

// Rate edits recompute only the value. CST edits (below) may also reset the rate and the base.
void cxDBCurrencyEdit16Exit(TfrmAssociaCod& f) { rateExit(f, "PPIS", "VBCPIS", "VPIS"); }
void cxDBCurrencyEdit21Exit(TfrmAssociaCod& f) { rateExit(f, "PCOFINS", "VBCCOFINS", "VCOFINS"); }
void cxDBCurrencyEdit18Exit(TfrmAssociaCod& f) { cstExit(f, "CSTPIS", "PPIS", "VBCPIS", "VPIS", f.dm.settings.alq_pis); }
void cxDBCurrencyEdit23Exit(TfrmAssociaCod& f) {
    cstExit(f, "CSTCOFINS", "PCOFINS", "VBCCOFINS", "VCOFINS", f.dm.settings.alq_cofins);
}

void cxDBCurrencyEdit4Exit(TfrmAssociaCod& f) {
    guardedA(f, "XITEM", [&] {
        store::DbfTable& row = f.row();
        const double quantity = row.number("QTDE");
        // A positive quantity sets the unit value to total over quantity: 100.00 over 4 gives 25.
        // Zero or a negative quantity keeps VRUNIT and sends the focus back to the quantity box.
        if (quantity > 0) {
            f.setNumberField("VRUNIT", row.number("VRTOTAL") / quantity);
        } else {
            ui::information(f.ui(), kMsgQuantidade);
            f.setFocus(TfrmAssociaCod::kCxDBCurrencyEdit4);
        }
    });
}

// Runs without its own guard, inside eBitBtn24Click's guard. A failure anywhere here stops before
// confirmed is set and before the dialog closes.
void armazenacodsif(TfrmAssociaCod& f) {
    store::DbfTable& row = f.row();
    startup::TableObject& sifprod = f.dm.ibdSIFPROD;
    ensureOpen(sifprod);
    const std::string cnpj = row.text("CNPJ");
    const std::string codpxml = row.text("CODPXML");
    const std::string coditem = f.field("CODITEM");
    const std::string cfop = cfopDigits(f);
    // A blank CST is stored as empty text. Otherwise it is stored as its integer without
    // zero-fill, so 60 becomes "60".
    const std::string cst = row.isBlank("CST") ? std::string() : std::to_string(row.integer("CST"));
    // An association already there is overwritten (its movement type stays); a new one appended.
    if (findAssociation(sifprod.table(), cnpj, codpxml)) sifprod->edit();
    else sifprod->append();
    sifprod->setText("coditem", coditem);
    sifprod->setText("codpxml", codpxml);
    sifprod->setText("cnpj", cnpj);
    sifprod->setText("cfop", cfop);
    sifprod->setText("CST_ICMS", cst);
    sifprod.post();

    // No ICMS credit on expenses and consumption material.
    store::SqlQuery q(f.dm.DB());
    q.add("select TP_PRODUTO from ITEM where coditem = :code");
    q.setParam("code", coditem);
    q.open();
    // A product missing from ITEM gives an empty type, which leaves APROV_ICMS untouched.
    const std::string type = q.eof() ? std::string() : std::string(store::trimmed(q.text("TP_PRODUTO")));
    q.close();
    if (type == "D" || type == "U") f.setField("APROV_ICMS", "N");
    // This post is what keeps the dialog's edits to the row. formClose cancels any edit still
    // open.
    f.screen.workTables.items().post();
    f.confirmed = true;
}

// Checks run in order: CFOP, then product, then (with integration) entry type. Each failure
// focuses its own box and keeps the dialog open.
void eBitBtn24Click(TfrmAssociaCod& f) {
    guardedA(f, "SIFPROD", [&] {
        if (cfopDigits(f).empty()) {
            ui::information(f.ui(), kMsgInformeCfop);
            f.setFocus(TfrmAssociaCod::kEdtCFOP);
            return;
        }
        if (store::trimmed(f.field("CODITEM")).empty()) {
            ui::information(f.ui(), kMsgInformeProduto);
            f.setFocus(TfrmAssociaCod::kEdtCodProduto);
            return;
        }
        // With integration the entry type is settled before anything is stored, so the
        // person is never asked for it on a dialog that has already closed.
        if (f.dm.settings.accountingIntegration() && store::trimmed(f.field("TP_LC_CT")).empty()) {
            const std::string cfop = cfopDottedOf(f);
            EntryTypes types(f.screen);
            // EntryTypes derives the type from the product and the dotted CFOP. When it gives
            // nothing the search opens, and a type still empty after that blocks storing.
            std::string derived = types.of(f.field("CODITEM"), cfop);
            if (!derived.empty()) f.setField("TP_LC_CT", derived);
            else edtDBTipoLancPropertiesButtonClick(f);
            if (store::trimmed(f.field("TP_LC_CT")).empty()) {
                ui::information(f.ui(), kMsgInformeTipoLanc);
                f.setFocus(TfrmAssociaCod::kEdtDBTipoLanc);
                return;
            }
        }
        armazenacodsif(f);
        f.close();
    });
}

void eBitBtn25Click(TfrmAssociaCod& f) {
    store::DbfTable& row = f.row();
    // Discards every change made to the row since FormShow put it in edit state.
    if (row.editing()) row.cancel();
    f.close();
}

namespace {

// Writes one field of the product in the box, only while it is empty.
void writeOnce(TfrmAssociaCod& f, const char* field, const std::string& value, std::string_view already,
               std::string_view done) {
    // The product is found by the stored CODITEM, and a product that is not found makes the click
    // do nothing, silently. A field that already holds non-blank text is never overwritten.
    guardedA(f, "ITEM", [&] {
        startup::TableObject& item = f.dm.ibditem;
        ensureOpen(item);
        if (!findProduct(item.table(), f.field("CODITEM"))) return;
        if (!store::trimmed(item->text(field)).empty()) {
            ui::information(f.ui(), already);
            return;
        }
        item->edit();
        item->setText(field, value);
        item.post();
        ui::information(f.ui(), done);
    });
}

}  // namespace

// The NCM comes from the XML row. The EAN comes from the barcode box's text.
void btnNCMClick(TfrmAssociaCod& f) { writeOnce(f, "cod_ncm", f.row().text("NCM"), kMsgNcmJaCadastrado, kMsgNcmCadastrado); }

void btnGravarEANClick(TfrmAssociaCod& f) {
    writeOnce(f, "COD_BARRA", f.text(TfrmAssociaCod::kEdtCODBAR), kMsgEanJaCadastrado, kMsgEanCadastrado);
}

void btn1Click(TfrmAssociaCod& f) {
    guardedA(f, "ITEM/SILOG", [&] {
        startup::TableObject& item = f.dm.ibditem;
        ensureOpen(item);
        const std::string code = f.field("CODITEM");
        if (!findProduct(item.table(), code)) return;
        // The log is locked first, so a price is never written without its log line.
        startup::TableObject& log = f.dm.ibdSiLog;
        ensureOpen(log);
        log->lockTable();
        // Any failure in the edit, the post or the log line unlocks the log before rethrowing to
        // guardedA. On success it is unlocked after the try.
        try {
            item->edit();
            // The price box's text, comma decimals included, is written as text.
            item->setText("VENDANORM", f.text(TfrmAssociaCod::kEdtPrecoVenda));
            item.post();
            ui::information(f.ui(), kMsgPrecoAtualizado);
            const std::tm now = f.dm.clock();
            char date[16], time[16];
            // tm_mon counts from 0 and tm_year from 1900, hence the +1 and the +1900 for the
            // dd/mm/yyyy date.
            std::snprintf(date, sizeof date, "%02d/%02d/%04d", now.tm_mday, now.tm_mon + 1, now.tm_year + 1900);
            std::snprintf(time, sizeof time, "%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
            log->append();
            log->setText("USER", f.dm.settings.vgbUsuario);
            // kSilogPreco followed by the product code tells which product's price the log line is
            // about.
            log->setText("MODULO", std::string(kSilogPreco) + code);
            log->setText("SINC", "");
            log->setText("DATA", date);
            log->setText("HORA", time);
            log.post();
        } catch (...) {
            log->unlockTable();
            throw;
        }
        log->unlockTable();
    });
    // The focus moves to the confirm button whether or not the price was written.
    f.setFocus(TfrmAssociaCod::kEBitBtn24);
}

// Handlers are registered by control name and capture the form by reference, so they must not
// outlive it.
void attachAssociationHandlers(TfrmAssociaCod& f) {
    f.onExit(TfrmAssociaCod::kEdtCodProduto, [&f] { edtCodProdutoExit(f); });
    f.onButtonClick(TfrmAssociaCod::kEdtCodProduto, [&f] { edtCodProdutoPropertiesButtonClick(f); });
    f.onExit(TfrmAssociaCod::kEdtCFOP, [&f] { edtCFOPExit(f); });
    f.onButtonClick(TfrmAssociaCod::kEdtCFOP, [&f] { edtCFOPPropertiesButtonClick(f); });
    f.onExit(TfrmAssociaCod::kEdtDBTipoLanc, [&f] { edtDBTipoLancExit(f); });
    f.onButtonClick(TfrmAssociaCod::kEdtDBTipoLanc, [&f] { edtDBTipoLancPropertiesButtonClick(f); });
    f.onExit(TfrmAssociaCod::kCxDBCurrencyEdit16, [&f] { cxDBCurrencyEdit16Exit(f); });
    f.onExit(TfrmAssociaCod::kCxDBCurrencyEdit21, [&f] { cxDBCurrencyEdit21Exit(f); });
    f.onExit(TfrmAssociaCod::kCxDBCurrencyEdit18, [&f] { cxDBCurrencyEdit18Exit(f); });
    f.onExit(TfrmAssociaCod::kCxDBCurrencyEdit23, [&f] { cxDBCurrencyEdit23Exit(f); });
    f.onExit(TfrmAssociaCod::kCxDBCurrencyEdit4, [&f] { cxDBCurrencyEdit4Exit(f); });
    f.onExit(TfrmAssociaCod::kEdtCODBAR, [&f] { f.setFocus(TfrmAssociaCod::kBtnGravarEAN); });
    // The price button is the next stop only while the price is editable.
    f.onExit(TfrmAssociaCod::kEdtPrecoVenda, [&f] {
        if (f.precoEditavel) f.setFocus(TfrmAssociaCod::kBtn1);
    });
    f.onClick(TfrmAssociaCod::kEBitBtn24, [&f] { eBitBtn24Click(f); });
    f.onClick(TfrmAssociaCod::kEBitBtn25, [&f] { eBitBtn25Click(f); });
    f.onClick(TfrmAssociaCod::kBtnNCM, [&f] { btnNCMClick(f); });
    f.onClick(TfrmAssociaCod::kBtnGravarEAN, [&f] { btnGravarEANClick(f); });
    f.onClick(TfrmAssociaCod::kBtn1, [&f] { btn1Click(f); });
    f.onClick(TfrmAssociaCod::kBtnCadastrarProduto, [&f] { btnCadastrarProdutoClick(f); });
    // Enter-moves-on and F8 handling are added only to the boxes listed.
    for (const char* box :
         {TfrmAssociaCod::kEdtCodProduto, TfrmAssociaCod::kEdtCFOP, TfrmAssociaCod::kEdtDBTipoLanc,
          TfrmAssociaCod::kEdtCSSON, TfrmAssociaCod::kEdtCODBAR, TfrmAssociaCod::kCxDBCurrencyEdit4,
          TfrmAssociaCod::kCxDBCurrencyEdit18, TfrmAssociaCod::kCxDBCurrencyEdit16, TfrmAssociaCod::kCxDBCurrencyEdit23,
          TfrmAssociaCod::kCxDBCurrencyEdit21, TfrmAssociaCod::kEdtPrecoVenda})
        enterMovesOn(f, box);
}

void abreAssociacao(TfrmImportacaoXML& screen) {
    // The dialog lives only for the modal run, and its handlers end with it.
    TfrmAssociaCod dialog(screen);
    screen.ui().showModal(dialog);
    // A front end that let the window go without closing it still leaves the row settled.
    if (!dialog.closed()) dialog.close();
}

}  // namespace entry_import
