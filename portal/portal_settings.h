#pragma once
// Where the portal is: its address (scheme and host, from ImportacaoXML.ini [PORTAL] ENDERECO)
// and the content-type value its consultation pages carry ([PORTAL] TIPOCONTEUDO), and the
// pages the retrieval screens know by address.
#include <filesystem>
#include <string>
#include <string_view>

namespace portal {

inline constexpr const char* kIniSection = "PORTAL";
inline constexpr const char* kDefaultAddress = "https://www.nfe.fazenda.gov.br";
inline constexpr const char* kDefaultTipoConteudo = "XbSeqxE8pl8=";

struct PortalSettings {
    std::string address = kDefaultAddress;  // scheme and host, no trailing "/"
    std::string tipoConteudo = kDefaultTipoConteudo;

    // The settings of the INI beside the program (defaults for what is missing). Throws
    // std::runtime_error, with the words for the person, for an address the program must not
    // speak to: anything but https, except plain http to this machine (the stand-in portal).
    static PortalSettings read(const std::filesystem::path& programFolder);

    // The pages, as addresses compared whole with the browser's.
    std::string consultaRecupera() const;  // consultation page opened by the retrieval form
    std::string consultaDownload() const;  // consultation page of the portal download
    std::string captcha() const;           // the captcha image
    std::string visualizacao() const;      // viewer page of a result
    std::string impressao() const;         // its printable page
    std::string consultaCompleta() const;  // complete-consultation (result) page
    std::string inexistente() const;       // not-found page
};

// True for https, and for http to 127.0.0.1, ::1 or localhost.
bool isAllowedPortalAddress(std::string_view address);

inline constexpr const char* kMsgEnderecoPortal =
    "Endereço do portal da NF-e inválido em ImportacaoXML.ini [PORTAL] ENDERECO (use https): ";

}  // namespace portal
