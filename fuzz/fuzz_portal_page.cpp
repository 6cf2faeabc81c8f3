// Any bytes as the body of the portal's complete-consultation page: the tags removed into the
// page text, and the text converted into an NF-e file, as the portal retrieval does. A page the
// converter cannot take may only end in a runtime error (ConversionError, NfeError); a crash, a
// hang or memory without bound is a fault.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "fuzz_input_file.h"
#include "portal/pagina_para_xml.h"
#include "portal/remove_tags.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder = [] {
        std::filesystem::create_directories(fuzzing::scratchFolder() / "portal");
        return fuzzing::scratchFolder() / "portal";
    }();
    const std::string html(reinterpret_cast<const char*>(data), size);
    try {
        portal::PaginaParaXML(portal::RemoveTags(html), folder);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
