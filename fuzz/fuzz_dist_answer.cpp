// Any bytes as what the distribution service sends: once as the whole SOAP answer, and once as
// the gzip content of a docZip of each of the four schemas (so the fuzzer reaches the inflater and
// the document readers without having to find valid base64 of valid gzip). A broken answer may
// only end in an EventError and a broken docZip only in a line of `skipped`; a crash, a hang or
// memory without bound is a fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <openssl/evp.h>

#include "nfe/distribution.h"

namespace {

std::string base64(std::string_view bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        nfe::parseDistAnswer(bytes);
    } catch (const nfe::EventError&) {
    }
    static constexpr const char* schemas[] = {"resNFe_v1.01.xsd", "procNFe_v4.00.xsd", "resEvento_1.01.xsd",
                                              "procEventoNFe_v1.00.xsd"};
    const std::string content = base64(bytes);
    std::string soap = "<retDistDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><cStat>138</cStat>"
                       "<ultNSU>000000000000004</ultNSU><maxNSU>000000000000004</maxNSU><loteDistDFeInt>";
    for (const char* schema : schemas)
        soap += std::string("<docZip NSU=\"000000000000001\" schema=\"") + schema + "\">" + content + "</docZip>";
    soap += "</loteDistDFeInt></retDistDFeInt>";
    const nfe::DistAnswer answer = nfe::parseDistAnswer(soap);
    if (answer.documents.size() + answer.skipped.size() != 4) __builtin_trap();
    for (const auto& document : answer.documents)
        if (document.accessKey.size() != 44 || document.xml.size() > nfe::kMaxDistDocumentBytes) __builtin_trap();
    return 0;
}
