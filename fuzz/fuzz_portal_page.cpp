// Any bytes as what the portal's result page gives: once as the body HTML (through RemoveTags)
// and once as the page text itself. The page comes from the network, so a broken one may only
// end in a ConversionError; a crash, a hang or memory without bound is a fault. What converts
// must also be written as XML that parses.
#include <cstddef>
#include <cstdint>
#include <string>

#include <pugixml.hpp>

#include "nfe/nfe_writer.h"
#include "portal/page_converter.h"
#include "portal/pagina_para_xml.h"
#include "portal/remove_tags.h"

namespace {

void convert(const std::string& pageText) {
    try {
        const std::string xml = nfe::nfeXmlText(portal::nfeFromPage(pageText));
        pugi::xml_document document;
        if (!document.load_buffer(xml.data(), xml.size())) __builtin_trap();
    } catch (const portal::ConversionError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    convert(portal::RemoveTags(bytes));
    convert(bytes);
    return 0;
}
