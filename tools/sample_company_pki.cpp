// The sample's test certificates, made afresh on every run (no key lives in the repository): a test
// CA under FOLDER/authority, the stand-in authority's server certificate for 127.0.0.1, and the
// company's certificate as a PKCS#12 file with a random test password. The same CA issues each
// supplier's certificate when the NF-e files are signed, in memory only.
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>

#include "nfe/recipient_event.h"
#include "nfe/xml_signature.h"
#include "tools/sample_company.h"
#include "store/whole_file.h"

namespace sample {

namespace {

// Owns one key and one certificate and frees both when it goes out of scope. Copying is deleted so
// neither pointer is freed twice. Because issue stores each pointer here as soon as it exists, a
// throw partway through issue still frees whatever was already made.
struct Issued {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    Issued() = default;
    Issued(const Issued&) = delete;
    Issued& operator=(const Issued&) = delete;
    ~Issued() {
        EVP_PKEY_free(key);
        X509_free(cert);
    }
};

constexpr const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// Only issuerCertificate passes this value, so the issuers' certificates start at a fixed time
// instead of one day before the run.
constexpr std::time_t kIssuersValidSince = 1672531200;  // 2023-01-01
// The file copied and altered after signing, and the copy's name.
const std::pair<const char*, const char*> kSignedThenAltered{"nfe_mesmo_estado.xml", "nfe_alterada.xml"};

// Turns a failed OpenSSL step into a runtime_error. The argument what is a step label, or the
// extension's own text when called from addExtension.
void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("certificado de teste: ") + what);
}

// The context names both issuer and subject because "keyid" reads the issuer's key identifier and
// "hash" reads the subject's public key, which is why issue sets the public key before adding
// extensions. The certificate keeps its own copy, so the local extension is freed after adding.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext && X509_add_ext(cert, ext, -1), value);
    X509_EXTENSION_free(ext);
}

// subject: pairs of field and value. issuer null makes it self-signed. notBefore 0: since yesterday.
void issue(Issued& out, const std::vector<std::pair<const char*, std::string>>& subject, const Issued* issuer,
           const std::vector<std::pair<int, const char*>>& extensions, std::time_t notBefore = 0) {
    // Each certificate gets a fresh 2048-bit RSA key, so no two certificates share a key.
    out.key = EVP_RSA_gen(2048);
    check(out.key, "chave RSA");
    out.cert = X509_new();
    X509_set_version(out.cert, 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // A first random byte of 0xE3 becomes 0x63 and then 0x73. The first byte always ends between
    // 0x10 and 0x7F, so the serial keeps all 16 bytes.
    serial[0] &= 0x7F;
    serial[0] |= 0x10;  // positive, and no leading zero byte to argue about
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(out.cert));
    BN_free(number);
    // The default moves the start 86,400 seconds back from now. Any nonzero value is taken as an
    // absolute Unix time.
    if (notBefore) ASN1_TIME_set(X509_getm_notBefore(out.cert), notBefore);
    else X509_gmtime_adj(X509_getm_notBefore(out.cert), -24L * 3600);
    X509_gmtime_adj(X509_getm_notAfter(out.cert), 5L * 365 * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(out.cert);
    for (const auto& [field, value] : subject)
        X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value.c_str()),
                                   -1, -1, 0);
    X509* issuerCert = issuer ? issuer->cert : out.cert;
    X509_set_issuer_name(out.cert, X509_get_subject_name(issuerCert));
    X509_set_pubkey(out.cert, out.key);
    for (const auto& [nid, value] : extensions) addExtension(out.cert, issuerCert, nid, value);
    // X509_sign returns the signature length, so any result above zero means success. It runs last
    // because the signature covers every field and extension set above.
    check(X509_sign(out.cert, issuer ? issuer->key : out.key, EVP_sha256()) > 0, "assinatura");
}

void writePem(const fs::path& path, X509* cert, EVP_PKEY* key) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(path.string().c_str(), "wb"), BIO_free);
    check(bio != nullptr, "gravação");
    if (cert) check(PEM_write_bio_X509(bio.get(), cert), "gravação");
    // The key is written as unencrypted PEM, so the file is then cut to owner read and write. When
    // a certificate is also given, it comes first in the file.
    if (key) check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr), "gravação");
    if (key) fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
}

