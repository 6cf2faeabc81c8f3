#include "portal/captcha_download.h"

#include <stdexcept>

#include "portal/portal_settings.h"
#include "store/replace_file.h"

#if __has_include("nfe/https_client.h")
#include "nfe/https_client.h"
#define NOTADESK_HAS_HTTPS_CLIENT 1
#endif

namespace portal {

void downloadFile(const std::string& address, const std::string& cookies, const std::filesystem::path& file) {
    if (!isAllowedPortalAddress(address)) throw std::runtime_error(kMsgEnderecoPortal + address);
#ifdef NOTADESK_HAS_HTTPS_CLIENT
    nfe::HttpsRequest request;
    request.url = address;
    request.service = "portal da NF-e";
    request.allowLoopbackHttp = true;  // the client itself speaks plain http to this machine only
    request.maxAnswerBytes = 2u << 20;  // a captcha picture
    if (!cookies.empty()) request.headers.push_back("Cookie: " + cookies);
    const nfe::HttpsAnswer answer = nfe::httpsGet(request);
    if (answer.status != 200)
        throw std::runtime_error("O portal da NF-e respondeu " + std::to_string(answer.status) + " ao pedido de " + address);
    store::writeFileReplacing(file, answer.body);
#else
    (void)cookies;
    (void)file;
    throw std::runtime_error("Transferência pelo portal indisponível nesta compilação.");
#endif
}

}  // namespace portal
