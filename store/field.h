#pragma once
// A field of a DBF table and the layout of one record.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/codepage.h"

namespace store {

struct FieldDef {
    std::string name;  // as stored (upper case by convention); compared without regard to case
    char type = 'C';   // C N D L (M and the VFP types are read as raw text or skipped)
    int width = 0;     // bytes in the record; C up to 1000
    int decimals = 0;  // N only
};

// Where each field sits in a record. Byte 0 of a record is the deletion flag.
struct RecordLayout {
    std::vector<FieldDef> fields;
    std::vector<int> offsets;  // offset of each field inside the record
    int recordLength = 1;      // including the deletion flag
    CodePage codePage = CodePage::None;

    static RecordLayout fromFields(std::vector<FieldDef> fields, CodePage page);
    // Index of a field, without regard to case; -1 when absent.
    int indexOf(std::string_view name) const;
};

}  // namespace store
