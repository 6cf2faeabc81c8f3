#pragma once
// The body HTML of a portal page turned into the page text the converter reads.
#include <string>

namespace portal {

// Every tag removed (from a "<" through the next ">"; a "<" that no ">" follows is kept as text),
// every "&nbsp;" removed (any letter case), lines that are blank or hold script ("function",
// "document", "{" or "}") dropped, and the remaining lines joined with "\r\n".
std::string RemoveTags(const std::string& bodyHtml);

}  // namespace portal
