/*
 * Checks every value of a read NF-e before the reader stores any of it, stopping at the first
 * offending value by throwing NfeError through refuseValue. validateInvoice first runs checkText
 * over every value that forEachValue enumerates. It then checks identifiers, fixed-digit codes and
 * the access key, and last the numbers of totals, transport and each item against the Digits
 * limits of their elements. The small helpers (allDigits, checkDigit, decodeUtf8, isControl) serve
 * both the checks and displayValue, which shapes the values the messages quote. Empty values are
 * skipped throughout, leaving required fields to the reader.
 */
#include "nfe/invoice_validation.h"

#include <cstdio>
#include <functional>
#include <optional>

#include "nfe/access_key.h"
#include "nfe/nfe_error.h"
#include "nfe/nfe_values.h"
#include "store/text.h"

namespace nfe {

namespace {

// False for empty text, so an empty code never passes as digits; only ASCII '0' to '9' count.
bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Modulus 11 check digit with weights 2 to 9 (CNPJ) or 2 upwards (CPF), from the right.
int checkDigit(std::string_view digits, int maxWeight) {
    int sum = 0;
    int weight = 2;
    // Walks from the last digit leftwards with weights 2, 3, ... up to maxWeight, wrapping back to
    // 2; for a CNPJ's twelve digits the weights from the right are 2 to 9, then 2 to 5.
    for (std::size_t i = digits.size(); i-- > 0;) {
        sum += (digits[i] - '0') * weight;
        weight = weight == maxWeight ? 2 : weight + 1;
    }
    // A rest of 0 or 1 gives digit 0, any other rest r gives 11 - r: a sum of 58 leaves rest 3 and
    // digit 8.
    const int rest = sum % 11;
    return rest < 2 ? 0 : 11 - rest;
}

bool sameDigitEverywhere(std::string_view digits) {
    // Requires non-empty digits because front() is read; every caller has checked the length
    // first.
    return digits.find_first_not_of(digits.front()) == std::string_view::npos;
}

// One UTF-8 sequence at text[at]: its code point and length, or nullopt when the bytes are not
// a well-formed sequence (overlong forms and surrogates included).
struct Decoded {
    char32_t code;
    std::size_t length;
};
// at must be below text.size(). The lead byte picks the length and the bits it contributes;
// continuation bytes (10xxxxxx) and leads from 0xF8 up fall to nullopt.
std::optional<Decoded> decodeUtf8(std::string_view text, std::size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return Decoded{lead, 1};
    std::size_t length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) length = 2, code = lead & 0x1F, minimum = 0x80;
    else if ((lead & 0xF0) == 0xE0) length = 3, code = lead & 0x0F, minimum = 0x800;
    else if ((lead & 0xF8) == 0xF0) length = 4, code = lead & 0x07, minimum = 0x10000;
    else return std::nullopt;
    // A sequence cut off by the end of the text is refused rather than read past it.
    if (at + length > text.size()) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        code = (code << 6) | (next & 0x3F);
    }
    // minimum refuses overlong forms: C0 80 decodes to 0, below 0x80, so it is refused although
    // each byte has the right shape.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    return Decoded{code, length};
}

// Characters no NF-e text carries: C0 controls but tab and line breaks, DEL, C1 controls (the
// mark of Latin-1 bytes read as something else) and the two non-characters.
bool isControl(char32_t c) {
    if (c == '\t' || c == '\n' || c == '\r') return false;
    // 0x7F to 0x9F covers DEL and the C1 block; 0xFFFE and 0xFFFF are the only non-characters
    // refused.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF;
}

void checkText(const Value& value) {
    const std::string& text = value.text();
    // Steps by whole sequences, so a multi-byte character is checked once. Because refuseValue
    // never returns, decoded is only dereferenced when it holds a value.
    for (std::size_t at = 0; at < text.size();) {
        auto decoded = decodeUtf8(text, at);
        if (!decoded) refuseValue(value, "Texto com bytes inválidos para a codificação do arquivo");
        if (isControl(decoded->code)) refuseValue(value, "Caractere de controle no texto");
        at += decoded->length;
    }
}

