/*
 * Reads NF-e files into the CT-e screen. readLoad parses and validates one file into a Load: its
 * key, date, zero-filled series and number, totals, plate, volumes, items and predominant CFOP.
 * carregaxml then runs the numbered steps in order: length and authenticity checks, duplicate and
 * issued-CT-e checks, carrier and party checks, client matching or registration, box filling, and
 * finally the append to the NF-e list, the items and the running totals. Any early return leaves
 * the lists and totals as they were, though boxes set before it keep their new text. Helpers add
 * missing clients, postal prefixes and CFOPs to their tables.
 */
#include "freight_import/freight_reader.h"

#include <filesystem>
#include <optional>

#include "entry_import/authenticity_check.h"
#include "freight_import/cte_screen_actions.h"
#include "freight_import/cte_screen_model.h"
#include "freight_import/cte_sides.h"
#include "freight_import/cte_values.h"
#include "freight_import/freight_tables.h"
#include "entry_import/work_row.h"
#include "lookup/lookup_functions.h"
#include "nfe/invoice_validation.h"
#include "nfe/nfe_document.h"
#include "nfe/nfe_error.h"
#include "nfe/nfe_values.h"
#include "store/date.h"
#include "store/dbf_table.h"
#include "store/find_file.h"
#include "store/sql_connection.h"
#include "store/text.h"
#include "startup/erp_code.h"

