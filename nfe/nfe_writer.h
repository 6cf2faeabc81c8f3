#pragma once
// An NF-e of layout 2.00 written as XML: the national schema's element order and group rules,
// text values trimmed, amounts with the decimals of their elements. With a protocol number the
// document is an nfeProc (the NFe and its protNFe); otherwise an NFe alone. It carries no
// signature: we never sign for the issuer.
#include <string>

#include "nfe/nfe_data.h"

namespace nfe {

// The whole file's text, with the XML declaration.
std::string nfeXmlText(const NfeData& nfe);

}  // namespace nfe