// The layout's limits of a decimal: digits before the point and after it.
struct Digits {
    int whole;
    int decimals;
};
// whole counts significant digits before the point and decimals those after it: kMoney takes
// 9999999999999.99 but refuses fourteen whole digits.
constexpr Digits kMoney{13, 2};      // values and bases
constexpr Digits kQuantity{11, 4};   // qCom, vAliqProd
constexpr Digits kUnitPrice{11, 10};  // vUnCom
constexpr Digits kRate{3, 4};        // percentages
constexpr Digits kTaxQuantity{12, 4};  // qBCProd
constexpr Digits kWeight{12, 3};     // pesoL, pesoB
constexpr Digits kCount{15, 0};      // qVol

// A present number must be an unsigned decimal within its digits. Text that is no decimal at
// all is left to the conversion, which names it the same way.
void checkNumber(const Value& value, Digits digits) {
    if (value.empty()) return;
    // Trimmed, so surrounding spaces neither fail the parse nor count as digits.
    const std::string text = std::string(store::trimmed(value.text()));
    if (!tryParseDecimal(text)) return;
    // A negative that parses is refused here, before its digits are counted.
    if (text.front() == '-') refuseValue(value, "Valor negativo não permitido");
    const std::size_t point = text.find('.');
    // Leading zeros do not count against the whole digits, but one is kept: "007.50" gives whole
    // "7" and 2 decimals, while "0.5" keeps "0".
    std::string_view whole = std::string_view(text).substr(0, point);
    while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
    // A text with no point is all integer part and has no decimals.
    const std::size_t decimals = point == std::string::npos ? 0 : text.size() - point - 1;
    if (whole.size() > static_cast<std::size_t>(digits.whole) || decimals > static_cast<std::size_t>(digits.decimals))
        refuseValue(value, "Valor fora do formato da NF-e (até " + std::to_string(digits.whole) + " dígitos inteiros e " +
                               std::to_string(digits.decimals) + " decimais)");
}

// A code written as digits only, from min to max of them. Absent or empty is left to whoever
// requires it.
void checkDigits(const Value& value, std::size_t min, std::size_t max, std::string_view what) {
    // min and max bound the length in bytes, which equals characters here since allDigits admits
    // only ASCII digits.
    if (value.empty()) return;
    const std::string& text = value.text();
    if (!allDigits(text) || text.size() < min || text.size() > max) refuseValue(value, what);
}

void checkCnpj(const Value& value) {
    if (value.empty()) return;
    if (!allDigits(value.text()) || value.text().size() != 14)
        refuseValue(value, "CNPJ inválido (são 14 dígitos)");
    // The format is refused before the check digits, so the message tells a wrong length or a
    // non-digit apart from a wrong check digit.
    if (!isValidCnpj(value.text())) refuseValue(value, "CNPJ com dígitos verificadores errados");
}

void checkCpf(const Value& value) {
    if (value.empty()) return;
    if (!allDigits(value.text()) || value.text().size() != 11) refuseValue(value, "CPF inválido (são 11 dígitos)");
    // Same order as for the CNPJ: length and digits first, then the check digits, which isValidCpf
    // also refuses for one repeated digit.
    if (!isValidCpf(value.text())) refuseValue(value, "CPF com dígitos verificadores errados");
}

