#include "store/whole_file.h"

#include <fstream>
#include <sstream>

namespace store {

std::optional<std::string> tryReadWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // Copying the stream buffer (rather than iterating it) never throws: a folder opened by
    // mistake reads as empty instead of ending the program.
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(bytes).str();
}

std::string readWholeFile(const std::filesystem::path& file) { return tryReadWholeFile(file).value_or(""); }

}  // namespace store
