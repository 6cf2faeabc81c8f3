/*
 * Supplies the password of a certificate, keyed by its serial, from the desktop keyring when the
 * build has libsecret, or else from the person, and remembers typed passwords for the life of the
 * object. get tries the keyring unless that serial was refused, then a password typed earlier,
 * then asks. refused wipes and forgets a typed password; when none was typed, it stops the keyring
 * from being asked for that serial.
 */
#include "nfe/certificate_password.h"

#include <openssl/crypto.h>

#include <cstdlib>

#ifdef NOTADESK_WITH_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace nfe {

std::optional<std::string> passwordFromKeyring(std::string_view serial) {
#ifdef NOTADESK_WITH_LIBSECRET
    // Without a session bus libsecret would try to start one (and may wait on it): a headless run
    // asks the person instead.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Without a session bus, libsecret is never called.
    if (!bus || !*bus || std::getenv("NOTADESK_NO_KEYRING")) return std::nullopt;
    static const SecretSchema schema = {
        "br.notadesk.CertificadoDigital",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"aplicacao", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"serie", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    const std::string key(serial);
    GError* error = nullptr;
    // A lookup error is freed and treated like a missing item.
    gchar* found = secret_password_lookup_sync(&schema, nullptr, &error, "aplicacao", "notadesk", "serie", key.c_str(),
                                               nullptr);
    if (error) g_error_free(error);
    if (!found) return std::nullopt;
    std::string password(found);
    secret_password_free(found);  // wipes it
    return password;
#else
    (void)serial;
    return std::nullopt;
#endif
}

// Typed passwords are overwritten with OPENSSL_cleanse before the map frees them.
CertificatePasswords::~CertificatePasswords() {
    for (auto& [serial, password] : given_)
        if (!password.empty()) OPENSSL_cleanse(password.data(), password.size());
}

std::optional<std::string> CertificatePasswords::get(const std::string& serial, const Ask& ask) {
    // operator[] inserts false for a new serial; a keyring answer is returned but never stored in
    // given_.
    if (!keyringRefused_[serial])
        if (auto fromKeyring = keyring_ ? keyring_(serial) : std::nullopt) return fromKeyring;
    if (auto it = given_.find(serial); it != given_.end()) return it->second;
    // A cancelled ask (nullopt) leaves given_ untouched, so the next get asks again.
    std::optional<std::string> typed = ask ? ask() : std::nullopt;
    if (typed) given_[serial] = *typed;
    return typed;
}

void CertificatePasswords::refused(const std::string& serial) {
    // A typed password takes the blame first and is wiped; the keyring is only barred for the
    // serial when nothing typed was held.
    if (auto it = given_.find(serial); it != given_.end()) {
        OPENSSL_cleanse(it->second.data(), it->second.size());
        given_.erase(it);
        return;
    }
    keyringRefused_[serial] = true;
}

}  // namespace nfe
