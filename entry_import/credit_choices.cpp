/*
 * Handlers for the import screen's credit choices: the ICMS, PIS, COFINS and stock-movement boxes
 * and the recalculate, consumption and NCM buttons. Every change walks the XITEM rows
 * (forEachItem) or the header rows (editHeader), putting each in edit, changing it and posting it
 * through its TableObject. Recalcular zeroes, in items and totals, each tax whose box is
 * unchecked; Consumo zeroes every tax, gives each item an own-use CFOP and entry type and marks
 * the screen as consumption; Associar NCM copies the XML's NCM into products that have none. Each
 * button's work runs inside guarded.
 */
#include "entry_import/credit_choices.h"

#include "entry_import/guarded.h"
#include "entry_import/import_screen_model.h"
#include "entry_import/movement_type_rules.h"
#include "nfe/nfe_values.h"
#include "nfe/tax_rules.h"
#include "store/dbf_table.h"
#include "store/sql_connection.h"
#include "store/text.h"

namespace entry_import {

namespace {

void ensureOpen(startup::TableObject& table) {
    // Only a closed table is opened, so a table that is already open keeps its mode.
    if (!table.isOpen()) table.open(store::OpenMode::Shared);
}

// Runs step on every XITEM row in edit state and posts it; leaves the cursor on the first row.
template <class Step>
void forEachItem(TfrmImportacaoXML& f, Step step) {
    startup::TableObject& object = f.workTables.items();
    ensureOpen(object);
    store::DbfTable& items = object.table();
    // The order is reset to empty before the walk and is not restored afterwards.
    items.setOrder("");
    for (items.first(); !items.eof(); items.next()) {
        items.edit();
        step(items);
        object.post();
    }
    items.first();
}

template <class Step>
void editHeader(TfrmImportacaoXML& f, Step step) {
    startup::TableObject& object = f.workTables.header();
    ensureOpen(object);
    store::DbfTable& header = object.table();
    // Every header row gets the step, not only the first.
    for (header.first(); !header.eof(); header.next()) {
        header.edit();
        step(header);
        object.post();
    }
}

void zeroFields(store::DbfTable& t, std::initializer_list<const char*> fields) {
    for (const char* field : fields) t.setNumber(field, 0);
}

void zeroPisFields(store::DbfTable& t) {
    // The CST is written as the text "0" while the amounts become numeric 0.
    t.setText("CSTPIS", "0");
    zeroFields(t, {"VBCPIS", "PPIS", "VPIS", "VALIQPROP", "QBCPROPIS"});
}

void zeroCofinsFields(store::DbfTable& t) {
    t.setText("CSTCOFINS", "0");
    zeroFields(t, {"VBCCOFINS", "PCOFINS", "VCOFINS", "VALIQPROC", "QBCPROC"});
}

}  // namespace

void creditBoxChanged(TfrmImportacaoXML& f) {
    // The hint appears only while the flag is false; once set, later box changes are silent.
    if (!f.dicaRecalcular) ui::information(f.ui(), kMsgDicaRecalcular);
    f.dicaRecalcular = true;
}

void zeraPIS(TfrmImportacaoXML& f) {
    forEachItem(f, zeroPisFields);
    // The header totals are zeroed too, so they agree with the zeroed items.
    editHeader(f, [](store::DbfTable& h) { zeroFields(h, {"VRETPIS", "VPIS"}); });
}

void zeraCOFINS(TfrmImportacaoXML& f) {
    forEachItem(f, zeroCofinsFields);
    editHeader(f, [](store::DbfTable& h) { zeroFields(h, {"VRETCOF", "VCOFINS"}); });
}

void zeraICMS(TfrmImportacaoXML& f) {
    forEachItem(f, [](store::DbfTable& t) {
        const std::string cst = std::string(store::trimmed(t.text("CST")));
        // A blank CST reads as empty, not as 0: only a real 0 is "fully taxed".
        if (cst == "00" || cst == "0") {
            zeroFields(t, {"ALIQICMS", "VRICMS", "BASEICMS", "BASERED", "MVA", "VBCST"});
            t.setText("APROV_ICMS", "N");
        }
        // CST 10 or 70 zeroes only the item's own ICMS value and base: a row with VRICMS 18.00 and
        // VBCST 100.00 ends with 0 and 100.00.
        if (cst == "10" || cst == "70") {
            zeroFields(t, {"VRICMS", "BASEICMS"});
            t.setText("APROV_ICMS", "N");
        }
    });
    editHeader(f, [](store::DbfTable& h) { zeroFields(h, {"BCICMS", "VRICMS", "ICMSIMP"}); });
}

void btnRecalcularClick(TfrmImportacaoXML& f) {
    guarded(f, [&] {
        // Without a movement type nothing is zeroed and focus returns to that box.
        if (f.text(TfrmImportacaoXML::kEdtTipoMov).empty()) {
            ui::information(f.ui(), kMsgInformeTipoMov);
            f.setFocus(TfrmImportacaoXML::kEdtTipoMov);
            return;
        }
        // A checked box leaves its tax values as imported.
        if (!f.checked(TfrmImportacaoXML::kCbICMS)) zeraICMS(f);
        if (!f.checked(TfrmImportacaoXML::kCbCOFINS)) zeraCOFINS(f);
        if (!f.checked(TfrmImportacaoXML::kCbPIS)) zeraPIS(f);
        const std::string movest = f.checked(TfrmImportacaoXML::kCbMovEst) ? "S" : "N";
        // Every header row gets MOVEST "S" when the stock box is checked and "N" otherwise.
        editHeader(f, [&](store::DbfTable& h) { h.setText("MOVEST", movest); });
        ui::information(f.ui(), kMsgAlteracoesOk);
    });
}

void zeraTudo(TfrmImportacaoXML& f) {
    std::string supplierState;
    {
        startup::TableObject& header = f.workTables.header();
        ensureOpen(header);
        header->first();
        // An empty header leaves the supplier state empty, which differs from any non-empty
        // company state.
        if (!header->eof()) supplierState = header->text("UFE");
    }
    const bool otherState = supplierState != f.dm.settings.vgbEstado;
    // Built once and shared by TipoLancamentoContabil across all rows.
    EntryTypes entryTypes(f);
    forEachItem(f, [&](store::DbfTable& t) {
        zeroFields(t, {"VRICMS", "BASEICMS", "BASERED", "MVA", "VRICMSST", "VBCST"});
        zeroCofinsFields(t);
        zeroPisFields(t);
        zeroFields(t, {"VALORIPI", "BCIPI"});
        const std::string cst = std::string(store::trimmed(t.text("CST")));
        // A blank CST counts as 0; "060" parses to 60.
        const int cstNumber = cst.empty() ? 0 : static_cast<int>(nfe::parseDecimal(cst, "CST"));
        t.setNumber("CFOP", nfe::ownUseCfop(cstNumber, otherState));
        // Runs before the row is posted, with the cursor on the row that just got its new CFOP.
        TipoLancamentoContabil(f, &entryTypes);
    });
    editHeader(f, [](store::DbfTable& h) {
        zeroFields(h, {"BCICMS", "VRICMS", "VPIS", "VCOFINS", "ICMSIMP"});
        // The header always gets MOVEST "S" here, whatever the stock box says.
        h.setText("MOVEST", "S");
    });
    // Set only after every item and header row has been written.
    f.consumo = true;
}

void btnConsumoClick(TfrmImportacaoXML& f) {
    guarded(f, [&] {
        zeraTudo(f);
        ui::information(f.ui(), kMsgAlteracoesOk);
    });
}

void btnAssociarNCMClick(TfrmImportacaoXML& f) {
    guarded(f, [&] {
        startup::TableObject& object = f.workTables.items();
        ensureOpen(object);
        startup::TableObject& item = f.dm.ibditem;
        ensureOpen(item);
        store::DbfTable& items = object.table();
        std::vector<std::string> alreadyHad;
        bool anyProduct = false;
        store::SqlQuery q(f.dm.DB());
        // One query serves every row: it is closed, given the row's code and reopened each time.
        q.add("select coditem, cod_ncm from item where coditem = :code");
        items.setOrder("");
        for (items.first(); !items.eof(); items.next()) {
            const std::string code = f.workTables.codItem();
            // Rows with no product code are skipped; when every row is blank, anyProduct stays
            // false and the message asks for products to be associated.
            if (store::trimmed(code).empty()) continue;
            anyProduct = true;
            q.close();
            q.setParam("code", code);
            q.open();
            // A product that already has an NCM keeps it, and the row's XML code goes into
            // alreadyHad.
            if (q.eof()) continue;  // no such product: nothing to write
            if (!store::trimmed(q.text("cod_ncm")).empty()) {
                alreadyHad.push_back(items.text("CODPXML"));
                continue;
            }
            const std::string ncm = items.text("NCM");
            // findProduct positions the product table before the edit; a miss skips the row.
            if (!findProduct(item.table(), code)) continue;
            item->edit();
            item->setText("cod_ncm", ncm);
            item.post();  // stamps USUARIO
        }
        items.first();
        // The message depends only on whether any row had a product code, not on how many products
        // were written.
        ui::information(f.ui(), anyProduct ? kMsgNcmOk : kMsgAssocieProdutos);
    });
}

void attachCreditChoiceHandlers(TfrmImportacaoXML& f) {
    using K = ui::ControlKind;
    const std::pair<const char*, const char*> boxes[] = {{TfrmImportacaoXML::kCbICMS, "ICMS"},
                                                         {TfrmImportacaoXML::kCbPIS, "PIS"},
                                                         {TfrmImportacaoXML::kCbCOFINS, "COFINS"},
                                                         {TfrmImportacaoXML::kCbMovEst, "Produto Movimenta Estoque"}};
    for (const auto& [name, caption] : boxes) {
        // A box is created, checked and placed in kCxGroupBox1 only when the screen lacks it; its
        // click handler is attached either way.
        if (!f.hasControl(name)) {
            ui::Control& c = f.addControl(name, K::CheckBox, caption);
            c.parent = TfrmImportacaoXML::kCxGroupBox1;
            c.checked = true;
        }
        // The handlers hold f by reference, so the screen must outlive them.
        f.onClick(name, [&f] { creditBoxChanged(f); });
    }
    f.mutableControl(TfrmImportacaoXML::kBtnRecalcular).hint = "Atualiza a tabela.";
    f.mutableControl(TfrmImportacaoXML::kBtnConsumo).hint = "Inclui o registro atual.";
    f.mutableControl(TfrmImportacaoXML::kBtnAssociarNCM).hint = "Grava o registro atual.";
    f.onClick(TfrmImportacaoXML::kBtnRecalcular, [&f] { btnRecalcularClick(f); });
    f.onClick(TfrmImportacaoXML::kBtnConsumo, [&f] { btnConsumoClick(f); });
    f.onClick(TfrmImportacaoXML::kBtnAssociarNCM, [&f] { btnAssociarNCMClick(f); });
}

}  // namespace entry_import
