// The fixed code lists some searches show instead of a table: the ICMS and PIS/COFINS situation
// codes, the EFD-Contribuições credit tables and the state's ICMS revenue codes.
#include "lookup/pesquisa_geral.h"
#include "store/text.h"

namespace lookup {

namespace {

// The state's ICMS revenue codes, in the ERP's order. A clerk picks a code by its description,
// so a description is shown only where a source stands behind it (named in `fonte`); the others
// stay empty rather than filled with a plausible guess. The state's own published table of these
// codes could not be found in the public material we consulted; a text added here names its source.
constexpr std::string_view kListaDoErp = "textos da própria lista de códigos de receita do ERP";
// Each entry holds the code, the description shown beside it and the source behind that
// description, and an entry with no source keeps its description empty. buildCodeTables copies
// only the code and the description into the revenue-code lookup, in this order. The grid
// therefore lists the codes exactly as they stand here, and a blank description shows as an empty
// cell next to its code. A description added here comes with its source, as kListaDoErp is for the
// described ones.
const std::vector<CodigoReceita> kCodigosReceita = {
    {"1016", "ICMS Minerais", kListaDoErp},
    {"1024", "ICMS Cimento", kListaDoErp},
    {"1032", "", {}},
    {"1040", "", {}},
    {"1057", "", {}},
    {"1065", "", {}},
    {"1073", "", {}},
    {"1081", "", {}},
    {"1099", "", {}},
    {"1107", "", {}},
    {"1115", "", {}},
    {"1123", "", {}},
    {"1131", "", {}},
    {"1149", "", {}},
    {"1156", "", {}},
    {"1164", "", {}},
    {"1198", "", {}},
    {"1206", "", {}},
    {"1214", "ICMS Indústria - Outros", kListaDoErp},
    {"1750", "Dep. Administrativa Judicial - ICMS", kListaDoErp},
    {"1826", "Multa Isolada de ICMS - Demais", kListaDoErp},
    {"2022", "ICMS Subst. Trib. - Cimento", kListaDoErp},
    {"2048", "", {}},
    {"2055", "", {}},
    {"2063", "", {}},
    {"2071", "", {}},
    {"2089", "", {}},
    {"2097", "", {}},
    {"2105", "", {}},
    {"2113", "", {}},
    {"2121", "", {}},
    {"2139", "", {}},
    {"2147", "", {}},
    {"2154", "", {}},
    {"2162", "", {}},
    {"2204", "", {}},
    {"2212", "", {}},
    {"2220", "ICMS Subst. Trib. Energia Elétrica", kListaDoErp},
    {"2436", "Multa isolada de ICMS - Artigo 55 LEI 6763/75", kListaDoErp},
    {"3012", "", {}},
    {"3053", "Fundo de Erradicação da Miséria - Fem por apuração", kListaDoErp},
    {"3061", "", {}},
    {"3079", "ICMS - Simples Nacional", kListaDoErp},
    {"3087", "", {}},
    {"3095", "Fundo de Erradicação da Miséria - Fem por apuração", kListaDoErp},
    {"3103", "", {}},
    {"3129", "", {}},
    {"3137", "", {}},
    {"3145", "", {}},
    {"3152", "", {}},
    {"3160", "", {}},
    {"3178", "", {}},
    {"3186", "ICMS Outros - Importação", kListaDoErp},
    {"3194", "", {}},
    {"3202", "", {}},
    {"3210", "", {}},
    {"3228", "", {}},
    {"3236", "", {}},
    {"3244", "", {}},
    {"3251", "", {}},
    {"3269", "", {}},
    {"3277", "", {}},
    {"3285", "", {}},
    {"3293", "", {}},
    {"3301", "ICMS - Importação Correios", kListaDoErp},
};

// Builds every code list once, for codeTables to keep. Each table is its search name, the window
// title, three numbers and the rows as code and description pairs. findCodeTable and
// PreparaPesquisaCodigos match the search name ignoring case. PreparaPesquisaCodigos lays each
// table out as a "Código" and a "Descrição" column, reads the rows in the order written here and
// keys the search on CODIGO, so the code of the confirmed row is what comes back.
std::vector<CodeTable> buildCodeTables() {
    std::vector<CodeTable> t;
    // The grid shows these texts word for word. Changing a description changes only what the clerk
    // reads; the code in the first column is what the search returns.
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
    // Listed in ascending code order, and the lookup keeps that order because code-list rows are
    // read by position, one after another.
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
    // Its first string is the name a caller passes to PesquisaCodigos or PreparaPesquisaCodigos to
    // open this table.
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
    // Several descriptions here end in "; " and one begins with a space. They reach the grid
    // exactly as written, since neither fetchMore nor cell trims a description.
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
    // Holds six of the codes of table 4.3.7 above (01, 02, 03, 07, 13 and 14) with the same words
    // plus separators. A shared description changed in one table has to be changed in the other to
    // keep them alike.
    t.push_back({"PreparaPesquisaNaturezaBaseCredito", "Pesquisa Natureza Base de Crédito", 2, 100, 690,
                 {
                     {"01", "Aquisição de bens para revenda; "},
                     {"02", "Aquisição de bens utilizados como insumo; "},
                     {"03", "Aquisição de serviços utilizados como insumo;"},
                     {"07", "Armazenagem de mercadoria e frete na operação de venda; "},
                     {"13", "Outras Operações com Direito a Crédito;"},
                     {"14", "Atividade de Transporte de Cargas – Subcontratação."},
                 }});
    {
        // Filled from kCodigosReceita rather than written out, so the codes and descriptions live
        // in one place, and codigosReceita gives other callers the same data together with its
        // sources.
        CodeTable receitas{"PreparaPesquisaCodigoReceita", "Pesquisa Código da Receita", 5, 120, 650, {}};
        // The source is dropped because the lookup has only code and description columns. Every
        // code appears, including those whose description is empty.
        for (const auto& r : codigosReceita()) receitas.rows.emplace_back(r.codigo, r.descricao);
        t.push_back(std::move(receitas));
    }
    return t;
}

}  // namespace

// Exposes the revenue codes with each description's source, which the lookup's rows leave out.
const std::vector<CodigoReceita>& codigosReceita() { return kCodigosReceita; }

const std::vector<CodeTable>& codeTables() {
    // Built on first use and kept for the life of the program, so the pointers findCodeTable hands
    // out stay valid for as long as any dialog holds one in cdsPesquisa_. A local static is
    // initialised only once, even when two threads reach it together.
    static const std::vector<CodeTable> tables = buildCodeTables();
    return tables;
}

// Linear search comparing names without regard to case, where the first match wins. It returns
// nullptr when no name matches, which PreparaPesquisaCodigos turns into an invalid_argument.
const CodeTable* findCodeTable(std::string_view name) {
    for (const auto& table : codeTables())
        if (store::equalsNoCase(table.name, name)) return &table;
    return nullptr;
}

}  // namespace lookup
