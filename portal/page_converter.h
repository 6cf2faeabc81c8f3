#pragma once
// The steps of the page conversion that fill the NF-e document, apart from writing it, so each
// value read can be checked on its own. PaginaParaXML writes what this returns.
#include <string>

#include "nfe/nfe_data.h"

namespace portal {

// Reads the page text (lines separated by "\r\n") into a new document. Throws ConversionError
// ("Conteúdo inválido. " + value) when a value cannot be converted.
nfe::NfeData nfeFromPage(const std::string& pageText);

}  // namespace portal
