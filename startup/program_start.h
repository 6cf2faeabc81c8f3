#pragma once
// The data side of start-up (the data module's creation): the command line is checked, the
// locations are derived, the company settings and the mail-account table are loaded.
#include <filesystem>
#include <string>
#include <vector>

#include "startup/data_module.h"

namespace startup {

inline constexpr std::string_view kMsgParametros =
    "Parametro da FIRMA ou das tabelas não informados! Sistema sera encerrado.";

// True when parameter 2 or 3 equals word (without regard to case).
bool hasModeWord(const std::vector<std::string>& parameters, std::string_view word);

// Steps 1 to 4 of start-up on the data module. parameters: the command line without the
// program. Throws ui::EndProgram on a fatal condition, after its message.
void DataModuleCreate(TDM1& dm, const std::vector<std::string>& parameters,
                      const std::filesystem::path& programFolder);

}  // namespace startup