namespace freight_import {

namespace {

// A party of the NF-e as registration reads it (emit with enderEmit, dest with enderDest).
struct Party {
    // The members are references into an Invoice, so a Party must not outlive the invoice it was
    // built from.
    const nfe::Value& CNPJ;
    const nfe::Value& CPF;
    const nfe::Value& xNome;
    const nfe::Value& xFant;
    const nfe::Value& IE;
    const nfe::Value& email;
    const nfe::Address& ender;
};

// The plain date wins over the date-time; when neither is present the date is empty.
std::string emissionDate(const nfe::Ide& ide) {
    if (ide.dEmi.present()) return ide.dEmi.dmyDate();
    // Layouts 3.10 and 4.00 carry the moment of emission; its date is the NF-e's date.
    if (ide.dhEmi.present()) return ide.dhEmi.dmyDate();
    return {};
}

// The first item's CFOP wins when it outnumbers all the others together; otherwise the last
// item that differs from it wins (a tie too).
std::string predominantCfop(const std::vector<std::string>& cfops) {
    // For example, {5.102, 5.102, 6.102} gives 2 against 1, so 5.102 wins. {5.102, 6.102} ties at
    // 1 each, so 6.102 wins. In {5.102, 6.102, 6.108}, the other codes add up to 2, so 6.108, the
    // last one, wins. An empty list gives "".
    std::string first, second;
    int firstCount = 0, secondCount = 0;
    for (const std::string& c : cfops) {
        if (first.empty() || first == c) {
            first = c;
            ++firstCount;
        } else {
            second = c;
            ++secondCount;
        }
    }
    return firstCount > secondCount ? first : second;
}

// Codes are refused when longer than the field that keeps them, never cut (two different ones
// could be stored as the same); names, addresses, packing and brand are cut to their fields.
void refuseLongerThan(const nfe::Value& value, std::string_view stored, const std::vector<store::FieldDef>& layout,
                      std::string_view field) {
    // Field names are matched without regard to case. When the layout has no such field, nothing
    // is checked.
    for (const store::FieldDef& def : layout)
        if (store::equalsNoCase(def.name, field) && entry_import::cutToCharacters(stored, def.width).size() < stored.size())
            nfe::refuseLongerThanField(value, def.name, def.width);
}

}  // namespace

Load readLoad(const std::string& path) {
    Load l;
    l.invoice = nfe::readInvoiceFile(path);
    const nfe::Invoice& inv = l.invoice;
    // Nothing the ERP's books must not hold goes further (the Id's key is the one kept).
    nfe::validateInvoice(inv, {});
    const std::string& id = inv.id.text();
    // Skips the Id's first three characters and keeps up to 44. An Id of three characters or fewer
    // gives an empty key.
    l.chave = id.size() > 3 ? id.substr(3, 44) : std::string();
    l.data = emissionDate(inv.ide);
    // For example, series 1 becomes "001" and number 123 becomes "000000123".
    l.serie = nfe::zeroFill(inv.ide.serie.required(), 3, inv.ide.serie.path());
    l.numero = nfe::zeroFill(inv.ide.nNF.required(), 9, inv.ide.nNF.path());
    const nfe::Carrier& carrier = inv.transp.carrier;
    // When the carrier is given by CPF, or there is no carrier, carrierCnpj stays empty.
    if (carrier.present && carrier.CPF.empty()) l.carrierCnpj = carrier.CNPJ.text();
    l.vProd = inv.total.icms.vProd.number();
    l.vNF = inv.total.icms.vNF.number();
    if (inv.transp.vehicle.present) {
        l.placa = inv.transp.vehicle.placa.text();
        // A seven-character plate gets a hyphen after its third character, as in "ABC1234" to
        // "ABC-1234". The length check then counts the hyphen.
        if (l.placa.size() == 7) l.placa = l.placa.substr(0, 3) + "-" + l.placa.substr(3);
        // The static layout is built on the first vehicle seen and reused for later files.
        static const std::vector<store::FieldDef> kDados = xdadosctLayout();
        refuseLongerThan(inv.transp.vehicle.placa, l.placa, kDados, "PLACA_TRA");
    }
    const nfe::Volumes& vol = inv.transp.volumes;
    if (vol.present) {
        l.pesoB = vol.pesoB.number();
        l.pesoL = vol.pesoL.number();
        // When the gross weight is missing but the net weight is present, the gross weight takes
        // the net value.
        if (vol.pesoB.empty() && !vol.pesoL.empty()) l.pesoB = l.pesoL;
        l.qVol = vol.qVol.number();
        l.esp = vol.esp.text();
        l.marca = vol.marca.text();
    }
    std::vector<std::string> cfops;
    for (const nfe::Det& det : inv.items) {
        // The dotted form is used both in the item rows and in the predominant CFOP, which is
        // registered in step 17.
        const std::string cfop = dottedCfop(det.prod.CFOP.text());
        ProdutoCte p = produtoCte(det.prod.cProd.text(), det.prod.xProd.text(), cfop, l.numero);
        p.QTDE = det.prod.qCom.number();
        p.VL_UNIT = det.prod.vUnCom.number();
        p.VLR_TOTAL = det.prod.vProd.number();
        // The quantity shown in step 18 is the sum of every item's commercial quantity.
        l.quantidade += p.QTDE;
        l.items.push_back(std::move(p));
        cfops.push_back(cfop);
    }
    l.cfopPredominante = predominantCfop(cfops);
    return l;
}

namespace {

// Tables whose layout lacks an optional column still take the record; the value is just not
// written.
void setIfPresent(store::DbfTable& t, std::string_view field, std::string_view value) {
    if (t.hasField(field)) t.setText(field, value);
}

// Postal-code prefix in the root directory's SICEP, added when unknown.
void registerPostalPrefix(TfrmImportacaoNFeCTe& f, const std::string& prefix, const nfe::Address& a,
                          const std::string& state, const std::string& city) {
    // The lookup uses the root connection. A prefix is appended only when no row has it. The table
    // is closed afterwards only if it was closed on entry, so a table the caller had open stays
    // open.
    startup::TDM1& dm = f.dm;
    store::SqlQuery q(dm.AdsConnectionRaiz());
    q.add("select cocep from sicep where cocep = :cep");
    q.setParam("cep", prefix);
    q.open();
    const bool known = !q.eof();
    q.close();
    if (known) return;
    startup::TableObject& sicep = dm.IBDSICEP;
    const bool wasOpen = sicep.isOpen();
    sicep.open(store::OpenMode::Shared);
    sicep->append();
    sicep->setText("cocep", prefix);
    // The municipality code is written only when the address carries one.
    if (!a.cMun.empty()) sicep->setText("comunicipi", a.cMun.text());
    sicep->setText("estado", state);
    sicep->setText("nomunicipi", city);
    sicep.post();
    if (!wasOpen) sicep.close();
}

// The next client code, or nothing when the counter could not be taken.
std::optional<long long> nextClientCode(TfrmImportacaoNFeCTe& f) {
    // With automatic codes set to "S", the code comes from the counter. Otherwise it is the
    // largest stored code plus one: "41" gives 42, and an empty table gives 1. A stored code that
    // is not a whole number raises StoreError.
    startup::TDM1& dm = f.dm;
    if (std::string(store::trimmed(dm.settings.vgbCliAutomatico)) == "S") return lerSiChaves(dm, "U_CODCLI");
    store::SqlQuery q(dm.DB());
    q.add(" select max(codigo_cli) UltCli from clientes ");
    q.open();
    const std::string last = q.eof() ? std::string() : std::string(store::trimmed(q.text("UltCli")));
    q.close();
    if (last.empty()) return 1;
    const auto n = zeroFilledCode(last, 1);
    if (!n) throw store::StoreError("Código de cliente inválido em CLIENTES: \"" + last + "\"");
    return std::stoll(*n) + 1;
}

// The codes a registration would store of either party, checked against CLIENTES as the company
// has it before anything is asked or written: a sender registered and a recipient then refused
// would leave half a file in the books.
void refuseLongClientCodes(TfrmImportacaoNFeCTe& f, const nfe::Invoice& inv) {
    startup::TDM1& dm = f.dm;
    startup::TableObject& object = dm.ibdCLIENTES;
    // Only the field layout is read, and the table is closed straight away. The state
    // registration, state and phone of both parties are checked against it.
    if (!store::findFileNoCase(dm.companyDirectory(), object.fileName())) return;  // the lookup says so
    store::DbfTable clientes;
    clientes.open(dm.companyDirectory(), object.fileName(), store::OpenMode::Shared, object.codePage());
    const std::vector<store::FieldDef> layout = clientes.fields();
    clientes.close();
    for (const Party& p : {Party{inv.emit.CNPJ, inv.emit.CPF, inv.emit.xNome, inv.emit.xFant, inv.emit.IE,
                                 inv.emit.email, inv.emit.ender},
                           Party{inv.dest.CNPJ, inv.dest.CPF, inv.dest.xNome, inv.dest.xFant, inv.dest.IE,
                                 inv.dest.email, inv.dest.ender}}) {
        refuseLongerThan(p.IE, p.IE.text(), layout, "INSEST_CLI");
        refuseLongerThan(p.ender.UF, p.ender.UF.text(), layout, "ESTADO_CLI");
        refuseLongerThan(p.ender.fone, p.ender.fone.text(), layout, "FONE_CLI");
    }
}

// Registers the party as a new client (the person answered Yes).
void registerClient(TfrmImportacaoNFeCTe& f, const Side& side, const Party& p) {
    startup::TDM1& dm = f.dm;
    // 1.
    const std::optional<long long> number = nextClientCode(f);
    // Without a code, only the message is shown and nothing is written.
    if (!number) {
        ui::information(f.ui(), kMsgClienteSemCodigo);
        return;
    }
    // For example, 42 becomes "   42".
    const std::string code = startup::rightAlignedCode(std::to_string(*number), 5);
    // 2.
    f.setText(side.rate, "");
    // 3.
    startup::TableObject& clientes = dm.ibdCLIENTES;
    clientes.setFolder(dm.companyDirectory());
    clientes.open(store::OpenMode::Shared);
    store::DbfTable& t = clientes.table();
    // If anything fails, the pending append is cancelled when the table is still editing, the
    // table is closed and the error is rethrown. No partial record is posted.
    try {
        t.append();
        t.setText("CODIGO_CLI", code);
        t.setText("NOME_CLI", p.xNome.text());
        if (!p.CNPJ.empty()) t.setText("CGC_CLI", p.CNPJ.text());
        else t.setText("CPF_CLI", p.CPF.text());
        f.setText(side.code, code);
        f.setText(side.name, p.xNome.text());
        // 4.
        if (!p.xFant.empty()) setIfPresent(t, "FANT_CLI", p.xFant.text());
        if (!p.IE.empty()) setIfPresent(t, "INSEST_CLI", p.IE.text());
        if (!p.email.empty()) setIfPresent(t, "EMAIL", p.email.text());
        // 5.
        const nfe::Address& a = p.ender;
        setIfPresent(t, "END_CLI", a.xLgr.text());
        setIfPresent(t, "BAIRRO_CLI", a.xBairro.text());
        setIfPresent(t, "NRO_CLI", a.nro.text());
        if (!a.xCpl.empty()) setIfPresent(t, "COMPL_CLI", a.xCpl.text());
        setIfPresent(t, "CIDADE_CLI", a.xMun.text());
        setIfPresent(t, "ESTADO_CLI", a.UF.text());
        f.setText(side.city, a.xMun.text());
        f.setText(side.state, a.UF.text());
        // 6.
        f.setEnabled(side.rate, true);
        ui::information(f.ui(), side.askRate);
        // Focus moves to the rate box only when the first page is showing.
        if (f.control(Cte::kPageControl).itemIndex == 0) f.setFocus(side.rate);
        const std::string chosen = lookup::PesquisaEstado(f.ui(), false, dm.IBQAux(),
                                                          side.rateCondition + lookup::sqlQuoted(a.UF.text()));
        // An empty choice leaves the box as cleared in step 2, and that value is what COD_EST
        // receives.
        if (!chosen.empty()) f.setText(side.rate, chosen);
        setIfPresent(t, "COD_EST", f.text(side.rate));
        // 7.
        if (!a.CEP.empty()) {
            std::string digits;
            for (char c : a.CEP.text())
                if (c != '-') digits += c;
            // For example, "01310-100" gives digits "01310100", the prefix "01310" and CEP_CLI
            // "01310-100". A CEP of five digits or fewer is stored as the prefix followed by "-".
            const std::string prefix = digits.substr(0, 5);
            setIfPresent(t, "CEP_CLI", prefix + "-" + (digits.size() > 5 ? digits.substr(5, 3) : std::string()));
            registerPostalPrefix(f, prefix, a, a.UF.text(), a.xMun.text());
        }
        // 8.
        if (!a.fone.empty()) setIfPresent(t, "FONE_CLI", a.fone.text());
        setIfPresent(t, "PAIS_CLI", "1058");
        if (t.hasField("DT_CAD_CLI")) t.setDate("DT_CAD_CLI", store::Date::today());
        setIfPresent(t, "STATUS_CLI", "A");
        setIfPresent(t, "USUARIO", dm.settings.vgbUsuario);
        // 9.
        if (dm.settings.accountingIntegration() && !dm.settings.vgbCliSit_a.empty() && !dm.settings.VGBMascaraEmp.empty()) {
            // The digit count is the mask length minus the prefix length, and at least 1. For
            // example, a mask of 8 and a prefix of 3 make code 42 into the prefix plus "00042".
            const int digits = static_cast<int>(dm.settings.VGBMascaraEmp.size()) - static_cast<int>(dm.settings.vgbCliSit_a.size());
            setIfPresent(t, "CDCONT_CLI",
                         dm.settings.vgbCliSit_a + *zeroFilledCode(std::to_string(*number), digits > 0 ? digits : 1));
        }
        // 10.
        t.post();
        clientes.close();
    } catch (...) {
        if (t.editing()) t.cancel();
        clientes.close();
        throw;
    }
}

void showStatus(TfrmImportacaoNFeCTe& f, const char* box, const std::string& status) {
    // Only the three known codes map to words; any other status leaves the box empty, which the
    // view does not colour.
    if (status == "A") f.setText(box, "Ativo");
    else if (status == "I") f.setText(box, "Inativo");
    else if (status == "B") f.setText(box, "Bloqueado");
    else f.setText(box, "");
}

// Steps 9 and 10: the party's client, or a new one. True when a client was found.
bool matchClient(TfrmImportacaoNFeCTe& f, const Side& side, const Party& p, bool freightFromThisSide) {
    store::SqlQuery q(f.dm.DB());
    // The CNPJ is used when present; otherwise the party is looked up by CPF.
    const bool byCnpj = !p.CNPJ.empty();
    q.add(byCnpj ? "select * from clientes where cgc_cli = :doc" : "select * from clientes where cpf_cli = :doc");
    q.setParam("doc", byCnpj ? p.CNPJ.text() : p.CPF.text());
    q.open();
    if (q.eof()) {
        q.close();
        // This returns false even when the person registers the client, so callers treat a new
        // client as not found.
        if (f.ui().question(ui::kAppTitle, side.askRegister)) registerClient(f, side, p);
        return false;
    }
    // When the first match is inactive, the next row is taken; when there is no next row, the
    // first one is taken again. The row taken is not checked again.
    if (q.text("status_cli") == "I") {
        q.next();
        if (q.eof()) q.first();
    }
    f.setText(side.code, q.text("codigo_cli"));
    f.setText(side.name, q.text("nome_cli"));
    f.setText(side.city, q.text("cidade_cli"));
    f.setText(side.state, q.text("estado_cli"));
    // The freight-per-weight value fills the freight box only for the side chosen by the caller,
    // and only when the column exists.
    if (freightFromThisSide && q.hasField("fretpeso")) f.setText(Cte::kEdtVlrFrete, moneyText(q.number("fretpeso")));
    showStatus(f, side.status, q.text("status_cli"));
    q.close();
    return true;
}

// Step 5: the first CT-e (valid or cancelled) that carries the key. nullopt when none.
struct IssuedCte {
    std::string codigo, serie, cancelado;
};
// Both issued and manual CT-e tables are searched. The first row returned decides, whether or not
// it is cancelled.
std::optional<IssuedCte> issuedCte(TfrmImportacaoNFeCTe& f, const std::string& chave) {
    store::SqlQuery q(f.dm.DB());
    // A CT-e whose own key matches needs no row in sictenf, hence the outer joins.
    q.add("select c.codigo_crt, c.serie_crt, c.chave_nfe, c.crtc_can from sicrtc c");
    q.add("  left join sictenf nf on nf.codigo_cte = c.codigo_crt");
    q.add("  where c.chave_nfe = :chave or nf.chave_nf = :chave");
    q.add("union all");
    q.add("select m.codigo_crt, m.serie_crt, m.chave_nfe, m.crtc_can from sicrtman m");
    q.add("  left join sictenf nf on nf.codigo_cte = m.codigo_crt");
    q.add("  where m.chave_nfe = :chave or nf.chave_nf = :chave");
    q.setParam("chave", chave);
    q.open();
    if (q.eof()) return std::nullopt;
    return IssuedCte{q.text("codigo_crt"), q.text("serie_crt"), q.text("crtc_can")};
}

// Nothing is done when the CFOP is empty or already known. For example, "5.102" is stored with
// type "S", and "1.102" with type "E".
void registerCfop(TfrmImportacaoNFeCTe& f, const std::string& cfop) {
    startup::TDM1& dm = f.dm;
    store::SqlQuery q(dm.DB());
    q.add("select codigo_cfs from lfcodcfo where codigo_cfs = :cfop");
    q.setParam("cfop", cfop);
    q.open();
    const bool known = !q.eof();
    q.close();
    if (known || cfop.empty()) return;
    startup::TableObject& cfo = dm.ibdCFOP;
    cfo.setFolder(dm.companyDirectory());
    const bool wasOpen = cfo.isOpen();
    cfo.open(store::OpenMode::Shared);
    cfo->append();
    cfo->setText("CODIGO_CFS", cfop);
    setIfPresent(cfo.table(), "USUARIO", "IMP-CTE");
    cfo->setText("TIPO_CFS", (cfop[0] == '1' || cfop[0] == '2') ? "E" : "S");
    cfo.post();
    if (!wasOpen) cfo.close();
}

}  // namespace

void carregaxml(TfrmImportacaoNFeCTe& f) {
    startup::TDM1& dm = f.dm;
    // 1. The whole file, every number of it.
    const std::string path = f.sArquivo.empty() ? f.arquivoDialogo : f.sArquivo;
    const Load l = readLoad(path);
    const nfe::Invoice& inv = l.invoice;
    // Field lengths are checked before the authenticity question, so a refused file has asked
    // nothing and written nothing.
    refuseLongClientCodes(f, inv);
    // Is it what its issuer signed? Asked before anything changes; No leaves the file out.
    f.autenticidade.reset();
    entry_import::showAuthenticityLines(f, nullptr);
    if (!entry_import::confirmAuthenticity(f, dm.locations.programFolder, path, f.autenticidade)) return;

    // 3-4.
    f.setText(Cte::kEdtChaveNFe, l.chave);
    // The key box is set before this check. A key already in the list ends the read, and the
    // message is shown only outside a folder import.
    for (const NotaCte& n : f.cdsXML)
        if (n.CHAVE_NFE == l.chave) {
            if (!f.ImportaDiretorio) ui::information(f.ui(), kMsgXmlJaImportado);
            return;
        }

    // 5.
    if (const auto issued = issuedCte(f, l.chave)) {
        // A valid CT-e for this key stops the import. A cancelled one is only reported, and the
        // import goes on.
        if (issued->cancelado != "S") {
            ui::information(f.ui(), std::string(kMsgCteEmitido) + issued->codigo + std::string(kMsgSerie) +
                                        issued->serie);
            f.setText(Cte::kEdtChaveNFe, "");
            f.Importado = true;
            f.setFocus(Cte::kBtnArquivoXML);
            return;
        }
        ui::information(f.ui(), std::string(kMsgCteCancelado) + issued->codigo + std::string(kMsgSerie) +
                                    issued->serie);
    }

    // 6. (2: the carrier's CNPJ, none when it is identified by CPF.)
    const bool subcontratacao = f.text(Cte::kCbbTipoTransp).rfind("1", 0) == 0;
    // The warning is shown once per screen: after a Yes, later files skip it. A No stops this
    // file.
    if (l.carrierCnpj != dm.settings.vgbCGCEmp && !subcontratacao && !f.AvisoCNPJdiferente) {
        if (!f.ui().question(ui::kAppTitle, kMsgTransportadorDiferente)) return;
        f.AvisoCNPJdiferente = true;
    }

    // 7.
    f.setText(Cte::kEdtEmissaoNFe, l.data);
    f.setText(Cte::kEdtSerieNFe, l.serie);
    f.setText(Cte::kEdtNumeroNFe, l.numero);
    f.setText(Cte::kEdtEmissaoCTe, store::Date::today().toDmy());

    // 8-9.
    const bool destinoFixo = f.empresaDestinoFixo();
    f.cnpjRemetente = inv.emit.document();
    // The first file fixes the sender, and every later file must have the same one. With a fixed
    // destination company, each file resets it instead. Step 10 applies the same rule to the
    // recipient.
    if (f.CNPJRem.empty() || destinoFixo) f.CNPJRem = f.cnpjRemetente;
    if (f.CNPJRem != f.cnpjRemetente) {
        ui::information(f.ui(), kMsgRemetenteDiferente);
        return;
    }
    const std::string preco = std::string(store::trimmed(dm.settings.vgbPrecoCTRC));
    const Party sender{inv.emit.CNPJ, inv.emit.CPF,   inv.emit.xNome, inv.emit.xFant,
                       inv.emit.IE,   inv.emit.email, inv.emit.ender};
    // The freight value comes from the sender when the price setting is blank or "1", and from the
    // recipient when it is "2".
    matchClient(f, kSender, sender, preco.empty() || preco == "1");

    // 10.
    f.cnpjDestinatario = inv.dest.document();
    if (f.CNPJDest.empty() || destinoFixo) f.CNPJDest = f.cnpjDestinatario;
    if (f.CNPJDest != f.cnpjDestinatario) {
        ui::information(f.ui(), kMsgDestinatarioDiferente);
        return;
    }
    const Party recipient{inv.dest.CNPJ, inv.dest.CPF,   inv.dest.xNome, inv.dest.xFant,
                          inv.dest.IE,   inv.dest.email, inv.dest.ender};
    // With a fixed destination, a recipient that was found is replaced by the fixed client code,
    // and that box's exit handler runs as if it had been typed in.
    if (matchClient(f, kRecipient, recipient, preco == "2") && destinoFixo) {
        f.setText(Cte::kBtnCodDest, f.codigoDestFixo);
        btnCodDestExit(f);
    }

    // 11.
    f.setText(Cte::kEdtVlrProdutos, moneyText(l.vProd));
    f.setText(Cte::kEdtVlrTotalNFe, moneyText(l.vNF));

    // 12.
    f.setText(Cte::kEdtPlaca, l.placa);
    {
        // The carrier boxes change only when a vehicle with this plate exists; otherwise they keep
        // their earlier text.
        store::SqlQuery q(dm.DB());
        q.add("select codigo_tra, nome_tra from siesttra where placa_tra = :placa");
        q.setParam("placa", l.placa);
        q.open();
        if (!q.eof()) {
            f.setText(Cte::kBtnCodTransp, q.text("codigo_tra"));
            f.setText(Cte::kEdtDescTransportador, q.text("nome_tra"));
        }
    }

    // 13-14.
    f.setText(Cte::kEdtPesoBruto, quantityText(l.pesoB));
    f.setText(Cte::kEdtPesoLiq, quantityText(l.pesoL));
    // The note is built from the box texts, so it carries the key and the zero-filled series and
    // number as shown.
    NotaCte nota = notaCte(f.text(Cte::kEdtNumeroNFe), f.text(Cte::kEdtSerieNFe), f.text(Cte::kEdtEmissaoNFe),
                           f.text(Cte::kEdtChaveNFe));
    nota.autenticidade = *f.autenticidade;
    nota.PESO_NFE = l.pesoB;
    nota.VLR_PROD = l.vProd;
    nota.VALOR_NFE = l.vNF;
    nota.PESO_LIQ = l.pesoL;

    // 15.
    {
        store::SqlQuery q(dm.DB());
        q.add(" select * from dadossis ");
        q.open();
        // A missing table row or column leaves the box blank. Step 19 may then override these
        // values.
        f.setText(Cte::kEdtNaturezaCarga, q.eof() || !q.hasField("NATCARG_CT") ? std::string() : q.text("NATCARG_CT"));
        f.setText(Cte::kEdtEspecie, q.eof() || !q.hasField("ESPECIE_CT") ? std::string() : q.text("ESPECIE_CT"));
    }

    // 16-17.
    f.setText(Cte::kEdtCfopNFe, l.cfopPredominante);
    registerCfop(f, l.cfopPredominante);

    // 18.
    f.setText(Cte::kEdtQtdeNFe, quantityText(l.quantidade));
    {
        store::SqlQuery q(dm.DB());
        q.add(" select * from VENDEDOR ");
        q.open();
        // A seller is filled in only when exactly one seller is registered.
        if (q.rowCount() == 1) {
            q.first();
            f.setText(Cte::kBtnVendedor, q.text("CODIGO_VEN"));
            f.setText(Cte::kEdtDescVendedor, q.text("NOME_VEN"));
        }
    }
    // The movement type depends on whether the recipient's state matches the company's state. A
    // type of 0 sets nothing; 5, for example, becomes "0005".
    const int tipoMov =
        f.text(Cte::kEdtUFDest) == dm.settings.vgbEstado ? dm.settings.vgbCTDentroEst : dm.settings.vgbCTForaEst;
    if (tipoMov != 0) {
        f.setText(Cte::kBtnTipoMov, *zeroFilledCode(std::to_string(tipoMov), 4));
        btnTipoMovExit(f);
    }

    // 19. The file is accepted: the list, the items and the totals take it.
    f.setText(Cte::kEdtQtdeVolume, quantityText(l.qVol));
    // The packing from the file replaces the value from step 15. Settings that are not blank then
    // override both this and the cargo nature.
    f.setText(Cte::kEdtEspecie, l.esp);
    f.setText(Cte::kEdtModeloNFe, "55");
    f.setText(Cte::kEdtMarca, l.marca);
    if (!store::trimmed(dm.settings.natCarg_CT).empty()) f.setText(Cte::kEdtNaturezaCarga, dm.settings.natCarg_CT);
    if (!store::trimmed(dm.settings.Especie_CT).empty()) f.setText(Cte::kEdtEspecie, dm.settings.Especie_CT);
    nota.VOLUME = l.qVol;
    // Only here does the file enter the NF-e list, the items and the totals. Every earlier return
    // leaves them unchanged.
    f.cdsXML.push_back(std::move(nota));
    f.cdsProdutos.insert(f.cdsProdutos.end(), l.items.begin(), l.items.end());
    f.VlrProdutos += l.vProd;
    f.VlrTotalNFe += l.vNF;
    f.PesoBruto += l.pesoB;
    f.PesoLiq += l.pesoL;
    f.TotalVolume += l.qVol;
    // The NF-e just read becomes the grid's current row; a folder read shows the lists at its end.
    if (!f.ImportaDiretorio) f.listsChanged(static_cast<int>(f.cdsXML.size()) - 1);
}

}  // namespace freight_import
