#pragma once
// The HTML of the portal's complete-consultation result page for one NF-e file, laid out as the
// portal shows an invoice: one label and its value per line, in the portal's tabs. RemoveTags of
// it gives the page text the converter reads. The stand-in portal serves it.
#include <filesystem>
#include <string>

namespace portal {

// Throws nfe::NfeError when the file is not an NF-e the entry import can read.
std::string paginaDaNFe(const std::filesystem::path& nfeXml);

}  // namespace portal
