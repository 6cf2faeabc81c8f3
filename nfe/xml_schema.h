#pragma once
// Checking an XML document against an XSD with libxml2 (imports and includes resolved beside the
// XSD file; no network).
#include <filesystem>
#include <string>
#include <string_view>

namespace nfe {

// The problems found, one per line; empty when the document is valid. A missing or broken XSD
// and a document with a DOCTYPE are problems too.
std::string schemaProblems(std::string_view xml, const std::filesystem::path& xsd);

}  // namespace nfe