// Letters and digits without look-alikes, 16 of them: about 90 bits.
std::string randomPassword() {
    // The alphabet has 55 characters: 23 lowercase, 24 uppercase and 8 digits. A byte b picks
    // alphabet[b % 55], so a byte of 200 gives index 35, the letter N.
    static const char alphabet[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    unsigned char bytes[16];
    check(RAND_bytes(bytes, sizeof bytes) == 1, "senha");
    std::string password;
    for (unsigned char b : bytes) password += alphabet[b % (sizeof alphabet - 1)];
    return password;
}

// BN_bn2hex gives uppercase hex. Since issue keeps the first serial byte at 0x10 or more, the
// result is always 32 digits with no leading zero.
std::string serialHex(X509* cert) {
    BIGNUM* number = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr);
    char* hex = BN_bn2hex(number);
    std::string text = hex;
    OPENSSL_free(hex);
    BN_free(number);
    return text;
}

// Finds open at or after from and returns the text up to the next close. A missing open, or from
// equal to npos, yields an empty string. A missing close makes the length huge, so substr keeps
// the rest of the text.
std::string between(const std::string& text, const std::string& open, const std::string& close, std::size_t from = 0) {
    const auto start = text.find(open, from);
    if (start == std::string::npos) return {};
    const auto begin = start + open.size();
    return text.substr(begin, text.find(close, begin) - begin);
}

// The certificate the test CA issues to an issuer, as the signing code takes it: a PKCS#12
// file that lives only while it is opened.
nfe::ClientCertificate issuerCertificate(const Issued& ca, const std::string& cnpj, const std::string& name) {
    // Freed on return. The returned certificate is built from the PKCS#12 file, not from holder.
    Issued holder;
    const std::string alternativeName = "otherName:2.16.76.1.3.3;OCT:" + cnpj;
    // Valid since before the demo's emission dates.
    issue(holder, {{"C", "BR"}, {"O", "TESTE SEM VALOR"}, {"CN", name + ":" + cnpj}}, &ca,
          {{NID_basic_constraints, "CA:FALSE"},
           {NID_key_usage, "critical,digitalSignature,nonRepudiation"},
           {NID_subject_alt_name, alternativeName.c_str()},
           {NID_authority_key_identifier, "keyid"}},
          kIssuersValidSince);
    const std::string password = randomPassword();
    // The friendly name is the CNPJ and no chain is added. The trailing zeros select the library's
    // default algorithms, iteration counts and key type.
    PKCS12* p12 = PKCS12_create(password.c_str(), cnpj.c_str(), holder.key, holder.cert, nullptr, 0, 0, 0, 0, 0);
    check(p12, "PKCS#12");
    // mkstemp creates the file and writes its unique name into path in place. The descriptor is
    // closed because the BIO reopens the file by that name.
    char path[] = "/tmp/notadesk-emitente-XXXXXX";
    const int fd = ::mkstemp(path);
    check(fd >= 0, "arquivo temporário");
    ::close(fd);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(path, "wb"), BIO_free);
    const bool written = bio && i2d_PKCS12_bio(bio.get(), p12) == 1;
    PKCS12_free(p12);
    bio.reset();
    // This guard is built before the write check, so it deletes the file on every exit: a failed
    // write, a throwing fromFile, or a normal return.
    struct Remove {
        const char* path;
        ~Remove() { std::remove(path); }
    } remove{path};
    check(written, "gravação do PKCS#12");
    // The return value is built before locals are destroyed, so fromFile reads the file before the
    // guard removes it.
    return nfe::ClientCertificate::fromFile(path, password);
}

void signWithIssuersCertificates(const fs::path& folder, const Issued& ca) {
    // One certificate per issuer CNPJ, made the first time that CNPJ is seen and reused for later
    // files of the same issuer.
    std::map<std::string, nfe::ClientCertificate> byCnpj;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".xml") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::string xml = store::readWholeFile(file);
        const auto emit = xml.find("<emit>");
        // Searching from <emit> skips any earlier CNPJ and xNome tags. With no <emit>, between
        // receives npos and returns empty.
        const std::string cnpj = between(xml, "<CNPJ>", "</CNPJ>", emit);
        const std::string name = between(xml, "<xNome>", "</xNome>", emit);
        if (emit == std::string::npos || cnpj.empty()) continue;
        auto certificate = byCnpj.find(cnpj);
        if (certificate == byCnpj.end())
            certificate = byCnpj.emplace(cnpj, issuerCertificate(ca, cnpj, name)).first;
        const std::string signedXml = nfe::signEnveloped(xml, "infNFe", certificate->second);
        // The source file is truncated and replaced with the declaration followed by the signed
        // XML.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << kXmlDeclaration << signedXml;
        // One copy altered after signing: a price raised in the file, as a forger would.
        if (file.filename() == kSignedThenAltered.first) {
            std::string forged = signedXml;
            const auto price = forged.find("<vProd>");
            check(price != std::string::npos, "vProd");
            // "<vProd>" has 7 characters, so the "1" lands in front of the first price: 478.80
            // would read 1478.80. The signature stays the one made for the original text.
            forged.insert(price + 7, "1");
            std::ofstream(folder / kSignedThenAltered.second, std::ios::binary | std::ios::trunc)
                << kXmlDeclaration << forged;
        }
    }
}

}  // namespace

