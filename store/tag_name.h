#pragma once
// Tag names as users and callers give them. A tag lives in its own file beside its table and is
// named after that file, so a name is a bare name: no folder, and ".cdx" at most, which is
// dropped ("CODIGO.cdx" is the tag CODIGO). Anything else could reach a file outside the table's
// folder.
#include <string>
#include <string_view>

namespace store {

// The bare name (case kept), or StoreError with a Portuguese message for a name that cannot be
// a tag's: empty, longer than 10, or with anything but letters, digits and '_'.
std::string bareTagName(std::string_view name);

// The same without the check, for looking up tags already open: the name without ".cdx".
std::string_view tagNameWithoutExtension(std::string_view name);

}  // namespace store
