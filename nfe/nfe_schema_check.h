#pragma once
// Checking an NF-e document against the official schema of its layout, found in a folder of
// schema packages (as the national portal publishes them: PL_006u/, PL_008i2/, PL_009_V4/ ...).
// Each XSD is compiled once per run and kept; a 990-item invoice then validates in milliseconds.
#include <filesystem>
#include <string>
#include <string_view>

struct _xmlDoc;

namespace nfe {

struct NfeSchemaCheck {
    bool checked = false;    // false: no folder, or no schema of this layout in it
    std::string schemaName;  // "procNFe_v4.00.xsd"
    std::string note;        // why it was not checked (Portuguese)
    std::string problems;    // the validator's messages, one per line; empty when valid
};

// The schema file for a root element (nfeProc, NFe, enviNFe) and a layout version ("4.00"):
// looked up in the folder itself and in its subfolders. Empty when there is none.
std::filesystem::path nfeSchemaFile(const std::filesystem::path& folder, std::string_view root,
                                    std::string_view version);

// Validates xml (already known to hold no DOCTYPE) against the schema of its root and version.
NfeSchemaCheck checkNfeSchema(std::string_view xml, std::string_view root, std::string_view version,
                              const std::filesystem::path& folder);
// The same on a document already parsed with libxml2 (see parseCheckedDocument), so that one
// parse serves the signature and the schema. The validation registers the document's xs:ID
// attributes as IDs and changes nothing else.
NfeSchemaCheck checkNfeSchema(_xmlDoc* doc, std::string_view root, std::string_view version,
                              const std::filesystem::path& folder);

}  // namespace nfe
