/*
 * Fetches one allowed portal address with the program's HTTP layer, optionally sending the
 * browser's cookies, and saves the body as the file only when the answer's status is 200;
 * otherwise it throws.
 */
#include "portal/captcha_download.h"

#include <stdexcept>

#include "nfe/https_client.h"
#include "portal/portal_settings.h"
#include "store/replace_file.h"

namespace portal {

void downloadFile(const std::string& address, const std::string& cookies, const std::filesystem::path& file) {
    // The address is checked before any request is built, so a refused address sends nothing over
    // the network.
    if (!isAllowedPortalAddress(address)) throw std::runtime_error(kMsgEnderecoPortal + address);
    nfe::HttpsRequest request;
    request.url = address;
    request.service = "portal da NF-e";
    request.allowLoopbackHttp = true;  // the client itself speaks plain http to this machine only
    // 2u << 20 is 2,097,152 bytes (2 MiB), the largest answer accepted.
    request.maxAnswerBytes = 2u << 20;  // a captcha picture
    if (!cookies.empty()) request.headers.push_back("Cookie: " + cookies);
    const nfe::HttpsAnswer answer = nfe::httpsGet(request);
    if (answer.status != 200)
        throw std::runtime_error("O portal da NF-e respondeu " + std::to_string(answer.status) + " ao pedido de " + address);
    store::writeFileReplacing(file, answer.body);
}

}  // namespace portal
