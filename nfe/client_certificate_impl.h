#pragma once
// The OpenSSL objects behind nfe::ClientCertificate, for the signer and the TLS layer only.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "nfe/recipient_event.h"

namespace nfe {

struct ClientCertificate::Impl {
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    ~Impl() {
        EVP_PKEY_free(key);
        X509_free(certificate);
    }
};

}  // namespace nfe
