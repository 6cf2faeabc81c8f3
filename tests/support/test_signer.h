/*
 * Makes a fresh RSA key and a self-signed certificate valid from notBefore to notAfter, with the
 * CNPJ in the common name and in a subject alternative name, then writes both into a PKCS#12 file
 * under folder and loads it back as a ClientCertificate.
 */
#pragma once
// Signers' certificates made at test time (nothing private lives in the repository): a
// self-signed certificate naming a CNPJ as ICP-Brasil does, valid in a chosen period, handed to
// the signing code as a PKCS#12 file.
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "nfe/recipient_event.h"

namespace test_signer {

inline nfe::ClientCertificate makeSigner(const std::filesystem::path& folder, const std::string& cnpj,
                                         std::time_t notBefore, std::time_t notAfter) {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    // The value 2 means X.509 version 3, which the alternative-name extension needs.
    X509_set_version(cert, 2);
    // The serial comes from the clock, masked to 31 bits so it stays positive in a long.
    ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(std::time(nullptr) & 0x7FFFFFFF));
    ASN1_TIME_set(X509_getm_notBefore(cert), notBefore);
    ASN1_TIME_set(X509_getm_notAfter(cert), notAfter);
    X509_NAME* name = X509_get_subject_name(cert);
    const std::string common = "EMITENTE DE TESTE:" + cnpj;
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("TESTE SEM VALOR"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(common.c_str()), -1, -1, 0);
    // Issuer equal to subject, plus signing with the certificate's own key below, makes it
    // self-signed.
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, key);
    const std::string alternative = "otherName:2.16.76.1.3.3;OCT:" + cnpj;
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, alternative.c_str());
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
    X509_sign(cert, key, EVP_sha256());

    std::filesystem::create_directories(folder);
    // The file name carries notAfter, so signers for one CNPJ with different end dates do not
    // overwrite each other.
    const std::filesystem::path file = folder / (cnpj + "-" + std::to_string(notAfter) + ".pfx");
    const char* password = "teste";
    PKCS12* p12 = PKCS12_create(password, "teste", key, cert, nullptr, 0, 0, 0, 0, 0);
    BIO* bio = BIO_new_file(file.string().c_str(), "wb");
    // Written only if the PKCS#12, the file and the encoding all succeeded; everything is freed
    // before the throw.
    const bool written = p12 && bio && i2d_PKCS12_bio(bio, p12) == 1;
    BIO_free(bio);
    PKCS12_free(p12);
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!written) throw std::runtime_error("test certificate not written");
    return nfe::ClientCertificate::fromFile(file, password);
}

}  // namespace test_signer
