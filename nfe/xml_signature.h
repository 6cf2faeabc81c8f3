#pragma once
// Enveloped XML signatures of NF-e documents: the element with an Id attribute is signed with
// inclusive C14N, RSA-SHA1 and SHA-1, and the Signature (default namespace, one X509Certificate:
// the signer's) becomes the last child of that element's parent.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "nfe/recipient_event.h"

struct _xmlDoc;

namespace nfe {

// Signs the only element named signedElement (local name) of a standalone document and returns
// the document without an XML declaration and without line breaks. Throws EventError.
std::string signEnveloped(std::string_view xml, std::string_view signedElement,
                          const ClientCertificate& certificate);

struct SignatureCheck {
    bool valid = false;
    bool present = false;              // a Signature stands beside the element (valid or not)
    bool digestMatches = false;        // the element as it is now digests to the signed DigestValue
    std::string reason;                // Portuguese, why it is not valid
    std::string signedId;              // the Id the reference points at
    std::string signerCertificateDer;  // the embedded X509Certificate, decoded
    std::string signerSubject;         // its subject, RFC 2253
};

// Verifies the enveloped signature over the only element named signedElement with the key of
// the certificate embedded in the signature (who that certificate belongs to, and whether a
// trusted chain issued it, is the caller's question). Documents with a DOCTYPE or entity
// declarations are refused before any parser or xmlsec sees them; so are references to anything
// but that element, transforms other than enveloped-signature and C14N, and a Signature
// that is not the element's sibling. Never throws for a bad document: the answer says why.
SignatureCheck verifyEnveloped(std::string_view xml, std::string_view signedElement);

// The same on a document already parsed with libxml2 by a caller that refused DOCTYPE and entity
// declarations before parsing (see parseCheckedDocument), so that one parse of a large document
// serves every check. Nothing in the document changes but the registration of the element's Id
// as an ID (an ID already registered on that very attribute, by a schema validation, is taken);
// the element is taken out of the tree for a moment and put back where it was (see
// sibling_signature.cpp), so the document must not be in use elsewhere meanwhile.
// alongside, when given, runs once on this thread before this returns, while the element is
// canonicalised on another thread: it may read the document and register IDs (as a schema
// validation does), nothing more. It runs after the element's Id is registered.
SignatureCheck verifyEnveloped(_xmlDoc* doc, std::string_view signedElement,
                               const std::function<void()>& alongside = {});

// Parses a document as the checks here read it (no network, no entity substitution, compact
// text nodes). Null for malformed XML, a DOCTYPE or entity declaration, or text not in UTF-8;
// then reason says why.
std::unique_ptr<_xmlDoc, void (*)(_xmlDoc*)> parseCheckedDocument(std::string_view xml, std::string& reason);

}  // namespace nfe