// Defines the set of values checkText covers; a value left out here is never checked for encoding
// or control characters.
void forEachValue(const Invoice& inv, const std::function<void(const Value&)>& visit) {
    // Both parties whole: the CT-e mode registers either of them as a client.
    for (const Value* v : {&inv.id, &inv.versao, &inv.ide.dEmi, &inv.ide.dhEmi, &inv.ide.serie, &inv.ide.nNF,
                           &inv.emit.CNPJ, &inv.emit.CPF, &inv.emit.xNome, &inv.emit.xFant, &inv.emit.IE,
                           &inv.emit.email, &inv.dest.CNPJ, &inv.dest.CPF, &inv.dest.xNome, &inv.dest.xFant,
                           &inv.dest.IE, &inv.dest.email})
        visit(*v);
    for (const Address* a : {&inv.emit.ender, &inv.dest.ender})
        for (const Value* v : {&a->xLgr, &a->nro, &a->xCpl, &a->xBairro, &a->cMun, &a->xMun, &a->UF, &a->CEP, &a->fone})
            visit(*v);
    const IcmsTotals& t = inv.total.icms;
    for (const Value* v : {&t.vBC, &t.vICMS, &t.vBCST, &t.vST, &t.vProd, &t.vFrete, &t.vSeg, &t.vDesc, &t.vII,
                           &t.vIPI, &t.vPIS, &t.vCOFINS, &t.vOutro, &t.vNF})
        visit(*v);
    const IssqnTotals& s = inv.total.issqn;
    for (const Value* v : {&s.vServ, &s.vBC, &s.vISS, &s.vPIS, &s.vCOFINS}) visit(*v);
    const WithheldTotals& w = inv.total.withheld;
    for (const Value* v : {&w.vRetPIS, &w.vRetCOFINS, &w.vRetCSLL, &w.vBCIRRF, &w.vIRRF, &w.vBCRetPrev, &w.vRetPrev})
        visit(*v);
    const Transp& tr = inv.transp;
    const Carrier& c = tr.carrier;
    const Volumes& vo = tr.volumes;
    for (const Value* v : {&tr.modFrete, &c.xNome, &c.CNPJ, &c.CPF, &c.xEnder, &c.xMun, &c.IE, &c.UF,
                           &tr.vehicle.placa, &tr.vehicle.UF, &tr.vehicle.RNTC, &vo.qVol, &vo.esp, &vo.marca,
                           &vo.nVol, &vo.pesoL, &vo.pesoB, &inv.infAdic.infAdFisco, &inv.infAdic.infCpl})
        visit(*v);
    // Each item contributes its product, ICMS, PIS, COFINS, IPI and ISSQN values.
    for (const Det& d : inv.items) {
        const Prod& p = d.prod;
        for (const Value* v : {&p.cProd, &p.xProd, &p.NCM, &p.cEAN, &p.cEANTrib, &p.CFOP, &p.uCom, &p.qCom,
                               &p.vUnCom, &p.vProd, &p.vFrete, &p.vSeg, &p.vDesc, &p.vOutro, &p.cProdANP})
            visit(*v);
        const IcmsGroup& g = d.icms;
        for (const Value* v : {&g.orig, &g.CST, &g.CSOSN, &g.vCredICMSSN, &g.pCredSN, &g.pICMS, &g.vICMS,
                               &g.pRedBC, &g.vBC, &g.vICMSST, &g.pICMSST, &g.vBCST, &g.pRedBCST, &g.pMVAST})
            visit(*v);
        for (const PisCofinsGroup* pc : {&d.pis, &d.cofins})
            for (const Value* v : {&pc->CST, &pc->vBC, &pc->rate, &pc->amount, &pc->vAliqProd, &pc->qBCProd})
                visit(*v);
        for (const Value* v : {&d.ipi.vIPI, &d.ipi.pIPI, &d.ipi.vBC, &d.ipi.CST}) visit(*v);
        const Issqn& is = d.issqn;
        for (const Value* v : {&is.vBC, &is.vAliq, &is.vISSQN, &is.cMunFG, &is.cListServ, &is.cSitTrib}) visit(*v);
    }
}

void checkAccessKey(const Invoice& inv, std::string_view portalKey) {
    // A portal key only has its own format and check digit checked; none of its parts is compared
    // with the document.
    if (!portalKey.empty()) {
        if (!isValidAccessKey(portalKey))
            throw NfeError("Chave de acesso do portal inválida (são 44 dígitos com o dígito verificador): \"" +
                           displayValue(portalKey) + "\"");
        return;  // the portal's key is the one stored; the file's Id is not used
    }
    if (inv.id.empty()) return;  // required by the reader, which names it
    const std::string& id = inv.id.text();
    // The Id is "NFe" followed by 44 digits, 47 characters in all.
    if (id.size() != 47 || id.compare(0, 3, "NFe") != 0 || !allDigits(std::string_view(id).substr(3)))
        refuseValue(inv.id, "Chave de acesso inválida (\"NFe\" e 44 dígitos)");
    const std::string key = accessKeyFromId(id);
    if (!isValidAccessKey(key)) refuseValue(inv.id, "Chave de acesso com o dígito verificador errado");
    // The stretches of the key that repeat what the reader stores from the document.
    auto zeroFilled = [](const std::string& digits, std::size_t width) {
        // Pads on the left to width and leaves longer text whole, so the comparison below fails
        // for it: "12" to width 3 gives "012".
        return digits.size() >= width ? digits : std::string(width - digits.size(), '0') + digits;
    };
    // A CPF issuer fills the key's 14-digit slot with zeros before its 11 digits.
    const std::string issuer =
        inv.emit.CNPJ.empty() ? zeroFilled(inv.emit.CPF.text(), 14) : inv.emit.CNPJ.text();
    struct Part {
        std::size_t at, size;
        const Value& value;
        std::string expected;
    };
    // Offsets into the 44-digit key: 14 issuer digits from 6, 3 series digits from 22, and 9
    // number digits from 25.
    const Part parts[] = {
        {6, 14, inv.emit.CNPJ.empty() ? inv.emit.CPF : inv.emit.CNPJ, issuer},
        {22, 3, inv.ide.serie, zeroFilled(inv.ide.serie.text(), 3)},
        {25, 9, inv.ide.nNF, zeroFilled(inv.ide.nNF.text(), 9)},
    };
    for (const Part& part : parts) {
        // An absent element has nothing to compare, so its stretch of the key goes unchecked.
        if (part.value.empty()) continue;
        if (key.compare(part.at, part.size, part.expected) != 0)
            throw NfeError("A chave de acesso (" + key + ") não confere com " + part.value.path() + ": \"" +
                           displayValue(part.value.text()) + "\"");
    }
}

}  // namespace

