#pragma once
// A DOCTYPE can declare entities that expand without bound or reach outside files; no document
// this program reads has one, so one found here means the document is refused before a parser
// sees it.
#include <string_view>

namespace nfe {

// Whether xml holds "<!DOCTYPE" or "<!ENTITY" anywhere.
bool declaresDoctypeOrEntity(std::string_view xml);

}  // namespace nfe
