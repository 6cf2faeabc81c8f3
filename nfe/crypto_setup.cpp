#include "nfe/crypto_setup.h"

#include <libxml/parser.h>
#include <openssl/provider.h>
#include <xmlsec/base64.h>
#include <xmlsec/crypto.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <mutex>
#include <stdexcept>

namespace nfe {

namespace {

// Loaded once for the life of the process; held here so that the leak checker of the fuzzers
// sees them kept, not lost.
OSSL_PROVIDER* legacyProvider = nullptr;
OSSL_PROVIDER* defaultProvider = nullptr;

}  // namespace

void ensureCryptoReady() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Loading "legacy" makes the default provider implicit no longer, so both are loaded.
        legacyProvider = OSSL_PROVIDER_load(nullptr, "legacy");
        defaultProvider = OSSL_PROVIDER_load(nullptr, "default");
        xmlInitParser();
        if (xmlSecInit() < 0 || xmlSecCheckVersion() != 1 || xmlSecCryptoAppInit(nullptr) < 0 ||
            xmlSecCryptoInit() < 0)
            throw std::runtime_error("Não foi possível iniciar a biblioteca de assinatura XML.");
        // The authority refuses line breaks between tags and inside base64 values.
        xmlSecSetDefaultLineFeed(BAD_CAST "");
        xmlSecBase64SetDefaultLineSize(1 << 20);
    });
}

}  // namespace nfe
