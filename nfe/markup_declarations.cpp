#include "nfe/markup_declarations.h"

namespace nfe {

bool declaresDoctypeOrEntity(std::string_view xml) {
    // Looks for the '!' rather than the '<': a document of a thousand items has a hundred
    // thousand tags and hardly an exclamation mark.
    for (auto at = xml.find('!'); at != std::string_view::npos; at = xml.find('!', at + 1)) {
        if (at == 0 || xml[at - 1] != '<') continue;
        const std::string_view rest = xml.substr(at + 1);
        if (rest.starts_with("DOCTYPE") || rest.starts_with("ENTITY")) return true;
    }
    return false;
}

}  // namespace nfe
