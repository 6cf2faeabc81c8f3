// Any bytes as a table: opening reads and checks the header and the field descriptors, and a
// walk reads every record through each field's decoder. A damaged file may only end in a
// StoreError; a crash, a hang or memory without bound is a fault.
#include <cstddef>
#include <cstdint>

#include "fuzz_input_file.h"
#include "store/dbf_table.h"
#include "store/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzzing::writeInput("FUZZ.dbf", data, size);
    try {
        store::DbfTable table;
        table.open(file.parent_path(), "FUZZ", store::OpenMode::Shared);
        const int fields = static_cast<int>(table.fields().size());
        const std::uint32_t physical = table.physicalCount();
        table.recordCount();
        for (table.first(); !table.eof(); table.next()) {
            for (int i = 0; i < fields; ++i) {
                table.text(i);
                table.number(i);
                table.date(i);
                table.isBlank(i);
            }
        }
        for (table.last(); !table.bof(); table.prior()) table.rawRecord();
        for (std::uint32_t r : {0u, 1u, physical, physical + 1}) table.go(r);
    } catch (const store::StoreError&) {
    }
    return 0;
}
