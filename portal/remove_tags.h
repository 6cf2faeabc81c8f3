#pragma once
// The body HTML of a portal page turned into the page text the converter reads.
#include <string>

namespace portal {

// Script and style elements removed with their code, every other tag removed (from a "<" through
// the next ">"; a "<" that no ">" follows is kept as text), every "&nbsp;" removed (any letter
// case) and the other entities the browser writes for the text's own characters ("&amp;",
// "&lt;", "&gt;", "&quot;", "&#39;") turned back into them, blank lines dropped, and the
// remaining lines joined with "\r\n". A line of the invoice's own text is kept whatever words
// it holds (a note that mentions a "document" or a brace is the supplier's text, not script).
std::string RemoveTags(const std::string& bodyHtml);

}  // namespace portal