bool isValidCnpj(std::string_view cnpj) {
    // Strings of one repeated digit are refused before any check digit is computed.
    if (cnpj.size() != 14 || !allDigits(cnpj) || sameDigitEverywhere(cnpj)) return false;
    const int first = checkDigit(cnpj.substr(0, 12), 9);
    // The second check digit is computed over the first twelve digits followed by the first check
    // digit, with the same 2 to 9 weights.
    const int second = checkDigit(std::string(cnpj.substr(0, 12)) + char('0' + first), 9);
    return cnpj[12] - '0' == first && cnpj[13] - '0' == second;
}

bool isValidCpf(std::string_view cpf) {
    if (cpf.size() != 11 || !allDigits(cpf) || sameDigitEverywhere(cpf)) return false;
    // maxWeight 11 never wraps: the nine digits take weights 2 to 10, and the ten for the second
    // digit take 2 to 11.
    const int first = checkDigit(cpf.substr(0, 9), 11);
    const int second = checkDigit(std::string(cpf.substr(0, 9)) + char('0' + first), 11);
    return cpf[9] - '0' == first && cpf[10] - '0' == second;
}

std::string displayValue(std::string_view text) {
    constexpr int kShown = 40;
    std::string out;
    int shown = 0;
    // Counts characters rather than bytes, each undecodable byte as one. 45 characters show as
    // their first 40 and "...", while exactly 40 show with no suffix, because the test runs before
    // the next character is decoded.
    for (std::size_t at = 0; at < text.size();) {
        if (shown == kShown) return out + "...";
        auto decoded = decodeUtf8(text, at);
        // Sixteen bytes hold the longest forms written, "\xFF" and "&#65535;", with their
        // terminating zero.
        char buffer[16];
        if (!decoded) {
            // A byte that starts no valid sequence is shown alone and the next byte is tried, so
            // one bad byte does not hide what follows.
            std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned char>(text[at]));
            out += buffer;
            at += 1;
        } else {
            if (isControl(decoded->code)) {
                std::snprintf(buffer, sizeof buffer, "&#%u;", static_cast<unsigned>(decoded->code));
                out += buffer;
            } else {
                out.append(text.substr(at, decoded->length));
            }
            at += decoded->length;
        }
        ++shown;
    }
    return out;
}

void refuseValue(const Value& value, std::string_view what) {
    // Every refusal message is built here, so each names the element's path and shows its value as
    // displayValue shapes it.
    throw NfeError(std::string(what) + " em " + value.path() + ": \"" + displayValue(value.text()) + "\"");
}

void refuseLongerThanField(const Value& value, std::string_view field, int width) {
    // width only enters the message; the comparison with the field's width is made by the caller.
    refuseValue(value, "Valor maior que o campo " + std::string(field) + " (" + std::to_string(width) + " caracteres)");
}

