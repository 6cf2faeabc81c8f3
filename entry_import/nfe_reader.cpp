#include "entry_import/nfe_reader.h"
#include "entry_import/authenticity_check.h"

#include "entry_import/import_screen_model.h"
#include "entry_import/movement_type_rules.h"
#include "entry_import/nfe_entry_rows.h"
#include "lookup/lookup_functions.h"
#include "nfe/access_key.h"
#include "nfe/invoice_validation.h"
#include "nfe/nfe_document.h"
#include "nfe/nfe_values.h"
#include "store/sql_connection.h"
#include "store/text.h"
#include "startup/erp_code.h"

namespace entry_import {

namespace {

constexpr std::size_t kFileLabelPrefix = 9;  // "Arquivo: "

// The four supplier boxes the reader fills.
void setSupplierBoxes(TfrmImportacaoXML& f, const std::string& code, const std::string& name,
                      const std::string& city, const std::string& state) {
    f.setText(TfrmImportacaoXML::kBtnCodFor, code);
    f.setText(TfrmImportacaoXML::kEdtFor, name);
    f.setText(TfrmImportacaoXML::kEdtCidade, city);
    f.setText(TfrmImportacaoXML::kEdtEstado, state);
}

// Emptying needs the table to ourselves; afterwards it is shared again, so the screen's grids
// (and the ERP, once the import is handed over) can read it.
void emptyForRead(startup::TableObject& table) {
    table.close();
    table.open(store::OpenMode::Exclusive);
    table->zap();
    table.close();
    table.open(store::OpenMode::Shared);
}

// Digits of an account code: as many as the mask's last segment has characters.
std::size_t lastSegmentLength(const std::string& mask) {
    auto dot = mask.rfind('.');
    return dot == std::string::npos ? mask.size() : mask.size() - dot - 1;
}

// Registers the issuer as a new supplier (the answer was Yes). Any failure (typically another
// user holding FORNECED) shows the busy message; the supplier boxes are then left empty, so the
// header never names a supplier that was not written.
void registerSupplier(TfrmImportacaoXML& f, const WorkRow& header, const startup::CompanySettings& s) {
    startup::TDM1& dm = f.dm;
    startup::TableObject& forneced = dm.ibdForneced;
    try {
        store::SqlQuery q(dm.DB());
        q.add("select max(codigo_for) cod from forneced");
        q.open();
        const std::string last = std::string(store::trimmed(q.text("cod")));
        q.close();
        long long next = 1;
        if (!last.empty()) next = std::stoll(last) + 1;
        const std::string code = startup::rightAlignedCode(std::to_string(next), 5);

        auto value = [&](const char* field) {
            std::string v = header.text(field);
            return s.cadForMaiusculo == "S" ? store::upperLatin(v) : v;
        };
        const std::string nome = value("nomee");
        const std::string fantasia = header.text("fante").empty() ? nome : value("fante");
        const std::string cidade = value("mune");
        const std::string estado = value("ufe");

        forneced.open(store::OpenMode::Shared);
        forneced->append();
        forneced->setText("codigo_for", code);
        forneced->setText("nome_for", nome);
        forneced->setText("fant_for", fantasia);
        forneced->setText("end_for", value("ende"));
        forneced->setText("compl_for", value("compe"));
        forneced->setText("bairro_for", value("bairroe"));
        forneced->setText("cidade_for", cidade);
        forneced->setText("estado_for", estado);

        // Postal code: known prefixes give the supplier its CEP; an unknown one is added to
        // the postal table and the supplier stays without it.
        const std::string cepe = header.text("cepe");
        const std::string prefix = cepe.substr(0, 5);
        store::SqlQuery cep(dm.AdsConnectionRaiz());
        cep.add("select cocep from sicep where cocep = :cep");
        cep.setParam("cep", prefix);
        cep.open();
        const bool knownCep = !cep.eof();
        cep.close();
        if (knownCep) {
            forneced->setText("cep_for", prefix + "-" + (cepe.size() > 5 ? cepe.substr(5, 3) : std::string()));
        } else {
            startup::TableObject& sicep = dm.IBDSICEP;
            const bool wasOpen = sicep.isOpen();
            sicep.open(store::OpenMode::Shared);
            sicep->append();
            sicep->setText("cocep", prefix);
            sicep->setText("comunicipi", header.text("codme"));
            sicep->setText("estado", header.text("ufe"));
            sicep->setText("nomunicipi", header.text("mune"));
            sicep.post();
            if (!wasOpen) sicep.close();
        }
        forneced->setText("nro_for", header.text("nume"));
        forneced->setText("fone_for", header.text("fonee"));
        forneced->setText("cgc_for", header.text("cnpje"));
        forneced->setText("cpf_for", header.text("cpfe"));
        forneced->setText("insest_for", header.text("iee"));

        if (s.accountingIntegration()) {
            store::SqlQuery d(dm.DB());
            d.add("select forsit_a from dadossis");
            d.open();
            const std::string prefixAccount = d.eof() ? std::string() : d.text("forsit_a");
            d.close();
            const std::size_t digits = lastSegmentLength(s.vgbMASC_CT);
            forneced->setText("cdcont_for",
                              prefixAccount + nfe::zeroFill(std::to_string(next), static_cast<int>(digits),
                                                            "codigo_for"));
        }

        setSupplierBoxes(f, code, nome, cidade, estado);
        f.setEnabled(TfrmImportacaoXML::kBtnAliqFornecedor, true);

        store::SqlQuery st(dm.DB());
        st.add("select codigo_est from SIESTEST where UF_EST = :uf");
        st.setParam("uf", estado);
        st.open();
        const bool hasRate = !st.eof();
        st.close();
        if (!hasRate) {
            ui::information(f.ui(), std::string(kMsgCadastrarEstadoAliquota) + estado + ".");
        } else if (f.text(TfrmImportacaoXML::kBtnAliqFornecedor).empty()) {
            f.setFocus(TfrmImportacaoXML::kBtnAliqFornecedor);
            const std::string chosen =
                lookup::PesquisaEstado(f.ui(), false, dm.IBQAux(), "  UF_EST = " + lookup::sqlQuoted(estado));
            if (!chosen.empty()) f.setText(TfrmImportacaoXML::kBtnAliqFornecedor, chosen);
        }
        forneced->setText("COD_EST", f.text(TfrmImportacaoXML::kBtnAliqFornecedor));
        forneced.post();  // stamps USUARIO
        forneced.close();
    } catch (const std::exception&) {
        if (forneced.isOpen()) {
            if (forneced->editing()) forneced->cancel();
            forneced.close();
        }
        setSupplierBoxes(f, "", "", "", "");
        ui::information(f.ui(), kMsgFornecedorOcupado);
    }
}

// Step 12: the supplier of the issuer's CNPJ, or a new one.
void matchSupplier(TfrmImportacaoXML& f, const WorkRow& header, const startup::CompanySettings& s) {
    store::SqlQuery q(f.dm.DB());
    q.add("select codigo_for, nome_for, cidade_for, estado_for from forneced where cgc_for = :cnpj");
    q.setParam("cnpj", header.text("cnpje"));
    q.open();
    startup::TableObject& headerObject = f.workTables.header();
    if (!q.eof()) {
        setSupplierBoxes(f, q.text("codigo_for"), q.text("nome_for"), q.text("cidade_for"), q.text("estado_for"));
        q.close();
        headerObject->edit();
        headerObject->setText("codfor", f.text(TfrmImportacaoXML::kBtnCodFor));
        headerObject.post();
        return;
    }
    q.close();
    if (f.ui().question(TfrmImportacaoXML::kQuestionTitle, kMsgFornecedorNaoCadastrado)) {
        registerSupplier(f, header, s);
    } else {
        // The boxes may still show the supplier of an earlier invoice of this run; handing the
        // entry to the ERP under that supplier would be wrong, so the import must ask for one.
        setSupplierBoxes(f, "", "", "", "");
    }
    headerObject->edit();
    const std::string box = std::string(store::trimmed(f.text(TfrmImportacaoXML::kBtnCodFor)));
    headerObject->setText("codfor", box.empty() ? std::string() : startup::rightAlignedCode(box, 5));
    headerObject.post();
}

// Step 10 of an item: a 13-character supplier code that is an ERP product code is that product.
std::string identicalProduct(TfrmImportacaoXML& f, const std::string& codpxml) {
    store::SqlQuery q(f.dm.DB());
    // Codes are stored right-aligned unless the ERP keeps them as typed; either form is the same product.
    q.add("select coditem from item where coditem = :code or coditem = :padded");
    q.setParam("code", codpxml);
    q.setParam("padded", startup::rightAlignedCode(codpxml, 14));
    q.open();
    return q.eof() ? std::string() : q.text("coditem");
}

// Identifiers and codes are refused when longer than their field: cut, two different ones
// could be stored as the same (a supplier's product code decides its association). Names,
// addresses, descriptions and remarks are still cut to their fields.
void refuseLongCodes(const WorkRow& row, const std::vector<store::FieldDef>& layout,
                     std::initializer_list<std::pair<const char*, const nfe::Value*>> codes) {
    for (const auto& [field, value] : codes) {
        const std::string text = row.text(field);
        for (const store::FieldDef& def : layout) {
            if (def.type != 'C' || !store::equalsNoCase(def.name, field)) continue;
            if (cutToCharacters(text, def.width).size() < text.size())
                nfe::refuseLongerThanField(*value, def.name, def.width);
        }
    }
}

void refuseLongCodes(const nfe::Invoice& inv, const WorkRow& header, const ItemRows& items, WorkTables& work) {
    const nfe::Emit& e = inv.emit;
    const nfe::Carrier& c = inv.transp.carrier;
    const nfe::Vehicle& v = inv.transp.vehicle;
    const nfe::Volumes& vo = inv.transp.volumes;
    refuseLongCodes(header, work.header()->fields(),
                    {{"nf", &inv.ide.nNF}, {"serie", &inv.ide.serie}, {"cnpje", &e.CNPJ}, {"cpfe", &e.CPF},
                     {"iee", &e.IE}, {"codme", &e.ender.cMun}, {"cepe", &e.ender.CEP}, {"fonee", &e.ender.fone},
                     {"ufe", &e.ender.UF}, {"tcnpj", &c.CNPJ}, {"tcpf", &c.CPF}, {"tie", &c.IE}, {"tuf", &c.UF},
                     {"tufvei", &v.UF}, {"tcodantt", &v.RNTC}, {"tpesbruto", &vo.pesoB},
                     {"tpesoliq", &vo.pesoL}});
    for (std::size_t i = 0; i < items.rows.size() && i < inv.items.size(); ++i) {
        const nfe::Det& d = inv.items[i];
        refuseLongCodes(items.rows[i], work.items()->fields(),
                        {{"codpxml", &d.prod.cProd}, {"ncm", &d.prod.NCM}, {"CodBar", &d.prod.cEAN},
                         {"CodBarT", &d.prod.cEANTrib}, {"COD_ANP", &d.prod.cProdANP}, {"csson", &d.icms.CSOSN},
                         {"MunISSQN", &d.issqn.cMunFG}, {"CSTISSQN", &d.issqn.cSitTrib}});
    }
}

}  // namespace

void carregaxml(TfrmImportacaoXML& f) {
    startup::TDM1& dm = f.dm;
    WorkTables& work = f.workTables;

    // 1. The work tables must exist (start-up created them).
    bool missing = false;
    for (startup::TableObject* t : {&work.items(), &work.header()}) {
        if (!t->exists()) {
            ui::information(f.ui(), "Arquivo " + t->fileName() + " não existe");
            missing = true;
        }
    }
    if (missing) {
        f.PodeFechar = true;
        f.close();
    }

    f.arquivoAbandonado = false;
    limpaAutenticidade(f);

    // The state/rate box belongs to the supplier registered by one read: left filled, the next
    // new supplier would be stored with this one's rate without being asked.
    f.setText(TfrmImportacaoXML::kBtnAliqFornecedor, "");
    f.setEnabled(TfrmImportacaoXML::kBtnAliqFornecedor, false);

    // 2. Empty tables, associations and products at hand, a new base-difference list.
    emptyForRead(work.items());
    emptyForRead(work.header());
    if (!dm.ibdSIFPROD.isOpen()) dm.ibdSIFPROD.open(store::OpenMode::Shared);
    if (!dm.ibditem.isOpen()) dm.ibditem.open(store::OpenMode::Shared);
    f.diferencasBase.clear();

    // 3. The document, read and checked whole before anything is written.
    const std::string label = f.text(TfrmImportacaoXML::kCxLabel2);
    const std::string path = label.size() > kFileLabelPrefix ? label.substr(kFileLabelPrefix) : std::string();
    const nfe::Invoice invoice = nfe::readInvoiceFile(path);
    nfe::validateInvoice(invoice, f.ChaveRFB);
    // Is it what its issuer signed? Asked before anything is written; No leaves the tables empty.
    if (!confereAutenticidade(f, path)) {
        f.arquivoAbandonado = true;
        f.setText(TfrmImportacaoXML::kCxLabel2, TfrmImportacaoXML::kFileLabelEmpty);
        setSupplierBoxes(f, "", "", "", "");
        return;
    }
    const startup::CompanySettings& settings = f.dm.settings;
    const std::string chave = nfe::chooseAccessKey(f.ChaveRFB, invoice.id.text());
    const std::string emission = invoice.ide.emissionDate();
    WorkRow header = headerRowFromInvoice(invoice, settings, chave, emission);
    ItemRows items = itemRowsFromInvoice(invoice, settings);
    refuseLongCodes(invoice, header, items, work);
    header.checkFits(work.header()->fields());
    WorkRow sums;  // what replaces the header's ICMS totals after the items
    sums.set("bcicms", items.icmsBaseSum);
    sums.set("vricms", items.icmsValueSum);
    sums.set("icmsimp", items.simplesCreditSum);
    sums.checkFits(work.header()->fields());
    for (const WorkRow& row : items.rows) row.checkFits(work.items()->fields());

    // 4. The header row with its key.
    startup::TableObject& headerObject = work.header();
    headerObject->append();
    headerObject->setText("chave", chave);
    headerObject.post();

    // 5-6. Dates, issuer.
    f.setText(TfrmImportacaoXML::kEdtDataEmi, emission);
    f.setText(TfrmImportacaoXML::kEdtData, emission);
    f.DocEmitente = invoice.emit.document();

    // 7. A recipient other than the company.
    if (!invoice.dest.CNPJ.empty()) {
        f.CNPJDestinatario = invoice.dest.CNPJ.text();
        if (f.CNPJDestinatario != dm.settings.vgbCGCEmp &&
            !f.ui().question(TfrmImportacaoXML::kQuestionTitle, kMsgDestinatarioDiferente)) {
            // The tables hold this file now; the previous invoice's supplier must not stay
            // on screen beside it.
            setSupplierBoxes(f, "", "", "", "");
            return;
        }
    }

    // 8-11. The header row.
    header.set("dtent", f.text(TfrmImportacaoXML::kEdtData));
    headerObject->first();
    headerObject->edit();
    header.writeTo(headerObject.table());
    headerObject.post();

    // 12. Supplier.
    matchSupplier(f, header, settings);

    // Items (in XML order), each with its remembered association.
    startup::TableObject& itemObject = work.items();
    startup::TableObject& sifprod = dm.ibdSIFPROD;
    const bool codeIdentity = settings.vgbTamItem == 14;
    EntryTypes entryTypes(f);
    for (const WorkRow& row : items.rows) {
        itemObject->append();
        row.writeTo(itemObject.table());
        const std::string cnpj = row.text("cnpj");
        const std::string codpxml = row.text("codpxml");
        if (findAssociation(sifprod.table(), cnpj, codpxml)) {
            work.setCodItem(sifprod->text("coditem"));
            const std::string cfop = std::string(store::trimmed(sifprod->text("cfop")));
            if (!cfop.empty()) itemObject->setText("cfop", cfop);
            const std::string cst = std::string(store::trimmed(sifprod->text("CST_ICMS")));
            if (!cst.empty()) itemObject->setText("cst", cst);
        }
        if (codeIdentity && codpxml.size() == 13) {
            const std::string same = identicalProduct(f, codpxml);
            if (!same.empty()) work.setCodItem(same);
        }
        TipoLancamentoContabil(f, &entryTypes);
        itemObject.post();
    }
    f.diferencasBase = std::move(items.baseDifferences);

    // After the items: the proposal, the first page, the header's ICMS from the items.
    if (!items.rows.empty()) {
        tipomov(f);
        if (f.closed()) return;
    }
    f.setItemIndex(TfrmImportacaoXML::kPageControl, 0);
    f.setFocus(TfrmImportacaoXML::kItemGrid);
    headerObject->first();
    headerObject->edit();
    headerObject->setNumber("bcicms", items.icmsBaseSum);
    headerObject->setNumber("vricms", items.icmsValueSum);
    if (items.simplesCreditSum > 0) headerObject->setNumber("icmsimp", items.simplesCreditSum);
    headerObject.post();
    itemObject->setOrder("");
    itemObject->first();
}

}  // namespace entry_import
