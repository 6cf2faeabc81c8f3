#pragma once
// What the ERP's own screens say when a table of theirs cannot be made or opened; the tools that
// make their work tables say the same.
#include <string_view>

namespace startup {

inline constexpr std::string_view kMsgErroAbrirTabelas =
    "         Erro ao abrir as tabelas\r\nFavor, entre em contato com o suporte ";
inline constexpr std::string_view kTituloErroTabelas = "Norvix7 Informa !";
inline constexpr std::string_view kMsgErroCriacaoArquivo = "Erro na criação do arquivo!!";
inline constexpr std::string_view kMsgErroCriacao = "Erro na criação!!!";

}  // namespace startup
