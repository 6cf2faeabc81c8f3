#pragma once
// The CT-e screen's handlers: a new CT-e from one file, adding a file, removing an NF-e, the
// folder import, the party, state/rate, movement type, salesman and carrier checks and their
// searches, and the import that hands XDADOSCT and XNOTASCT to the ERP.
#include <string_view>

namespace freight_import {

class TfrmImportacaoNFeCTe;

void attachCteHandlers(TfrmImportacaoNFeCTe& f);

void btnArquivoXMLClick(TfrmImportacaoNFeCTe& f);
void btnVariosXMLClick(TfrmImportacaoNFeCTe& f);
void btnExcluirXMLClick(TfrmImportacaoNFeCTe& f);
void btnVisualizaDirClick(TfrmImportacaoNFeCTe& f);
void edtDirExit(TfrmImportacaoNFeCTe& f);
void btnCodRemetenteExit(TfrmImportacaoNFeCTe& f);
void btnCodDestExit(TfrmImportacaoNFeCTe& f);
void btnEstRemetenteExit(TfrmImportacaoNFeCTe& f);
void btnEstDestinatarioExit(TfrmImportacaoNFeCTe& f);
void btnTipoMovExit(TfrmImportacaoNFeCTe& f);
void btnVendedorExit(TfrmImportacaoNFeCTe& f);
void btnCodTranspExit(TfrmImportacaoNFeCTe& f);
void edtPrevEntregaExit(TfrmImportacaoNFeCTe& f);
// The state/rate search of a party's box, restricted to the party's state.
void btnEstRemetentePropertiesButtonClick(TfrmImportacaoNFeCTe& f);
void btnEstDestinatarioPropertiesButtonClick(TfrmImportacaoNFeCTe& f);
void btnImportarClick(TfrmImportacaoNFeCTe& f);

inline constexpr std::string_view kMsgErroAbrirXml = " Erro ao abrir o Arquivo XML \r";
inline constexpr std::string_view kMsgExclusaoTodas = "Não é permitido a exclusão de todas Notas Fiscais!";
inline constexpr std::string_view kMsgEscolherDiretorio = "Favor escolher um diretório!";
inline constexpr std::string_view kMsgNenhumXml = "Nenhum XML encontrado!";
inline constexpr std::string_view kMsgDiretorioNaoExiste = "Diretório informado não existe!";
inline constexpr std::string_view kMsgClienteNaoCadastrado = "Cliente não cadastrado no sistema!";
inline constexpr std::string_view kMsgInformeNatureza = "Favor informar a Natureza da Operação!";
inline constexpr std::string_view kMsgNaturezaNaoCadastrada = "Natureza da Operação não cadastrada!";
inline constexpr std::string_view kMsgVendedorNaoCadastrado = "Vendedor não cadastrado!";
inline constexpr std::string_view kMsgTransportadorNaoCadastrado = "Transportador não cadastrado!";
inline constexpr std::string_view kMsgInformeRemetente = "Favor informar o Remetente!";
inline constexpr std::string_view kMsgInformeDestinatario = "Favor informar o Destinatário!";
inline constexpr std::string_view kMsgPrevisaoMenor = "Previsão de Entrega não pode ser menor que a Data de Emissão.";
inline constexpr std::string_view kMsgImportacaoCancelada = "Importação do diretório interrompida: ";
// The problem list shown by the import when a signed NF-e of the CT-e failed a check.
inline constexpr std::string_view kProblemasAutenticidadeNotas = "Autenticidade das NF-e:";

}  // namespace freight_import
