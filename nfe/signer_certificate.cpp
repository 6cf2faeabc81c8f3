/*
 * Reads a DER certificate with OpenSSL and pulls out three facts: the holder's CNPJ, the subject
 * as one RFC 2253 line, and the validity period. The CNPJ is sought first among the subject
 * alternative name's other names whose type OID is kIcpBrasilCnpj. Only when none of them yields
 * 14 digits does it come from the tail of the common name after its last colon. Validity times
 * become UTC seconds, and an unreadable time becomes 0.
 */
#include "nfe/signer_certificate.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace nfe {

namespace {

constexpr const char* kIcpBrasilCnpj = "2.16.76.1.3.3";

// Every character but 0 to 9 is dropped, so "12.3-4" gives "1234" and a text with no digits gives
// "".
std::string digitsOnly(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits += c;
    return digits;
}

// Only these four string types are read, as their raw bytes; a null value or any other ASN.1 type
// gives "", which then fails the 14-digit test in cnpjFromAlternativeName.
std::string asn1Text(const ASN1_TYPE* value) {
    if (!value) return {};
    switch (value->type) {
        case V_ASN1_OCTET_STRING:
        case V_ASN1_UTF8STRING:
        case V_ASN1_PRINTABLESTRING:
        case V_ASN1_IA5STRING: {
            const ASN1_STRING* s = value->value.asn1_string;
            return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                               static_cast<std::size_t>(ASN1_STRING_length(s)));
        }
    }
    return {};
}

std::string cnpjFromAlternativeName(X509* cert) {
    std::unique_ptr<GENERAL_NAMES, void (*)(GENERAL_NAMES*)> names(
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr)),
        GENERAL_NAMES_free);
    if (!names) return {};
    for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), i);
        if (name->type != GEN_OTHERNAME) continue;
        char oid[64];
        // With the last argument 1, OBJ_obj2txt always writes the dotted numeric form, never a
        // short name, so the comparison below is with dotted text.
        OBJ_obj2txt(oid, sizeof oid, name->d.otherName->type_id, 1);
        if (std::string_view(oid) != kIcpBrasilCnpj) continue;
        const std::string digits = digitsOnly(asn1Text(name->d.otherName->value));
        // An other name of the right type whose digits are not exactly 14 is skipped, and the
        // search goes on with the next name.
        if (digits.size() == 14) return digits;
    }
    return {};
}

std::string cnpjFromCommonName(X509* cert) {
    char common[256] = {};
    // X509_NAME_get_text_by_NID returns the length written; -1 (no common name) or 0 (an empty
    // one) ends the search with no CNPJ.
    if (X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, common, sizeof common) <= 0) return {};
    const std::string_view name(common);
    // The last colon counts, so "NAME:123:12345678000195" takes only "12345678000195".
    const auto colon = name.rfind(':');
    if (colon == std::string_view::npos) return {};
    const std::string_view tail = name.substr(colon + 1);
    // The tail must be 14 characters, all digits; "NAME: 12345678000195" fails because the space
    // makes it 15.
    return tail.size() == 14 && digitsOnly(tail) == tail ? std::string(tail) : std::string();
}

std::time_t utc(const ASN1_TIME* time) {
    std::tm parts{};
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1) return 0;
    // timegm reads the broken-down time as UTC, unlike mktime, which would apply the local zone.
    return timegm(&parts);
}

}  // namespace

std::optional<CertificateFacts> certificateFacts(std::string_view der) {
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
    std::unique_ptr<X509, void (*)(X509*)> cert(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())), X509_free);
    if (!cert) return std::nullopt;
    CertificateFacts facts;
    facts.cnpj = cnpjFromAlternativeName(cert.get());
    if (facts.cnpj.empty()) facts.cnpj = cnpjFromCommonName(cert.get());
    BIO* bio = BIO_new(BIO_s_mem());
    // Dropping ASN1_STRFLGS_ESC_MSB from the RFC 2253 flags leaves bytes with the high bit set
    // unescaped, so UTF-8 characters in the subject stay as they are instead of becoming escapes.
    X509_NAME_print_ex(bio, X509_get_subject_name(cert.get()), 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The memory BIO's data is not NUL-terminated, so the length BIO_get_mem_data returns bounds
    // the copy.
    facts.subject.assign(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    facts.notBefore = utc(X509_get0_notBefore(cert.get()));
    facts.notAfter = utc(X509_get0_notAfter(cert.get()));
    return facts;
}

}  // namespace nfe
