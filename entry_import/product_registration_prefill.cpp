// "C&adastrar" / "Produto" of the association dialog: a new ITEM record prefilled from the NF-e
// item (the unit and the sale CFOP registered at once when missing), completed in the
// registration dialog.
#include "entry_import/association_model.h"
#include "entry_import/import_screen_actions.h"
#include "entry_import/import_screen_model.h"
#include "entry_import/item_code.h"
#include "entry_import/product_registration_model.h"
#include "nfe/nfe_values.h"
#include "startup/tool_ini.h"
#include "store/dbf_table.h"
#include "store/sql_connection.h"
#include "store/text.h"

namespace entry_import {

namespace {

// Opens the table in shared mode only when it is closed, so a table that is already open is reused
// as is.
void ensureOpen(startup::TableObject& t) {
    if (!t.isOpen()) t.open(store::OpenMode::Shared);
}

// True when the query, given its :v parameter, returns at least one row.
bool exists(startup::TDM1& dm, const char* sql, const std::string& value) {
    store::SqlQuery q(dm.DB());
    q.add(sql);
    q.setParam("v", value);
    q.open();
    return !q.eof();
}

// The code a new product gets: the own-code company registers it under the supplier's code;
// with free-form codes the person types it; otherwise the next number.
std::string nextCode(TfrmAssociaCod& f) {
    // The trimmed INI value must equal the trimmed company CNPJ setting. An empty INI value never
    // qualifies.
    const std::string own = std::string(store::trimmed(startup::toolIni(f.dm.locations.programFolder)
                                                .readString(kIniSecaoProduto, kIniCnpjCodigoProprio)));
    if (!own.empty() && own == std::string(store::trimmed(f.dm.settings.vgbCGCEmp))) return f.row().text("CODPXML");
    if (tipoItemAtual(f.dm) == 4) return {};
    store::SqlQuery q(f.dm.DB());
    q.add("select max(cast(trim(coditem) as integer)) as maior from item");
    q.open();
    // The next code is one more than the highest numeric coditem: a highest of 41 gives "42", and
    // no row gives "1". The result then passes through codigoNumerico with vgbTamItem.
    const long long next = (q.eof() ? 0 : q.integer("maior")) + 1;
    return codigoNumerico(std::to_string(next), f.dm.settings.vgbTamItem);
}

// Writes only fields the table has. Any exception from setText goes to the click handler's catch.
void setIfPresent(store::DbfTable& t, const char* field, const std::string& value) {
    if (t.hasField(field)) t.setText(field, value);
}

}  // namespace

void btnCadastrarProdutoClick(TfrmAssociaCod& f) {
    try {
        startup::TDM1& dm = f.dm;
        store::DbfTable& row = f.row();
        const std::string code = nextCode(f);

        // The unit and the in-state sale CFOP are registered at once when missing.
        const std::string unit = row.text("UN");
        // A blank unit is skipped. The code is stored upper-cased while nome_uni keeps the unit as
        // written.
        if (!store::trimmed(unit).empty() &&
            !exists(dm, "select codigo_uni from SIESTUNI where codigo_uni = :v", store::upperCase(unit))) {
            startup::TableObject& units = dm.ibdUnidade;
            ensureOpen(units);
            units->append();
            units->setText("codigo_uni", store::upperCase(unit));
            units->setText("nome_uni", unit);
            units.post();
        }
        const std::string cfop = row.isBlank("CFOP") ? std::string() : std::to_string(row.integer("CFOP"));
        // The sale CFOP keeps the last three digits after "5.", so 1102 becomes "5.102". Any CFOP
        // that does not have four digits gives "", registers nothing and leaves cod_cfo blank.
        const std::string saleCfop = cfop.size() == 4 ? "5." + cfop.substr(1, 3) : std::string();
        if (!saleCfop.empty() && !exists(dm, "select codigo_cfs from LFCODCFO where codigo_cfs = :v", saleCfop)) {
            startup::TableObject& cfops = dm.ibdCFOP;
            ensureOpen(cfops);
            cfops->append();
            cfops->setText("codigo_cfs", saleCfop);
            cfops.post();
        }

        std::string cst = row.isBlank("CST") ? std::string() : std::to_string(row.integer("CST"));
        // A three-digit CST loses its first digit, so 160 gives "60" and 100 gives "00". A bare 0
        // also becomes "00".
        if (cst.size() == 3) cst = cst.substr(1);
        if (cst == "0") cst = "00";
        std::string movest;
        {
            // MOVEST comes from the first header row of the work tables. An empty header leaves it
            // "".
            startup::TableObject& header = f.screen.workTables.header();
            ensureOpen(header);
            header->first();
            if (!header->eof()) movest = header->text("MOVEST");
        }

        startup::TableObject& item = dm.ibditem;
        ensureOpen(item);
        store::DbfTable& t = item.table();
        // The append leaves ITEM in insert state. The fields below prefill it, and the dialog
        // completes it.
        t.append();
        setIfPresent(t, "coditem", code);
        setIfPresent(t, "descricao", row.text("DESC_ITEM"));
        setIfPresent(t, "codtribut", cst);
        setIfPresent(t, "red_itm", row.text("BASERED"));
        setIfPresent(t, "unidade", unit);
        setIfPresent(t, "cod_cfo", saleCfop);
        setIfPresent(t, "cod_ncm", row.text("NCM"));
        setIfPresent(t, "tx_mva", row.text("MVA"));
        setIfPresent(t, "redst_itm", row.text("PREDBCST"));
        setIfPresent(t, "alqint_mva", row.text("ALIQICMSST"));
        setIfPresent(t, "salinicial", "0");
        setIfPresent(t, "status_itm", "A");
        for (const char* zero : {"salatual", "custrepos", "custmedio"}) setIfPresent(t, zero, "0");
        setIfPresent(t, "mov_est", movest);
        setIfPresent(t, "cod_ipi", row.text("CSTIPI"));
        setIfPresent(t, "cod_pis", row.text("CSTPIS"));
        setIfPresent(t, "cod_cofins", row.text("CSTCOFINS"));
        setIfPresent(t, "CDTRIBI", "0");
        setIfPresent(t, "VENDANORM", row.text("VRUNIT"));
        setIfPresent(t, "grupo", "01.01.001");
        const bool fuel = dm.settings.fuelCompany() && !store::trimmed(row.text("COD_ANP")).empty();
        // Type "C" only for a fuel company whose NF-e item has an ANP code; every other case gets
        // "1".
        setIfPresent(t, "TP_PRODUTO", fuel ? "C" : "1");
        if (dm.settings.fuelCompany()) setIfPresent(t, "COD_ANP", row.text("COD_ANP"));
        setIfPresent(t, "cst_simp", row.text("CSSON"));
        setIfPresent(t, "cod_barra", row.text("CODBAR"));
        setIfPresent(t, "ean_unpro", row.text("CODBART"));

        TfrmCadProduto dialog(f);
        // FormCreate is called here because showing the dialog only runs FormActivate.
        dialog.FormCreate();
        f.ui().showModal(dialog);
        if (!dialog.closed()) dialog.close();
        // If the dialog did not post, a record still being edited is cancelled, whatever way the
        // dialog ended.
        if (t.editing() && !dialog.posted) t.cancel();
    } catch (const store::LockedError&) {
        // After a lock or any other failure, a pending ITEM insert is cancelled before the
        // message, so nothing half-filled is left.
        if (f.dm.ibditem.isOpen() && f.dm.ibditem->editing()) f.dm.ibditem->cancel();
        ui::information(f.ui(), std::string(kMsgRegistroBloqueado) + "ITEM" + std::string(kMsgRegistroBloqueadoFim));
    } catch (const std::exception& e) {
        if (f.dm.ibditem.isOpen() && f.dm.ibditem->editing()) f.dm.ibditem->cancel();
        ui::error(f.ui(), e.what());
    }
}

}  // namespace entry_import
