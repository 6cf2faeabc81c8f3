#pragma once
// The quick way through the usual NF-e signature: one Reference to an element whose Signature is
// its sibling, enveloped-signature then inclusive C14N. The element's subtree is digested directly;
// xmlsec still compares the digest and verifies the SignatureValue over SignedInfo.
#include <optional>

#include "nfe/work_alongside.h"

struct _xmlNode;
struct _xmlSecKey;

namespace nfe {

struct SiblingSignatureResult {
    bool digestMatches = false;     // the element digests to the signed DigestValue
    bool signatureMatches = false;  // and the SignatureValue verifies with the key (only looked at then)
};

// signature is a dsig Signature element among the siblings of signed, its one Reference points at
// signed's Id (registered as an ID) and key is the signer's public key. Nothing when the signature
// has any other shape or xmlsec refuses a step: the caller then runs xmlsec's whole verification,
// which gives the same answer for this shape and knows every other one.
// alongside runs on this thread while the element's subtree is canonicalised on another (that
// read changes nothing); it may run when this returns nothing, and then the caller runs it.
std::optional<SiblingSignatureResult> verifySiblingSignature(_xmlNode* signed_, _xmlNode* signature,
                                                             _xmlSecKey* key, WorkAlongside& alongside);

}  // namespace nfe
