/*
 * Checks whether an NF-e file is the document its issuer signed and the tax authority authorised,
 * and collects each failed proof as one Portuguese sentence in an Authenticity. checkAuthenticity
 * refuses DOCTYPE or ENTITY input before parsing, parses once with libxml2, and finds infNFe under
 * a bare NFe root or under a wrapper that holds NFe. It then verifies the signature with the
 * schema check passed in as a callback, checks the signer's certificate, compares the access key
 * with the fields it repeats, and checks the protocol when the root is nfeProc. The small helpers
 * look only at direct element children and turn a missing node into an empty string, so every
 * later check reads an empty value as "not in the document".
 */
#include "nfe/authenticity.h"

#include <libxml/tree.h>

#include <cstdio>
#include <ctime>
#include <optional>

#include "nfe/access_key.h"
#include "nfe/markup_declarations.h"
#include "nfe/nfe_schema_check.h"
#include "nfe/signer_certificate.h"
#include "nfe/xml_signature.h"

namespace nfe {

namespace {

// The tree is libxml2's, the one the schema and the signature are checked on: a second parse of
// a thousand-item file into another library's tree would cost a tenth of the whole check.
std::string_view nameOf(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

// Returns the first direct element child whose local name matches; a null parent yields null, so
// lookups chain safely, e.g. child(child(root, "protNFe"), "infProt") is null when protNFe is
// missing.
xmlNode* child(const xmlNode* parent, std::string_view name) {
    for (xmlNode* n = parent ? parent->children : nullptr; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && nameOf(n) == name) return n;
    return nullptr;
}

// xmlNodeGetContent joins the text of all descendants; the libxml2 buffer is copied and then
// freed, and a null node gives an empty string.
std::string textOf(const xmlNode* node) {
    if (!node) return {};
    xmlChar* value = xmlNodeGetContent(node);
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

std::string text(const xmlNode* parent, std::string_view name) { return textOf(child(parent, name)); }

// An absent attribute and a null node both give an empty string.
std::string attribute(const xmlNode* node, const char* name) {
    xmlChar* value = node ? xmlGetProp(node, BAD_CAST name) : nullptr;
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

// An empty text counts as not digits, so an empty key fails the 44-digit test.
bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Left-pads with zeros to width, e.g. "123" at width 9 gives "000000123"; a longer text comes back
// unchanged, so it can never equal a stretch of that width.
std::string zeroFilled(std::string_view digits, std::size_t width) {
    return digits.size() >= width ? std::string(digits) : std::string(width - digits.size(), '0') + std::string(digits);
}

// "2024-05-10T09:30:00-03:00" (dhEmi) or "2024-05-10" (dEmi, taken at noon in Brasília).
std::optional<std::time_t> emissionTime(std::string_view when) {
    // The defaults make a date-only dEmi mean 12:00 at UTC-3.
    int year, month, day, hour = 12, minute = 0, second = 0, offsetHours = -3, offsetMinutes = 0;
    char sign = '-';
    const std::string text(when);
    // Year, month and day are required; without them there is no time and the validity check is
    // skipped.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d", &year, &month, &day) != 3) return std::nullopt;
    // The offset is negated only when all six time fields are read and the sign is '-'. For
    // "2024-05-10T09:30:00-03:00", offsetHours is read as 3 and becomes -3, so the result is 09:30
    // UTC plus 10800 seconds, which is 12:30 UTC.
    if (text.size() > 10 &&
        std::sscanf(text.c_str() + 10, "T%2d:%2d:%2d%c%2d:%2d", &hour, &minute, &second, &sign, &offsetHours,
                    &offsetMinutes) == 6 &&
        sign == '-') {
        offsetHours = -offsetHours;
        offsetMinutes = -offsetMinutes;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm reads the fields as UTC, and the offset is then taken away; a date-only "2024-05-10"
    // gives 12:00 + 3 h = 15:00 UTC.
    return timegm(&tm) - (offsetHours * 3600 + offsetMinutes * 60);
}

// Formats in UTC as dd/mm/yyyy for the findings, e.g. "10/05/2024".
std::string brazilianDate(std::time_t when) {
    std::tm tm{};
    gmtime_r(&when, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%d/%m/%Y", &tm);
    return text;
}

// Only the first 8 digits, the CNPJ root, are compared, so a certificate of another branch of the
// same company passes. An issuer CNPJ shorter than 8 digits, such as an empty one, always gives
// the other-CNPJ finding.
void checkSigner(const SignatureCheck& signature, const std::string& issuerCnpj, std::string_view emitted,
                 std::vector<std::string>& findings) {
    const auto facts = certificateFacts(signature.signerCertificateDer);
    if (!facts) return;  // the signature check already said the certificate is unusable
    if (facts->cnpj.empty())
        findings.push_back("O certificado da assinatura não informa o CNPJ do titular");
    else if (issuerCnpj.size() < 8 || facts->cnpj.compare(0, 8, issuerCnpj, 0, 8) != 0)
        findings.push_back("O certificado da assinatura é de outro CNPJ (" + facts->cnpj + "), não do emitente");
    // When the emission date cannot be parsed, the validity period is not checked.
    const auto when = emissionTime(emitted);
    if (when && !facts->validAt(*when))
        findings.push_back("O certificado da assinatura não era válido na data de emissão (válido de " +
                           brazilianDate(facts->notBefore) + " a " + brazilianDate(facts->notAfter) + ")");
}

void checkKey(const std::string& key, const xmlNode* infNFe, std::vector<std::string>& findings) {
    // The early return keeps the substr calls below from running on a short key.
    if (key.size() != 44 || !allDigits(key)) {
        findings.push_back("A chave de acesso (Id da nota) não tem 44 dígitos");
        return;
    }
    if (!isValidAccessKey(key)) findings.push_back("A chave de acesso tem o dígito verificador errado");
    const xmlNode* ide = child(infNFe, "ide");
    const xmlNode* emit = child(infNFe, "emit");
    std::string emitted = text(ide, "dhEmi");
    if (emitted.empty()) emitted = text(ide, "dEmi");
    // A CPF issuer is padded to the key's 14 digits, e.g. "12345678901" becomes "00012345678901".
    const std::string issuer = text(emit, "CNPJ").empty() ? zeroFilled(text(emit, "CPF"), 14) : text(emit, "CNPJ");
    // What each stretch of the key repeats; an element the document lacks is not compared
    // (the schema check names it).
    const struct {
        // at and size are the offset and the length of the stretch inside the key.
        std::size_t at, size;
        std::string value;
        const char* what;
    } parts[] = {
        {0, 2, text(ide, "cUF"), "a UF do emitente"},
        {2, 4, emitted.size() >= 7 ? emitted.substr(2, 2) + emitted.substr(5, 2) : "", "o ano e mês de emissão"},
        {6, 14, issuer, "o CNPJ do emitente"},
        {20, 2, text(ide, "mod"), "o modelo da nota"},
        {22, 3, text(ide, "serie"), "a série da nota"},
        {25, 9, text(ide, "nNF"), "o número da nota"},
        {34, 1, text(ide, "tpEmis"), "o tipo de emissão"},
        {35, 8, text(ide, "cNF"), "o código numérico da nota"},
    };
    // Each value is zero-padded to its stretch, e.g. nNF "123" becomes "000000123" and is compared
    // with key digits 25 to 33; for the year and month, "2024-05-10" gives "24" + "05" = "2405"
    // against digits 2 to 5.
    for (const auto& part : parts) {
        if (part.value.empty()) continue;
        if (zeroFilled(part.value, part.size) != key.substr(part.at, part.size))
            findings.push_back(std::string("A chave de acesso não confere com ") + part.what);
    }
    // cDV is compared with the key's last character, which is the check digit.
    if (const std::string cDV = text(ide, "cDV"); !cDV.empty() && cDV != key.substr(43))
        findings.push_back("O dígito verificador da nota não confere com o da chave de acesso");
}

void checkProtocol(const xmlNode* root, const std::string& key, std::vector<std::string>& findings) {
    // Both lookups tolerate null, so a missing protNFe and a missing infProt both end in the same
    // finding.
    const xmlNode* infProt = child(child(root, "protNFe"), "infProt");
    if (!infProt) {
        findings.push_back("O arquivo não traz o protocolo de autorização da SEFAZ");
        return;
    }
    // With an empty key, because Id was too short, any non-empty chNFe gives this finding.
    if (text(infProt, "chNFe") != key)
        findings.push_back("O protocolo de autorização é de outra chave de acesso (" + text(infProt, "chNFe") + ")");
    const std::string status = text(infProt, "cStat");
    // Only statuses 100 and 150 count as authorising; any other, empty included, is reported with
    // its xMotivo.
    if (status != "100" && status != "150")
        findings.push_back("O protocolo não autoriza a nota (situação " + status + ": " + text(infProt, "xMotivo") + ")");
}

}  // namespace

std::string Authenticity::verdict() const {
    std::string line;
    if (findings.empty()) line = "autêntica";
    for (const auto& finding : findings) line += (line.empty() ? "" : "; ") + finding;
    if (!schemaNote.empty()) line += " (" + schemaNote + ")";
    return line;
}

std::string Authenticity::signatureText() const {
    // Absent breaks out to the shared return, and that return also covers any value outside the
    // enum.
    switch (signature) {
        case SignatureState::Valid: return "válida";
        case SignatureState::Invalid: return "inválida";
        case SignatureState::Absent: break;
    }
    return "ausente";
}

Authenticity checkAuthenticity(std::string_view xml, const std::filesystem::path& schemaFolder) {
    Authenticity result;
    // No entity or external subset may reach a parser, xmlsec or the validator.
    if (declaresDoctypeOrEntity(xml)) {
        result.refused = true;
        result.findings.push_back("O arquivo contém declarações DOCTYPE ou ENTITY, que uma NF-e não tem");
        return result;
    }
    // One libxml2 parse serves every check (a 990-item file is over a megabyte).
    std::string unparsed;
    // One tree serves the schema check, the signature and every field read below; root is null
    // when parsing fails or the document has no root element.
    const auto parsed = parseCheckedDocument(xml, unparsed);
    const xmlNode* root = parsed ? xmlDocGetRootElement(parsed.get()) : nullptr;
    if (!root) {
        result.findings.push_back("O arquivo não é um XML válido");
        return result;
    }
    const std::string_view rootName = nameOf(root);
    // Accepts NFe as the root, or NFe as a direct child of another root such as nfeProc.
    const xmlNode* infNFe = child(rootName == "NFe" ? root : child(root, "NFe"), "infNFe");
    if (!infNFe) {
        result.findings.push_back("O arquivo não traz uma NF-e (infNFe)");
        return result;
    }

    // The schema is validated while infNFe is canonicalised for its digest on another thread:
    // the two only read the tree (the validation registers IDs besides).
    const std::string version = attribute(infNFe, "versao");
    NfeSchemaCheck schema;
    // schema is captured by reference and filled inside the callback; it is read only further
    // down, after verifyEnveloped has returned.
    const SignatureCheck signature = verifyEnveloped(parsed.get(), "infNFe", [&] {
        schema = checkNfeSchema(parsed.get(), rootName, version, schemaFolder);
    });
    const xmlNode* ide = child(infNFe, "ide");
    std::string emitted = text(ide, "dhEmi");
    if (emitted.empty()) emitted = text(ide, "dEmi");
    // There are three outcomes: valid, absent (state stays Absent) and present but invalid.
    if (signature.valid) {
        result.signature = SignatureState::Valid;
    } else if (!signature.present) {
        result.findings.push_back(kNoSignatureFinding);
    } else {
        result.signature = SignatureState::Invalid;
        // A reason containing "não confere" marks a mismatch: with a digest mismatch the content
        // changed after signing, which is the text other code looks for; otherwise the signature
        // value itself does not match the certificate.
        if (!signature.digestMatches && signature.reason.find("não confere") != std::string::npos)
            result.findings.push_back(kContentAlteredFinding);
        else if (signature.reason.find("não confere") != std::string::npos)
            result.findings.push_back("O valor da assinatura digital não confere com o certificado que a acompanha");
        else
            result.findings.push_back("A assinatura digital da nota é inválida: " + signature.reason);
    }
    // The signer is checked even when the signature is invalid, but against emit/CNPJ only, so a
    // CPF issuer gets the other-CNPJ finding.
    if (signature.present) checkSigner(signature, text(child(infNFe, "emit"), "CNPJ"), emitted, result.findings);

    const std::string id = attribute(infNFe, "Id");
    // An Id of 3 characters or fewer gives an empty key, which checkKey reports as not 44 digits.
    const std::string key = id.size() > 3 ? accessKeyFromId(id) : std::string();
    checkKey(key, infNFe, result.findings);
    if (rootName == "nfeProc") checkProtocol(root, key, result.findings);

    result.schemaNote = schema.note;
    // Only the first line of the schema problems goes into the finding.
    if (!schema.problems.empty())
        result.findings.push_back("A nota não segue o esquema oficial (" + schema.schemaName + "): " +
                                  schema.problems.substr(0, schema.problems.find('\n')));
    return result;
}

}  // namespace nfe
