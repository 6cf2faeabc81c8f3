// Any bytes as an NF-e read by the CT-e screen: the file read whole into a load (the parse, the
// content check, every number converted, the items and their predominant CFOP). A bad file may only end in
// NfeError or StoreError (both runtime errors); a crash, a hang or memory without bound is a
// fault.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "freight_import/freight_reader.h"
#include "fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzzing::writeInput("FUZZ.xml", data, size);
    try {
        freight_import::readLoad(file.string());
    } catch (const std::runtime_error&) {
    }
    return 0;
}
