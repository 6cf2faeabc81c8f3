#include "store/whole_file.h"

#include <fstream>
#include <iterator>

namespace store {

std::optional<std::string> tryReadWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::string readWholeFile(const std::filesystem::path& file) { return tryReadWholeFile(file).value_or(""); }

}  // namespace store
