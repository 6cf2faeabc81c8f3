#include "store/cdx_tag.h"

#include "store/errors.h"

namespace store {

std::unique_ptr<CdxTag> CdxTag::open(const std::filesystem::path&, bool, char) {
    throw StoreError("não implementado");
}

std::unique_ptr<CdxTag> CdxTag::build(const std::filesystem::path&, std::string_view, std::string_view, int,
                                      char, std::vector<KeyEntry>, bool) {
    throw StoreError("não implementado");
}

}  // namespace store