void validateInvoice(const Invoice& inv, std::string_view portalKey) {
    // Texts come first, so a value with bad bytes or control characters is refused for that before
    // any format check reads it.
    forEachValue(inv, checkText);

    // Identifiers: every party's CNPJ with its check digits (the recipient's is compared with
    // the company's and, in the CT-e mode, registered as a client).
    checkCnpj(inv.emit.CNPJ);
    checkCpf(inv.emit.CPF);
    checkCnpj(inv.dest.CNPJ);
    checkCpf(inv.dest.CPF);
    checkCnpj(inv.transp.carrier.CNPJ);
    checkCpf(inv.transp.carrier.CPF);
    // Codes of fixed digits; the number and series before the key that repeats them.
    checkDigits(inv.ide.nNF, 1, 9, "Número da nota inválido (até 9 dígitos)");
    checkDigits(inv.ide.serie, 1, 3, "Série inválida (até 3 dígitos)");
    checkAccessKey(inv, portalKey);
    // Both addresses take the same municipality and postal-code checks.
    for (const Address* a : {&inv.emit.ender, &inv.dest.ender}) {
        checkDigits(a->cMun, 7, 7, "Código do município inválido (7 dígitos)");
        checkDigits(a->CEP, 8, 8, "CEP inválido (8 dígitos)");
    }
    checkDigits(inv.transp.modFrete, 1, 1, "Modalidade do frete inválida (1 dígito)");

    const IcmsTotals& t = inv.total.icms;
    for (const Value* v : {&t.vBC, &t.vICMS, &t.vBCST, &t.vST, &t.vProd, &t.vFrete, &t.vSeg, &t.vDesc, &t.vII,
                           &t.vIPI, &t.vPIS, &t.vCOFINS, &t.vOutro, &t.vNF})
        checkNumber(*v, kMoney);
    const IssqnTotals& s = inv.total.issqn;
    for (const Value* v : {&s.vServ, &s.vBC, &s.vISS, &s.vPIS, &s.vCOFINS}) checkNumber(*v, kMoney);
    const WithheldTotals& w = inv.total.withheld;
    for (const Value* v : {&w.vRetPIS, &w.vRetCOFINS, &w.vRetCSLL, &w.vBCIRRF, &w.vIRRF, &w.vBCRetPrev, &w.vRetPrev})
        checkNumber(*v, kMoney);
    const Volumes& vo = inv.transp.volumes;
    // qVol is a count with no decimals: "2" passes and "2.0" is refused.
    checkNumber(vo.qVol, kCount);
    checkNumber(vo.pesoL, kWeight);
    checkNumber(vo.pesoB, kWeight);

    for (const Det& d : inv.items) {
        const Prod& p = d.prod;
        // Items are checked in order, and the first bad value of any item stops the whole
        // document.
        checkDigits(p.CFOP, 4, 4, "CFOP inválido (4 dígitos)");
        checkNumber(p.qCom, kQuantity);
        checkNumber(p.vUnCom, kUnitPrice);
        for (const Value* v : {&p.vProd, &p.vFrete, &p.vSeg, &p.vDesc, &p.vOutro}) checkNumber(*v, kMoney);
        const IcmsGroup& g = d.icms;
        checkDigits(g.orig, 1, 1, "Origem da mercadoria inválida (1 dígito)");
        checkDigits(g.CST, 2, 2, "CST inválido (2 dígitos)");
        checkDigits(g.CSOSN, 3, 3, "CSOSN inválido (3 dígitos)");
        for (const Value* v : {&g.vCredICMSSN, &g.vICMS, &g.vBC, &g.vICMSST, &g.vBCST}) checkNumber(*v, kMoney);
        // Rates allow three whole digits, so 100.0000 passes and 1000 is refused.
        for (const Value* v : {&g.pCredSN, &g.pICMS, &g.pRedBC, &g.pICMSST, &g.pRedBCST, &g.pMVAST})
            checkNumber(*v, kRate);
        for (const PisCofinsGroup* pc : {&d.pis, &d.cofins}) {
            checkDigits(pc->CST, 2, 2, "CST inválido (2 dígitos)");
            checkNumber(pc->vBC, kMoney);
            checkNumber(pc->amount, kMoney);
            checkNumber(pc->rate, kRate);
            // vAliqProd takes the quantity's 11.4 limits, and qBCProd the 12.4 of kTaxQuantity.
            checkNumber(pc->vAliqProd, kQuantity);
            checkNumber(pc->qBCProd, kTaxQuantity);
        }
        checkDigits(d.ipi.CST, 2, 2, "CST inválido (2 dígitos)");
        checkNumber(d.ipi.vIPI, kMoney);
        checkNumber(d.ipi.vBC, kMoney);
        checkNumber(d.ipi.pIPI, kRate);
        const Issqn& is = d.issqn;
        checkNumber(is.vBC, kMoney);
        checkNumber(is.vISSQN, kMoney);
        checkNumber(is.vAliq, kRate);
        // cMunFG is held to seven digits like the addresses' cMun.
        checkDigits(is.cMunFG, 7, 7, "Código do município inválido (7 dígitos)");
    }
}

}  // namespace nfe
