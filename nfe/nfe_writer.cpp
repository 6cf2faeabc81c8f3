/*
 * Builds NF-e XML with pugixml from an NfeData. nfeXmlText chooses between a bare NFe and an
 * nfeProc that wraps the NFe and a protNFe, and writeNfe fills infNFe section by section. Each
 * section writer gets a Writer wrapped around its parent node. Writer's chained calls append child
 * elements in call order, so the order of calls is the element order in the file. Optional
 * elements are dropped when their text is blank or their amount is zero. The XML declaration is
 * prepended by hand because the document is saved without one.
 */
#include "nfe/nfe_writer.h"

#include <pugixml.hpp>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "nfe/nfe_values.h"
#include "store/text.h"

namespace nfe {

namespace {

constexpr const char* kNamespace = "http://www.portalfiscal.inf.br/nfe";

// snprintf rounds to the requested decimals. A result with no nonzero digit after a minus sign,
// such as "-0.00" from -0.001, loses the minus sign.
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    if (s == "-0" || s.rfind("-0.", 0) == 0) {
        // -0.00 after rounding is 0.00
        if (s.find_first_of("123456789") == std::string::npos) s.erase(0, 1);
    }
    return s;
}

// Unit values keep every decimal they have, up to the layout's ten.
std::string unitValue(double value) {
    // Prints ten decimals, then drops trailing zeros while keeping one digit after the point. 12.5
    // gives "12.5000000000" and then "12.5"; 3 gives "3.0".
    std::string s = fixed(value, 10);
    while (s.size() > 1 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
    return s;
}

std::string dateText(const NfeDate& date) {
    // An empty date becomes the fixed text "1899-12-30". Otherwise year, month and day are
    // zero-padded to 4, 2 and 2 digits.
    if (date.empty()) return "1899-12-30";
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

// Appends "Thh:mm:ss", with no UTC offset, to the date text.
std::string dateTimeText(const NfeDateTime& moment) {
    char text[16];
    std::snprintf(text, sizeof text, "T%02d:%02d:%02d", moment.hour, moment.minute, moment.second);
    return dateText(moment.date) + text;
}

std::string zeroFilled(long long value, int width) {
    // A negative value is written as zeros: -5 in width 2 gives "00". A number longer than width
    // is kept whole.
    std::string digits = std::to_string(value < 0 ? 0 : value);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

// Holds a pugixml node handle by value, so copies append to the same node. group appends a child
// and returns a Writer on that child. The other methods append text children to this node and
// return *this for chaining.
class Writer {
public:
    explicit Writer(pugi::xml_node node) : node_(node) {}

    Writer group(const char* name) { return Writer(node_.append_child(name)); }
    pugi::xml_node node() const { return node_; }

    // A text element; always written.
    Writer& text(const char* name, const std::string& value) {
        node_.append_child(name).text().set(std::string(store::trimmed(value)).c_str());
        return *this;
    }
    // A text element written only when it has text.
    Writer& optionalText(const char* name, const std::string& value) {
        if (!store::trimmed(value).empty()) text(name, value);
        return *this;
    }
    Writer& integer(const char* name, long long value) { return text(name, std::to_string(value)); }
    Writer& amount(const char* name, double value, int decimals = 2) { return text(name, fixed(value, decimals)); }
    // Optional amounts of the layout cannot be zero: left out when they are.
    Writer& optionalAmount(const char* name, double value, int decimals = 2) {
        // The threshold is 0.005 whatever decimals is. An amount that would print as 0.00 is left
        // out, and so is a three-decimal weight of 0.004.
        if (std::fabs(value) >= 0.005) amount(name, value, decimals);
        return *this;
    }
    Writer& document(const std::string& digits) {
        // Eleven characters after trimming are written as CPF; any other length, including empty,
        // is written as CNPJ.
        const std::string trimmed = std::string(store::trimmed(digits));
        return text(trimmed.size() == 11 ? "CPF" : "CNPJ", trimmed);
    }

private:
    pugi::xml_node node_;
};

void writeIde(Writer ide, const NfeData& nfe) {
    const NfeIde& v = nfe.ide;
    // cDV is the last character of the id, or "0" when the id is empty. tpImp and tpAmb are always
    // written as "1".
    ide.text("cUF", zeroFilled(v.cUF, 2))
        .text("cNF", v.cNF)
        .text("natOp", v.natOp)
        .text("indPag", v.indPag)
        .integer("mod", v.mod)
        .integer("serie", v.serie)
        .integer("nNF", v.nNF)
        .text("dEmi", dateText(v.dEmi))
        .text("tpNF", v.tpNF)
        .text("cMunFG", zeroFilled(v.cMunFG, 7))
        .text("tpImp", "1")
        .text("tpEmis", v.tpEmis)
        .text("cDV", nfe.id.empty() ? "0" : nfe.id.substr(nfe.id.size() - 1))
        .text("tpAmb", "1")
        .text("finNFe", v.finNFe)
        .text("procEmi", v.procEmi)
        .text("verProc", v.verProc);
}

void writeAddress(Writer ender, const NfeAddress& a, bool recipient) {
    ender.text("xLgr", a.xLgr).text("nro", a.nro).optionalText("xCpl", a.xCpl).text("xBairro", a.xBairro);
    ender.text("cMun", zeroFilled(a.cMun, 7)).text("xMun", a.xMun).text("UF", a.UF);
    // CEP is left out only for a recipient whose CEP is zero or below. The issuer always gets one,
    // zero-filled to eight digits. cPais is written only when it is positive.
    if (a.CEP > 0 || !recipient) ender.text("CEP", zeroFilled(a.CEP, 8));
    if (a.cPais > 0) ender.text("cPais", std::to_string(a.cPais));
    ender.optionalText("xPais", a.xPais).optionalText("fone", a.fone);
}

// A three-character code is treated as a CSOSN and written in an ICMSSN group; any other length
// goes to the CST branches.
bool isSimplesCode(const std::string& cst) { return cst.size() == 3; }

void writeIcms(Writer icms, const NfeIcms& v) {
    const std::string& cst = v.CST;
    // st and own append the ST and own-operation runs with fixed modalities "4" and "3". Each
    // branch chooses its group by code and calls them in the order that group needs.
    auto st = [&](Writer& g) {
        g.text("modBCST", "4").optionalAmount("pMVAST", v.pMVAST).optionalAmount("pRedBCST", v.pRedBCST);
        g.amount("vBCST", v.vBCST).amount("pICMSST", v.pICMSST).amount("vICMSST", v.vICMSST);
    };
    auto own = [&](Writer& g, bool reduction) {
        g.text("modBC", "3");
        if (reduction) g.amount("pRedBC", v.pRedBC);
        g.amount("vBC", v.vBC).amount("pICMS", v.pICMS).amount("vICMS", v.vICMS);
    };
    if (isSimplesCode(cst)) {
        // 202 and 203 share ICMSSN202. Any other three-character code falls to ICMSSN102, which
        // gets only orig and CSOSN.
        const char* name = cst == "101"   ? "ICMSSN101"
                           : cst == "201" ? "ICMSSN201"
                           : cst == "202" || cst == "203" ? "ICMSSN202"
                           : cst == "500" ? "ICMSSN500"
                           : cst == "900" ? "ICMSSN900"
                                          : "ICMSSN102";
        Writer g = icms.group(name);
        g.text("orig", v.orig).text("CSOSN", cst);
        const std::string n = name;
        // The item's pICMS and vICMS are reused as pCredSN and vCredICMSSN. In ICMSSN201 the ST
        // run is appended before this credit pair.
        if (n == "ICMSSN101") g.amount("pCredSN", v.pICMS).amount("vCredICMSSN", v.vICMS);
        if (n == "ICMSSN201" || n == "ICMSSN202") st(g);
        if (n == "ICMSSN201") g.amount("pCredSN", v.pICMS).amount("vCredICMSSN", v.vICMS);
        // The retained-ST pair is written only when either value is positive.
        if (n == "ICMSSN500" && (v.vBCST > 0 || v.vICMSST > 0))
            g.amount("vBCSTRet", v.vBCST).amount("vICMSSTRet", v.vICMSST);
        if (n == "ICMSSN900") {
            if (v.vICMSST > 0 || v.vBCST > 0) st(g);
            if (v.vICMS > 0 || v.pICMS > 0) g.amount("pCredSN", v.pICMS).amount("vCredICMSSN", v.vICMS);
        }
        return;
    }
    if (cst == "00") {
        Writer g = icms.group("ICMS00");
        g.text("orig", v.orig).text("CST", cst);
        own(g, false);
    } else if (cst == "10") {
        Writer g = icms.group("ICMS10");
        g.text("orig", v.orig).text("CST", cst);
        own(g, false);
        st(g);
    } else if (cst == "20") {
        Writer g = icms.group("ICMS20");
        g.text("orig", v.orig).text("CST", cst);
        own(g, true);
    } else if (cst == "30") {
        Writer g = icms.group("ICMS30");
        g.text("orig", v.orig).text("CST", cst);
        st(g);
    } else if (cst == "40" || cst == "41" || cst == "50") {
        icms.group("ICMS40").text("orig", v.orig).text("CST", cst);
    } else if (cst == "51") {
        Writer g = icms.group("ICMS51");
        g.text("orig", v.orig).text("CST", cst);
        // The own run is written only when there is a base or a tax. pRedBC is added only when it
        // is positive.
        if (v.vBC > 0 || v.vICMS > 0) {
            g.text("modBC", "3");
            if (v.pRedBC > 0) g.amount("pRedBC", v.pRedBC);
            g.amount("vBC", v.vBC).amount("pICMS", v.pICMS).amount("vICMS", v.vICMS);
        }
    } else if (cst == "60") {
        Writer g = icms.group("ICMS60");
        g.text("orig", v.orig).text("CST", cst);
        if (v.vBCST > 0 || v.vICMSST > 0) g.amount("vBCSTRet", v.vBCST).amount("vICMSSTRet", v.vICMSST);
    } else if (cst == "70") {
        Writer g = icms.group("ICMS70");
        g.text("orig", v.orig).text("CST", cst);
        own(g, true);
        st(g);
    } else {
        // 90, and a code the source did not give rightly (kept as it came, so it shows).
        Writer g = icms.group("ICMS90");
        g.text("orig", v.orig).text("CST", cst);
        if (v.vBC > 0 || v.vICMS > 0) {
            // Here pRedBC follows vBC and is dropped when it is zero.
            g.text("modBC", "3").amount("vBC", v.vBC).optionalAmount("pRedBC", v.pRedBC);
            g.amount("pICMS", v.pICMS).amount("vICMS", v.vICMS);
        }
        if (v.vBCST > 0 || v.vICMSST > 0) st(g);
    }
}

bool isTaxedIpiCode(const std::string& cst) { return cst == "00" || cst == "49" || cst == "50" || cst == "99"; }
bool isUntaxedIpiCode(const std::string& cst) {
    for (const char* code : {"01", "02", "03", "04", "05", "51", "52", "53", "54", "55"})
        if (cst == code) return true;
    return false;
}

void writeIpi(Writer imposto, const NfeIpi& v) {
    Writer ipi = imposto.group("IPI");
    // A blank cEnq is written as "999".
    ipi.text("cEnq", store::trimmed(v.cEnq).empty() ? "999" : v.cEnq);
    // Untaxed codes, and unknown codes with zero vIPI, go to IPINT. Taxed codes always go to
    // IPITrib, even with zero tax, and so does an unknown code whose vIPI is not zero.
    if (isUntaxedIpiCode(v.CST) || (!isTaxedIpiCode(v.CST) && v.vIPI == 0)) {
        ipi.group("IPINT").text("CST", v.CST);
        return;
    }
    ipi.group("IPITrib").text("CST", v.CST).amount("vBC", v.vBC).amount("pIPI", v.pIPI).amount("vIPI", v.vIPI);
}

void writeItem(Writer det, const NfeItem& item) {
    det.node().append_attribute("nItem") = std::to_string(item.nItem).c_str();
    Writer prod = det.group("prod");
    prod.text("cProd", item.cProd).text("cEAN", item.cEAN).text("xProd", item.xProd).text("NCM", item.NCM);
    prod.text("CFOP", item.CFOP).text("uCom", item.uCom).amount("qCom", item.qCom, 4);
    prod.text("vUnCom", unitValue(item.vUnCom)).amount("vProd", item.vProd).text("cEANTrib", item.cEANTrib);
    // A blank uTrib falls back to uCom.
    prod.text("uTrib", store::trimmed(item.uTrib).empty() ? item.uCom : item.uTrib);
    prod.amount("qTrib", item.qTrib, 4).text("vUnTrib", unitValue(item.vUnTrib));
    prod.optionalAmount("vFrete", item.vFrete).optionalAmount("vSeg", item.vSeg);
    prod.optionalAmount("vDesc", item.vDesc).optionalAmount("vOutro", item.vOutro).text("indTot", "1");
    // Only chassi, colour, serial, fuel, motor and the two years come from the item. Every other
    // vehicle element is written with a fixed value.
    if (item.veicProd) {
        const NfeVehicleProduct& v = *item.veicProd;
        // The portal shows only some of the vehicle's data; the others take neutral values.
        Writer veic = prod.group("veicProd");
        veic.text("tpOp", "0").text("chassi", v.chassi).text("cCor", v.cCor).text("xCor", v.xCor);
        veic.text("pot", "0").text("cilin", "0").text("pesoL", "0").text("pesoB", "0");
        veic.text("nSerie", v.nSerie).text("tpComb", v.tpComb).text("nMotor", v.nMotor).text("CMT", "0");
        veic.text("dist", "0").text("anoMod", zeroFilled(v.anoMod, 4)).text("anoFab", zeroFilled(v.anoFab, 4));
        veic.text("tpPint", "M").text("tpVeic", "0").text("espVeic", "1").text("VIN", "N").text("condVeic", "1");
        veic.text("cMod", "0").text("cCorDENATRAN", "1").text("lota", "0").text("tpRest", "0");
    }
    Writer imposto = det.group("imposto");
    writeIcms(imposto.group("ICMS"), item.icms);
    if (item.ipi.present) writeIpi(imposto, item.ipi);
    // PIS and COFINS are not known here: "other operations" with nothing to pay.
    imposto.group("PIS").group("PISOutr").text("CST", "99").amount("vBC", 0).amount("pPIS", 0).amount("vPIS", 0);
    imposto.group("COFINS")
        .group("COFINSOutr")
        .text("CST", "99")
        .amount("vBC", 0)
        .amount("pCOFINS", 0)
        .amount("vCOFINS", 0);
}

// Every total is written even when it is zero, because amount has no zero test.
void writeTotals(Writer total, const NfeTotals& t) {
    Writer icms = total.group("ICMSTot");
    icms.amount("vBC", t.vBC).amount("vICMS", t.vICMS).amount("vBCST", t.vBCST).amount("vST", t.vST);
    icms.amount("vProd", t.vProd).amount("vFrete", t.vFrete).amount("vSeg", t.vSeg).amount("vDesc", t.vDesc);
    icms.amount("vII", t.vII).amount("vIPI", t.vIPI).amount("vPIS", t.vPIS).amount("vCOFINS", t.vCOFINS);
    icms.amount("vOutro", t.vOutro).amount("vNF", t.vNF);
}

bool hasText(const std::string& text) { return !store::trimmed(text).empty(); }

void writeTransport(Writer transp, const NfeTransport& t) {
    transp.text("modFrete", t.modFrete);
    const NfeCarrier& c = t.transporta;
    // transporta is written only when at least one carrier field has text, and its CPF/CNPJ
    // element only when that field has text.
    if (hasText(c.CNPJCPF) || hasText(c.xNome) || hasText(c.IE) || hasText(c.xEnder) || hasText(c.xMun) ||
        hasText(c.UF)) {
        Writer carrier = transp.group("transporta");
        if (hasText(c.CNPJCPF)) carrier.document(c.CNPJCPF);
        carrier.optionalText("xNome", c.xNome).optionalText("IE", c.IE).optionalText("xEnder", c.xEnder);
        carrier.optionalText("xMun", c.xMun).optionalText("UF", c.UF);
    }
    // veicTransp is written only when there is a plate.
    if (hasText(t.veicTransp.placa)) transp.group("veicTransp").text("placa", t.veicTransp.placa).text("UF", t.veicTransp.UF);
    if (t.vol) {
        const NfeVolume& v = *t.vol;
        Writer vol = transp.group("vol");
        // qVol is written only when positive. The weights use three decimals and are left out
        // below 0.005.
        if (v.qVol > 0) vol.integer("qVol", v.qVol);
        vol.optionalText("esp", v.esp).optionalText("marca", v.marca).optionalText("nVol", v.nVol);
        vol.optionalAmount("pesoL", v.pesoL, 3).optionalAmount("pesoB", v.pesoB, 3);
    }
}

void writeBilling(Writer cobr, const NfeBilling& b) {
    // fat is written only when nFat has text or an amount is nonzero.
    if (hasText(b.nFat) || b.vOrig != 0 || b.vDesc != 0 || b.vLiq != 0) {
        Writer fat = cobr.group("fat");
        fat.optionalText("nFat", b.nFat).optionalAmount("vOrig", b.vOrig).optionalAmount("vDesc", b.vDesc);
        fat.optionalAmount("vLiq", b.vLiq);
    }
    for (const NfeDuplicate& d : b.dup) {
        Writer dup = cobr.group("dup");
        dup.optionalText("nDup", d.nDup);
        // dVenc is left out for an empty date, so the "1899-12-30" placeholder never appears here.
        if (!d.dVenc.empty()) dup.text("dVenc", dateText(d.dVenc));
        dup.amount("vDup", d.vDup);
    }
}

void writeAdditionalInfo(Writer infNFe, const NfeAdditionalInfo& info) {
    // infAdic is omitted when it has no text and no observations.
    if (!hasText(info.infAdFisco) && !hasText(info.infCpl) && info.obsCont.empty()) return;
    Writer inf = infNFe.group("infAdic");
    inf.optionalText("infAdFisco", info.infAdFisco).optionalText("infCpl", info.infCpl);
    for (const NfeObservation& o : info.obsCont) {
        Writer obs = inf.group("obsCont");
        obs.node().append_attribute("xCampo") = std::string(store::trimmed(o.xCampo)).c_str();
        obs.text("xTexto", o.xTexto);
    }
}

// xmlns goes on NFe only when NFe is the document root. Inside nfeProc the NFe inherits the
// namespace declared on nfeProc.
void writeNfe(pugi::xml_node parent, const NfeData& nfe, bool withNamespace) {
    pugi::xml_node root = parent.append_child("NFe");
    if (withNamespace) root.append_attribute("xmlns") = kNamespace;
    Writer infNFe(root.append_child("infNFe"));
    infNFe.node().append_attribute("versao") = nfe.versao.c_str();
    // Id is "NFe" followed by the trimmed id. cDV in ide is taken from the untrimmed id.
    infNFe.node().append_attribute("Id") = ("NFe" + std::string(store::trimmed(nfe.id))).c_str();
    writeIde(infNFe.group("ide"), nfe);

    Writer emit = infNFe.group("emit");
    emit.document(nfe.emit.CNPJCPF).text("xNome", nfe.emit.xNome).optionalText("xFant", nfe.emit.xFant);
    writeAddress(emit.group("enderEmit"), nfe.emit.ender, false);
    // CRT is "1" when any item has a three-character ICMS code, and "3" otherwise, including when
    // there are no items.
    bool simples = false;
    for (const NfeItem& item : nfe.det) simples = simples || isSimplesCode(item.icms.CST);
    emit.text("IE", nfe.emit.IE).text("CRT", simples ? "1" : "3");

    Writer dest = infNFe.group("dest");
    dest.document(nfe.dest.CNPJCPF).text("xNome", nfe.dest.xNome);
    writeAddress(dest.group("enderDest"), nfe.dest.ender, true);
    dest.text("IE", nfe.dest.IE);

    for (const NfeItem& item : nfe.det) writeItem(infNFe.group("det"), item);
    writeTotals(infNFe.group("total"), nfe.total);
    writeTransport(infNFe.group("transp"), nfe.transp);
    // cobr is written only when there is fat data or at least one dup, so no empty cobr element
    // appears.
    if (nfe.cobr && (hasText(nfe.cobr->nFat) || nfe.cobr->vOrig != 0 || nfe.cobr->vDesc != 0 || nfe.cobr->vLiq != 0 ||
                     !nfe.cobr->dup.empty()))
        writeBilling(infNFe.group("cobr"), *nfe.cobr);
    writeAdditionalInfo(infNFe, nfe.infAdic);
}

}  // namespace

std::string nfeXmlText(const NfeData& nfe) {
    pugi::xml_document document;
    // A blank protocol number selects the bare NFe; any other value selects nfeProc.
    if (store::trimmed(nfe.protocol.nProt).empty()) {
        writeNfe(document, nfe, true);
    } else {
        pugi::xml_node proc = document.append_child("nfeProc");
        proc.append_attribute("xmlns") = kNamespace;
        proc.append_attribute("versao") = nfe.versao.c_str();
        writeNfe(proc, nfe, false);
        pugi::xml_node prot = proc.append_child("protNFe");
        prot.append_attribute("versao") = nfe.versao.c_str();
        Writer info(prot.append_child("infProt"));
        const NfeProtocol& p = nfe.protocol;
        // tpAmb "1", verAplic "PORTAL", cStat "100" and its xMotivo are fixed. Only the key,
        // receipt time, protocol and digest come from the data.
        info.text("tpAmb", "1").text("verAplic", "PORTAL").text("chNFe", p.chNFe);
        info.text("dhRecbto", dateTimeText(p.dhRecbto)).text("nProt", p.nProt).optionalText("digVal", p.digVal);
        info.text("cStat", "100").text("xMotivo", "Autorizado o uso da NF-e");
    }
    std::ostringstream out;
    // format_raw writes no indentation or line breaks, and format_no_declaration leaves the
    // declaration to the line below.
    document.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + out.str();
}

}  // namespace nfe
