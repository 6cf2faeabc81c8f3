/*
 * Builds a record layout by laying the fields end to end after the deletion flag, and finds a
 * field by name with surrounding blanks trimmed and case ignored.
 */
#include "store/field.h"

#include "store/text.h"

namespace store {

RecordLayout RecordLayout::fromFields(std::vector<FieldDef> fields, CodePage page) {
    RecordLayout layout;
    layout.codePage = page;
    int offset = 1;  // byte 0 is the deletion flag
    layout.offsets.reserve(fields.size());
    for (const auto& f : fields) {
        layout.offsets.push_back(offset);
        offset += f.width;
    }
    // Fields of widths 10 and 8 sit at offsets 1 and 11, and the record length is 19.
    layout.recordLength = offset;
    layout.fields = std::move(fields);
    return layout;
}

int RecordLayout::indexOf(std::string_view name) const {
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (equalsNoCase(fields[i].name, name)) return static_cast<int>(i);
    return -1;
}

}  // namespace store
