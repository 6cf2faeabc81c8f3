#pragma once
// The command line of tabview and where its folder lies on this machine:
//   tabview FOLDER TABLE [OUTPUT [CODE]]        (missing parameters are empty)
// The ERP names the folder the Windows way ("D:\QAP\FIRMA4", "\QAP\FIRMA001"): on this machine
// the drive letter is dropped and the rest is found under the program drive (NOTADESK_DRIVE
// elsewhere than Windows), each part without regard to case. A path of this machine's own form
// ("/srv/qap/firma4") is used as written.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace viewer {

struct ConsultaParametros {
    std::string pasta;     // 1: the database folder
    std::string tabela;    // 2: the table name
    std::string sArquivo;  // 3: the output file
    std::string sCodigo;   // 4: the code to position on
};

ConsultaParametros lerParametros(const std::vector<std::string>& args);

// The folder a parameter names, under the given program drive.
std::filesystem::path pastaLocal(std::string_view pasta, const std::filesystem::path& drive);

// The folder opened when no table is given. On Windows it is the ERP's "D:\QAP\FIRMA4"; elsewhere
// "tabview.ini" beside the program may name another ([CONSULTA] PASTA_PADRAO), with the same
// value as its default.
inline constexpr std::string_view kPastaPadrao = "D:\\QAP\\FIRMA4";
inline constexpr std::string_view kTabelaPadrao = "clientes";
std::string pastaPadrao(const std::filesystem::path& programFolder);

}  // namespace viewer