TestCertificates writeTestCertificates(const fs::path& authorityFolder, const fs::path& certificateFolder,
                                       const Company& company) {
    fs::create_directories(authorityFolder);
    fs::create_directories(certificateFolder);
    // Held in a shared_ptr so the signNfeFiles function returned below can still sign with the
    // CA's key after this function returns.
    auto authority = std::make_shared<Issued>();
    Issued& ca = *authority;
    // The self-signed root. Its subject key identifier is what the other certificates' "keyid"
    // authority identifiers refer to.
    issue(ca, {{"C", "BR"}, {"O", "TESTE SEM VALOR"}, {"CN", "AC DE TESTE NOTADESK"}}, nullptr,
          {{NID_basic_constraints, "critical,CA:TRUE"},
           {NID_key_usage, "critical,keyCertSign,cRLSign"},
           {NID_subject_key_identifier, "hash"}});
    Issued server;
    issue(server, {{"C", "BR"}, {"O", "TESTE SEM VALOR"}, {"CN", "127.0.0.1"}}, &ca,
          {{NID_basic_constraints, "CA:FALSE"},
           {NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
           {NID_ext_key_usage, "serverAuth"},
           {NID_authority_key_identifier, "keyid"}});
    // As ICP-Brasil certificates do, the subject alternative name carries the holder's CNPJ
    // (other name 2.16.76.1.3.3).
    const std::string alternativeName = "otherName:2.16.76.1.3.3;OCT:" + company.cnpj;
    // Unlike the issuers' certificates, this one starts one day back rather than at the fixed
    // date. It also allows key encipherment and client authentication.
    Issued holder;
    issue(holder, {{"C", "BR"}, {"O", "TESTE SEM VALOR"}, {"CN", company.name + ":" + company.cnpj}}, &ca,
          {{NID_basic_constraints, "CA:FALSE"},
           {NID_key_usage, "critical,digitalSignature,nonRepudiation,keyEncipherment"},
           {NID_ext_key_usage, "clientAuth,emailProtection"},
           {NID_subject_alt_name, alternativeName.c_str()},
           {NID_authority_key_identifier, "keyid"}});

    writePem(authorityFolder / "ca.pem", ca.cert, nullptr);
    writePem(authorityFolder / "server.pem", server.cert, nullptr);
    writePem(authorityFolder / "server-key.pem", nullptr, server.key);

    TestCertificates out;
    // Returned to the caller, who needs it to open the .pfx. It is separate from the temporary
    // passwords made in issuerCertificate.
    out.password = randomPassword();
    out.serial = serialHex(holder.cert);
    out.caFile = authorityFolder / "ca.pem";
    out.pkcs12File = certificateFolder / (company.cnpj + ".pfx");
    // The stack does not own ca.cert, and sk_X509_free frees only the stack. The certificate is
    // therefore still freed once, by its Issued.
    STACK_OF(X509)* chain = sk_X509_new_null();
    sk_X509_push(chain, ca.cert);
    PKCS12* p12 = PKCS12_create(out.password.c_str(), company.name.c_str(), holder.key, holder.cert, chain, 0, 0, 0,
                                0, 0);
    sk_X509_free(chain);
    check(p12, "PKCS#12");
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(out.pkcs12File.string().c_str(), "wb"), BIO_free);
    const bool written = bio && i2d_PKCS12_bio(bio.get(), p12) == 1;
    PKCS12_free(p12);
    check(written, "gravação do PKCS#12");
    fs::permissions(out.pkcs12File, fs::perms::owner_read | fs::perms::owner_write);
    // The lambda copies the shared_ptr, so the CA stays alive as long as the returned function
    // does. Each call signs the XML files of the folder it is given.
    out.signNfeFiles = [authority](const fs::path& folder) { signWithIssuersCertificates(folder, *authority); };
    return out;
}

}  // namespace sample
