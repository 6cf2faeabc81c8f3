#pragma once
// INI files as the ERP's Windows profile functions read and write them: sections and keys are
// found without regard to case, values are taken raw (no escapes, blanks around them dropped,
// one pair of enclosing quotes removed), a missing file, section or key reads as the empty text,
// and writing one key rewrites only that line (or adds it), keeping the rest of the file as it
// was. QSettings is not used here: it escapes values and is case sensitive.
#include <filesystem>
#include <string>
#include <string_view>

namespace startup {

class IniFile {
public:
    explicit IniFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }
    // Reads the file afresh on every call, as the profile functions do.
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue = {}) const;
    // Creates the file (not its folder) when missing. Throws std::runtime_error when the
    // file cannot be written; the old file is then left untouched.
    void writeString(std::string_view section, std::string_view key, std::string_view value) const;

private:
    std::filesystem::path path_;
};

}  // namespace startup
