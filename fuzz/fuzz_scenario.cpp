// Any bytes as a scenario of the scripted front end: the parse either gives steps or stops at
// the line it cannot understand (ScenarioAbort); anything else is a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui/scripted_port.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        ui::parseScenario(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const ui::ScenarioAbort&) {
    }
    return 0;
}
