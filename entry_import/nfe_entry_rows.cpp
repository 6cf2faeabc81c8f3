/*
 * Builds the work-table rows of one NF-e from the parsed invoice and the company settings:
 * headerRowFromInvoice returns the XDADOS header row, and itemRowsFromInvoice returns one XITEM
 * row per det together with the run's ICMS base, vICMS and Simples credit sums and the PIS/COFINS
 * base-difference lines. Both functions only return values and write no table, so the reader can
 * check every row against the table layouts before it appends anything. The settings' regime flags
 * decide which totals and PIS/COFINS columns carry the XML's values and which are zeroed or
 * emptied.
 */
#include "entry_import/nfe_entry_rows.h"

#include <cmath>

#include "nfe/nfe_values.h"
#include "nfe/tax_rules.h"
#include "store/text.h"
#include "startup/erp_code.h"

namespace entry_import {

namespace {

// Money compared as the tables keep it: to the cent.
bool sameCents(double a, double b) { return std::llround(a * 100.0) == std::llround(b * 100.0); }

// A code field that the ERP keeps as a number (cst, cstipi, cfop): a number, or blank when empty.
void setCode(WorkRow& row, std::string_view field, const std::string& code, const std::string& path) {
    // An empty code is stored blank, so an absent code is not read back as 0. Any other code goes
    // through parseDecimal, together with the path of the element it came from.
    if (code.empty()) row.setBlank(field);
    else row.set(field, nfe::parseDecimal(code, path));
}

}  // namespace

WorkRow headerRowFromInvoice(const nfe::Invoice& inv, const startup::CompanySettings& settings,
                             std::string_view chave, std::string_view entryDate) {
    WorkRow row;
    const std::string emission = inv.ide.emissionDate();
    row.set("dtemi", emission);
    // An empty entry-date box falls back to the emission date. The reader passes the emission date
    // here and sets dtent from the date box later.
    row.set("dtent", std::string(entryDate.empty() ? std::string_view(emission) : entryDate));
    row.set("chave", std::string(chave));
    // nNF and serie are required and are passed through zeroFill to widths of 9 and 3.
    row.set("nf", nfe::zeroFill(inv.ide.nNF.required(), 9, inv.ide.nNF.path()));
    row.set("serie", nfe::zeroFill(inv.ide.serie.required(), 3, inv.ide.serie.path()));

    const nfe::Emit& e = inv.emit;
    // The required() fields must be present in the XML. The text() fields (CPF, fantasy name,
    // complement, CEP, phone, IE) may be absent.
    row.set("cnpje", e.CNPJ.required());
    row.set("cpfe", e.CPF.text());
    row.set("nomee", e.xNome.required());
    row.set("fante", e.xFant.text());
    row.set("ende", e.ender.xLgr.required());
    row.set("nume", e.ender.nro.required());
    row.set("compe", e.ender.xCpl.text());
    row.set("bairroe", e.ender.xBairro.required());
    row.set("codme", e.ender.cMun.required());
    row.set("mune", e.ender.xMun.required());
    row.set("ufe", e.ender.UF.required());
    row.set("cepe", e.ender.CEP.text());
    row.set("fonee", e.ender.fone.text());
    row.set("iee", e.IE.text());

    // Totals by tax regime; totals a regime does not read stay 0.
    const nfe::IcmsTotals& t = inv.total.icms;
    // full gates only vPIS and vCOFINS. upToFour gates the ICMS base, the ICMS value and vII. The
    // ST, product, freight, insurance, discount, other, IPI and invoice totals are always
    // required.
    const bool full = settings.companyRatesRegime();
    const bool upToFour = settings.pisCofinsRegime();  // regimes 1 to 4 also read the ICMS totals
    row.set("bcicms", upToFour ? t.vBC.requiredNumber() : 0.0);
    row.set("vricms", upToFour ? t.vICMS.requiredNumber() : 0.0);
    row.set("bcicmsst", t.vBCST.requiredNumber());
    row.set("vricmsst", t.vST.requiredNumber());
    row.set("vrprod", t.vProd.requiredNumber());
    row.set("vrfrete", t.vFrete.requiredNumber());
    row.set("vrseguro", t.vSeg.requiredNumber());
    row.set("vrdesc", t.vDesc.requiredNumber());
    row.set("vroutras", t.vOutro.requiredNumber());
    row.set("vripi", t.vIPI.requiredNumber());
    row.set("vrtotnota", t.vNF.requiredNumber());
    row.set("vII", upToFour ? t.vII.requiredNumber() : 0.0);
    row.set("vPis", full ? t.vPIS.requiredNumber() : 0.0);
    row.set("vCOFINS", full ? t.vCOFINS.requiredNumber() : 0.0);

    // Transport. The carrier's state is transporta/UF (xUF in files that write it so); the
    // element name xUF alone, which the schema never uses, would lose it on every real file.
    const nfe::Transp& tr = inv.transp;
    const nfe::Carrier& c = tr.carrier;
    row.set("tnome", c.present ? c.xNome.text() : std::string());
    // modFrete is required even when the transporta group is absent, and it is converted by
    // freightModeToErp.
    row.set("tfrete", nfe::freightModeToErp(tr.modFrete.required()));
    // Each carrier, vehicle and volume field is guarded by its group's present flag, so a missing
    // group gives empty text or 0 instead of a failure. tufvei is required only once a vehicle is
    // present.
    row.set("tcodantt", tr.vehicle.present ? tr.vehicle.RNTC.text() : std::string());
    row.set("tplaca", nfe::plateText(tr.vehicle.present ? tr.vehicle.placa.text() : std::string()));
    row.set("tufvei", tr.vehicle.present ? tr.vehicle.UF.required() : std::string());
    // tcnpj stays empty whenever the carrier has a CPF, so tcnpj and tcpf are never both filled.
    row.set("tcnpj", c.present && !c.CPF.present() ? c.CNPJ.text() : std::string());
    row.set("tcpf", c.present ? c.CPF.text() : std::string());
    row.set("tend", c.present ? c.xEnder.text() : std::string());
    row.set("tcidade", c.present ? c.xMun.text() : std::string());
    row.set("tuf", c.present ? c.UF.text() : std::string());
    row.set("tie", c.present ? c.IE.text() : std::string());
    const nfe::Volumes& v = tr.volumes;
    row.set("tqtde", v.present ? v.qVol.number() : 0.0);
    row.set("tespecie", v.present ? v.esp.text() : std::string());
    row.set("tmarca", v.present ? v.marca.text() : std::string());
    row.set("tnum", v.present ? v.nVol.text() : std::string());
    // A weight is reformatted by shortestCommaText only when it is present. An absent weight is
    // stored as empty text, not as 0.
    row.set("tpesbruto", v.present && v.pesoB.present() ? nfe::shortestCommaText(v.pesoB.text(), v.pesoB.path())
                                                        : std::string());
    row.set("tpesoliq", v.present && v.pesoL.present() ? nfe::shortestCommaText(v.pesoL.text(), v.pesoL.path())
                                                       : std::string());

    row.set("infAdFis", inv.infAdic.present ? inv.infAdic.infAdFisco.text() : std::string());
    row.set("infComp", inv.infAdic.present ? inv.infAdic.infCpl.text() : std::string());

    const nfe::IssqnTotals& s = inv.total.issqn;
    // The ISSQN and withheld totals are optional: they are read with number(), not
    // requiredNumber().
    row.set("vServ", s.vServ.number());
    row.set("vBcser", s.vBC.number());
    row.set("vISSser", s.vISS.number());
    row.set("vPisser", s.vPIS.number());
    row.set("vcofinss", s.vCOFINS.number());
    const nfe::WithheldTotals& w = inv.total.withheld;
    row.set("vretpis", w.vRetPIS.number());
    row.set("vretcof", w.vRetCOFINS.number());
    row.set("vretcsll", w.vRetCSLL.number());
    row.set("vbcirrf", w.vBCIRRF.number());
    row.set("virrf", w.vIRRF.number());
    row.set("vbcretp", w.vBCRetPrev.number());
    row.set("vretprev", w.vRetPrev.number());
    row.set("movest", "S");
    return row;
}

ItemRows itemRowsFromInvoice(const nfe::Invoice& inv, const startup::CompanySettings& settings) {
    ItemRows out;
    out.rows.reserve(inv.items.size());
    // The issuer's CNPJ goes into every item row, because the reader finds an item's SIFPROD
    // association by cnpj and codpxml.
    const std::string issuerCnpj = inv.emit.CNPJ.text();
    const bool pisCofins = settings.pisCofinsRegime();

    for (const nfe::Det& d : inv.items) {
        WorkRow row;
        const nfe::Prod& p = d.prod;
        const nfe::IcmsGroup& g = d.icms;

        // ICMS: the CST, or the CSOSN of a Simples Nacional issuer and the CST it stands for.
        std::string cst = g.CST.present() ? g.CST.text() : std::string();
        // CSOSN is read only when there is no CST. creditFlag comes from the XML's CST before any
        // CSOSN mapping, so a Simples item gets the flag of an empty CST.
        std::string csosn = g.CST.present() ? std::string() : g.CSOSN.text();
        const std::string creditFlag = nfe::icmsCreditFlag(cst);
        if (!csosn.empty()) cst = nfe::cstFromCsosn(csosn, g.CSOSN.path());
        if (g.vCredICMSSN.present()) out.simplesCreditSum += g.vCredICMSSN.number();
        double rate = g.pICMS.number();
        double value = g.vICMS.number();
        // Only a present vICMS adds to icmsValueSum, while every item's base is added to
        // icmsBaseSum.
        if (g.vICMS.present()) out.icmsValueSum += value;
        const double reduction = g.pRedBC.number();
        const double base = g.vBC.number();
        out.icmsBaseSum += base;
        // For a Simples item, pCredSN and vCredICMSSN replace the rate and value written to
        // aliqicms and vricms. icmsValueSum has already taken vICMS, so that sum never includes
        // the credit.
        if (g.pCredSN.present()) rate = g.pCredSN.number();
        if (g.vCredICMSSN.present()) value = g.vCredICMSSN.number();
        const double vBCST = g.vBCST.number();

        const double vProd = p.vProd.requiredNumber();
        const double vOutro = p.vOutro.number();
        // keptBase is stored as basered and also feeds NT_BCRED below.
        const double keptBase = nfe::keptBasePercent(reduction);

        row.set("cnpj", issuerCnpj);
        row.set("codpxml", p.cProd.text());
        row.set("desc_item", p.xProd.required());
        row.set("ncm", p.NCM.text());
        row.set("orig", g.orig.text());
        // Errors name the CST element when it is present, and the CSOSN element otherwise.
        setCode(row, "cst", cst, g.CST.present() ? g.CST.path() : g.CSOSN.path());
        row.set("csson", csosn);
        const nfe::IpiGroup& ipi = d.ipi;
        // An IPI group without a CST is stored as code 0, not blank.
        setCode(row, "cstipi", ipi.CST.present() ? ipi.CST.text() : std::string("0"), ipi.CST.path());
        // The supplier's CFOP goes through entryCfopFromSupplier before it is stored. An
        // association can replace it later in the reader.
        setCode(row, "cfop", nfe::entryCfopFromSupplier(p.CFOP.text()), p.CFOP.path());
        // The unit is uppercased and then cut to 2 characters.
        row.set("un", cutToCharacters(store::upperCase(p.uCom.required()), 2));
        row.set("qtde", p.qCom.requiredNumber());
        row.set("vrunit", p.vUnCom.requiredNumber());
        row.set("vrtotal", vProd);
        row.set("vrdesc", p.vDesc.number());
        row.set("baseicms", base);
        row.set("vricms", value);
        row.set("bcipi", ipi.vBC.number());
        row.set("valoripi", ipi.vIPI.number());
        row.set("aliqicms", rate);
        row.set("aliqipi", ipi.pIPI.number());
        row.set("basered", keptBase);
        // MVA is zeroed when the ST base equals the product value to the cent. For example, vBCST
        // 100.004 and vProd 100.00 both round to 10000 cents, so mva is 0.
        row.set("mva", sameCents(vBCST, vProd) ? 0.0 : g.pMVAST.number());
        row.set("vricmsst", g.vICMSST.number());
        row.set("aliqicmsst", g.pICMSST.number());
        // The test runs after the CSOSN mapping, so a CSOSN mapped to 60 also gives a zero ST
        // base.
        row.set("vbcst", cst == "60" ? 0.0 : vBCST);
        row.set("pRedBCST", nfe::keptBasePercent(g.pRedBCST.number()));

        const nfe::PisCofinsGroup& co = d.cofins;
        const nfe::PisCofinsGroup& pi = d.pis;
        // Outside the PIS/COFINS regime every PIS/COFINS number is 0 and both CSTs are empty.
        // Inside it, cstpis falls back to the COFINS CST when the PIS group has none.
        if (pisCofins) {
            row.set("vBCCOFINS", co.vBC.number());
            row.set("cstcofins", co.CST.text());
            row.set("pCOFINS", co.rate.number());
            row.set("vCOFINS", co.amount.number());
            row.set("vAliqProC", co.vAliqProd.number());
            row.set("qBCProC", co.qBCProd.number());
            row.set("cstpis", pi.CST.present() ? pi.CST.text() : co.CST.text());
            row.set("vBCPis", pi.vBC.number());
            row.set("pPis", pi.rate.number());
            row.set("vPis", pi.amount.number());
            row.set("vAliqProP", pi.vAliqProd.number());
            row.set("qBCProPIS", pi.qBCProd.number());
        } else {
            for (const char* f : {"vBCCOFINS", "pCOFINS", "vCOFINS", "vAliqProC", "qBCProC", "vBCPis", "pPis",
                                  "vPis", "vAliqProP", "qBCProPIS"})
                row.set(f, 0.0);
            row.set("cstcofins", "");
            row.set("cstpis", "");
        }
        row.set("vrfrete", p.vFrete.number());
        row.set("vrseguro", p.vSeg.number());
        row.set("vroutras", vOutro);

        const nfe::Issqn& is = d.issqn;
        row.set("bcissqn", is.present ? is.vBC.number() : 0.0);
        row.set("AliISSQN", is.present ? is.vAliq.number() : 0.0);
        row.set("vISSQN", is.present ? is.vISSQN.number() : 0.0);
        row.set("MunISSQN", is.present ? is.cMunFG.text() : std::string());
        row.set("LSISSQN", is.present ? is.cListServ.text() : std::string());
        row.set("CSTISSQN", is.present ? is.cSitTrib.text() : std::string());

        row.set("APROV_ICMS", creditFlag);
        row.set("APROV_ST", settings.vgbAprovST);
        row.set("lap_ipi", settings.vgbAprovIPI);
        row.set("CodBar", p.cEAN.text());
        row.set("CodBarT", p.cEANTrib.text());
        // ICMSSIPI is "S" only when the ICMS base exceeds vProd by at least a rounded cent. Base
        // 110.00 against 100.00 gives "S"; base 100.004 against 100.00 gives "N".
        row.set("ICMSSIPI", base > vProd && !sameCents(base, vProd) ? "S" : "N");
        row.set("COD_ANP", settings.fuelCompany() && p.cProdANP.present() ? p.cProdANP.text()
                                                                                  : std::string());
        // This is the part of product plus other charges that the reduction removes. For example,
        // with keptBase 80, vProd 100 and vOutro 10, the result is 110 × 20 / 100 = 22.
        row.set("NT_BCRED", reduction > 0 ? (vOutro + vProd) * (100.0 - keptBase) / 100.0 : 0.0);

        // The PIS/COFINS base the ERP's bookkeeping expects includes the other charges.
        if (settings.efdPisCofins() && pisCofins) {
            const double cofinsBase = co.vBC.number();
            // A line is recorded only when both the other charges and the COFINS base are positive
            // and the two sides differ to the cent. With vOutro 10, vProd 100 and base 100, the
            // line reports 10 through twoDecimalsComma.
            if (vOutro > 0 && cofinsBase > 0) {
                const double expected = vOutro + vProd;
                if (!sameCents(cofinsBase, expected)) {
                    std::string code = p.cProd.text();
                    // Companies with numeric item codes see the supplier code right-aligned to 5
                    // characters in the message.
                    if (settings.numericItemCodes()) code = startup::rightAlignedCode(code, 5);
                    out.baseDifferences.push_back("Produto: " + code + "  " +
                                                  nfe::twoDecimalsComma(expected - cofinsBase));
                }
            }
        }
        // One row is pushed per det, in XML order. The reader relies on this order when it pairs
        // rows[i] with items[i].
        out.rows.push_back(std::move(row));
    }
    return out;
}

}  // namespace entry_import
