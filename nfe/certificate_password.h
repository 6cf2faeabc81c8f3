#pragma once
// The password of the company's certificate. It comes from the desktop keyring when one answers
// (an item with the attributes aplicacao=notadesk and serie=<the certificate's serial>, e.g.
// `secret-tool store --label="Certificado digital" aplicacao notadesk serie 50EFA69C...`), else
// from the person, asked once per run; a password the certificate refused is forgotten, so the
// next send asks again. It lives in this object's memory only: never in a file, a log or a
// message, and nothing here writes to the keyring.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace nfe {

// The keyring's password for this serial; nullopt when there is no keyring (no session bus, as
// on headless machines, or NOTADESK_NO_KEYRING set), no such item, or the build has no libsecret.
std::optional<std::string> passwordFromKeyring(std::string_view serial);

class CertificatePasswords {
public:
    using Ask = std::function<std::optional<std::string>()>;
    using Keyring = std::function<std::optional<std::string>(std::string_view serial)>;

    explicit CertificatePasswords(Keyring keyring = passwordFromKeyring) : keyring_(std::move(keyring)) {}
    ~CertificatePasswords();
    CertificatePasswords(const CertificatePasswords&) = delete;
    CertificatePasswords& operator=(const CertificatePasswords&) = delete;

    // The keyring's, else the one given earlier in this run, else what ask returns (nullopt when
    // the person cancelled; nothing is remembered then).
    std::optional<std::string> get(const std::string& serial, const Ask& ask);
    // The certificate refused it: the next get asks again (the keyring's is not asked again
    // either, in this run).
    void refused(const std::string& serial);

private:
    Keyring keyring_;
    std::map<std::string, std::string> given_;
    std::map<std::string, bool> keyringRefused_;
};

}  // namespace nfe
