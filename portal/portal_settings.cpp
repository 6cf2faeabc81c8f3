/*
 * Loads the portal address and content-type value from the tool's INI, checks that the address may
 * be contacted, and builds the page addresses from them. Each page address is the stored address
 * plus a fixed path; the consultation pages also get a query string ending in tipoConteudo.
 */
#include "portal/portal_settings.h"

#include <stdexcept>

#include "startup/ini_file.h"
#include "startup/tool_ini.h"
#include "store/text.h"

namespace portal {

namespace {

std::string query(const PortalSettings& s, std::string_view path, std::string_view before = {}) {
    // Example: consultaRecupera gives address +
    // "/portal/consulta.aspx?tipoConsulta=completa&tipoConteudo=" + tipoConteudo.
    return s.address + std::string(path) + "?" + std::string(before) + "tipoConteudo=" + s.tipoConteudo;
}

}  // namespace

bool isAllowedPortalAddress(std::string_view address) {
    const std::string lower = store::lowerCase(address);
    // Takes the text after the scheme up to the first "/", then drops the port. A bracketed
    // "[::1]" is handled first because its own colons would otherwise cut the host short.
    const auto hostOf = [&](std::string_view scheme) -> std::string {
        std::string rest = lower.substr(scheme.size());
        rest = rest.substr(0, rest.find('/'));
        if (rest.rfind("[::1]", 0) == 0) return "::1";
        return rest.substr(0, rest.find(':'));
    };
    if (lower.rfind("https://", 0) == 0) return hostOf("https://").size() > 0;
    if (lower.rfind("http://", 0) == 0) {
        const std::string host = hostOf("http://");
        return host == "127.0.0.1" || host == "localhost" || host == "::1";
    }
    return false;
}

PortalSettings PortalSettings::read(const std::filesystem::path& programFolder) {
    const startup::IniFile ini = startup::toolIni(programFolder);
    PortalSettings s;
    std::string address = std::string(store::trimmed(ini.readString(kIniSection, "ENDERECO")));
    while (!address.empty() && address.back() == '/') address.pop_back();
    if (!address.empty()) s.address = address;
    const std::string tipo = std::string(store::trimmed(ini.readString(kIniSection, "TIPOCONTEUDO")));
    if (!tipo.empty()) s.tipoConteudo = tipo;
    // The check also runs when the defaults were kept, and the error message ends with the
    // rejected address.
    if (!isAllowedPortalAddress(s.address)) throw std::runtime_error(kMsgEnderecoPortal + s.address);
    return s;
}

std::string PortalSettings::consultaRecupera() const {
    return query(*this, "/portal/consulta.aspx", "tipoConsulta=completa&");
}
std::string PortalSettings::consultaDownload() const {
    // This differs from consultaRecupera only in the case of the path, which matters because
    // addresses are compared whole.
    return query(*this, "/PORTAL/consulta.aspx", "tipoConsulta=completa&");
}
std::string PortalSettings::captcha() const { return address + "/scripts/srf/intercepta/captcha.aspx?opt=image"; }
std::string PortalSettings::visualizacao() const { return address + "/portal/visualizacaoNFe/completa/Default.aspx"; }
std::string PortalSettings::impressao() const { return address + "/PORTAL/visualizacaoNFe/completa/impressao.aspx"; }
std::string PortalSettings::consultaCompleta() const { return query(*this, "/portal/consultaCompleta.aspx"); }
std::string PortalSettings::inexistente() const { return address + "/portal/inexistente_completa.aspx"; }

}  // namespace portal
