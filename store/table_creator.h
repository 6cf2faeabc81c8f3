#pragma once
// Creates a table: begin (driver code, field count), add fields, execute. Each step reports
// failure by returning false with the reason in lastError(); nothing is written before execute.
// New tables are FoxPro 2.x tables without memo (version byte 0x03) carrying the code page mark.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "store/codepage.h"
#include "store/field.h"

namespace store {

class TableCreator {
public:
    bool begin(int driverCode, int fieldCount);
    bool addField(std::string_view name, char type, int width, int decimals = 0);
    // Writes folder/fileName (".dbf" added when missing), replacing an existing table of that
    // name (in any case). Fails when the fields added do not match the count given to begin.
    bool execute(const std::filesystem::path& folder, std::string_view fileName,
                 CodePage page = CodePage::Cp850);
    const std::string& lastError() const;
    const std::vector<FieldDef>& fields() const;

private:
    int driverCode_ = 0;
    int expectedFields_ = -1;
    std::vector<FieldDef> fields_;
    std::string lastError_;
};

}  // namespace store
