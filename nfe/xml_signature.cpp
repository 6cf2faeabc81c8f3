// Enveloped signatures with xmlsec over OpenSSL, on libxml2 documents.
#include "nfe/xml_signature.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <openssl/x509.h>
#include <xmlsec/base64.h>
#include <xmlsec/crypto.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/openssl/x509.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <memory>
#include <vector>

#include "nfe/client_certificate_impl.h"
#include "nfe/crypto_setup.h"
#include "nfe/markup_declarations.h"
#include "nfe/sibling_signature.h"
#include "nfe/work_alongside.h"

namespace nfe {

namespace {

// Compared with a node's namespace href to tell dsig Signature elements from others of that local
// name.
constexpr const char* kDsigNs = "http://www.w3.org/2000/09/xmldsig#";
// The reason given both when the digest differs and when only the SignatureValue fails, in the
// quick path and in xmlsec's full verification.
constexpr const char* kDoesNotMatch = "A assinatura não confere com o conteúdo assinado.";

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;
struct DsigCtxFree {
    void operator()(xmlSecDSigCtx* ctx) const { xmlSecDSigCtxDestroy(ctx); }
};
using DsigCtxPtr = std::unique_ptr<xmlSecDSigCtx, DsigCtxFree>;

// Matches the local name only; callers that care about the namespace also call inNamespace.
bool named(const xmlNode* node, std::string_view localName) {
    return node && node->type == XML_ELEMENT_NODE &&
           localName == reinterpret_cast<const char*>(node->name);
}

bool inNamespace(const xmlNode* node, const char* uri) {
    return node->ns && node->ns->href && std::string_view(reinterpret_cast<const char*>(node->ns->href)) == uri;
}

// Every element of the document with that local name, in document order. A thousand-item NF-e
// has some sixty thousand elements: the walk goes without recursion and, as the parser keeps
// element names in the document's dictionary, compares pointers rather than names.
std::vector<xmlNode*> elementsNamed(xmlDoc* doc, std::string_view localName) {
    const std::string name(localName);
    // xmlDictExists returns the dictionary's pointer for the name, or null when no element of that
    // name was ever stored there; the loop then falls back to comparing text, after checking the
    // first character.
    const xmlChar* interned = doc->dict ? xmlDictExists(doc->dict, BAD_CAST name.c_str(), -1) : nullptr;
    std::vector<xmlNode*> found;
    for (xmlNode* node = xmlDocGetRootElement(doc); node;) {
        if (node->type == XML_ELEMENT_NODE) {
            if (node->name == interned || (node->name[0] == name[0] && name == reinterpret_cast<const char*>(node->name)))
                found.push_back(node);
            if (node->children) {
                node = node->children;
                continue;
            }
        }
        while (node && !node->next) node = node->parent == reinterpret_cast<xmlNode*>(doc) ? nullptr : node->parent;
        if (node) node = node->next;
    }
    return found;
}

std::vector<xmlNode*> childrenNamed(xmlNode* parent, std::string_view localName) {
    std::vector<xmlNode*> found;
    for (xmlNode* child = parent ? parent->children : nullptr; child; child = child->next)
        if (named(child, localName)) found.push_back(child);
    return found;
}

std::string attribute(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, BAD_CAST name);
    // A missing attribute gives "", so callers cannot tell it from an empty one without
    // xmlHasProp.
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

std::string content(xmlNode* node) {
    xmlChar* value = xmlNodeGetContent(node);
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

// Documents with a DOCTYPE or entity declarations are refused before a parser sees them. NF-e
// documents are UTF-8 (other encodings could hide a declaration from that scan and are refused too).
const char* forbiddenMarkup(std::string_view xml) {
    if (declaresDoctypeOrEntity(xml))
        return "O documento contém declarações DOCTYPE ou ENTITY, que não são aceitas.";
    // A UTF-16 or UTF-32 byte order mark starts with 0xFE or 0xFF, and those encodings without a
    // mark put a zero byte among the first two, as '<' does in UTF-16: "<\0" or "\0<". A UTF-8
    // byte order mark passes.
    if (xml.size() >= 2 && (static_cast<unsigned char>(xml[0]) == 0xFE || static_cast<unsigned char>(xml[0]) == 0xFF ||
                            xml[0] == '\0' || xml[1] == '\0'))
        return "O documento não está em UTF-8.";
    return nullptr;
}

DocPtr parse(std::string_view xml) {
    return DocPtr(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "documento.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR));
}

std::string serialise(xmlDoc* doc) {
    xmlBuffer* buffer = xmlBufferCreate();
    // Only the root element is dumped, unindented, so the result has no XML declaration and
    // nothing outside the root.
    xmlNodeDump(buffer, doc, xmlDocGetRootElement(doc), 0, 0);
    std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                     static_cast<std::size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return text;
}

}  // namespace

std::string signEnveloped(std::string_view xml, std::string_view signedElement,
                          const ClientCertificate& certificate) {
    ensureCryptoReady();
    if (const char* refused = forbiddenMarkup(xml)) throw EventError(refused);
    DocPtr doc = parse(xml);
    if (!doc) throw EventError("XML do evento malformado; não foi possível assiná-lo.");
    const auto targets = elementsNamed(doc.get(), signedElement);
    // Zero or several such elements both refuse to sign, since the Reference must name exactly one
    // element.
    if (targets.size() != 1)
        throw EventError("O XML a assinar deve ter exatamente um elemento " + std::string(signedElement) + ".");
    xmlNode* target = targets.front();
    xmlAttr* idAttr = xmlHasProp(target, BAD_CAST "Id");
    const std::string id = attribute(target, "Id");
    if (!idAttr || id.empty()) throw EventError("O elemento " + std::string(signedElement) + " não tem Id.");
    // Registering the Id lets xmlsec resolve the "#Id" Reference to this element; xmlAddID fails
    // when that Id is already registered.
    if (!xmlAddID(nullptr, doc.get(), BAD_CAST id.c_str(), idAttr))
        throw EventError("Id repetido no XML a assinar: " + id);

    // The template uses inclusive C14N and RSA-SHA1, and is added as the last child of the
    // target's parent. That makes it a sibling of the signed element, the shape that
    // verifySiblingSignature takes the quick way.
    xmlNode* signature = xmlSecTmplSignatureCreate(doc.get(), xmlSecTransformInclC14NId,
                                                   xmlSecTransformRsaSha1Id, nullptr);
    if (!signature) throw EventError("Não foi possível preparar a assinatura do evento.");
    xmlAddChild(target->parent, signature);
    const std::string uri = "#" + id;
    xmlNode* reference = xmlSecTmplSignatureAddReference(signature, xmlSecTransformSha1Id, nullptr,
                                                         BAD_CAST uri.c_str(), nullptr);
    xmlNode* keyInfo = xmlSecTmplSignatureEnsureKeyInfo(signature, nullptr);
    xmlNode* x509 = keyInfo ? xmlSecTmplKeyInfoAddX509Data(keyInfo) : nullptr;
    // The transforms go in the order enveloped-signature and then inclusive C14N, the order that
    // verifySiblingSignature accepts.
    if (!reference || !xmlSecTmplReferenceAddTransform(reference, xmlSecTransformEnvelopedId) ||
        !xmlSecTmplReferenceAddTransform(reference, xmlSecTransformInclC14NId) || !x509 ||
        !xmlSecTmplX509DataAddCertificate(x509))
        throw EventError("Não foi possível preparar a assinatura do evento.");

    const auto& impl = certificate.impl();
    xmlSecKeyPtr key = xmlSecKeyCreate();
    // The extra reference is the one the xmlsec key data adopts, so impl.key stays usable by the
    // certificate object after the key is destroyed.
    EVP_PKEY_up_ref(impl.key);
    xmlSecKeyDataPtr keyValue = xmlSecOpenSSLEvpKeyAdopt(impl.key);
    if (!key || !keyValue || xmlSecKeySetValue(key, keyValue) < 0) {
        if (keyValue) xmlSecKeyDataDestroy(keyValue);
        if (key) xmlSecKeyDestroy(key);
        throw EventError("A chave privada do certificado digital não pode assinar (não é RSA?).");
    }
    // Only the signer's certificate goes into KeyInfo, not the chain of its PKCS#12 file.
    xmlSecKeyDataPtr certificates = xmlSecKeyDataCreate(xmlSecOpenSSLKeyDataX509Id);
    // A duplicate is adopted, so the key data owns its own certificate and impl.certificate is
    // left untouched.
    X509* signer = X509_dup(impl.certificate);
    if (!certificates || xmlSecOpenSSLKeyDataX509AdoptCert(certificates, signer) < 0 ||
        xmlSecKeyAdoptData(key, certificates) < 0) {
        xmlSecKeyDestroy(key);
        throw EventError("Não foi possível anexar o certificado digital à assinatura.");
    }

    DsigCtxPtr ctx(xmlSecDSigCtxCreate(nullptr));
    if (!ctx) {
        xmlSecKeyDestroy(key);
        throw EventError("Não foi possível preparar a assinatura do evento.");
    }
    ctx->signKey = key;  // owned by the context from here on
    // Signing fills DigestValue, SignatureValue and the X509Certificate from the key's data in the
    // template's empty nodes.
    if (xmlSecDSigCtxSign(ctx.get(), signature) < 0)
        throw EventError("Falha ao assinar o evento com o certificado digital.");
    return serialise(doc.get());
}

std::unique_ptr<_xmlDoc, void (*)(_xmlDoc*)> parseCheckedDocument(std::string_view xml, std::string& reason) {
    // An empty pointer with the same deleter type, returned on every refusal so the return type
    // stays the same.
    std::unique_ptr<_xmlDoc, void (*)(_xmlDoc*)> none(nullptr, xmlFreeDoc);
    if (const char* refused = forbiddenMarkup(xml)) {
        reason = refused;
        return none;
    }
    std::unique_ptr<_xmlDoc, void (*)(_xmlDoc*)> doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "documento.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR | XML_PARSE_COMPACT),
        xmlFreeDoc);
    if (!doc) {
        reason = "XML malformado.";
        return none;
    }
    // A parsed internal or external subset is refused as well, as a second check after the text
    // scan in forbiddenMarkup.
    if (doc->intSubset || doc->extSubset) {
        reason = "O documento contém declarações DOCTYPE ou ENTITY, que não são aceitas.";
        return none;
    }
    return doc;
}

SignatureCheck verifyEnveloped(std::string_view xml, std::string_view signedElement) {
    SignatureCheck check;
    try {
        ensureCryptoReady();
    } catch (const std::exception& error) {
        check.reason = error.what();
        return check;
    }
    // The parse refusal writes its reason straight into check.reason, so the early return already
    // carries it.
    const auto doc = parseCheckedDocument(xml, check.reason);
    if (!doc) return check;
    return verifyEnveloped(doc.get(), signedElement);
}

namespace {

// The checks run in order: crypto setup, exactly one target element, a unique registered Id,
// exactly one dsig Signature sibling, one Reference to "#Id", and a readable certificate. Only
// then does it try the quick path, with xmlsec's full verification as the fallback; each failure
// returns check with its reason.
SignatureCheck verifyWith(_xmlDoc* doc, std::string_view signedElement, WorkAlongside& beside) {
    SignatureCheck check;
    try {
        ensureCryptoReady();
    } catch (const std::exception& error) {
        check.reason = error.what();
        return check;
    }
    const auto targets = elementsNamed(doc, signedElement);
    if (targets.size() != 1) {
        check.reason = "O documento deve ter exatamente um elemento " + std::string(signedElement) + ".";
        // A copy put beside a signed element is a broken signature, not a missing one.
        for (xmlNode* element : targets)
            for (xmlNode* sibling : childrenNamed(element->parent, "Signature"))
                check.present = check.present || inNamespace(sibling, kDsigNs);
        return check;
    }
    xmlNode* target = targets.front();
    xmlAttr* idAttr = xmlHasProp(target, BAD_CAST "Id");
    check.signedId = attribute(target, "Id");
    const xmlAttr* registered = check.signedId.empty() ? nullptr : xmlGetID(doc, BAD_CAST check.signedId.c_str());
    if (!idAttr || check.signedId.empty() || (registered && registered != idAttr) ||
        (!registered && !xmlAddID(nullptr, doc, BAD_CAST check.signedId.c_str(), idAttr))) {
        check.reason = "O elemento " + std::string(signedElement) + " não tem um Id único.";
        return check;
    }
    std::vector<xmlNode*> signatures;
    // Only siblings count, so a Signature nested inside the signed element is never considered.
    for (xmlNode* sibling : childrenNamed(target->parent, "Signature"))
        if (inNamespace(sibling, kDsigNs)) signatures.push_back(sibling);
    if (signatures.size() != 1) {
        check.reason = signatures.empty() ? "Assinatura não encontrada." : "Mais de uma assinatura sobre o mesmo elemento.";
        return check;
    }
    xmlNode* signature = signatures.front();
    check.present = true;
    const auto signedInfo = childrenNamed(signature, "SignedInfo");
    const auto references = signedInfo.size() == 1 ? childrenNamed(signedInfo.front(), "Reference") : std::vector<xmlNode*>{};
    // The URI must be exactly "#" plus the Id; an empty URI or any other form is refused here
    // before xmlsec sees it.
    if (references.size() != 1 || attribute(references.front(), "URI") != "#" + check.signedId) {
        check.reason = "A assinatura não se refere ao elemento " + std::string(signedElement) + ".";
        return check;
    }
    const auto keyInfo = childrenNamed(signature, "KeyInfo");
    const auto x509Data = keyInfo.size() == 1 ? childrenNamed(keyInfo.front(), "X509Data") : std::vector<xmlNode*>{};
    const auto certificates = x509Data.size() == 1 ? childrenNamed(x509Data.front(), "X509Certificate") : std::vector<xmlNode*>{};
    if (certificates.empty()) {
        check.reason = "A assinatura não traz o certificado (X509Certificate).";
        return check;
    }
    const std::string base64 = content(certificates.front());
    // Base64 decodes to fewer bytes than its text, so one byte per input character plus one is
    // always room enough; a failed decode leaves derSize at 0 and the certificate is refused.
    std::vector<xmlSecByte> der(base64.size() + 1);
    xmlSecSize written = 0;
    const int derSize = xmlSecBase64Decode_ex(BAD_CAST base64.c_str(), der.data(), static_cast<xmlSecSize>(der.size()),
                                              &written) < 0 ? 0 : static_cast<int>(written);
    const unsigned char* cursor = der.data();
    X509* signer = derSize > 0 ? d2i_X509(nullptr, &cursor, derSize) : nullptr;
    if (!signer) {
        check.reason = "O certificado da assinatura é inválido.";
        return check;
    }
    // The DER bytes are kept exactly as decoded from X509Certificate.
    check.signerCertificateDer.assign(reinterpret_cast<const char*>(der.data()), static_cast<std::size_t>(derSize));
    {
        BIO* bio = BIO_new(BIO_s_mem());
        // The same RFC 2253 form, with high-bit bytes unescaped, that certificateFacts writes for
        // its subject.
        X509_NAME_print_ex(bio, X509_get_subject_name(signer), 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        check.signerSubject.assign(data, static_cast<std::size_t>(size));
        BIO_free(bio);
    }
    EVP_PKEY* publicKey = X509_get_pubkey(signer);
    X509_free(signer);
    xmlSecKeyPtr key = xmlSecKeyCreate();
    xmlSecKeyDataPtr keyValue = publicKey ? xmlSecOpenSSLEvpKeyAdopt(publicKey) : nullptr;
    if (!key || !keyValue || xmlSecKeySetValue(key, keyValue) < 0) {
        if (keyValue) xmlSecKeyDataDestroy(keyValue);
        else EVP_PKEY_free(publicKey);
        if (key) xmlSecKeyDestroy(key);
        check.reason = "A chave do certificado da assinatura não pode ser usada.";
        return check;
    }
    // The usual NF-e shape goes the quick way (see sibling_signature.cpp); any other, or a step
    // xmlsec refuses there, goes through xmlsec's whole verification below.
    if (const auto quick = verifySiblingSignature(target, signature, key, beside)) {
        xmlSecKeyDestroy(key);
        check.digestMatches = quick->digestMatches;
        check.valid = quick->digestMatches && quick->signatureMatches;
        if (!check.valid) check.reason = kDoesNotMatch;
        return check;
    }
    beside.run();  // before xmlsec looks the reference up among the IDs it may register
    DsigCtxPtr ctx(xmlSecDSigCtxCreate(nullptr));
    if (!ctx) {
        xmlSecKeyDestroy(key);
        check.reason = "Não foi possível preparar a verificação da assinatura.";
        return check;
    }
    ctx->signKey = key;
    // Only references within this document are followed.
    ctx->enabledReferenceUris = xmlSecTransformUriTypeSameDocument;
    // Only what NF-e signatures use: no XPath, XSLT or external references.
    for (auto id : {xmlSecTransformEnvelopedId, xmlSecTransformInclC14NId, xmlSecTransformSha1Id,
                    xmlSecTransformSha256Id})
        xmlSecDSigCtxEnableReferenceTransform(ctx.get(), id);
    for (auto id : {xmlSecTransformInclC14NId, xmlSecTransformRsaSha1Id, xmlSecTransformRsaSha256Id})
        xmlSecDSigCtxEnableSignatureTransform(ctx.get(), id);
    // A negative result means xmlsec could not process the signature; a signature that merely
    // fails to match returns 0 and is told apart by ctx->status below.
    if (xmlSecDSigCtxVerify(ctx.get(), signature) < 0) {
        check.reason = "A assinatura não pôde ser verificada (estrutura inválida).";
        return check;
    }
    // Whether the element itself changed (its digest) or only the signature value does not match.
    if (xmlSecPtrListGetSize(&ctx->signedInfoReferences) == 1) {
        auto* reference = static_cast<xmlSecDSigReferenceCtxPtr>(xmlSecPtrListGetItem(&ctx->signedInfoReferences, 0));
        check.digestMatches = reference && reference->status == xmlSecDSigStatusSucceeded;
    }
    if (ctx->status != xmlSecDSigStatusSucceeded) {
        check.reason = kDoesNotMatch;
        return check;
    }
    check.valid = true;
    return check;
}

}  // namespace

SignatureCheck verifyEnveloped(_xmlDoc* doc, std::string_view signedElement, const std::function<void()>& alongside) {
    // WorkAlongside runs its work at most once. Whichever of runBeside, the run before xmlsec's
    // full verification, or the run below reaches it first does the work, and the later calls do
    // nothing.
    WorkAlongside beside(alongside);
    SignatureCheck check = verifyWith(doc, signedElement, beside);
    beside.run();  // when the check ended before the element was canonicalised
    return check;
}

}  // namespace nfe
