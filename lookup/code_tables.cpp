// The fixed code lists some searches show instead of a table: the ICMS and PIS/COFINS situation
// codes, the EFD-Contribuições credit tables and the state's ICMS revenue codes.
#include "lookup/pesquisa_geral.h"
#include "store/text.h"

namespace lookup {

namespace {

std::vector<CodeTable> buildCodeTables() {
    std::vector<CodeTable> t;
    t.push_back({"PreparaPesquisaCST_ICMS", "Pesquisa CST ICMS", 2, 50, 650,
                 {
                     {"00", "Tributada Integralmente"},
                     {"10", "Tributada e com cobrança de ICMS por subtituição tributária"},
                     {"20", "Com redução de base de cálculo"},
                     {"30", "Isenta ou não tributada e com cobrança do ICMS por substituição tributária;"},
                     {"40", "Isenta"},
                     {"41", "Não tributada"},
                     {"50", "Suspensão"},
                     {"51", "Diferimento"},
                     {"60", "ICMS cobrado anteriormente por substituição tributária"},
                     {"70", "Com redução de base de cálculo e cobrança do ICMS por substituição tributária"},
                     {"90", "Outros"},
                 }});
    t.push_back({"PreparaPesquisaCST_PIS", "Pesquisa CST PIS/COFINS", 2, 50, 650,
                 {
                     {"01", "Operação Tributável com Alíquota Básica"},
                     {"02", "Operação Tributável com Alíquota Diferenciada"},
                     {"03", "Operação Tributável com Alíquota por Unidade de Medida de Produto"},
                     {"04", "Operação Tributável Monofásica - Revenda a Alíquota Zero"},
                     {"05", "Operação Tributável por Substituição Tributária"},
                     {"06", "Operação Tributável a Alíquota Zero"},
                     {"07", "Operação Isenta da Contribuição"},
                     {"08", "Operação sem Incidência da Contribuição"},
                     {"09", "Operação com Suspensão da Contribuição"},
                     {"49", "Outras Operações de Saída"},
                     {"50", "Operação com Direito a Crédito - Vinculada Exclusivamente a Receita Tributada no Mercado Interno"},
                     {"51", "Operação com Direito a Crédito - Vinculada Exclusivamente a Receita Não Tributada no Mercado Interno"},
                     {"52", "Operação com Direito a Crédito - Vinculada Exclusivamente a Receita de Exportação"},
                     {"53", "Operação com Direito a Crédito - Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno"},
                     {"54", "Operação com Direito a Crédito - Vinculada a Receitas Tributadas no Mercado Interno e de Exportação"},
                     {"55", "Operação com Direito a Crédito - Vinculada a Receitas Não-Tributadas no Mercado Interno e de Exportação"},
                     {"56", "Operação com Direito a Crédito - Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno, e de Exportação"},
                     {"60", "Crédito Presumido - Operação de Aquisição Vinculada Exclusivamente a Receita Tributada no Mercado Interno"},
                     {"61", "Crédito Presumido - Operação de Aquisição Vinculada Exclusivamente a Receita Não-Tributada no Mercado Interno"},
                     {"62", "Crédito Presumido - Operação de Aquisição Vinculada Exclusivamente a Receita de Exportação"},
                     {"63", "Crédito Presumido - Operação de Aquisição Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno"},
                     {"64", "Crédito Presumido - Operação de Aquisição Vinculada a Receitas Tributadas no Mercado Interno e de Exportação"},
                     {"65", "Crédito Presumido - Operação de Aquisição Vinculada a Receitas Não-Tributadas no Mercado Interno e de Exportação"},
                     {"66", "Crédito Presumido - Operação de Aquisição Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno, e de Exportação"},
                     {"67", "Crédito Presumido - Outras Operações"},
                     {"70", "Operação de Aquisição sem Direito a Crédito"},
                     {"71", "Operação de Aquisição com Isenção"},
                     {"72", "Operação de Aquisição com Suspensão"},
                     {"73", "Operação de Aquisição a Alíquota Zero"},
                     {"74", "Operação de Aquisição sem Incidência da Contribuição"},
                     {"75", "Operação de Aquisição por Substituição Tributária"},
                     {"98", "Outras Operações de Entrada"},
                     {"99", "Outras Operações"},
                 }});
    t.push_back({"PreparaPesquisaEFD_PIS_COF_Tabela_4_3_7", "Pesquisa Base de Cálculo do Crédito - Tabela 4.3.7", 2, 50,
                 650,
                 {
                     {"01", "Aquisição de bens para revenda"},
                     {"02", "Aquisição de bens utilizados como insumo"},
                     {"03", "Aquisição de serviços utilizados como insumo"},
                     {"04", "Energia elétrica e térmica, inclusive sob a forma de vapor"},
                     {"05", "Aluguéis de prédios"},
                     {"06", "Aluguéis de máquinas e equipamentos"},
                     {"07", "Armazenagem de mercadoria e frete na operação de venda"},
                     {"08", "Contraprestações de arrendamento mercantil"},
                     {"09", "Máquinas, equipamentos e outros bens incorporados ao ativo imobilizado (crédito sobre "
                            "encargos de depreciação)"},
                     {"10", "Máquinas, equipamentos e outros bens incorporados ao ativo imobilizado (crédito com base "
                            "no valor de aquisição)"},
                     {"11", "Amortização e Depreciação de edificações e benfeitorias em imóveis"},
                     {"12", "Devolução de Vendas Sujeitas à Incidência Não-Cumulativa"},
                     {"13", "Outras Operações com Direito a Crédito"},
                     {"14", "Atividade de Transporte de Cargas – Subcontratação"},
                     {"15", "Atividade Imobiliária – Custo Incorrido de Unidade Imobiliária"},
                     {"16", "Atividade Imobiliária – Custo Orçado de unidade não concluída"},
                     {"17", "Atividade de Prestação de Serviços de Limpeza, Conservação e Manutenção – vale-transporte, "
                            "vale-refeição ou vale-alimentação, fardamento ou uniforme"},
                     {"18", "Estoque de abertura de bens"},
                 }});
    t.push_back({"PreparaPesquisaIndicadorNatReceita", "Pesquisa Indicador Natureza da Receita", 2, 100, 690,
                 {
                     {"00", "Operações de vendas, com ônus suportado pelo estabelecimento vendedor; "},
                     {"01", "Operações de vendas, com ônus suportado pelo adquirente; "},
                     {"02", "Operações de compras (bens para revenda, matérias-prima e outros produtos, geradores de "
                            "crédito); "},
                     {"03", " Operações de compras (bens para revenda, matérias-prima e outros produtos, não geradores "
                            "de crédito);"},
                     {"04", "Transferência de produtos acabados entre estabelecimentos da pessoa jurídica; "},
                     {"05", "Transferência de produtos em elaboração entre estabelecimentos da pessoa jurídica; "},
                     {"09", "Outras."},
                 }});
    t.push_back({"PreparaPesquisaNaturezaBaseCredito", "Pesquisa Natureza Base de Crédito", 2, 100, 690,
                 {
                     {"01", "Aquisição de bens para revenda; "},
                     {"02", "Aquisição de bens utilizados como insumo; "},
                     {"03", "Aquisição de serviços utilizados como insumo;"},
                     {"07", "Armazenagem de mercadoria e frete na operação de venda; "},
                     {"13", "Outras Operações com Direito a Crédito;"},
                     {"14", "Atividade de Transporte de Cargas – Subcontratação."},
                 }});
    t.push_back({"PreparaPesquisaCodigoReceita", "Pesquisa Código da Receita", 5, 120, 650,
                 {
                     {"1016", "ICMS Minerais"},
                     {"1024", "ICMS Cimento"},
                     {"1032", "ICMS Combustíveis e Lubrificantes"},
                     {"1040", "ICMS Energia Elétrica"},
                     {"1057", "ICMS Comunicação"},
                     {"1065", "ICMS Transporte"},
                     {"1073", "ICMS Bebidas"},
                     {"1081", "ICMS Fumo"},
                     {"1099", "ICMS Veículos"},
                     {"1107", "ICMS Autopeças"},
                     {"1115", "ICMS Produtos Farmacêuticos"},
                     {"1123", "ICMS Material de Construção"},
                     {"1131", "ICMS Alimentos"},
                     {"1149", "ICMS Comércio Atacadista"},
                     {"1156", "ICMS Comércio Varejista"},
                     {"1164", "ICMS Prestação de Serviços"},
                     {"1198", "ICMS Siderurgia e Metalurgia"},
                     {"1206", "ICMS Agropecuária"},
                     {"1214", "ICMS Indústria - Outros"},
                     {"1750", "Dep. Administrativa Judicial - ICMS"},
                     {"1826", "Multa Isolada de ICMS - Demais"},
                     {"2022", "ICMS Subst. Trib. - Cimento"},
                     {"2048", "ICMS Subst. Trib. - Combustíveis e Lubrificantes"},
                     {"2055", "ICMS Subst. Trib. - Bebidas"},
                     {"2063", "ICMS Subst. Trib. - Fumo"},
                     {"2071", "ICMS Subst. Trib. - Veículos"},
                     {"2089", "ICMS Subst. Trib. - Autopeças"},
                     {"2097", "ICMS Subst. Trib. - Produtos Farmacêuticos"},
                     {"2105", "ICMS Subst. Trib. - Material de Construção"},
                     {"2113", "ICMS Subst. Trib. - Alimentos"},
                     {"2121", "ICMS Subst. Trib. - Pneumáticos"},
                     {"2139", "ICMS Subst. Trib. - Tintas e Vernizes"},
                     {"2147", "ICMS Subst. Trib. - Material de Limpeza"},
                     {"2154", "ICMS Subst. Trib. - Cosméticos e Perfumaria"},
                     {"2162", "ICMS Subst. Trib. - Outros"},
                     {"2204", "ICMS Subst. Trib. Transporte"},
                     {"2212", "ICMS Subst. Trib. Comunicação"},
                     {"2220", "ICMS Subst. Trib. Energia Elétrica"},
                     {"2436", "Multa isolada de ICMS - Artigo 55 LEI 6763/75"},
                     {"3012", "ICMS - Diferencial de Alíquota"},
                     {"3053", "Fundo de Erradicação da Miséria - Fem por apuração"},
                     {"3061", "ICMS - Antecipação do Imposto"},
                     {"3079", "ICMS - Simples Nacional"},
                     {"3087", "ICMS - Operação Interestadual"},
                     {"3095", "Fundo de Erradicação da Miséria - Fem por apuração"},
                     {"3103", "ICMS - Parcelamento"},
                     {"3129", "ICMS - Reparcelamento"},
                     {"3137", "ICMS - Denúncia Espontânea"},
                     {"3145", "ICMS - Auto de Infração"},
                     {"3152", "ICMS - Dívida Ativa"},
                     {"3160", "ICMS - Estorno de Crédito"},
                     {"3178", "ICMS - Mercadoria em Trânsito"},
                     {"3186", "ICMS Outros - Importação"},
                     {"3194", "ICMS - Ativo Permanente"},
                     {"3202", "ICMS - Uso e Consumo"},
                     {"3210", "ICMS - Serviço de Transporte Interestadual"},
                     {"3228", "ICMS - Regime Especial"},
                     {"3236", "ICMS - Leilão"},
                     {"3244", "ICMS - Arrematação Judicial"},
                     {"3251", "ICMS - Produtor Rural"},
                     {"3269", "ICMS - Contribuinte Não Inscrito"},
                     {"3277", "ICMS - Diferimento Encerrado"},
                     {"3285", "ICMS - Saída de Mercadoria sem Documento"},
                     {"3293", "ICMS - Outros"},
                     {"3301", "ICMS - Importação Correios"},
                 }});
    return t;
}

}  // namespace

const std::vector<CodeTable>& codeTables() {
    static const std::vector<CodeTable> tables = buildCodeTables();
    return tables;
}

const CodeTable* findCodeTable(std::string_view name) {
    for (const auto& table : codeTables())
        if (store::equalsNoCase(table.name, name)) return &table;
    return nullptr;
}

}  // namespace lookup
