#pragma once
// Is an NF-e file what its issuer signed and the tax authority authorised? The proofs the file
// carries: the issuer's XML signature over infNFe, the signer's certificate (its CNPJ and validity),
// the access key that repeats the document's identity, the authority's protocol (nfeProc) and
// the official schema of the layout. Readers run it after the parse and before writing anything.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace nfe {

enum class SignatureState { Valid, Invalid, Absent };

struct Authenticity {
    SignatureState signature = SignatureState::Absent;
    std::vector<std::string> findings;  // Portuguese, one sentence each; empty when all passed
    std::string schemaNote;             // why the schema was not checked; empty when it was
    bool refused = false;               // DOCTYPE or entities: nothing else was looked at

    // A signature is there and does not match what is signed.
    bool brokenSignature() const { return signature == SignatureState::Invalid; }
    bool authentic() const { return findings.empty(); }
    // "autêntica", or the findings joined by "; " (with the schema note after either).
    std::string verdict() const;
    // "válida", "inválida", "ausente".
    std::string signatureText() const;
};

// The texts of the findings that other code looks for.
inline constexpr const char* kContentAlteredFinding = "O conteúdo da nota foi alterado depois de assinado";
inline constexpr const char* kNoSignatureFinding = "A nota não tem assinatura digital";

// Checks the whole document. schemaFolder holds the schema packages; an empty or missing folder
// skips the schema check (schemaNote says so). Never throws for a bad document.
Authenticity checkAuthenticity(std::string_view xml, const std::filesystem::path& schemaFolder);

}  // namespace nfe
