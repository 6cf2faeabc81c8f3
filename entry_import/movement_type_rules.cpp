#include "entry_import/movement_type_rules.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "entry_import/guarded.h"
#include "entry_import/import_screen_model.h"
#include "lookup/lookup_functions.h"
#include "nfe/nfe_values.h"
#include "nfe/tax_rules.h"
#include "store/dbf_table.h"
#include "store/sql_connection.h"
#include "store/text.h"

namespace entry_import {

namespace {

std::string rightTrimmed(std::string_view s) { return std::string(store::trimmedRight(s)); }

std::string padRight(std::string_view s, std::size_t width) {
    std::string out(s);
    if (out.size() < width) out.append(width - out.size(), ' ');
    return out;
}

// A code written as digits ("70") as its number; -1 when it is not one.
int codeNumber(std::string_view code) {
    std::string t = std::string(store::trimmed(code));
    int value = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return -1;
    return value;
}

void ensureOpen(startup::TableObject& table) {
    if (!table.isOpen()) table.open(store::OpenMode::Shared);
}

}  // namespace

bool findAssociation(store::DbfTable& sifprod, std::string_view cnpj, std::string_view codpxml) {
    const std::string wantCode = rightTrimmed(codpxml);
    if (sifprod.tag("SICDFPRO")) {
        if (sifprod.order() != "SICDFPRO") sifprod.setOrder("SICDFPRO");
        // The key is cnpj (14) + codpxml (50): pad both so "A1" does not find "A100".
        if (!sifprod.seek(padRight(cnpj, 14) + padRight(codpxml, 50))) return false;
        return sifprod.text("cnpj") == rightTrimmed(cnpj) && sifprod.text("codpxml") == wantCode;
    }
    return sifprod.locate("cnpj;codpxml", {std::string(cnpj), wantCode});
}

bool findProduct(store::DbfTable& item, std::string_view coditem) {
    const std::string code = rightTrimmed(coditem);
    if (code.empty()) return false;
    if (item.tag("CODITEM")) {
        if (item.order() != "CODITEM") item.setOrder("CODITEM");
        // A seek matches a key that starts with the code; only the product itself counts.
        return item.seek(code) && item.text("CODITEM") == code;
    }
    return item.locate("CODITEM", {code});
}

void retemFoco(TfrmImportacaoXML& f, std::string_view box) {
    f.focoRetido = std::string(box);
    f.setFocus(box);
}

std::string EntryTypes::of(const std::string& coditem, const std::string& cfop) {
    auto found = cache_.find(cfop);
    if (found == cache_.end()) {
        Cfop entry;
        store::SqlQuery q(f_.dm.DB());
        q.add("select coditm_lan, codtp_lan from ctcfoitm where codcfo_lan = :cfop");
        q.setParam("cfop", cfop);
        for (q.open(); !q.eof(); q.next()) entry.byProduct.emplace(q.text("coditm_lan"), q.text("codtp_lan"));
        q.close();
        q.clear();
        q.add("select codtp_lan from CTCFO where codigo_cfs = :cfop");
        q.setParam("cfop", cfop);
        q.open();
        // Only a CFOP with a single entry type decides it; with several the person chooses later.
        if (q.rowCount() == 1) {
            q.first();
            entry.single = q.text("codtp_lan");
        }
        found = cache_.emplace(cfop, std::move(entry)).first;
    }
    auto product = found->second.byProduct.find(coditem);
    return product != found->second.byProduct.end() ? product->second : found->second.single;
}

void TipoLancamentoContabil(TfrmImportacaoXML& f, EntryTypes* pass) {
    if (!f.dm.settings.accountingIntegration()) return;
    store::DbfTable& items = f.workTables.items().table();
    items.setText("TP_LC_CT", "");
    const std::string cfop = nfe::cfopDotted(items.text("CFOP"));
    EntryTypes single(f);
    items.setText("TP_LC_CT", (pass ? *pass : single).of(f.workTables.codItem(), cfop));
}

void tipomov(TfrmImportacaoXML& f) {
    startup::TableObject& itemsObject = f.workTables.items();
    ensureOpen(itemsObject);
    store::DbfTable& items = itemsObject.table();
    items.setOrder("");
    items.first();
    if (items.eof()) return;
    const std::string cfop = nfe::cfopDotted(nfe::exitDigitToEntry(items.text("CFOP")));

    store::SqlQuery q(f.dm.DB());
    q.add("select codigo_tm from TIPOMOV where cod_cfo_tm = :cfop");
    q.setParam("cfop", cfop);
    q.open();
    if (q.eof()) return;
    const std::string codigo = q.text("codigo_tm");
    if (codigo.size() != 4) {
        f.ui().message(ui::MessageKind::Information, ui::kAppTitle, kMsgTipoMovConverter);
        // The program ends here; nothing after this may touch the tables the closing emptied.
        f.PodeFechar = true;
        f.close();
        return;
    }
    std::string proposal = codigo;
    startup::TableObject& sifprod = f.dm.ibdSIFPROD;
    ensureOpen(sifprod);
    if (findAssociation(sifprod.table(), items.text("CNPJ"), items.text("CODPXML")))
        proposal = sifprod->text("tipomov");
    f.setText(TfrmImportacaoXML::kEdtTipoMov, proposal);
}

void edtTipoMovExit(TfrmImportacaoXML& f) {
    const std::string typed = std::string(store::trimmed(f.text(TfrmImportacaoXML::kEdtTipoMov)));
    if (typed.empty()) return;
    const int number = codeNumber(typed);
    if (number < 0) {
        ui::error(f.ui(), "'" + typed + "' não é um número inteiro válido");
        return;
    }
    const std::string code = nfe::zeroFill(std::to_string(number), 4, TfrmImportacaoXML::kEdtTipoMov);
    f.setText(TfrmImportacaoXML::kEdtTipoMov, code);

    store::SqlQuery q(f.dm.DB());
    q.add("select cod_cfo_tm, desc_tm, cod_pis, cod_cofins, cst_ipi from TIPOMOV where codigo_tm = :code");
    q.setParam("code", code);
    q.open();
    if (q.eof()) {
        ui::information(f.ui(), kMsgTipoMovNaoCadastrado);
        f.setText(TfrmImportacaoXML::kEdtTipoMov, "");
        retemFoco(f, TfrmImportacaoXML::kEdtTipoMov);
        return;
    }
    const std::string cfopTm = q.text("cod_cfo_tm");
    f.setText(TfrmImportacaoXML::kEdtDescTM, q.text("desc_tm"));
    f.setText(TfrmImportacaoXML::kEdtCFOPTM, cfopTm);
    f.cstPisTM = q.text("cod_pis");
    f.cstCofinsTM = q.text("cod_cofins");
    f.cstIpiTM = q.text("cst_ipi");
    q.close();

    // Without a supplier (a registration declined or refused as busy) there is no state to
    // check against; the import asks for the supplier before anything is handed over.
    const bool hasSupplier = !store::trimmed(f.text(TfrmImportacaoXML::kBtnCodFor)).empty();
    const bool sameState = f.text(TfrmImportacaoXML::kEdtEstado) == f.dm.settings.vgbEstado;
    const char family = cfopTm.empty() ? ' ' : cfopTm[0];
    if (hasSupplier && !((family == '1' && sameState) || (family == '2' && !sameState))) {
        ui::information(f.ui(), kMsgTipoMovEstado);
        f.setText(TfrmImportacaoXML::kEdtTipoMov, "");
        f.setEnabled(TfrmImportacaoXML::kEdtTipoMov, true);
        retemFoco(f, TfrmImportacaoXML::kEdtTipoMov);
        return;
    }

    const startup::CompanySettings& s = f.dm.settings;
    if (!s.pisCofinsRegime()) return;

    startup::TableObject& itemsObject = f.workTables.items();
    ensureOpen(itemsObject);
    store::DbfTable& items = itemsObject.table();
    startup::TableObject& sifprod = f.dm.ibdSIFPROD;
    ensureOpen(sifprod);
    EntryTypes entryTypes(f);
    startup::TableObject& products = f.dm.ibditem;
    if (s.efdPisCofins()) ensureOpen(products);

    // Every item's new values are worked out first, reading the products, the associations and
    // the entry types; only then is anything written, so a failing read leaves every table as it
    // was and the warning is shown before a record is taken for writing.
    struct ItemChange {
        std::uint32_t recno = 0;
        std::string cstPis;
        std::string cstCofins;
        double total = 0;
        std::string entryType;             // TP_LC_CT, with the accounting integration
        std::uint32_t association = 0;     // the SIFPROD record to point at this type; 0: none
    };
    std::vector<ItemChange> changes;
    bool cstMissing = false;
    items.setOrder("");
    for (items.first(); !items.eof(); items.next()) {
        ItemChange c;
        c.recno = items.recno();
        c.cstPis = f.cstPisTM;
        c.cstCofins = f.cstCofinsTM;
        if (s.efdPisCofins() && findProduct(products.table(), f.workTables.codItem())) {
            const std::string p = products->text("cst_pis");
            const std::string co = products->text("cst_cofins");
            if (!store::trimmed(p).empty() && !store::trimmed(co).empty()) {
                c.cstPis = p;
                c.cstCofins = co;
            }
        }
        c.total = items.number("VRTOTAL");
        if (store::trimmed(c.cstPis).empty() || store::trimmed(c.cstCofins).empty()) cstMissing = true;
        if (f.dm.settings.accountingIntegration())
            c.entryType = entryTypes.of(f.workTables.codItem(), nfe::cfopDotted(items.text("CFOP")));
        // An association that already remembers this movement type is left as it is: rewriting
        // it would only take its lock and write the same bytes.
        if (findAssociation(sifprod.table(), items.text("CNPJ"), items.text("CODPXML")) &&
            sifprod->text("tipomov") != code)
            c.association = sifprod->recno();
        changes.push_back(std::move(c));
    }
    if (cstMissing) ui::information(f.ui(), kMsgCstPisCofins);

    for (const ItemChange& c : changes) {
        if (!items.go(c.recno)) continue;
        items.edit();
        items.setText("CSTPIS", c.cstPis);
        items.setText("CSTCOFINS", c.cstCofins);
        if (s.companyRatesRegime()) {
            // The settings keep the company rates as percentages (1.65, 7.6), as the item's
            // PPIS/PCOFINS show them and as the rate boxes of the item dialog compute with
            // them; the tax value therefore takes the rate over 100.
            items.setNumber("PPIS", s.alq_pis);
            items.setNumber("PCOFINS", s.alq_cofins);
            items.setNumber("VBCPIS", c.total);
            items.setNumber("VBCCOFINS", c.total);
            items.setNumber("VPIS", c.total * s.alq_pis / 100.0);
            items.setNumber("VCOFINS", c.total * s.alq_cofins / 100.0);
        }
        if (!store::trimmed(c.cstPis).empty() && !store::trimmed(c.cstCofins).empty()) {
            const int pis = codeNumber(c.cstPis);
            const int cofins = codeNumber(c.cstCofins);
            if (pis >= 70 && pis <= 75) {
                items.setNumber("PPIS", 0);
                items.setNumber("VBCPIS", 0);
                items.setNumber("VPIS", 0);
            }
            if (cofins >= 70 && cofins <= 75) {
                items.setNumber("PCOFINS", 0);
                items.setNumber("VBCCOFINS", 0);
                items.setNumber("VCOFINS", 0);
            }
        }
        if (store::trimmed(f.cstIpiTM).empty()) items.setBlank("CSTIPI");
        else items.setText("CSTIPI", f.cstIpiTM);
        if (f.dm.settings.accountingIntegration()) items.setText("TP_LC_CT", c.entryType);
        itemsObject.post();
        if (c.association != 0 && sifprod->go(c.association)) {
            sifprod->edit();
            sifprod->setText("tipomov", code);
            sifprod.post();
        }
    }

    startup::TableObject& headerObject = f.workTables.header();
    ensureOpen(headerObject);
    headerObject->first();
    if (!headerObject->eof()) {
        headerObject->edit();
        headerObject->setText("CODMOV", code);
        headerObject.post();
    }
    items.first();
}

void edtTipoMovPropertiesButtonClick(TfrmImportacaoXML& f) {
    f.setFocus(TfrmImportacaoXML::kEdtTipoMov);
    const bool sameState = f.text(TfrmImportacaoXML::kEdtEstado) == f.dm.settings.vgbEstado;
    const std::string condition =
        sameState ? " substring(cod_cfo_tm,1,1) = '1' " : " substring(cod_cfo_tm,1,1) = '2' ";
    // A cancelled search changes nothing: the code, its description and its CFOP stay together.
    const std::string code = lookup::PesquisaTipoMovimento(f.ui(), f.dm.IBQAux(), condition);
    if (!code.empty()) f.setText(TfrmImportacaoXML::kEdtTipoMov, code);
}

void associarcfoptm(TfrmImportacaoXML& f) {
    if (f.text(TfrmImportacaoXML::kEdtTipoMov).empty()) {
        ui::information(f.ui(), kMsgInformeTipoMov);
        f.setFocus(TfrmImportacaoXML::kEdtTipoMov);
        return;
    }
    // A code typed without being applied leaves the CFOP box empty: copying it would blank
    // every item's CFOP.
    if (store::trimmed(f.text(TfrmImportacaoXML::kEdtCFOPTM)).empty()) {
        ui::information(f.ui(), kMsgInformeTipoMov);
        f.setFocus(TfrmImportacaoXML::kEdtTipoMov);
        return;
    }
    if (!f.ui().question(ui::kAppTitle, kMsgAssociarCfopTm)) return;
    const std::string cfop = nfe::cfopFourDigits(f.text(TfrmImportacaoXML::kEdtCFOPTM));
    startup::TableObject& itemsObject = f.workTables.items();
    ensureOpen(itemsObject);
    store::DbfTable& items = itemsObject.table();
    EntryTypes entryTypes(f);
    items.setOrder("");
    for (items.first(); !items.eof(); items.next()) {
        items.edit();
        items.setText("CFOP", cfop);
        TipoLancamentoContabil(f, &entryTypes);
        itemsObject.post();
    }
    items.first();
}

void btnAssociarCFOPTMClick(TfrmImportacaoXML& f) {
    guarded(f, [&] { associarcfoptm(f); });
}

void attachMovementTypeHandlers(TfrmImportacaoXML& f) {
    f.onExit(TfrmImportacaoXML::kEdtTipoMov, [&f] { guarded(f, [&] { edtTipoMovExit(f); }); });
    f.onButtonClick(TfrmImportacaoXML::kEdtTipoMov, [&f] { guarded(f, [&] { edtTipoMovPropertiesButtonClick(f); }); });
    f.onClick(TfrmImportacaoXML::kBtnAssociarCFOPTM, [&f] { btnAssociarCFOPTMClick(f); });
}

}  // namespace entry_import
