// The company's certificate from a folder of PKCS#12 files, chosen by its serial number.
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

#include "nfe/client_certificate_impl.h"
#include "nfe/crypto_setup.h"
#include "nfe/recipient_event.h"
#include "store/whole_file.h"

namespace nfe {

namespace fs = std::filesystem;

namespace {

// Keeps hex digits only, in upper case, without leading zeros, so typed serials match BN_bn2hex
// output: "00:5a:0f" gives "5A0F". All zeros give "0", and text with no hex digit gives "", which
// fromFolder refuses.
std::string normalisedSerial(std::string_view serial) {
    std::string hex;
    for (char c : serial)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto first = hex.find_first_not_of('0');
    return first == std::string::npos ? (hex.empty() ? "" : "0") : hex.substr(first);
}

// The memory BIO's bytes are not NUL-terminated, so they are copied by length.
std::string bioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string fileName(const fs::path& file) { return file.filename().string(); }

}  // namespace

ClientCertificate ClientCertificate::fromFile(const fs::path& file, std::string_view password) {
    ensureCryptoReady();
    const std::optional<std::string> read = store::tryReadWholeFile(file);
    if (!read) throw EventError("Não foi possível ler o certificado digital " + file.string() + ".");
    const std::string& bytes = *read;

    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(bytes.data());
    // d2i_PKCS12 reads the DER bytes; a null result means the file is not PKCS#12 at all.
    PKCS12* p12 = d2i_PKCS12(nullptr, &cursor, static_cast<long>(bytes.size()));
    if (!p12)
        throw EventError("O arquivo " + fileName(file) + " não é um certificado digital PKCS#12 (A1).");
    const std::string pass(password);
    // The MAC is checked on its own so that a wrong password raises CertificatePasswordError,
    // apart from a damaged file; a file without a MAC skips this check. The error queue is cleared
    // so that the failure does not show up in a later OpenSSL error message.
    if (PKCS12_mac_present(p12) && !PKCS12_verify_mac(p12, pass.c_str(), static_cast<int>(pass.size()))) {
        PKCS12_free(p12);
        ERR_clear_error();
        throw CertificatePasswordError();
    }
    auto impl = std::make_shared<Impl>();
    STACK_OF(X509)* chain = nullptr;
    // The extra chain certificates are not kept and are freed at once; key and certificate belong
    // to impl, whose destructor frees them even when the throw below is taken.
    const int parsed = PKCS12_parse(p12, pass.c_str(), &impl->key, &impl->certificate, &chain);
    PKCS12_free(p12);
    sk_X509_pop_free(chain, X509_free);
    if (!parsed || !impl->key || !impl->certificate) {
        char reason[256];
        ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
        ERR_clear_error();
        throw EventError("Não foi possível abrir o certificado digital " + fileName(file) + ": " + reason);
    }
    return ClientCertificate(std::move(impl));
}

// Tries every .pfx or .p12 regular file, with the extension matched in any case, in sorted path
// order, using the same password, and returns the first one whose serial matches.
ClientCertificate ClientCertificate::fromFolder(const fs::path& folder, std::string_view serial,
                                                std::string_view password) {
    const std::string wanted = normalisedSerial(serial);
    if (wanted.empty()) throw EventError("Número de série do certificado digital não informado.");
    std::error_code error;
    if (!fs::is_directory(folder, error))
        throw EventError("Pasta de certificados digitais não encontrada: " + folder.string());
    std::vector<fs::path> files;
    // Iteration uses the error-code overloads, so an unreadable entry ends or skips the scan
    // instead of throwing.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if ((ext == ".pfx" || ext == ".p12") && entry.is_regular_file(error)) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    bool passwordRefused = false;
    for (const auto& file : files) {
        try {
            ClientCertificate certificate = fromFile(file, password);
            if (certificate.serialHex() == wanted) return certificate;
        } catch (const CertificatePasswordError&) {
            // Another company's file, or this one with a mistyped password: decided below.
            passwordRefused = true;
        } catch (const EventError&) {
            // A damaged or foreign file does not hide the others.
        }
    }
    // A refused password is reported only when no file matched. For example, with the wanted file
    // under a mistyped password and two other files that opened, the person hears about the
    // password, not a missing certificate.
    if (passwordRefused) throw CertificatePasswordError();
    throw EventError("Certificado digital de número de série " + std::string(serial) +
                     " não encontrado na pasta " + folder.string() + ".");
}

std::string ClientCertificate::serialHex() const {
    // The serial is normalised the same way as the wanted text, so the two compare directly.
    BIGNUM* number = ASN1_INTEGER_to_BN(X509_get0_serialNumber(impl_->certificate), nullptr);
    char* hex = BN_bn2hex(number);
    std::string text = normalisedSerial(hex ? hex : "");
    OPENSSL_free(hex);
    BN_free(number);
    return text;
}

std::string ClientCertificate::subject() const {
    BIO* bio = BIO_new(BIO_s_mem());
    // RFC 2253 form without escaping bytes above 0x7F, so UTF-8 names stay readable.
    X509_NAME_print_ex(bio, X509_get_subject_name(impl_->certificate), 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    std::string text = bioText(bio);
    BIO_free(bio);
    return text;
}

std::string ClientCertificate::certificateDer() const {
    unsigned char* der = nullptr;
    const int size = i2d_X509(impl_->certificate, &der);
    // An empty string means the certificate could not be encoded.
    if (size <= 0) return {};
    std::string bytes(reinterpret_cast<char*>(der), static_cast<std::size_t>(size));
    OPENSSL_free(der);
    return bytes;
}

std::string ClientCertificate::certificatePem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, impl_->certificate);
    std::string text = bioText(bio);
    BIO_free(bio);
    return text;
}

std::string ClientCertificate::privateKeyPem() const {
    // Secure-heap memory is preferred for the private key, with an ordinary memory BIO as the
    // fallback; the PEM is written without encryption (no cipher).
    BIO* bio = BIO_new(BIO_s_secmem());
    if (!bio) bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, impl_->key, nullptr, nullptr, 0, nullptr, nullptr);
    std::string text = bioText(bio);
    BIO_free(bio);
    return text;
}

}  // namespace nfe
