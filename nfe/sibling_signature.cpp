// Why this exists: xmlsec resolves a Reference to an XPath node set (the element's tree, intersected
// with the document and with everything but the Signature) and asks that set, for every node,
// attribute and namespace the canonicaliser visits, whether it belongs: each answer climbs the
// node's ancestors once per set. On an NF-e of a thousand items that costs two thirds of the whole
// signature check. When the Signature is a sibling of the signed element, the enveloped-signature
// transform takes nothing out of the element's subtree, so the canonical form is simply the
// subtree's, which libxml2's own canonicaliser writes with a plain "is it under the element" test.
// Everything else stays with xmlsec: reading the algorithms, the digest and its comparison with
// DigestValue, the key's fitness and the SignatureValue over SignedInfo. Any other shape goes back
// to xmlsec's whole verification (see verifyEnveloped).
#include "nfe/sibling_signature.h"

#include <libxml/c14n.h>
#include <libxml/tree.h>
#include <xmlsec/crypto.h>
#include <xmlsec/keys.h>
#include <xmlsec/nodeset.h>
#include <xmlsec/transforms.h>
#include <xmlsec/xmlsec.h>

#include <string_view>
#include <vector>

namespace nfe {

namespace {

constexpr std::string_view kDsigNs = "http://www.w3.org/2000/09/xmldsig#";

std::string_view view(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

// The element children of node, if all of them are dsig elements named as given, in that order,
// with nothing else.
std::optional<std::vector<xmlNode*>> exactly(xmlNode* node, std::initializer_list<std::string_view> names) {
    std::vector<xmlNode*> found;
    auto name = names.begin();
    for (xmlNode* child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (name == names.end() || view(child->name) != *name || !child->ns || view(child->ns->href) != kDsigNs)
            return std::nullopt;
        found.push_back(child);
        ++name;
    }
    if (name != names.end()) return std::nullopt;
    return found;
}

bool hasElementChildren(const xmlNode* node) {
    for (const xmlNode* child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE) return true;
    return false;
}

// xmlsec looks the Reference up as xpointer(id('...')), which splits on spaces and breaks on quotes
// and escapes; plain names (all NF-e Ids are letters and digits) find exactly the element.
bool plainId(xmlNode* node) {
    xmlChar* id = xmlGetProp(node, BAD_CAST "Id");
    bool plain = id && *id;
    for (const xmlChar* c = id; plain && *c; ++c)
        plain = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '_' ||
                *c == '-' || *c == '.';
    xmlFree(id);
    return plain;
}

bool algorithmIs(xmlNode* node, xmlSecTransformId id) {
    xmlChar* algorithm = xmlGetProp(node, BAD_CAST "Algorithm");
    const bool same = algorithm && id && view(algorithm) == view(id->href);
    xmlFree(algorithm);
    return same;
}

// What xmlsec's node set answers for the referenced tree: the node itself, its attributes and the
// namespaces in scope on its elements (a namespace node comes with its element as parent) belong
// when they lie under the element; comments never do.
int underSignedElement(void* signedElement, xmlNode* node, xmlNode* parent) {
    if (node->type == XML_COMMENT_NODE) return 0;
    for (const xmlNode* at = node->type == XML_NAMESPACE_DECL ? parent : node; at; at = at->parent)
        if (at == signedElement) return 1;
    return 0;
}

class TransformContext {
public:
    explicit TransformContext(std::initializer_list<xmlSecTransformId> enabled) {
        ready_ = xmlSecTransformCtxInitialize(&ctx_) == 0;
        for (xmlSecTransformId id : enabled)
            ready_ = ready_ && xmlSecPtrListAdd(&ctx_.enabledTransforms, const_cast<void*>(static_cast<const void*>(id))) == 0;
    }
    ~TransformContext() { xmlSecTransformCtxFinalize(&ctx_); }
    TransformContext(const TransformContext&) = delete;
    TransformContext& operator=(const TransformContext&) = delete;
    bool ready() const { return ready_; }
    xmlSecTransformCtx* get() { return &ctx_; }

private:
    xmlSecTransformCtx ctx_{};
    bool ready_ = false;
};

// Digests the canonical subtree of signed with the Reference's DigestMethod and compares it with
// its DigestValue. Nothing when xmlsec refuses a step.
std::optional<bool> digestMatches(xmlNode* signed_, xmlNode* digestMethod, xmlNode* digestValue,
                                  WorkAlongside& alongside) {
    TransformContext context({xmlSecTransformSha1Id, xmlSecTransformSha256Id});
    if (!context.ready()) return std::nullopt;
    xmlSecTransformCtx* ctx = context.get();
    xmlSecTransformPtr digest = xmlSecTransformCtxNodeRead(ctx, digestMethod, xmlSecTransformUsageDigestMethod);
    if (!digest) return std::nullopt;
    digest->operation = xmlSecTransformOperationVerify;
    if (xmlSecTransformCtxPrepare(ctx, xmlSecTransformDataTypeBin) < 0) return std::nullopt;
    // The canonical bytes stream into the digest as they are written, as xmlsec's own C14N does.
    // That runs on a second thread while the caller's work goes on here: libxml2's canonicaliser
    // only reads nodes, attributes and namespaces, and a schema validation (which creates no
    // default attributes unless asked) writes only the document's ID table and the ID type of
    // attributes, neither of which the canonicaliser reads. This transform context is the other
    // thread's alone until it is done.
    xmlOutputBufferPtr out = xmlSecTransformCreateOutputBuffer(ctx->first, ctx);
    if (!out) return std::nullopt;
    const int written = runBeside(
        [signed_, out] { return xmlC14NExecute(signed_->doc, underSignedElement, signed_, XML_C14N_1_0, nullptr, 0, out); },
        alongside);
    if (xmlOutputBufferClose(out) < 0 || written < 0) return std::nullopt;
    if (xmlSecTransformVerifyNodeContent(digest, digestValue, ctx) < 0) return std::nullopt;
    return digest->status == xmlSecTransformStatusOk;
}

// Takes an element out of its document for as long as it lives and puts it back where it was.
// The canonical form of SignedInfo depends on its own subtree and on the namespaces and xml:
// attributes of its ancestors only; the signed element, a sibling of the Signature, is neither.
// Out of the tree, xmlsec's canonicaliser (which walks the whole document asking its node set
// about every node) does not walk the thousands of nodes of the signed element.
class OutOfTheTree {
public:
    explicit OutOfTheTree(xmlNode* node) : node_(node), parent_(node->parent), next_(node->next) { xmlUnlinkNode(node); }
    ~OutOfTheTree() {
        if (next_) xmlAddPrevSibling(next_, node_);
        else xmlAddChild(parent_, node_);
    }
    OutOfTheTree(const OutOfTheTree&) = delete;
    OutOfTheTree& operator=(const OutOfTheTree&) = delete;

private:
    xmlNode* node_;
    xmlNode* parent_;
    xmlNode* next_;
};

// The SignatureValue over SignedInfo, as xmlsec's signature context checks it.
std::optional<bool> signatureMatches(xmlNode* signed_, xmlNode* signedInfo, xmlNode* c14nMethod, xmlNode* signatureMethod,
                                     xmlNode* signatureValue, xmlSecKeyPtr key) {
    TransformContext context({xmlSecTransformInclC14NId, xmlSecTransformRsaSha1Id, xmlSecTransformRsaSha256Id});
    if (!context.ready()) return std::nullopt;
    xmlSecTransformCtx* ctx = context.get();
    if (!xmlSecTransformCtxNodeRead(ctx, c14nMethod, xmlSecTransformUsageC14NMethod)) return std::nullopt;
    xmlSecTransformPtr sign = xmlSecTransformCtxNodeRead(ctx, signatureMethod, xmlSecTransformUsageSignatureMethod);
    if (!sign) return std::nullopt;
    sign->operation = xmlSecTransformOperationVerify;
    xmlSecKeyReq request;
    if (xmlSecKeyReqInitialize(&request) < 0) return std::nullopt;
    const bool keyFits = xmlSecTransformSetKeyReq(sign, &request) == 0 && xmlSecKeyMatch(key, nullptr, &request) &&
                         xmlSecTransformSetKey(sign, key) == 0;
    xmlSecKeyReqFinalize(&request);
    if (!keyFits) return std::nullopt;
    xmlSecNodeSetPtr nodes = xmlSecNodeSetGetChildren(signedInfo->doc, signedInfo, 1, 0);
    if (!nodes) return std::nullopt;
    int executed;
    {
        const OutOfTheTree aside(signed_);
        executed = xmlSecTransformCtxXmlExecute(ctx, nodes);
    }
    xmlSecNodeSetDestroy(nodes);
    if (executed < 0 || xmlSecTransformVerifyNodeContent(sign, signatureValue, ctx) < 0) return std::nullopt;
    return sign->status == xmlSecTransformStatusOk;
}

}  // namespace

std::optional<SiblingSignatureResult> verifySiblingSignature(xmlNode* signed_, xmlNode* signature, xmlSecKeyPtr key,
                                                             WorkAlongside& alongside) {
    if (!signed_ || !signature || !key || signed_->parent != signature->parent || signed_ == signature ||
        !plainId(signed_))
        return std::nullopt;
    const auto parts = exactly(signature, {"SignedInfo", "SignatureValue", "KeyInfo"});
    if (!parts) return std::nullopt;
    xmlNode* signedInfo = (*parts)[0];
    const auto info = exactly(signedInfo, {"CanonicalizationMethod", "SignatureMethod", "Reference"});
    if (!info) return std::nullopt;
    xmlNode* reference = (*info)[2];
    const auto steps = exactly(reference, {"Transforms", "DigestMethod", "DigestValue"});
    if (!steps) return std::nullopt;
    const auto transforms = exactly((*steps)[0], {"Transform", "Transform"});
    if (!transforms || !algorithmIs((*transforms)[0], xmlSecTransformEnvelopedId) ||
        !algorithmIs((*transforms)[1], xmlSecTransformInclC14NId))
        return std::nullopt;
    for (xmlNode* method : {(*info)[0], (*info)[1], (*transforms)[0], (*transforms)[1], (*steps)[1]})
        if (hasElementChildren(method)) return std::nullopt;

    const auto digest = digestMatches(signed_, (*steps)[1], (*steps)[2], alongside);
    if (!digest) return std::nullopt;
    // As xmlsec does, a reference that fails ends the check before the signature value is looked at.
    if (!*digest) return SiblingSignatureResult{};
    const auto value = signatureMatches(signed_, signedInfo, (*info)[0], (*info)[1], (*parts)[1], key);
    if (!value) return std::nullopt;
    return SiblingSignatureResult{true, *value};
}

}  // namespace nfe
