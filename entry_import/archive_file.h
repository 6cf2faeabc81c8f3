#pragma once
// Files the import leaves under an NF-e's access key (the archive copy of the XML, the
// authority's answer to the recipient's confirmation). The key comes from the document, so it
// names a file only when it is exactly 44 digits; and a file is written under a temporary name
// and renamed, so a full disk or a crash never leaves half a file under the final name.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "store/replace_file.h"

namespace entry_import {

// A key that cannot name a file; the text is the message for the person.
class InvalidKeyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// 44 digits: the only keys that may name a file.
bool isAccessKey(std::string_view key);

// folder / (key + ".xml"); InvalidKeyError unless the key is 44 digits.
std::filesystem::path fileNamedAfterKey(const std::filesystem::path& folder, std::string_view key);

using store::writeFileReplacing;
// writeFileReplacing with the bytes of another file.
void copyFileReplacing(const std::filesystem::path& source, const std::filesystem::path& target);

inline constexpr std::string_view kMsgChaveInvalida =
    "Chave de acesso do arquivo XML inválida (deve ter 44 dígitos): ";

}  // namespace entry_import
