// Any bytes as an INI file: reading keys of sections that are and are not there, then writing
// one key back. Reading never throws; writing may only fail with std::runtime_error.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "fuzz_input_file.h"
#include "startup/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzzing::writeInput("FUZZ.INI", data, size);
    const startup::IniFile ini(file);
    for (const char* section : {"Geral", "GERAL", "", "[x]"})
        for (const char* key : {"Empresa", "CadForMaiusculo", "", "a=b"}) ini.readString(section, key, "padrão");
    try {
        ini.writeString("Geral", "Empresa", "001");
        ini.readString("Geral", "Empresa");
    } catch (const std::runtime_error&) {
    }
    return 0;
}
