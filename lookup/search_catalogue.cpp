// The table-backed searches of the lookup dialog. The first ten are the ones this program's
// screens open; the rest serve the ERP's other screens through the same dialog.
#include "lookup/pesquisa_geral.h"
#include "store/text.h"

namespace lookup {

namespace {

using Column = ui::LookupSession::Column;
using Extra = SearchDefinition::Extra;
// Short aliases that let each catalogue row fit in a few lines. Every row but one uses Forced or
// User for its AdvancedMode; PreparaPesquisaSINF spells out ForcedWithCondition instead.
constexpr auto Forced = AdvancedMode::Forced;
constexpr auto User = AdvancedMode::User;
// Every row has a boolean right after the mode, and these two names are simply true and false. Use
// them as they stand, since nothing in this file reads the flag.
constexpr bool Passed = true;
constexpr bool False = false;

// Takes the caption first, as the rows read, but builds Column with the field first. So
// c("Código", "CODIGO_CFS", 100) stores field CODIGO_CFS, caption Código and width 100. Swapping
// the first two arguments would put the field name in the heading and the caption in the field
// slot.
Column c(const char* caption, const char* field, int width) { return Column{field, caption, width}; }

// Each row gives, in order: search name, table, title, a field text (two fields joined by ';' in a
// few rows), the grid columns, a number counted from 0, the mode, the flag and sometimes an Extra.
// Rows without a ninth value take SearchDefinition's default for it. The push_back order is the
// order findSearch scans, so if two names compare equal under store::equalsNoCase, only the
// earlier row is ever returned.
std::vector<SearchDefinition> buildCatalogue() {
    std::vector<SearchDefinition> s;
    // focus is given from 0 here.
    s.push_back({"PreparaPesquisaLFCODCFO", "LFCODCFO", "Pesquisa de CFOP", "codigo_CFS",
                 {c("Código", "CODIGO_CFS", 100), c("Descrição", "DESCR_CFS", 680)}, 1, Forced, Passed});
    // Counting from 0, the 2 lands on Estado, the third column after Código and UF, not on the
    // CODIGO_EST column that the key text names.
    s.push_back({"PreparaPesquisaSIESTEST", "SIESTEST", "Pesquisa de Estados", "CODIGO_EST",
                 {c("Código", "CODIGO_EST", 100), c("UF", "UF_EST", 50), c("Estado", "NOME_EST", 200),
                  c("Aliq.", "ALIQ_EST", 50), c("Aliq. IPI", "ALIQ_IPI", 50)},
                 2, Forced, False});
    // The key text CODIGO_FIL and the column field codigo_fil differ only in case. Nothing in this
    // file compares them, so keep both spellings in step with the table when editing.
    s.push_back({"PreparaPesquisaCTFilial", "CTFILIAL", "Pesquisa de Filial", "CODIGO_FIL",
                 {c("Código Filial", "codigo_fil", 100), c("Descrição Histórico", "nome_fil", 500)}, 1, Forced,
                 False});
    // TABCSTPC uses plain lower-case codigo and descricao in both the key and the columns, unlike
    // the suffixed upper-case fields of its neighbours.
    s.push_back({"PreparaPesquisaCSTPisCof", "TABCSTPC", "Pesquisa de CST PIS COFINS", "codigo",
                 {c("Código", "codigo", 60), c("Descrição", "descricao", 640)}, 1, Forced, False});
    // Only the mode argument sets this row apart from its Forced neighbours. Changing User to
    // Forced here is the whole change needed to move it to the other mode.
    s.push_back({"PreparaPesquisaCTTPLAN", "CTTPLAN", "Pesquisa de Tipo de Lançamentos Contábeis", "CODIGO_LAN",
                 {c("Código Lançamento", "codigo_lan", 100), c("Descrição Lançamento", "desc_lan", 600)}, 1, User,
                 False});
    // This row and PreparaPesquisaSIESTTRA further down both read table SIESTTRA with different
    // column sets. Each is found only by its own name, so a column change must go in whichever row
    // the calling screen names.
    s.push_back({"PreparaPesquisaTransportador", "SIESTTRA", "Pesquisa de Transportador", "CODIGO_TRA",
                 {c("Código", "CODIGO_TRA", 50), c("Nome", "nome_tra", 250), c("ST", "ST", 30),
                  c("Cidade", "CIDADE_tra", 150), c("Estado", "ESTADO_tra", 50), c("Placa", "placa_tra", 80),
                  c("UF Placa", "plaUF_tra", 50), c("Fone", "Fone_tra", 100), c("Endereço", "end_tra", 180),
                  c("Bairro", "BAIRRO_tra", 100), c("CEP", "CEP_tra", 100), c("e-mail", "email", 300)},
                 1, Forced, False});
    // The ST status column comes first here, so the 1 lands on Código. The key Codigo_tm matches
    // that column's Codigo_TM apart from case.
    s.push_back({"PreparaPesquisaTipoMov", "TIPOMOV", "Pesquisa de Tipo de Movimento", "Codigo_tm",
                 {c("ST", "ATIVO_TM", 20), c("Código", "Codigo_TM", 100), c("Nome", "DESC_TM", 260),
                  c("Sinal TM", "sinal_tm", 50), c("CFOP", "cod_cfo_tm", 50), c("Soma Fat", "Soma_fat", 50),
                  c("Tp Preço", "tp_preco", 50), c("Cód Pis", "COD_PIS", 70), c("Cód Cofins", "COD_cofins", 70),
                  c("CST IPI", "CST_IPI", 60)},
                 1, Forced, Passed});
    // Counting from 0 gives Código 0, Nome 1, Cidade 2, so the 2 at the end of this row picks
    // Cidade rather than the name.
    s.push_back({"PreparaPesquisaFornecedor", "forneced", "Pesquisa de Fornecedores", "Codigo_FOR",
                 {c("Código", "Codigo_For", 50), c("Nome", "nome_for", 300), c("Cidade", "CIDADE_FOR", 180),
                  c("Endereço", "end_FOR", 250), c("Nº End", "nro_FOR", 50), c("Bairro", "BAIRRO_FOR", 150),
                  c("CEP", "CEP_FOR", 100), c("Estado", "ESTADO_FOR", 50), c("Fone", "Fone_FOR", 100),
                  c("CPF", "CPF_FOR", 100), c("CNPJ", "CGC_FOR", 100), c("Insc Est", "insest_FOR", 100),
                  c("e-mail", "email", 300)},
                 2, Forced, False});
    // The field names mix the _VEN suffix with the unsuffixed COMISSAO and email. c passes each
    // string through unchanged, so each must match the table exactly as written.
    s.push_back({"PreparaPesquisaVendedor", "VENDEDOR", "Pesquisa de Vendedores", "Codigo_ven",
                 {c("Código", "Codigo_VEN", 50), c("ST", "ST", 30), c("Nome", "nome_VEN", 250),
                  c("% Comissão", "COMISSAO", 70), c("Cidade", "CIDADE_VEN", 150), c("Estado", "ESTADO_VEN", 50),
                  c("Fone", "Fone_VEN", 100), c("Bairro", "BAIRRO_VEN", 150), c("Endereço", "end_VEN", 180),
                  c("CEP", "CEP_VEN", 100), c("e-mail", "email", 300)},
                 1, Forced, False});
    // Among the first ten rows, this is the only one that pairs User mode with the true flag. Its
    // 2 lands on Nome, the third column after Código and ST.
    s.push_back({"PreparaPesquisaCliente", "CLIENTES", "Pesquisa de Clientes", "CODIGO_CLI",
                 {c("Código", "CODIGO_CLI", 50), c("ST", "STATUS_CLI", 20), c("Nome", "Nome_CLI", 235),
                  c("Nome Fant", "FANT_CLI", 200), c("Ret. ISS", "RET_ISS", 50), c("Cidade", "CIDADE_CLI", 100),
                  c("Estado", "ESTADO_CLI", 50), c("Bairro", "BAIRRO_CLI", 100), c("Endereço", "end_CLI", 180),
                  c("Nº End", "nro_CLI", 50), c("CEP", "CEP_CLI", 100), c("Fone", "Fone_CLI", 100),
                  c("CPF", "CPF_CLI", 100), c("CNPJ", "CGC_CLI", 100), c("Insc Est", "insest_CLI", 100),
                  c("e-mail", "email", 300)},
                 2, User, Passed});

    // ---- the rest of the family ----
    s.push_back({"PreparaPesquisaATEND_FUNCIONARIO", "ATEND_FUNCIONARIO", "Pesquisa de Colaboradores", "codigo",
                 {c("Código", "codigo", 60), c("Nome", "nome", 300), c("Cidade", "Cidade", 180),
                  c("Função", "Funcao", 150), c("Status", "Status", 60)},
                 1, Forced, False});
    // The C450 and C460 rows have the same shape and widths and differ only in table, title and
    // code field. Both show the unprefixed DESCRICAO as their description.
    s.push_back({"PreparaPesquisaC450", "SIT450", "Pesquisa de Informação Complementar", "CODT_450",
                 {c("Código", "CODT_450", 80), c("Descrição", "DESCRICAO", 650)}, 1, Forced, False});
    s.push_back({"PreparaPesquisaC460", "SIT460", "Pesquisa de Observação do lançamento Fiscal", "CODT_460",
                 {c("Código", "CODT_460", 80), c("Descrição", "DESCRICAO", 650)}, 1, Forced, False});
    s.push_back({"PreparaPesquisaCEDENTE", "CEDENTE", "Pesquisa de Cedente", "codigo",
                 {c("Código", "Codigo", 60), c("Cedente", "CED_NOME", 250), c("Cód. Cedente", "CED_CODIGO", 100),
                  c("Dígito", "CED_DIGITO", 50), c("Banco", "Ban_codigo", 60), c("Nome Banco", "BAN_NOME", 200),
                  c("Agência", "AGE_CODIGO", 80), c("Nome Agência", "AGE_NOME", 200)},
                 1, Forced, False});
    s.push_back({"PreparaPesquisaNUCLEOS", "NUCLEOS", "Pesquisa de Núcleos", "COD_NUCLEO",
                 {c("Código", "COD_NUCLEO", 80), c("Descrição", "DESCRICAO", 600)}, 1, Forced, Passed});
    // The routine hands the load the word "codigo"; the models live in their own table.
    s.push_back({"PreparaPesquisaCONFSEGDESEMP", "CONFSEGDESEMP", "Pesquisa Modelo Conf. Seguro Desemprego", "codigo",
                 {c("Código", "codigo", 80), c("Observação", "OBS", 600)}, 1, Forced, Passed});
    // In CXHIST and in CXCONTAS below, the key text is the same string as the first column's
    // field. The 1 therefore lands on the name column next to it.
    s.push_back({"PreparaPesquisaCXHIST", "CXHIST", "Pesquisa Histórico -  Caixa", "codigohist",
                 {c("Código", "codigohist", 80), c("Histórico", "nomehist", 600)}, 1, Forced, Passed});
    s.push_back({"PreparaPesquisaCXCONTAS", "CXCONTAS", "Pesquisa Contas -  Caixa", "codigoct",
                 {c("Código", "codigoct", 80), c("Conta", "nomecontct", 600)}, 1, Forced, Passed});
    // A different table from OP_DESENHO further down. The two design lookups are reached by
    // different names and share nothing in this file.
    s.push_back({"PreparaPesquisaSIFICDES", "SIFICDES", "Pesquisa de Desenho de Pneus", "CODIGO_DES",
                 {c("Código", "CODIGO_DES", 80), c("Desenho", "nome_Des", 500)}, 1, Forced, Passed});
    // The ERP's form bound "Modelo" to the customer code and "Nº Fogo" to NO_NF a second time; the
    // tyre record's own model and fire-number fields are what those titles promise.
    s.push_back({"PreparaPesquisaSIFICHAP", "SIFICHAP", "Pesquisa de Fichas de Pneus", "CODIGO_FIC",
                 {c("Ficha", "CODIGO_FIC", 70), c("Cliente", "CODCLI_FIC", 60), c("NF Entrada", "NO_NFENT", 80),
                  c("NF", "NO_NF", 70), c("Entrada", "NFENT_FIC", 70), c("Data Entrada", "DTENT_FIC", 80),
                  c("Pagamento", "CODPAG_FIC", 70), c("Vendedor", "CODVEND_FIC", 70), c("Modelo", "MODELO_FIC", 100),
                  c("Nº Fogo", "NFOGO_FIC", 70), c("Fabricante", "FABRIC_FIC", 100), c("Medida", "MEDI_FIC", 100),
                  c("Processo", "PROCES_FIC", 100), c("Desenho", "DESEN_FIC", 100), c("Status", "STATUS_FIC", 50)},
                 1, User, Passed});
    s.push_back({"PreparaPesquisaSICADTP", "SICADTP", "Pesquisa de Tabela de preço", "CODIGO_TP",
                 {c("Código", "CODIGO_TP", 80), c("Tabela", "nome_tp", 500)}, 1, Forced, Passed});
    // The key is the CEP column COCEP, yet the 2, counted from 0, points at Município, the name
    // column.
    s.push_back({"PreparaPesquisaSICEP", "SICEP", "Pesquisa de Município/CEP", "COCEP",
                 {c("CEP", "COCEP", 80), c("Cód. Município", "COMUNICIPI", 100), c("Município", "NOMUNICIPI", 400),
                  c("Estado", "ESTADO", 60)},
                 2, Forced, Passed});
    // Most OP_ rows below keep one shape: a code field as key and first column, 1, Forced and
    // false. OP_OPERACAO reads OP_CADOPERACAO, OP_CADPNEU uses 6 and OP_ENTPNEU keys on its second
    // column.
    s.push_back({"PreparaPesquisaOP_ACESSORIOS", "OP_ACESSORIOS", "Pesquisa de Acessorios de Pneus", "COD_ACES",
                 {c("Código", "COD_ACES", 80), c("Descrição", "DESC_ACES", 500)}, 1, Forced, False});
    s.push_back({"PreparaPesquisaOP_AUTOCLAVE", "OP_AUTOCLAVE", "Pesquisa de Autoclave", "COD_AUTOCLAVE",
                 {c("Código", "COD_AUTOCLAVE", 80), c("Descrição", "DESC_AUTOCLAVE", 500)}, 1, Forced, False});
    s.push_back({"PreparaPesquisaOP_MAQRASPA", "OP_MAQRASPA", "Pesquisa de Maquina de Raspa", "COD_MAQ",
                 {c("Código", "COD_MAQ", 80), c("Descrição", "DESC_MAQ", 500)}, 1, Forced, False});
    s.push_back({"PreparaPesquisaOP_PREMOLD", "OP_PREMOLD", "Pesquisa de Pré-moldados", "COD_PREMOLD",
                 {c("Código", "COD_PREMOLD", 80), c("Descrição", "DESC_PREMOLD", 500)}, 1, Forced, False});
    // Counting past Código, Nº Pneu, Processo, Medida, Modelo and Cliente, the 6 lands on Nome. It
    // is the largest such number in the catalogue; every other row uses 0, 1 or 2.
    s.push_back({"PreparaPesquisaOP_CADPNEU", "OP_CADPNEU", "Pesquisa de Pneus Cadastrados", "COD_PNEU",
                 {c("Código", "COD_PNEU", 70), c("Nº Pneu", "NUMPNEU", 80), c("Processo", "Desc_Processo", 120),
                  c("Medida", "Desc_medida", 120), c("Modelo", "Desc_Modelo", 120), c("Cliente", "Codigo_cli", 60),
                  c("Nome", "Nome_cli", 200), c("Cidade", "Cidade_cli", 150)},
                 6, Forced, False});
    s.push_back({"PreparaPesquisaOP_DANO", "OP_DANO", "Pesquisa de Danos de Recusa", "COD_DANO",
                 {c("Código", "COD_DANO", 70), c("Descrição", "DESC_DANO", 250), c("Descrição 2", "DESC_DANO2", 200),
                  c("Causa", "CAUSA_DANO", 200)},
                 1, Forced, False});
    // The first of five rows that carry Extra::FitColumns. The others are OP_FABRICANTE,
    // OP_MODELO, OP_OPERACAO and PreparaPesquisaGropoEmpresa.
    s.push_back({"PreparaPesquisaOP_DESENHO", "OP_DESENHO", "Pesquisa de Desenho Chão de Fábrica", "COD_DESENHO",
                 {c("Código", "COD_DESENHO", 80), c("Descrição", "DESC_DESENHO", 300), c("Borracha", "desc_borra", 200)},
                 1, Forced, False, Extra::FitColumns});
    s.push_back({"PreparaPesquisaOP_TPACESSORIO", "OP_TPACESSORIO", "Pesquisa de Tipo de Acessorio", "COD_TPACES",
                 {c("Código", "COD_TPACES", 80), c("Descrição", "DESCRICAO", 500)}, 1, Forced, False});
    s.push_back({"PreparaPesquisaOP_FABRICANTE", "OP_FABRICANTE", "Pesquisa de Fabricante Chão de Fábrica", "COD_FABRIC",
                 {c("Código", "COD_FABRIC", 80), c("Fabricante", "NOME_FABRIC", 500)}, 1, Forced, False,
                 Extra::FitColumns});
    s.push_back({"PreparaPesquisaOP_FLUXO", "OP_FLUXO", "Pesquisa de Cadastro de Fluxos", "COD_fluxo",
                 {c("Código", "COD_FLUXO", 80), c("Descrição", "DESC", 500)}, 1, Forced, False});
    s.push_back({"PreparaPesquisaOP_DEFEXAMEINTER", "OP_DEFEXAMEINTER", "Pesquisa de Defeitos de Exame Intermediario",
                 "COD_DEFEITO", {c("Código", "COD_DEFEITO", 80), c("Descrição", "DESC_DEF", 500)}, 1, Forced, False});
    s.push_back({"PreparaPesquisaOP_MEDIDA", "OP_MEDIDA", "Pesquisa de Medida Chão de Fábrica", "COD_MEDIDA",
                 {c("Código", "COD_MEDIDA", 80), c("Medida", "DESC_MEDIDA", 200), c("Aro", "NUMARO", 60),
                  c("Perímetro", "PERIMPNEU", 80), c("Tipo de Pneu", "DESC_TP", 200)},
                 1, Forced, False});
    s.push_back({"PreparaPesquisaOP_MODELO", "OP_MODELO", "Pesquisa de Modelos Chão de Fábrica", "COD_MODELO",
                 {c("Código", "COD_MODELO", 80), c("Modelo", "DESC_MODELO", 300), c("Fabricante", "NOME_FABRIC", 200)},
                 1, Forced, False, Extra::FitColumns});
    s.push_back({"PreparaPesquisaOP_MOT_SUCAT", "OP_MOT_SUCAT", "Pesquisa de Motivos de Sucatemento", "COD_MOT_SUC",
                 {c("Código", "COD_MOT_SUC", 80), c("Motivo", "DESC_MOT_SUC", 500)}, 1, Forced, False});
    s.push_back({"PreparaPesquisaOP_NCONF", "OP_NCONF", "Pesquisa de Danos por não conformidade", "COD_NCONF",
                 {c("Código", "COD_NCONF", 80), c("Descrição", "DESC_NCONF", 500)}, 1, Forced, False});
    // The key numcoleta is the second column, after COD_ENTRADA, so the 1 lands on Coleta, the key
    // itself.
    s.push_back({"PreparaPesquisaOP_ENTPNEU", "OP_ENTPNEU", "Pesquisa de Entrada de Pneus", "numcoleta",
                 {c("Entrada", "COD_ENTRADA", 80), c("Coleta", "numcoleta", 80), c("Cliente", "COD_Cli", 80),
                  c("Cód. Cliente", "COD_Cli", 80)},
                 1, Forced, False});
    s.push_back({"PreparaPesquisaOP_TAB_CUS", "OP_TAB_CUS", "Pesquisa de Vigência de Custo", "COD_TAB",
                 {c("Código", "COD_TAB", 80), c("Descrição", "DESCRICAO", 500)}, 1, Forced, False});
    // The search name ends in OP_OPERACAO while the table string is OP_CADOPERACAO. Callers look
    // the row up by the former, and the latter names the source.
    s.push_back({"PreparaPesquisaOP_OPERACAO", "OP_CADOPERACAO", "Pesquisa de Operação", "COD_OPERACAO",
                 {c("Código", "COD_OPERACAO", 80), c("Descrição", "DESCRICAO", 500)}, 1, Forced, False,
                 Extra::FitColumns});
    s.push_back({"PreparaPesquisaOP_FORNECEDMP", "OP_FORNECEDMP", "Pesquisa de Fornecedor MP", "COD_FORNECEDMP",
                 {c("Código", "COD_FORNECEDMP", 80), c("Descrição", "DESCRICAO", 500)}, 1, Forced, False});
    s.push_back({"PreparaPesquisaOP_PROCESSO", "OP_PROCESSO", "Pesquisa de Processos Chão de Fábrica", "COD_PROCESSO",
                 {c("Código", "COD_PROCESSO", 80), c("Processo", "DESC_PROCESSO", 500)}, 1, Forced, False});
    s.push_back({"PreparaPesquisaOP_TPBORRA", "OP_TPBORRA", "Pesquisa de Tipo de Borracha Chão de Fábrica", "COD_BORRA",
                 {c("Código", "COD_BORRA", 80), c("Borracha", "DESC_BORRA", 500)}, 1, Forced, False});
    s.push_back({"PreparaPesquisaOP_TPPNEU", "OP_TPPNEU", "Pesquisa de Tipo de Pneu Chão de Fábrica", "COD_TP",
                 {c("Código", "COD_TP", 80), c("Tipo de Pneu", "DESC_TP", 500)}, 1, Forced, False});
    s.push_back({"PreparaPesquisaSIESTOBS", "SIESTOBS", "Pesquisa Observação Padrão", "codigo_obs",
                 {c("Código", "codigo_obs", 70), c("Observação", "desc_obs", 400), c("Obs. Fisco", "obs_fisco", 250)},
                 1, Forced, False});
    // SIBANCOS is a separate table from the SIESTBAN bank register further down. The two rows
    // share only their subject.
    s.push_back({"PreparaPesquisaSIBANCOS", "SIBANCOS", "Pesquisa de Bancos", "COD_BANCO",
                 {c("Código", "COD_BANCO", 70), c("Banco", "DESC_BANC", 500)}, 1, Forced, False});
    s.push_back({"PreparaPesquisaSIRBDOC", "SIRBDOC", "Pesquisa de Documentos", "CODIGO_DOC",
                 {c("Código", "Codigo_DOC", 70), c("Documento", "DESC_DOC", 350), c("Cedente", "CEDENTE", 150)},
                 1, Forced, False});
    s.push_back({"PreparaPesquisaSIRBMOV", "SIRBMOV", "Pesquisa de Fatura", "codigo_rb",
                 {c("Fatura", "codigo_rb", 80), c("Cliente", "cod_cli", 70), c("Valor", "valor", 100),
                  c("Valor Pago", "vr_pago", 100), c("Valor Nominal", "vr_nominal", 100)},
                 1, Forced, False});
    s.push_back({"PreparaPesquisaSITPDOC", "SITPDOC", "Pesquisa de Tipo de Baixa", "CODIGO_TDC",
                 {c("Código", "CODIGO_TDC", 70), c("Descrição", "desc_tdc", 350), c("Status", "STATUS_TDC", 60),
                  c("Tipo Lanç.", "TP_LC_CT", 80)},
                 1, Forced, False});
    // The name ends in NOSSONUMERO while the table is COBRANCA. The key NOSSO_NUME is the first
    // column, so the 1 selects Duplicata.
    s.push_back({"PreparaPesquisaCOBRANCANOSSONUMERO", "COBRANCA", "Pesquisa de Boletos pelo Nosso Número", "NOSSO_NUME",
                 {c("Nosso Número", "NOSSO_NUME", 120), c("Duplicata", "NUM_DUP", 90), c("Cliente", "CODCLI_DUP", 60),
                  c("Nome", "NOME_CLI", 220), c("Valor", "VALOR_DUP", 90), c("Emissão", "DATA_DUP", 80),
                  c("Vencimento", "VENC_DUP", 80)},
                 1, Forced, Passed});
    s.push_back({"PreparaPesquisaCIAP", "ciapcad", "Pesquisa do Ativo Imobilizado", "COD_CIAP",
                 {c("Código", "cod_ciap", 80), c("Descrição", "descricao", 400), c("Conta", "COD_CTA", 150)}, 1,
                 Forced, False});
    s.push_back({"PreparaPesquisaTABAJUST", "TABAJUST", "Pesquisa de Código de Ajustes", "COD_AJUST",
                 {c("Código", "COD_AJUST", 100), c("Descrição", "DESC_AJUST", 400), c("Anexo", "ANEXO", 80),
                  c("Valor", "VAL_AJUST", 80)},
                 1, Forced, False});
    s.push_back({"PreparaPesquisaCTHISTOR", "CTHISTOR", "Pesquisa de Histórico Contábeis", "CODIGO_HIS",
                 {c("Código", "codigo_his", 80), c("Histórico", "desc_his", 600)}, 1, Forced, False});
    s.push_back({"PreparaPesquisaCTContas", "CTCONTAS", "Pesquisa de Plano de Contas", "CODIGO_CT",
                 {c("Código", "CODIGO_CT", 150), c("Descrição", "DESC_CT", 550)}, 1, Forced, False});
    // One of only two rows with 0, which here lands on Código itself. The other is
    // PesquisaImpostoSiteCupom.
    s.push_back({"PreparaPesquisaCTLANCAM", "CTLANCAM", "Pesquisa de Lançamentos Contábeis", "CODIGO_LC",
                 {c("Código", "codigo_lc", 80), c("Data", "data_lc", 80), c("Crédito", "credito_lc", 150),
                  c("Débito", "debito_lc", 150)},
                 0, User, False});
    // Counting Código 0 and ST 1, the 2 lands on Condição, the payment-term name.
    s.push_back({"PreparaPesquisaCondicaoPagamento", "SIESTCPG", "Pesquisa de Condições de Pagamento", "Codigo_CPG",
                 {c("Código", "Codigo_CPG", 60), c("ST", "STATUS", 30), c("Condição", "nome_CPG", 250),
                  c("Fixo", "FIXO_CPG", 40), c("Parcelas", "parc_cpg", 60), c("Dia Fixo", "diaf_cpg", 60),
                  c("1º Dia", "dia1_CPG", 50), c("2º Dia", "dia2_CPG", 50), c("3º Dia", "dia3_CPG", 50),
                  c("4º Dia", "dia4_CPG", 50)},
                 2, Forced, False});
    s.push_back({"PreparaPesquisaCONTRIBUINTES", "CONTRIBUINTE", "Pesquisa de Contribuintes", "Codigo",
                 {c("Código", "codigo", 60), c("Nome", "nome_con", 250), c("Endereço", "end_con", 200),
                  c("Nº", "numero_con", 50), c("Bairro", "bairro_con", 120), c("Cidade", "cidade_con", 150),
                  c("Contribuição", "vr_contrib", 90), c("Fone", "fone_con", 100)},
                 1, Forced, False});
    s.push_back({"PreparaPesquisaSIMOTOR", "SIMOTOR", "Pesquisa de Motorista", "codigo_mot",
                 {c("Código", "codigo_mot", 70), c("Nome", "nome_mot", 500)}, 1, Forced, False});
    s.push_back({"PreparaPesquisaSiestpro", "SIESTPRO", "Pesquisa de Consultor/Promotor/Coletador", "Codigo_pro",
                 {c("Código", "Codigo_pro", 70), c("Nome", "nome_pro", 300), c("Cidade", "cidade_pro", 180),
                  c("Fone", "fone_pro", 100)},
                 1, Forced, False});
    // This row and the next spell Gropo in their names. findSearch is only handed a name to
    // compare, so callers must use this exact spelling.
    s.push_back({"PreparaPesquisaGropoEmpresa", "SIGRUEMP", "Pesquisa de Grupos de Empresas", "Codigo_emp",
                 {c("Código", "Codigo_emp", 70), c("Descrição", "DESC_EMP", 400), c("Desconto", "Desconto", 80)}, 1,
                 Forced, False, Extra::FitColumns});
    s.push_back({"PreparaPesquisaGropoProdutos", "SIGRUPO", "Pesquisa de Grupos de Produtos", "Codigo_gru",
                 {c("Código", "Codigo_GRU", 90), c("Descrição", "DESC_GRU", 500)}, 1, Forced, False});
    // As in the Condição and Cliente rows, the ST column sits at index 1, so the 2 reaches
    // Descrição.
    s.push_back({"PreparaPesquisaItem", "ITEM", "Pesquisa de Tipo de Itens", "coditem",
                 {c("Código", "coditem", 100), c("ST", "STATUS_ITM", 25), c("Descrição", "DESCRICAO", 300),
                  c("Unid.", "UNIDADE", 40), c("Origem", "CDTRIBI", 45), c("CST", "CODTRIBUT", 40),
                  c("Nº Original", "DESCNUM", 120), c("Grupo", "GRUPO", 80), c("Desc. Grupo", "desc_gru", 200),
                  c("Saldo", "SALATUAL", 80), c("Preço Venda", "Vendanorm", 90), c("NCM", "Cod_NCM", 80)},
                 2, Forced, Passed});
    s.push_back({"PreparaPesquisaSINFENT2", "SINFENT2", "Pesquisa de Nota Fiscal Emissão Terceiros", "CODIGO_NF",
                 {c("Código", "CODIGO_NF", 70), c("Número", "NUMERO_NF", 80), c("Série", "serie_nf", 40),
                  c("Modelo", "MODELO_ENT", 45), c("Emissão", "DATA_NF", 80), c("Entrada", "DT_ENT_NF", 80),
                  c("Fornecedor", "CODIGO_FOR", 70), c("Nome", "NOME_FOR", 250), c("Cidade", "CIDADE_FOR", 150),
                  c("Estado", "ESTADO_FOR", 50), c("Total", "VRTOT_NF", 90), c("TM", "CODIGO_TM", 50),
                  c("Tipo de Movimento", "DESC_TM", 200)},
                 1, User, False});
    s.push_back({"PreparaPesquisaSIFICMED", "SIFICMED", "Pesquisa de Medida de Pneus", "Codigo_med",
                 {c("Código", "codigo_med", 80), c("Medida", "nome_med", 500)}, 1, Forced, False});
    s.push_back({"PreparaPesquisaSCOTACAO", "SCOTACAO", "Pesquisa de Cotação de Mercadorias", "COD_COT",
                 {c("Cotação", "COD_COT", 80), c("Data", "DATA_COT", 90), c("Status", "STATUS_COT", 60)}, 1, Forced,
                 False});
    s.push_back({"PreparaPesquisaSIFICMOD", "SIFICMOD", "Pesquisa de Modelo de Pneus", "CODIGO_MOD",
                 {c("Código", "CODIGO_MOD", 80), c("Modelo", "nome_MOD", 500)}, 1, Forced, Passed});
    s.push_back({"PreparaPesquisaSIFICPRO", "SIFICPRO", "Pesquisa de Processo de Recape", "CODIGO_PRO",
                 {c("Código", "CODIGO_PRO", 80), c("Processo", "NOME_PRO", 500)}, 1, Forced, False});
    // The key text joins codigo_crt and serie_crt with ';', and both are shown as the first two
    // columns. The 1 is therefore Série.
    s.push_back({"PreparaPesquisaSICRTC", "SICRTC", "Pesquisa de Conhecimento Transporte", "codigo_crt;serie_crt",
                 {c("Número", "codigo_crt", 70), c("Série", "serie_crt", 40), c("Natureza da Carga", "NAT_CARGA", 150),
                  c("Data", "DATA_CRT", 80), c("Remetente", "REMETENTE", 70), c("Nome Remetente", "NOME_REM", 200),
                  c("Destinatário", "DESTINATA", 70), c("Nome Destinatário", "NOME_DEST", 200),
                  c("Valor", "VALOR", 90)},
                 1, User, False});
    // The only row that uses ForcedWithCondition. Its two-part key codigo_nf;serie_nf sits in
    // columns 1 and 2 behind Canc., so the 1 lands on Número.
    s.push_back({"PreparaPesquisaSINF", "SINF", "Pesquisa de Nota Fiscal Emissão Própria", "codigo_nf;serie_nf",
                 {c("Canc.", "NF_CAN", 40), c("Número", "codigo_nf", 70), c("Série", "serie_nf", 40),
                  c("Mensagem", "MENSAGEM", 150), c("Emissão", "DATA_NF", 80), c("Saída", "dt_sai", 80),
                  c("Cliente", "CODIGO_CLI", 60), c("Nome", "NOME_CLI", 220), c("Cidade", "CIDADE_CLI", 150),
                  c("Estado", "ESTADO_CLI", 50), c("Total", "VRTOTAL_NF", 90), c("TM", "NATOPER_NF", 50),
                  c("Tipo de Movimento", "DESC_TM", 200), c("Placa", "PLACA_nf", 80)},
                 1, AdvancedMode::ForcedWithCondition, False});
    // Declared once because the two SINFSERV rows below show the same grid. Editing this list
    // changes both of them.
    const std::vector<Column> serviceColumns{c("Registro", "no_reg", 70),  c("Emissão", "DATA_NF", 80),
                                             c("Cliente", "CODIGO_CLI", 60), c("Nome", "NOME_CLI", 300),
                                             c("Total", "VRTOTAL_NF", 90), c("Canc.", "NF_CAN", 40)};
    // The two SINFSERV rows match in table, title, key, columns, number, mode and flag. Only their
    // names and their Extra tell them apart: DateRange here, KeepCondition in the next row.
    s.push_back({"PreparaPesquisaSINFSERV", "SINFSERV", "Pesquisa de Nota Fiscal Serviço", "NO_REG", serviceColumns, 1,
                 Forced, Passed, Extra::DateRange});
    s.push_back({"PreparaPesquisaSINFSERV_KVZUNO", "SINFSERV", "Pesquisa de Nota Fiscal Serviço", "NO_REG",
                 serviceColumns, 1, Forced, Passed, Extra::KeepCondition});
    // The only row whose name lacks the PreparaPesquisa prefix, so callers must pass
    // PesquisaImpostoSiteCupom. With a single 700-wide column, 0 is the only index.
    s.push_back({"PesquisaImpostoSiteCupom", "IMPCPSIT", "Pesquisa Tabela Imposto Cupom", "URL_SITE",
                 {c("Site", "URL_SITE", 700)}, 0, User, Passed});
    // Takes DateRange like PreparaPesquisaSINFSERV. Its 1, counted from 0, lands on the NFS-e
    // number column.
    s.push_back({"PreparaPesquisaSINFES", "SINFES", "Pesquisa de Nota Fiscal Serviço Eletrônica", "NO_REG",
                 {c("Registro", "NO_REG", 70), c("NFS-e", "NO_NFES", 70), c("Emissão", "DATA_NF", 80),
                  c("Cliente", "CODIGO_CLI", 60), c("Nome", "NOME_CLI", 220), c("Total", "VRTOTAL_NF", 90),
                  c("Líquido", "VR_LIQUIDO", 90), c("RPS", "NO_RPS", 60), c("Série RPS", "serie_rps", 50),
                  c("Cidade", "CIDADE_CLI", 150), c("Estado", "ESTADO_CLI", 50), c("ISS", "VRISS_NF", 80),
                  c("Protocolo", "PROTOCOLO", 150)},
                 1, Forced, Passed, Extra::DateRange});
    // Reads SINFES like the row above but leaves out the Registro column while keeping NO_REG as
    // key, so its 1 lands on Emissão. It takes KeepCondition where the row above takes DateRange.
    s.push_back({"PreparaPesquisaNFSERV_ZUNO", "SINFES", "Pesquisa de Nota Fiscal Serviço ", "NO_REG",
                 {c("NFS-e", "NO_NFES", 70), c("Emissão", "DATA_NF", 80), c("Cliente", "CODIGO_CLI", 60),
                  c("Nome", "NOME_CLI", 220), c("Total", "VRTOTAL_NF", 90), c("Líquido", "VR_LIQUIDO", 90),
                  c("RPS", "NO_RPS", 60), c("Série RPS", "serie_rps", 50), c("Cidade", "CIDADE_CLI", 150),
                  c("Estado", "ESTADO_CLI", 50), c("ISS", "VRISS_NF", 80), c("Protocolo", "PROTOCOLO", 150)},
                 1, Forced, Passed, Extra::KeepCondition});
    // The name says SIPIVENDA but the table is SIPVENDA. Callers use the name, and the table
    // string names the source. The 1 lands on the DAV column after Canc.
    s.push_back({"PreparaPesquisaSIPIVENDA", "SIPVENDA", "Pesquisa de DAV (Documento Auxiliar de Venda)", "codigo_pve",
                 {c("Canc.", "dav_can", 40), c("DAV", "codigo_pve", 80), c("Data", "DATA_pve", 80),
                  c("Cliente", "CDCLI_PVE", 60), c("Nome", "NOME_CLI", 250), c("Cidade", "CIDADE_CLI", 150),
                  c("Estado", "ESTADO_CLI", 50), c("Total", "total", 90), c("TM", "COD_TM_PVE", 50),
                  c("Tipo de Movimento", "DESC_TM", 200)},
                 1, User, False});
    s.push_back({"PreparaPesquisaSIOPRODU", "SIOPRODU", "Pesquisa de Ordem Produção", "CODIGO_OPD",
                 {c("Ordem", "CODIGO_OPD", 80), c("Produto", "CDPRO_OPD", 120), c("Data", "DATA_OPD", 80),
                  c("Cliente", "CODCLI_OPD", 70)},
                 1, User, Passed});
    s.push_back({"PreparaPesquisaPedidoVendedorWeb", "INTEGRACAO_COLABORADORES", "Pesquisa de Pedidos Vendedores WEB",
                 "INTEGRACAO_ID",
                 {c("Código", "INTEGRACAO_ID", 80), c("Nome", "NOME", 300), c("e-mail", "EMAIL", 250),
                  c("Telefone", "TELEFONE", 100)},
                 1, Forced, Passed});
    // The second SIESTTRA row. Compared with PreparaPesquisaTransportador it drops ST, UF Placa,
    // Bairro, CEP and e-mail, adds CNPJ, and takes the true flag.
    s.push_back({"PreparaPesquisaSIESTTRA", "SIESTTRA", "Pesquisa de Transportador", "CODIGO_tra",
                 {c("Código", "CODIGO_tra", 60), c("Nome", "NOME_tra", 250), c("Placa", "placa_TRA", 80),
                  c("Cidade", "CIDADE_TRA", 150), c("Estado", "ESTADO_TRA", 50), c("Endereço", "END_TRA", 200),
                  c("Fone", "fone_TRA", 100), c("CNPJ", "cgc_TRA", 120)},
                 1, Forced, Passed});
    s.push_back({"PreparaPesquisaSIESTBAN", "SIESTBAN", "Pesquisa de Cadastro de Bancos", "CODIGO_BAN",
                 {c("Código", "CODIGO_BAN", 70), c("Banco", "NOME_BAN", 400), c("Conta", "CONTA_CT", 150)}, 1, Forced,
                 Passed});
    s.push_back({"PreparaPesquisaSIESTUNI", "SIESTUNI", "Pesquisa de Unidade de Medida", "CODIGO_UNI",
                 {c("Código", "CODIGO_UNI", 70), c("Unidade", "NOME_UNI", 400), c("Fraciona", "FRAC_UNI", 70)}, 1,
                 Forced, Passed});
    s.push_back({"PreparaPesquisaUCTABUSERS", "UCTABUSERS", "Pesquisa de Usuários", "UCIDUSER",
                 {c("Código", "UCIDUSER", 70), c("Nome", "UCUSERNAME", 250), c("Login", "UCLOGIN", 150),
                  c("e-mail", "UCEMAIL", 250)},
                 1, Forced, False});
    // In this row and the other M rows that end the list, the key and the column use the same
    // plain Codigo text, unlike the suffixed names elsewhere.
    s.push_back({"PreparaPesquisaMTPMPNEU", "MTPMPNEU", "Pesquisa de Movimentação", "Codigo",
                 {c("Código", "Codigo", 70), c("Nome", "Nome", 400), c("Tipo", "Tipo", 80)}, 1, Forced, False});
    s.push_back({"PreparaPesquisaSIESTRPA", "SIESTRPA", "Pesquisa de Guia RPA", "CODIGO_RPA",
                 {c("RPA", "CODIGO_RPA", 70), c("Transportador", "CODTRA_RPA", 80), c("Nome", "NOME_TRA", 220),
                  c("Data", "DATA_RPA", 80), c("Valor", "VRRPA", 80), c("INSS", "VRINSS", 70), c("SENAT", "VRSENAT", 70),
                  c("IR", "DESC_IR", 70), c("Serviço", "SERVICO1", 200)},
                 1, Forced, False});
    s.push_back({"PreparaPesquisaMPOSPNEU", "MPOSPNEU", "Pesquisa de Posição Pneu", "Codigo",
                 {c("Código", "Codigo", 70), c("Nome", "Nome", 400)}, 1, Forced, False});
    s.push_back({"PreparaPesquisaMVeiculo", "MVEICULO", "Pesquisa de Veículo", "Codigo",
                 {c("Código", "Codigo", 70), c("Placa", "Placa", 80), c("Nome", "Nome", 250),
                  c("Renavam", "Renavam", 110), c("Marca", "Marca", 120), c("Cor", "Cor", 80),
                  c("Ano Fabr.", "Ano_Fabric", 70)},
                 1, Forced, False});
    // MPNEUS shows the code fields COD_MOD and COD_MED under Modelo and Medida, where OP_CADPNEU
    // shows Desc_ fields for the same headings.
    s.push_back({"PreparaPesquisaMPneus", "MPNEUS", "Pesquisa de Pneus", "Codigo",
                 {c("Código", "Codigo", 70), c("Nome", "Nome", 250), c("Modelo", "COD_MOD", 80),
                  c("Medida", "COD_MED", 80), c("Fabricação", "DT_FAB", 80), c("Nº Série", "NO_SERIE", 120)},
                 1, Forced, False});
    // Only the static in searchCatalogue calls this builder, and buildCatalogue is local to this
    // file, so it runs at most once per program.
    return s;
}

}  // namespace

// Builds the catalogue on the first call and keeps it until exit. C++ initialises the local static
// once even when first calls race, and nothing here changes the vector afterwards, so the
// reference and any pointer into it stay valid.
const std::vector<SearchDefinition>& searchCatalogue() {
    static const std::vector<SearchDefinition> catalogue = buildCatalogue();
    return catalogue;
}

// Scans in catalogue order, comparing each name with store::equalsNoCase, and returns the first
// match. Returns nullptr when nothing matches, so callers must check the result before using it.
const SearchDefinition* findSearch(std::string_view name) {
    for (const auto& search : searchCatalogue())
        if (store::equalsNoCase(search.name, name)) return &search;
    return nullptr;
}

}  // namespace lookup
