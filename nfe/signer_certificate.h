#pragma once
// What a signer's certificate says about its holder: the CNPJ (ICP-Brasil puts it in the subject
// alternative name as other name 2.16.76.1.3.3; older and test certificates only end their
// common name with ":" and the CNPJ) and the period it is valid in.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace nfe {

struct CertificateFacts {
    std::string cnpj;        // 14 digits; empty when the certificate names none
    std::string subject;     // RFC 2253, one line
    std::time_t notBefore = 0;  // UTC
    std::time_t notAfter = 0;
    bool validAt(std::time_t when) const { return when >= notBefore && when <= notAfter; }
};

// nullopt when der is not a certificate.
std::optional<CertificateFacts> certificateFacts(std::string_view der);

}  // namespace nfe
