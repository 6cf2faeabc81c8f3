// The ERP tables of the sample company, one function per table: its layout and its demo rows.
// Widths follow the ERP where the import names them and are plausible elsewhere. Codes keep the
// ERP's forms: supplier and client codes right-aligned in 5, seller and carrier codes
// zero-filled, movement types in 4 digits, state codes in 3, CFOPs dotted.
#include <array>
#include <cmath>
#include <string>

#include "tools/sample_company.h"

namespace sample {

namespace {

using Named = std::vector<std::pair<std::string, std::string>>;

// Each helper builds a field definition: C for text with a width, N for numbers with a width and
// decimals, and D for dates with a fixed width of 8.
store::FieldDef C(const char* name, int width) { return {name, 'C', width, 0}; }
store::FieldDef N(const char* name, int width, int decimals = 0) { return {name, 'N', width, decimals}; }
store::FieldDef D(const char* name) { return {name, 'D', 8, 0}; }

// Item codes: the company keeps numeric codes (TIPO_ITEM 1) right-aligned in 14 (TAM_ITEM).
constexpr int kItemCodeWidth = 14;
// Every item code goes through here, including the ones other tables use to refer to items, so
// they all take the same padded form as CODITEM. kItemCodeWidth also feeds TAM_ITEM in dadossis,
// so the recorded width always equals the one used.
std::string itemCode(std::string_view digits) { return rightAligned(digits, kItemCodeWidth); }
// Supplier and client codes use width 5, the same as CODIGO_FOR and CODIGO_CLI. SINFENT2, SINF and
// SICRTC build their references through these same functions, so those references compare equal to
// the codes.
std::string supplierCode(int number) { return rightAligned(std::to_string(number), 5); }
std::string clientCode(int number) { return rightAligned(std::to_string(number), 5); }

// Parallel arrays: index k pairs a state with its SIESTEST code, so index 4 gives SC and 006. Code
// 005 is skipped because SIESTEST gives it to a second São Paulo row. Generated suppliers and
// clients take both values from the same index.
const char* const kStates[] = {"SP", "MG", "RJ", "PR", "SC", "RS", "GO", "BA"};
const char* const kStateCodes[] = {"001", "002", "003", "004", "006", "007", "008", "009"};

// ---------------------------------------------------------------------------------------------
TableData dadossis() {
    // The company's name, CNPJ and UF come from sampleCompany. CLIENTES, CTFILIAL and SIESTTRA
    // call it too, so all of them hold the same values.
    const Company& company = sampleCompany();
    // The positional rows stay empty here. The single row is given in namedRows as field and value
    // pairs.
    TableData t{"DADOSSIS.DBF",
                {C("NOME_EMP", 50), C("FANT_EMP", 30), C("CGC", 14), C("INSC_EMP", 14),
                 C("END_EMP", 50), C("NRO_EMP", 6), C("BAIRRO_EMP", 30), C("CIDADE_EMP", 30),
                 C("CODMUN_EMP", 7), C("UF", 2), C("CEP_EMP", 9), C("FONE_EMP", 15),
                 C("EMAIL_EMP", 50), C("TP_EMPRESA", 1), C("CFG_TPEMP", 2), C("INTE_CT", 1),
                 C("MASC_CT", 20), C("CLISIT_A", 20), C("FORSIT_A", 20), C("MASC_FIL", 10),
                 C("CFG_EFDPC", 1), C("LAP_ST", 1), C("LAP_IPI", 1), C("VENDA_CUST", 1),
                 C("TIPONF", 10), C("TIPOFAT", 10), N("TIPO_ITEM", 1), N("TAM_ITEM", 2),
                 C("CFG_ALPROD", 1), C("CFG_NFE", 1), C("CT_CST", 2), N("ALE_PIS", 7, 4),
                 N("ALE_COFINS", 7, 4), N("TM_CTES", 4), N("TM_CTFE", 4), C("CFG_CLIAUT", 1),
                 C("CFG_CTE_PF", 1), C("NATCARG_CT", 25), C("ESPECIE_CT", 3), C("CFG_CFOPRO", 1)},
                {}};
    // CLISIT_A "1.1.2." and FORSIT_A "2.1.1." are the prefixes clientRow and supplierRow put
    // before client and supplier account numbers, and both exist as accounts in CTCONTAS. TAM_ITEM
    // is written from kItemCodeWidth, giving "14". TM_CTES and TM_CTFE hold 60 and 61, the numbers
    // of movement types 0060 and 0061 in TIPOMOV.
    t.namedRows = {{
        {"NOME_EMP", company.name}, {"FANT_EMP", "ESTRELA DO VALE"}, {"CGC", company.cnpj},
        {"INSC_EMP", "110042490114"}, {"END_EMP", "RUA DOS PATRIOTAS"}, {"NRO_EMP", "880"},
        {"BAIRRO_EMP", "IPIRANGA"}, {"CIDADE_EMP", "SÃO PAULO"}, {"CODMUN_EMP", "3550308"},
        {"UF", company.uf}, {"CEP_EMP", "04207-040"}, {"FONE_EMP", "(11)2063-4455"},
        {"EMAIL_EMP", "fiscal@estreladovale.com.br"},
        {"TP_EMPRESA", "3"},      // regime: normal, PIS/COFINS read and company rates applied
        {"CFG_TPEMP", "01"},      // business type: trade
        {"INTE_CT", "S"},         // accounting integration on
        {"MASC_CT", "9.9.9.9999"}, {"CLISIT_A", "1.1.2."}, {"FORSIT_A", "2.1.1."},
        {"MASC_FIL", "999"},
        {"CFG_EFDPC", "S"},       // the company keeps the PIS/COFINS books
        {"LAP_ST", "N"}, {"LAP_IPI", "S"}, {"VENDA_CUST", "N"},
        {"TIPONF", "SINF004"}, {"TIPOFAT", "SIFAT001"},
        {"TIPO_ITEM", "1"}, {"TAM_ITEM", std::to_string(kItemCodeWidth)},
        {"CFG_ALPROD", "N"}, {"CFG_NFE", "H"}, {"CT_CST", "00"},
        {"ALE_PIS", "1.65"}, {"ALE_COFINS", "7.6"},
        {"TM_CTES", "60"}, {"TM_CTFE", "61"},
        {"CFG_CLIAUT", "S"}, {"CFG_CTE_PF", "1"},
        {"NATCARG_CT", "ALIMENTOS E BEBIDAS"}, {"ESPECIE_CT", "CX"}, {"CFG_CFOPRO", "S"},
    }};
    return t;
}

// ---------------------------------------------------------------------------------------------
Named supplierRow(int code, const Party& p, const char* stateCode, const char* email,
                  const char* registered) {
    // Builds one supplier row by field name from a Party. FANT_FOR falls back to the full name
    // when the trade name is empty, and the CEP goes through formatCep. The account is the
    // supplier prefix plus the code zero-filled to 4, so code 4 gives 2.1.1.0004.
    return {{"CODIGO_FOR", supplierCode(code)},
            {"NOME_FOR", p.name},
            {"FANT_FOR", p.tradeName.empty() ? p.name : p.tradeName},
            {"END_FOR", p.street},
            {"NRO_FOR", p.number},
            {"COMPL_FOR", p.complement},
            {"BAIRRO_FOR", p.district},
            {"CIDADE_FOR", p.city},
            {"ESTADO_FOR", p.uf},
            {"CEP_FOR", formatCep(p.cep)},
            {"FONE_FOR", p.phone},
            {"CGC_FOR", p.cnpj},
            {"CPF_FOR", p.cpf},
            {"INSEST_FOR", p.ie},
            {"EMAIL", email},
            {"COD_EST", stateCode},
            {"CDCONT_FOR", "2.1.1." + zeroFilled(code, 4)},
            {"DT_CAD_FOR", registered},
            {"USUARIO", "0203ADM101"}};
}

// Six demo suppliers with codes 1 to 6. The first four are the shared parties whose CNPJs SIFPROD
// and CLIENTES also use; the last two appear only in this table.
TableData forneced(bool large) {
    TableData t{"FORNECED.DBF",
                {C("CODIGO_FOR", 5), C("NOME_FOR", 50), C("FANT_FOR", 50), C("END_FOR", 50),
                 C("NRO_FOR", 6), C("COMPL_FOR", 30), C("BAIRRO_FOR", 30), C("CIDADE_FOR", 30),
                 C("ESTADO_FOR", 2), C("CEP_FOR", 9), C("FONE_FOR", 15), C("CGC_FOR", 14),
                 C("CPF_FOR", 11), C("INSEST_FOR", 14), C("EMAIL", 50), C("COD_EST", 3),
                 C("CDCONT_FOR", 20), D("DT_CAD_FOR"), C("USUARIO", 10)},
                {}};
    // A supplier with no CNPJ. Its document is a CPF built by cpfWithCheckDigits from nine digits,
    // and its number field is "S/N".
    Party producer{"", cpfWithCheckDigits("318465209"), "JOSÉ ANTÔNIO DE SOUZA", "SÍTIO BOA ESPERANÇA",
                   "", "ESTRADA MUNICIPAL DO CAPIVARI", "S/N", "KM 4", "ZONA RURAL", "3509502",
                   "Campinas", "SP", "13082000", "19997451230", 3};
    // A supplier with a CNPJ made from twelve digits plus check digits, and a trade name that
    // differs from its full name.
    Party stationery{cnpjWithCheckDigits("600214580001"), "", "PAPELARIA E INFORMÁTICA CENTRAL LTDA",
                     "PAPELARIA CENTRAL", "113459870112", "RUA DA MOOCA", "1402", "", "MOOCA",
                     "3550308", "São Paulo", "SP", "03104002", "1126017788", 3};
    // COD_EST is set per supplier and names a SIESTEST row. The registration date is given as
    // year-month-day text for the D field.
    t.namedRows = {
        supplierRow(1, supplierSameState(), "001", "vendas@serraazul.com.br", "2019-03-11"),
        supplierRow(2, supplierOtherState(), "002", "comercial@alterosa.ind.br", "2020-07-02"),
        supplierRow(3, supplierSimples(), "001", "vo.conceicao@email.com.br", "2022-01-19"),
        supplierRow(4, supplierSubstitution(), "004", "pedidos@araucariapecas.com.br", "2021-10-05"),
        supplierRow(5, producer, "001", "", "2023-02-27"),
        supplierRow(6, stationery, "001", "atendimento@papelariacentral.com.br", "2018-05-30"),
    };
    // In large mode the table is padded to 50,000 rows. first is 7, generatedCount is 49,994, and
    // generated row i gets code first + i, so i from 0 gives codes 7 to 50,000 without reaching
    // the six demo codes.
    if (large) {
        const int first = static_cast<int>(t.namedRows.size()) + 1;
        t.generatedCount = 50000 - static_cast<int>(t.namedRows.size());
        t.generate = [first](store::DbfTable& dbf, std::int64_t i) {
            const int code = first + static_cast<int>(i);
            // The state index cycles through the eight entries. For example, i = 9 gives code 16
            // and index 1, which is MG with code 002; code 16 also gets END_FOR "RUA 17",
            // CIDADE_FOR "CIDADE 16" and a CNPJ built from 70000016 and branch 0001.
            const std::size_t state = static_cast<std::size_t>(i % 8);
            dbf.setText("CODIGO_FOR", supplierCode(code));
            dbf.setText("NOME_FOR", "FORNECEDOR " + zeroFilled(code, 5) + " COMÉRCIO LTDA");
            dbf.setText("FANT_FOR", "FORNECEDOR " + zeroFilled(code, 5));
            dbf.setText("END_FOR", "RUA " + std::to_string(code % 400 + 1));
            dbf.setText("CIDADE_FOR", "CIDADE " + std::to_string(code % 97));
            dbf.setText("ESTADO_FOR", kStates[state]);
            // SIFPROD and SINFENT2 build their generated supplier CNPJs on the same 70000000 +
            // code base. That shared base is what ties their rows to these suppliers.
            dbf.setText("CGC_FOR", cnpjWithCheckDigits(zeroFilled(70000000 + code, 8) + "0001"));
            dbf.setText("COD_EST", kStateCodes[state]);
        };
    }
    return t;
}

// ---------------------------------------------------------------------------------------------
struct Product {
    // Field order matches the initializers in products(). code is the bare item code, which is
    // padded only when productRow passes it to itemCode.
    const char* code;
    const char* description;
    const char* originalNumber;
    const char* group;
    const char* unit;
    const char* type;  // TP_PRODUTO: 1 resale, D expense, U own use
    const char* ncm;
    const char* barcode;
    const char* icmsCst;
    const char* cstPis;  // entry PIS/COFINS CST of the product ("" = take the movement type's)
    const char* cstCofins;
    const char* status;
    // price, cost and stock are plain doubles. productRow turns them into fixed-decimal text for
    // the N fields.
    double price;
    double cost;
    double stock;
};

// Built once, on the first call, and returned by reference. It holds fourteen entries: codes 1001
// to 1013 plus one 13-digit code equal to its own barcode, which still fits width 14.
const std::vector<Product>& products() {
    static const std::vector<Product> list = {
        {"1001", "LEITE UHT INTEGRAL SERRA AZUL 1L CX/12", "LT-INT-1L", "01.02.001", "CX", "1",
         "04012010", "7896543210014", "20", "50", "50", "A", 59.90, 47.88, 36},
        {"1002", "QUEIJO MUSSARELA FATIADO KG", "QJ-MUS-FAT", "01.02.001", "KG", "1", "04061010",
         "", "00", "50", "50", "A", 54.90, 38.90, 18.5},
        {"1003", "IOGURTE NATURAL INTEGRAL 170G", "IOG-NAT-170", "01.02.001", "UN", "1", "04039000",
         "7896543210038", "00", "50", "", "A", 3.49, 2.35, 96},
        {"1004", "REFRIGERANTE GUARANÁ 2L FARDO C/6", "000231", "01.03.001", "FD", "1", "22021000",
         "7894561230017", "00", "", "", "A", 41.90, 29.40, 20},
        {"1005", "ÁGUA MINERAL SEM GÁS 500ML CX/12", "000245", "01.03.001", "CX", "1", "", "", "00",
         "", "", "A", 21.90, 14.20, 0},
        {"1006", "CERVEJA PILSEN LATA 350ML CX/12", "000310", "01.03.001", "CX", "1", "22030000",
         "7894561230031", "00", "", "", "I", 59.00, 41.00, 0},
        {"1007", "BOLO DE FUBÁ CASEIRO 400G", "", "01.01.001", "UN", "1", "19059090", "", "00",
         "50", "50", "A", 8.90, 5.00, 12},
        {"1008", "PÃO DE QUEIJO CONGELADO 1KG", "", "01.01.001", "PC", "1", "19012000", "", "00",
         "50", "50", "A", 22.90, 14.50, 30},
        {"1009", "PASTILHA DE FREIO DIANTEIRA (JOGO)", "PF-D-1020", "03.01.001", "JG", "1",
         "87083090", "7897001020304", "60", "50", "50", "A", 119.00, 64.00, 4},
        {"1010", "FILTRO DE ÓLEO FO-118", "FO-118", "03.01.001", "UN", "1", "84212300",
         "7897001180008", "60", "50", "50", "A", 34.90, 18.50, 15},
        {"7891234567895", "PALHETA LIMPADOR PARABRISA 18 POL", "PL-18", "03.01.001", "PC", "1",
         "85124010", "7891234567895", "60", "50", "50", "A", 39.90, 22.00, 8},
        {"1011", "DETERGENTE NEUTRO 500ML (USO INTERNO)", "", "02.01.001", "UN", "U", "34022000",
         "", "90", "70", "70", "A", 0, 2.10, 6},
        {"1012", "PAPEL TOALHA INTERFOLHA FD/1000", "", "02.01.001", "FD", "D", "48182000", "",
         "90", "70", "70", "A", 0, 18.90, 3},
        {"1013", "FARINHA DE TRIGO TIPO 1 5KG", "", "01.01.001", "PC", "1", "", "", "00", "", "",
         "A", 24.50, 16.80, 40},
    };
    return list;
}

// Rounds to the wanted decimals first, then cuts std::to_string's six decimals down. For example,
// fixed(59.90, 4) rounds 599000 / 10000 to 59.9, prints "59.900000" and keeps "59.9000". decimals
// must not exceed six, the most to_string prints.
std::string fixed(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale;
    std::string text = std::to_string(rounded);
    const auto point = text.find('.');
    if (point != std::string::npos) text.resize(point + 1 + static_cast<std::size_t>(decimals));
    return text;
}

Named productRow(const Product& p) {
    // Only type "1" counts as resale. Resale items get CFOP 5.102, PIS/COFINS code 01, IPI CST 50,
    // stock movement S and minimum stock 5. The D and U types get empty codes, movement N and
    // minimum 1.
    const bool resale = std::string_view(p.type) == "1";
    // The margin is (price / cost − 1) × 100 with two decimals: item 1001 gives 59.90 / 47.88 ≈
    // 1.2510, so "25.10". A zero price or cost gives "0"; items 1011 and 1012 take this path
    // instead of a margin of −100. CUSTREPOS and CUSTMEDIO both take the same cost.
    return {{"CODITEM", itemCode(p.code)},
            {"DESCRICAO", p.description},
            {"DESCNUM", p.originalNumber},
            {"STATUS_ITM", p.status},
            {"GRUPO", p.group},
            {"UNIDADE", p.unit},
            {"TP_PRODUTO", p.type},
            {"COD_NCM", p.ncm},
            {"COD_BARRA", p.barcode},
            {"CDTRIBI", "0"},
            {"CODTRIBUT", p.icmsCst},
            {"COD_CFO", resale ? "5.102" : ""},
            {"ICMS_EST", "001"},
            {"CST_PIS", p.cstPis},
            {"CST_COFINS", p.cstCofins},
            {"COD_PIS", resale ? "01" : ""},
            {"COD_COFINS", resale ? "01" : ""},
            {"CST_IPI", resale ? "50" : ""},
            {"MOV_EST", resale ? "S" : "N"},
            {"VENDANORM", fixed(p.price, 4)},
            {"CUSTREPOS", fixed(p.cost, 4)},
            {"CUSTMEDIO", fixed(p.cost, 4)},
            {"MARG_LUCRO", p.cost > 0 && p.price > 0 ? fixed((p.price / p.cost - 1) * 100, 2) : "0"},
            {"SALINICIAL", "0"},
            {"SALATUAL", fixed(p.stock, 3)},
            {"ESTMINIMO", resale ? "5" : "1"},
            {"DT_CAD", "2021-06-14"},
            {"USUARIO", "1406ADM093"}};
}

TableData item(bool large) {
    // The field list has more columns than productRow or the generator fill. Only the named ones
    // get values in this function.
    TableData t{"ITEM.DBF",
                {C("CODITEM", kItemCodeWidth), C("DESCRICAO", 50), C("DESCNUM", 20),
                 C("STATUS_ITM", 1), C("GRUPO", 9), C("UNIDADE", 3), C("TP_PRODUTO", 1),
                 C("COD_NCM", 8), C("COD_BARRA", 14), C("EAN_UNPRO", 14), C("CDTRIBI", 1),
                 C("CODTRIBUT", 2), C("CST_SIMP", 3), N("RED_ITM", 6, 2), C("COD_CFO", 5),
                 N("TX_MVA", 6, 2), N("REDST_ITM", 8, 4), N("ALQINT_MVA", 8, 4), C("ICMS_EST", 3),
                 C("CST_PIS", 2), C("CST_COFINS", 2), C("COD_PIS", 2), C("COD_COFINS", 2),
                 C("COD_IPI", 2), C("CST_IPI", 2), C("COD_GEN", 2), C("COD_LST", 4),
                 C("COD_TIPI", 3), C("CDCOF_REC", 3), C("COD_ANP", 9), C("MARCA", 20),
                 C("REF_ITM", 20), C("LOCALIZA", 20), C("MOV_EST", 1), N("VENDANORM", 12, 4),
                 N("CUSTREPOS", 12, 4), N("CUSTMEDIO", 12, 4), N("MARG_LUCRO", 8, 2),
                 N("SALINICIAL", 12, 3), N("SALATUAL", 12, 3), N("ESTMINIMO", 12, 3),
                 N("ESTMAXIMO", 12, 3), N("PESO_LIQ", 10, 3), N("PESO_BRU", 10, 3), D("DT_CAD"),
                 C("USUARIO", 10)},
                {}};
    // Demo rows keep the order of products().
    for (const auto& p : products()) t.namedRows.push_back(productRow(p));
    // Large mode adds 199,986 generated rows for 200,000 in all. Row i gets code 100000 + i, which
    // is always six digits, so it never equals a demo code of four or thirteen digits.
    if (large) {
        t.generatedCount = 200000 - static_cast<std::int64_t>(t.namedRows.size());
        t.generate = [](store::DbfTable& dbf, std::int64_t i) {
            // These static arrays are shared by every call. Groups cycle every 4 rows and units
            // every 5, and all of them are codes present in SIGRUPO and SIESTUNI.
            static const char* const groups[] = {"01.01.001", "01.02.001", "01.03.001", "03.01.001"};
            static const char* const units[] = {"UN", "CX", "KG", "PC", "FD"};
            const std::string number = std::to_string(100000 + i);
            dbf.setText("CODITEM", itemCode(number));
            dbf.setText("DESCRICAO", "PRODUTO " + number + " LINHA " + std::to_string(i % 50));
            dbf.setText("DESCNUM", "REF-" + number);
            // Every twentieth row, starting with i = 0, is inactive.
            dbf.setText("STATUS_ITM", i % 20 == 0 ? "I" : "A");
            dbf.setText("GRUPO", groups[i % 4]);
            dbf.setText("UNIDADE", units[i % 5]);
            dbf.setText("TP_PRODUTO", "1");
            dbf.setText("CODTRIBUT", "00");
            dbf.setText("CST_PIS", "50");
            dbf.setText("CST_COFINS", "50");
            // Prices run from 1.0 to 100.9 and repeat every 1,000 rows. For example, i = 1234
            // gives 1.0 + 234 / 10 = 24.4.
            dbf.setNumber("VENDANORM", 1.0 + static_cast<double>(i % 1000) / 10.0);
        };
    }
    return t;
}

// ---------------------------------------------------------------------------------------------
TableData sifprod(bool large) {
    // The four shared suppliers' CNPJs, so these associations point at suppliers FORNECED also
    // holds.
    const std::string same = supplierSameState().cnpj;
    const std::string other = supplierOtherState().cnpj;
    const std::string simples = supplierSimples().cnpj;
    const std::string st = supplierSubstitution().cnpj;
    // cnpj, codpxml, coditem, tipomov, cfop (4 digits, "" keeps the converted one), CST_ICMS
    TableData t{"SIFPROD.DBF",
                {C("CNPJ", 14), C("CODPXML", 50), C("CODITEM", 14), C("TIPOMOV", 4), C("CFOP", 4),
                 C("CST_ICMS", 3)},
                {
                    {same, "LT-INT-1L", itemCode("1001"), "0010", "", ""},
                    {same, "QJ-MUS-FAT", itemCode("1002"), "0010", "1102", ""},
                    {same, "IOG-NAT-170", itemCode("1003"), "", "", ""},
                    {other, "000231", itemCode("1004"), "0020", "2102", "00"},
                    {simples, "BOLO-FUBA", itemCode("1007"), "0010", "1102", "0"},
                    {st, "PF-D-1020", itemCode("1009"), "0031", "2403", "60"},
                    {st, "FO-118", itemCode("1010"), "", "", ""},
                }};
    // Large mode adds 99,993 rows for 100,000 in all. The supplier advances every second row: i =
    // 0 and 1 give supplier 7, and i = 2 and 3 give 8. Once i / 2 reaches 49,994 it wraps back to
    // 7, so suppliers 7 to 9 get four rows. The CNPJ uses the same formula as the generated
    // FORNECED rows.
    if (large) {
        t.generatedCount = 100000 - static_cast<std::int64_t>(t.rows.size());
        t.generate = [](store::DbfTable& dbf, std::int64_t i) {
            // Two products per generated supplier, pointing at generated products.
            const int supplier = 7 + static_cast<int>((i / 2) % 49994);
            dbf.setText("CNPJ", cnpjWithCheckDigits(zeroFilled(70000000 + supplier, 8) + "0001"));
            // CODPXML carries i itself, so every generated row has its own supplier product code.
            dbf.setText("CODPXML", "SKU-" + zeroFilled(i, 7));
            // The item steps 7 codes per row. For example, i = 3 gives 100000 + 21 = 100021.
            dbf.setText("CODITEM", itemCode(std::to_string(100000 + (i * 7) % 200000)));
            // Every third row, starting with i = 0, pairs movement type 0020 with CFOP 2102; the
            // others pair 0010 with 1102. These are the same pairs those movement types carry in
            // TIPOMOV, where they are written 2.102 and 1.102.
            dbf.setText("TIPOMOV", i % 3 == 0 ? "0020" : "0010");
            dbf.setText("CFOP", i % 3 == 0 ? "2102" : "1102");
        };
    }
    return t;
}

// ---------------------------------------------------------------------------------------------
TableData siestest() {
    // These are the codes COD_EST takes in FORNECED, CLIENTES and kStateCodes. São Paulo has two
    // rows, 001 at 18.00 and 005 at 12.00, and only 001 is referred to in this file.
    return {"siestest.dbf",
            {C("CODIGO_EST", 3), C("UF_EST", 2), C("NOME_EST", 20), N("ALIQ_EST", 6, 2),
             N("ALIQ_IPI", 6, 2)},
            {
                {"001", "SP", "SÃO PAULO", "18.00", "0"},
                {"002", "MG", "MINAS GERAIS", "12.00", "0"},
                {"003", "RJ", "RIO DE JANEIRO", "12.00", "0"},
                {"004", "PR", "PARANÁ", "12.00", "0"},
                {"005", "SP", "SÃO PAULO - REDUZIDA", "12.00", "0"},
                {"006", "SC", "SANTA CATARINA", "12.00", "0"},
                {"007", "RS", "RIO GRANDE DO SUL", "12.00", "0"},
                {"008", "GO", "GOIÁS", "7.00", "0"},
                {"009", "BA", "BAHIA", "7.00", "0"},
            }};
}

// The group codes used by GRUPO in products and in generated items. Each code has nine characters
// and fills CODIGO_GRU exactly.
TableData sigrupo() {
    return {"SIGRUPO.DBF",
            {C("CODIGO_GRU", 9), C("DESC_GRU", 40), C("P_IGUAIS", 1)},
            {
                {"01.01.001", "MERCADORIAS EM GERAL", "N"},
                {"01.02.001", "LATICÍNIOS E FRIOS", "S"},
                {"01.03.001", "BEBIDAS", "N"},
                {"02.01.001", "MATERIAL DE USO E CONSUMO", "N"},
                {"03.01.001", "PEÇAS E ACESSÓRIOS AUTOMOTIVOS", "N"},
            }};
}

// Every unit the products and generated items use is here: UN, CX, KG, PC, FD and JG. LT and MT
// are listed, but no product uses them.
TableData siestuni() {
    // "PT" (pacote) is left out: an NF-e uses it and the association registers it.
    return {"SIESTUNI.DBF",
            {C("CODIGO_UNI", 3), C("NOME_UNI", 20), C("FRAC_UNI", 1)},
            {
                {"UN", "UNIDADE", "N"},
                {"CX", "CAIXA", "N"},
                {"KG", "QUILOGRAMA", "S"},
                {"LT", "LITRO", "S"},
                {"FD", "FARDO", "N"},
                {"PC", "PEÇA", "N"},
                {"JG", "JOGO", "N"},
                {"MT", "METRO", "S"},
            }};
}

// Holds every CFOP that TIPOMOV names, dotted in five characters. Codes starting with 1 to 3 are
// marked E, and those starting with 5 or 6 are marked S.
TableData lfcodcfo() {
    // 1.910 (bonus received) is left out on purpose: an item of the Simples Nacional NF-e
    // converts to it and the import check asks for its registration.
    return {"LFCODCFO.DBF",
            {C("CODIGO_CFS", 5), C("TIPO_CFS", 1), C("DESCR_CFS", 100), C("USUARIO", 10)},
            {
                {"1.101", "E", "Compra para industrialização", "ADM"},
                {"1.102", "E", "Compra para comercialização", "ADM"},
                {"1.403", "E", "Compra para comercialização em operação com mercadoria sujeita a ST", "ADM"},
                {"1.407", "E", "Compra de mercadoria para uso ou consumo cuja mercadoria está sujeita a ST", "ADM"},
                {"1.556", "E", "Compra de material para uso ou consumo", "ADM"},
                {"2.101", "E", "Compra para industrialização (interestadual)", "ADM"},
                {"2.102", "E", "Compra para comercialização (interestadual)", "ADM"},
                {"2.403", "E", "Compra para comercialização com mercadoria sujeita a ST (interestadual)", "ADM"},
                {"2.407", "E", "Compra de mercadoria para uso ou consumo sujeita a ST (interestadual)", "ADM"},
                {"2.556", "E", "Compra de material para uso ou consumo (interestadual)", "ADM"},
                {"3.101", "E", "Compra para industrialização (exterior)", "ADM"},
                {"3.102", "E", "Compra para comercialização (exterior)", "ADM"},
                {"5.102", "S", "Venda de mercadoria adquirida ou recebida de terceiros", "ADM"},
                {"5.353", "S", "Prestação de serviço de transporte a estabelecimento comercial", "ADM"},
                {"5.405", "S", "Venda de mercadoria sujeita a ST, como contribuinte substituído", "ADM"},
                {"6.102", "S", "Venda de mercadoria adquirida de terceiros (interestadual)", "ADM"},
                {"6.108", "S", "Venda de mercadoria a não contribuinte (interestadual)", "ADM"},
                {"6.353", "S", "Prestação de serviço de transporte a estab. comercial (interestadual)", "ADM"},
            }};
}

// ---------------------------------------------------------------------------------------------
Named clientRow(int code, const char* status, const Party& p, const char* email,
                const char* freightPrice, const char* registered) {
    // COD_EST comes from the party's UF: SP gives 001, MG gives 002, and any other UF gives 004.
    // The account is the client prefix plus the code in 4 digits, so client 5 gets 1.1.2.0005.
    return {{"CODIGO_CLI", clientCode(code)}, {"STATUS_CLI", status}, {"NOME_CLI", p.name},
            {"FANT_CLI", p.tradeName.empty() ? p.name : p.tradeName}, {"CGC_CLI", p.cnpj},
            {"CPF_CLI", p.cpf}, {"INSEST_CLI", p.ie}, {"END_CLI", p.street}, {"NRO_CLI", p.number},
            {"COMPL_CLI", p.complement}, {"BAIRRO_CLI", p.district}, {"CIDADE_CLI", p.city},
            {"ESTADO_CLI", p.uf}, {"CEP_CLI", formatCep(p.cep)}, {"FONE_CLI", p.phone},
            {"EMAIL", email}, {"COD_EST", p.uf == "SP" ? "001" : p.uf == "MG" ? "002" : "004"},
            {"PAIS_CLI", "1058"}, {"DT_CAD_CLI", registered},
            {"CDCONT_CLI", "1.1.2." + zeroFilled(code, 4)}, {"FRETPESO", freightPrice},
            {"RET_ISS", "N"}, {"USUARIO", "ADM"}};
}

TableData clientes(bool large) {
    TableData t{"CLIENTES.DBF",
                {C("CODIGO_CLI", 5), C("STATUS_CLI", 1), C("NOME_CLI", 50), C("FANT_CLI", 50),
                 C("CGC_CLI", 14), C("CPF_CLI", 11), C("INSEST_CLI", 14), C("END_CLI", 50),
                 C("NRO_CLI", 6), C("COMPL_CLI", 30), C("BAIRRO_CLI", 30), C("CIDADE_CLI", 30),
                 C("ESTADO_CLI", 2), C("CEP_CLI", 9), C("FONE_CLI", 15), C("EMAIL", 50),
                 C("COD_EST", 3), C("PAIS_CLI", 4), D("DT_CAD_CLI"), C("CDCONT_CLI", 20),
                 N("FRETPESO", 12, 2), C("RET_ISS", 1), C("USUARIO", 10)},
                {}};
    // Client 1 is the company itself, built from sampleCompany's name and CNPJ.
    const Company& company = sampleCompany();
    Party own{company.cnpj, "", company.name, "ESTRELA DO VALE", "110042490114", "RUA DOS PATRIOTAS",
              "880", "", "IPIRANGA", "3550308", "São Paulo", "SP", "04207040", "1120634455", 3};
    Party person{"", cpfWithCheckDigits("274918563"), "MARIA APARECIDA FERREIRA", "", "",
                 "RUA BARÃO DE JAGUARA", "1145", "APTO 32", "CENTRO", "3509502", "Campinas", "SP",
                 "13015002", "19991234567", 3};
    // Clients 2, 3, 4, 6 and 7 reuse the shared supplier parties, so their CNPJs also appear in
    // FORNECED.
    t.namedRows = {
        clientRow(1, "A", own, "fiscal@estreladovale.com.br", "0", "2018-01-02"),
        clientRow(2, "A", supplierSameState(), "vendas@serraazul.com.br", "185.00", "2019-03-11"),
        // The same CNPJ twice: the first row is inactive, so the second one is used.
        clientRow(3, "I", supplierOtherState(), "comercial@alterosa.ind.br", "320.00", "2016-08-22"),
        clientRow(4, "A", supplierOtherState(), "comercial@alterosa.ind.br", "340.00", "2020-07-02"),
        clientRow(5, "A", person, "maria.ferreira@email.com.br", "95.50", "2023-09-14"),
        clientRow(6, "B", supplierSimples(), "vo.conceicao@email.com.br", "60.00", "2022-01-19"),
        clientRow(7, "A", supplierSubstitution(), "pedidos@araucariapecas.com.br", "410.00",
                  "2021-10-05"),
    };
    // Large mode pads the table to 50,000 rows, as FORNECED does. Generated codes start at 8,
    // after the seven demo clients.
    if (large) {
        const int first = static_cast<int>(t.namedRows.size()) + 1;
        t.generatedCount = 50000 - static_cast<int>(t.namedRows.size());
        t.generate = [first](store::DbfTable& dbf, std::int64_t i) {
            const int code = first + static_cast<int>(i);
            const std::size_t state = static_cast<std::size_t>(i % 8);
            dbf.setText("CODIGO_CLI", clientCode(code));
            // Every 25th row, starting with i = 0, is inactive.
            dbf.setText("STATUS_CLI", i % 25 == 0 ? "I" : "A");
            dbf.setText("NOME_CLI", "CLIENTE " + zeroFilled(code, 5) + " LTDA");
            dbf.setText("FANT_CLI", "CLIENTE " + zeroFilled(code, 5));
            // Every tenth row gets only a CPF, and the rest get only a CNPJ. The 80000000 base
            // keeps generated client CNPJs apart from the 70000000 base of generated suppliers.
            // The first row, code 8, gets CPF digits 400000008.
            if (i % 10 == 0)
                dbf.setText("CPF_CLI", cpfWithCheckDigits(zeroFilled(400000000 + code, 9)));
            else
                dbf.setText("CGC_CLI", cnpjWithCheckDigits(zeroFilled(80000000 + code, 8) + "0001"));
            dbf.setText("CIDADE_CLI", "CIDADE " + std::to_string(code % 97));
            dbf.setText("ESTADO_CLI", kStates[state]);
            dbf.setText("COD_EST", kStateCodes[state]);
            // Freight by weight runs from 50 to 449, taken from the code. For example, code 8
            // gives 58.
            dbf.setNumber("FRETPESO", static_cast<double>(50 + code % 400));
        };
    }
    return t;
}

// U_CODFOR 6 is the last demo supplier and U_CODITEM 1013 the highest four-digit demo item.
// U_CODCRT 124 is the last CT-e in SICRTC and U_CODPVE 18 the last order in SIPVENDA. The row
// holds demo values only and does not change with large mode.
TableData sichaves() {
    // The last codes handed out; U_CODCLI matches the last demo client.
    return {"SICHAVES.DBF",
            {N("U_CODCLI", 10), N("U_CODFOR", 10), N("U_CODITEM", 10), N("U_CODNF", 10),
             N("U_CODCRT", 10), N("U_CODPVE", 10)},
            {{"7", "6", "1013", "104", "124", "18"}}};
}

// ---------------------------------------------------------------------------------------------
TableData tipomov() {
    // code, active, description, sign, CFOP, adds to billing, price kind, PIS, COFINS, IPI, EFD
    return {"TIPOMOV.DBF",
            {C("CODIGO_TM", 4), C("ATIVO_TM", 1), C("DESC_TM", 40), C("SINAL_TM", 1),
             C("COD_CFO_TM", 5), C("SOMA_FAT", 1), C("TP_PRECO", 1), C("COD_PIS", 2),
             C("COD_COFINS", 2), C("CST_IPI", 2), C("EFD_PIS", 1)},
            {
                {"0010", "S", "COMPRA PARA COMERCIALIZAÇÃO", "+", "1.102", "N", "C", "50", "50", "00", "S"},
                {"0011", "S", "COMPRA P/ COMERCIALIZAÇÃO SEM CRÉDITO", "+", "1.102", "N", "C", "70", "70", "49", "N"},
                {"0012", "S", "COMPRA PARA INDUSTRIALIZAÇÃO", "+", "1.101", "N", "C", "50", "50", "00", "S"},
                {"0020", "S", "COMPRA P/ COMERCIALIZAÇÃO FORA DO ESTADO", "+", "2.102", "N", "C", "50", "50", "00", "S"},
                {"0021", "S", "COMPRA P/ INDUSTRIALIZAÇÃO FORA ESTADO", "+", "2.101", "N", "C", "50", "50", "00", "S"},
                {"0030", "S", "COMPRA COM SUBSTITUIÇÃO TRIBUTÁRIA", "+", "1.403", "N", "C", "75", "75", "49", "N"},
                {"0031", "S", "COMPRA C/ SUBST. TRIBUTÁRIA FORA ESTADO", "+", "2.403", "N", "C", "75", "75", "49", "N"},
                {"0040", "S", "COMPRA DE MATERIAL DE USO E CONSUMO", "+", "1.556", "N", "C", "70", "70", "49", "N"},
                {"0041", "S", "COMPRA USO E CONSUMO FORA DO ESTADO", "+", "2.556", "N", "C", "73", "73", "49", "N"},
                {"0050", "S", "IMPORTAÇÃO PARA COMERCIALIZAÇÃO", "+", "3.102", "N", "C", "50", "50", "00", "S"},
                {"0060", "S", "PRESTAÇÃO DE SERVIÇO DE TRANSPORTE", "-", "5.353", "S", "V", "01", "01", "", "N"},
                {"0061", "S", "PRESTAÇÃO DE TRANSPORTE FORA DO ESTADO", "-", "6.353", "S", "V", "01", "01", "", "N"},
                {"0070", "S", "VENDA DE MERCADORIA", "-", "5.102", "S", "V", "01", "01", "50", "N"},
                {"0071", "S", "VENDA DE MERCADORIA FORA DO ESTADO", "-", "6.102", "S", "V", "01", "01", "50", "N"},
                {"0072", "N", "VENDA MERCADORIA C/ ST (DESATIVADO)", "-", "5.405", "S", "V", "04", "04", "50", "N"},
            }};
}

// Pairs an item and a CFOP with a CTTPLAN code. For example, item 1002 under 1.102 is given 00006,
// while CTCFO gives 1.102 the code 00001. Item codes go through itemCode so they match CODITEM.
TableData ctcfoitm() {
    return {"CTCFOITM.DBF",
            {C("CODITM_LAN", 14), C("CODCFO_LAN", 5), C("CODTP_LAN", 5)},
            {
                {itemCode("1002"), "1.102", "00006"},
                {itemCode("1011"), "1.556", "00005"},
                {itemCode("1009"), "2.102", "00002"},
            }};
}

// Every code used here and in CTCFOITM is a row of CTTPLAN.
TableData ctcfo() {
    // 1.102, 2.102 and 2.403 have one entry type (taken automatically); 1.403 has two (the user
    // chooses); 1.101 has none.
    return {"CTCFO.DBF",
            {C("CODIGO_CFS", 5), C("CODTP_LAN", 5)},
            {
                {"1.102", "00001"},
                {"2.102", "00002"},
                {"1.403", "00003"},
                {"1.403", "00004"},
                {"2.403", "00003"},
                {"1.556", "00005"},
                {"2.556", "00005"},
            }};
}

// All six entry types credit 2.1.1.0000. Types 00001 and 00002 also share their debit account.
TableData cttplan() {
    return {"CTTPLAN.DBF",
            {C("CODIGO_LAN", 5), C("DESC_LAN", 40), C("CTA_DEB", 20), C("CTA_CRE", 20)},
            {
                {"00001", "COMPRA DE MERCADORIAS", "1.1.4.0001", "2.1.1.0000"},
                {"00002", "COMPRA DE MERCADORIAS INTERESTADUAL", "1.1.4.0001", "2.1.1.0000"},
                {"00003", "COMPRA DE MERCADORIAS COM ST", "1.1.4.0002", "2.1.1.0000"},
                {"00004", "COMPRA COM ST - FILIAL", "1.1.4.0003", "2.1.1.0000"},
                {"00005", "DESPESAS COM MATERIAL DE CONSUMO", "3.1.2.0007", "2.1.1.0000"},
                {"00006", "COMPRA DE FRIOS E LATICÍNIOS", "1.1.4.0004", "2.1.1.0000"},
            }};
}

// The head office row carries the company's CNPJ. The branches' CNPJs are built from twelve digits
// plus check digits, and the FILIAL values 001 and 002 in SINFENT2 name these rows.
TableData ctfilial() {
    return {"CTFILIAL.DBF",
            {C("CODIGO_FIL", 3), C("NOME_FIL", 40), C("CGC_FIL", 14)},
            {
                {"001", "MATRIZ - SÃO PAULO", sampleCompany().cnpj},
                {"002", "FILIAL CAMPINAS", cnpjWithCheckDigits("471328650002")},
                {"003", "DEPÓSITO GUARULHOS", cnpjWithCheckDigits("471328650003")},
            }};
}

// 1.1.2 and 2.1.1 are the prefixes under which clientRow and supplierRow form account numbers.
TableData ctcontas() {
    return {"CTCONTAS.DBF",
            {C("CODIGO_CT", 20), C("DESC_CT", 40), C("TIPO_CT", 1)},
            {
                {"1", "ATIVO", "S"},
                {"1.1", "ATIVO CIRCULANTE", "S"},
                {"1.1.2", "CLIENTES", "S"},
                {"1.1.4", "ESTOQUES", "S"},
                {"1.1.4.0001", "MERCADORIAS PARA REVENDA", "A"},
                {"1.1.4.0002", "MERCADORIAS COM ST", "A"},
                {"2", "PASSIVO", "S"},
                {"2.1.1", "FORNECEDORES", "S"},
                {"3.1.2.0007", "MATERIAL DE CONSUMO", "A"},
            }};
}

TableData cthistor() {
    return {"CTHISTOR.DBF",
            {C("CODIGO_HIS", 4), C("DESC_HIS", 60)},
            {
                {"0001", "VLR. REF. NF DE ENTRADA"},
                {"0002", "VLR. REF. PAGAMENTO A FORNECEDOR"},
                {"0003", "VLR. REF. NF DE SAÍDA"},
            }};
}

// ---------------------------------------------------------------------------------------------
TableData sinfent2(bool large) {
    // Posted entries: one carries the key of a demo NF-e (duplicate by key); 012345 and
    // 000054321 of supplier 2, series 001, are found by the two number checks.
    TableData t{"SINFENT2.DBF",
                {C("CODIGO_NF", 8), C("NUMERO_NF", 9), C("SERIE_NF", 3), C("MODELO_ENT", 2),
                 C("COD_FOR_NF", 5), D("DATA_NF"), D("DT_ENT_NF"), C("TP_MOV_NF", 4),
                 N("VRTOT_NF", 15, 2), C("CHAVE_NFE", 44), C("CONFDEST", 9), C("FILIAL", 3),
                 C("USUARIO", 10)},
                {
                    {"00000101", "000044980", "001", "55", supplierCode(1), "2024-04-26",
                     "2024-04-29", "0010", "478.80", demoNfeKey("nfe_ja_lancada.xml"), "", "001",
                     "2904ADM101"},
                    {"00000102", "012345", "001", "01", supplierCode(2), "2011-03-02", "2011-03-04",
                     "0020", "2310.00", "", "", "001", "0403ADM153"},
                    {"00000103", "000054321", "001", "55", supplierCode(2), "2023-11-08",
                     "2023-11-10", "0020", "1968.40", "", "", "001", "1011ADM094"},
                    {"00000104", "000000982", "002", "55", supplierCode(3), "2024-02-19",
                     "2024-02-19", "0010", "342.00", "", "", "002", "1902ADM111"},
                    {"00000105", "000077001", "001", "55", supplierCode(4), "2024-03-07",
                     "2024-03-08", "0031", "1287.35", "", "", "001", "0803ADM162"},
                }};
    // Large mode adds 999,995 entries for 1,000,000 in all. CODIGO_NF starts at 00001000, above
    // the demo codes 00000101 to 00000105. The supplier, 7 + i % 49,990, stays within the
    // generated FORNECED codes.
    if (large) {
        t.generatedCount = 1000000 - static_cast<std::int64_t>(t.rows.size());
        t.generate = [](store::DbfTable& dbf, std::int64_t i) {
            const int supplier = 7 + static_cast<int>(i % 49990);
            const int number = 100000 + static_cast<int>(i);
            const int year = 2015 + static_cast<int>(i % 10);
            const int month = 1 + static_cast<int>((i / 10) % 12);
            // The date is derived from i: the year cycles over ten years row by row, the month
            // changes every 10 rows and the day every 120. The day stops at 28 so every month has
            // it. For example, i = 1234 gives 2019-04-11.
            const int day = 1 + static_cast<int>((i / 120) % 28);
            const std::string date =
                std::to_string(year) + "-" + zeroFilled(month, 2) + "-" + zeroFilled(day, 2);
            // The key has 43 characters before its check digit: 2 + 4 (year and month) + 14 (CNPJ)
            // + 5 + 9 (number) + 1 + 8. With accessKeyCheckDigit it fills the 44-character
            // CHAVE_NFE. The modulus keeps the last part below 10^8, so it always fits 8 digits.
            std::string key = std::string(i % 2 ? "35" : "31") + zeroFilled(year % 100, 2) +
                              zeroFilled(month, 2) +
                              cnpjWithCheckDigits(zeroFilled(70000000 + supplier, 8) + "0001") +
                              "55001" + zeroFilled(number, 9) + "1" + zeroFilled(i * 31 % 99999989, 8);
            key += accessKeyCheckDigit(key);
            dbf.setText("CODIGO_NF", zeroFilled(1000 + i, 8));
            dbf.setText("NUMERO_NF", zeroFilled(number, 9));
            dbf.setText("SERIE_NF", "001");
            dbf.setText("MODELO_ENT", "55");
            dbf.setText("COD_FOR_NF", supplierCode(supplier));
            dbf.setText("DATA_NF", date);
            dbf.setText("DT_ENT_NF", date);
            // Odd rows post under 0010 and even rows under 0020, the same parity that picks the
            // key's first two digits.
            dbf.setText("TP_MOV_NF", i % 2 ? "0010" : "0020");
            // Totals run from 10.0 to 10,009.9 and repeat every 100,000 rows.
            dbf.setNumber("VRTOT_NF", static_cast<double>(i % 100000) / 10.0 + 10.0);
            dbf.setText("CHAVE_NFE", key);
            dbf.setText("FILIAL", "001");
        };
    }
    return t;
}

// Three output notes whose movement types and CFOPs are the pairs TIPOMOV gives 0070 and 0071. The
// third note has NF_CAN "S". Note 00000202 carries the plate of carrier 00001, and its total of
// 1840.00 is split across COBRANCA.
TableData sinf() {
    return {"SINF.DBF",
            {C("CODIGO_NF", 8), C("SERIE_NF", 3), D("DATA_NF"), D("DT_SAI"), C("NATOPER_NF", 4),
             C("CODFISCAL", 5), C("CODCLI_NF", 5), N("VRTOTAL_NF", 15, 2), C("PLACA_NF", 8),
             C("PLACA_UF", 2), C("NF_CAN", 1), C("MENSAGEM", 100), C("CHAVE_NFE", 44)},
            {
                {"00000201", "001", "2024-05-02", "2024-05-02", "0070", "5.102", clientCode(5),
                 "289.70", "", "", "N", "", ""},
                {"00000202", "001", "2024-05-06", "2024-05-06", "0071", "6.102", clientCode(4),
                 "1840.00", "ABC-1234", "SP", "N", "Pedido 3312", ""},
                {"00000203", "001", "2024-05-08", "2024-05-08", "0070", "5.102", clientCode(2),
                 "77.90", "", "", "S", "Cancelada a pedido do cliente", ""},
            }};
}

// One service note for client 2 under movement type 0060, whose CFOP in TIPOMOV is 5.353.
TableData sinfserv() {
    return {"SINFSERV.DBF",
            {C("CODIGO_NF", 8), C("SERIE_NF", 3), D("DATA_NF"), D("DT_SAI"), N("VRTOTAL_NF", 15, 2),
             C("NATOPER_NF", 4), C("CODCLI_NF", 5), N("NO_REG", 10), C("NF_CAN", 1)},
            {{"00000011", "U", "2024-04-15", "2024-04-15", "350.00", "0060", clientCode(2), "11", "N"}}};
}

// VR_LIQUIDO is the total less VRISS_NF: 350.00 − 17.50 = 332.50, and 17.50 is 5% of 350.00. The
// total and the client match the note in SINFSERV.
TableData sinfes() {
    return {"SINFES.DBF",
            {N("NO_REG", 10), C("SERIE_RPS", 5), D("DATA_NF"), N("VRTOTAL_NF", 15, 2),
             N("VR_LIQUIDO", 15, 2), N("NO_RPS", 10), C("PROTOCOLO", 20), C("NF_CAN", 1),
             N("NO_NFES", 10), N("VRISS_NF", 15, 2), C("CODCLI_NF", 5)},
            {{"1", "A1", "2024-04-15", "350.00", "332.50", "1", "2024041500012", "N", "1", "17.50",
              clientCode(2)}}};
}

// Two sales orders, for clients 5 and 4. The second carries VRDES_PVE of 20.00 on a total of
// 980.00.
TableData sipvenda() {
    return {"SIPVENDA.DBF",
            {C("CODIGO_PVE", 8), D("DATA_PVE"), C("CDCLI_PVE", 5), C("COD_TM_PVE", 4),
             N("VRTOT_PVE", 15, 2), N("VRDES_PVE", 15, 2), C("DAV_CAN", 1)},
            {
                {"00000017", "2024-05-03", clientCode(5), "0070", "129.90", "0", "N"},
                {"00000018", "2024-05-09", clientCode(4), "0071", "980.00", "20.00", "N"},
            }};
}

// Two installments of 920.00 add up to 1,840.00, the total of output note 00000202 for client 4.
// CODCLI_DUP is numeric, so the client is written "4" rather than in clientCode's padded form.
TableData cobranca() {
    return {"COBRANCA.DBF",
            {C("NUM_DUP", 10), N("CODCLI_DUP", 5), D("DATA_DUP"), D("VENC_DUP"),
             N("VALOR_DUP", 15, 2), C("NOSSO_NUME", 20)},
            {
                {"00000202/1", "4", "2024-05-06", "2024-06-05", "920.00", "000000000012345"},
                {"00000202/2", "4", "2024-05-06", "2024-07-05", "920.00", ""},
            }};
}

TableData sirbdoc() {
    return {"SIRBDOC.DBF",
            {C("CODIGO_DOC", 4), C("DESC_DOC", 40), C("CEDENTE", 4)},
            {{"0001", "BOLETO BANCÁRIO", "0001"}, {"0002", "DEPÓSITO EM CONTA", "0001"}}};
}

// VRINSS is 11% of VRRPA (132.00 of 1,200.00), and VRSENAT is 1% (12.00). CODTRA_RPA names carrier
// 00003, the one without a CNPJ in SIESTTRA.
TableData siestrpa() {
    return {"SIESTRPA.DBF",
            {C("CODIGO_RPA", 6), D("DATA_RPA"), C("CODTRA_RPA", 5), N("VRRPA", 15, 2),
             N("VRINSS", 15, 2), N("VRSENAT", 15, 2), N("DESC_IR", 15, 2), C("SERVICO1", 60)},
            {{"000031", "2024-04-30", "00003", "1200.00", "132.00", "12.00", "0",
              "FRETE SÃO PAULO x CAMPINAS"}}};
}

// ---------------------------------------------------------------------------------------------
TableData vendedor() {
    // One salesman: the freight reader proposes him on every NF-e read.
    return {"VENDEDOR.DBF",
            {C("CODIGO_VEN", 5), C("ST", 1), C("NOME_VEN", 40), N("COMISSAO", 6, 2),
             C("END_VEN", 50), C("BAIRRO_VEN", 30), C("CIDADE_VEN", 30), C("ESTADO_VEN", 2),
             C("CEP_VEN", 9), C("FONE_VEN", 15), C("EMAIL", 50)},
            {{"00001", "A", "CARLOS EDUARDO MENDONÇA", "2.50", "RUA AGOSTINHO GOMES, 310",
              "IPIRANGA", "São Paulo", "SP", "04206-000", "11987654321",
              "carlos.mendonca@estreladovale.com.br"}}};
}

// Carrier 00002 carries the company's own CNPJ, and carrier 00003 has neither a CNPJ nor a plate.
// Carrier 00001's plate is the one on output note 00000202.
TableData siesttra() {
    const Company& company = sampleCompany();
    return {"SIESTTRA.DBF",
            {C("CODIGO_TRA", 5), C("ST", 1), C("NOME_TRA", 40), C("CGC_TRA", 14),
             C("PLACA_TRA", 8), C("PLAUF_TRA", 2), C("END_TRA", 50), C("BAIRRO_TRA", 30),
             C("CIDADE_TRA", 30), C("ESTADO_TRA", 2), C("CEP_TRA", 9), C("FONE_TRA", 15),
             C("EMAIL", 50)},
            {
                {"00001", "A", "TRANSPORTES RODOVELOZ LTDA", cnpjWithCheckDigits("112907340001"),
                 "ABC-1234", "SP", "AVENIDA MARGINAL DO TIETÊ, 2200", "VILA GUILHERME",
                 "São Paulo", "SP", "02067-000", "1126335500", "operacao@rodoveloz.com.br"},
                {"00002", "A", "FROTA PRÓPRIA - ESTRELA DO VALE", company.cnpj, "ESV-2041", "SP",
                 "RUA DOS PATRIOTAS, 880", "IPIRANGA", "São Paulo", "SP", "04207-040",
                 "1120634455", "frota@estreladovale.com.br"},
                {"00003", "A", "JOÃO BATISTA FRETES (AUTÔNOMO)", "", "", "", "RUA TAMANDARÉ, 45",
                 "LIBERDADE", "São Paulo", "SP", "01525-000", "11976543210", ""},
            }};
}

// REMETENTE and DESTINATA are client codes, and the destination in both rows is client 1, the
// company itself. CDFIS_CRT values 5.353 and 6.353 are the CFOPs of movement types 0060 and 0061.
// The keys come from demoNfeKey, so they equal whatever that function returns for the named demo
// files.
TableData sicrtc() {
    // An issued CT-e carrying a demo NF-e (that NF-e is refused in the freight mode) and a
    // cancelled one carrying another (accepted there with a warning).
    return {"SICRTC.DBF",
            {C("CODIGO_CRT", 6), C("SERIE_CRT", 3), D("DATA_CRT"), C("REMETENTE", 5),
             C("DESTINATA", 5), C("NAT_CARGA", 25), N("VALOR", 15, 2), C("CHAVE_NFE", 44),
             C("CRTC_CAN", 1), C("CDFIS_CRT", 5), C("USUARIO", 10)},
            {
                {"000123", "1", "2024-04-29", clientCode(2), clientCode(1), "LATICÍNIOS", "185.00",
                 demoNfeKey("nfe_ja_lancada.xml"), "N", "5.353", "ADM"},
                {"000124", "1", "2024-05-15", clientCode(4), clientCode(1), "BEBIDAS", "340.00",
                 demoNfeKey("nfe_outro_estado.xml"), "S", "6.353", "ADM"},
            }};
}

// One manual CT-e with REMETENTE client 5, DESTINATA client 1 and no NF-e key.
TableData sicrtman() {
    return {"SICRTMAN.DBF",
            {C("CODIGO_CRT", 6), C("SERIE_CRT", 3), D("DATA_CRT"), C("REMETENTE", 5),
             C("DESTINATA", 5), N("VALOR", 15, 2), C("CHAVE_NFE", 44), C("CRTC_CAN", 1)},
            {{"000040", "2", "2023-12-12", clientCode(5), clientCode(1), "95.50", "", "N"}}};
}

// Links CT-e 000123 and 000124 of SICRTC to the same NF-e keys. 000044980 is also the number of
// posted entry 00000101 in SINFENT2.
TableData sictenf() {
    return {"SICTENF.DBF",
            {C("CODIGO_CTE", 6), C("SERIE_CTE", 3), C("NUMERO_NF", 9), C("CHAVE_NF", 44)},
            {
                {"000123", "1", "000044980", demoNfeKey("nfe_ja_lancada.xml")},
                {"000124", "1", "000118233", demoNfeKey("nfe_outro_estado.xml")},
            }};
}

// One event for the key of posted entry 00000101. Its event time and processing time are three
// seconds apart.
TableData siconfdes() {
    return {"SICONFDES.DBF",
            {N("CODIGO_CON", 10), C("AMBIENTE", 1), C("CHAVE_NFE", 44), D("DATA_EV"), C("HR_EV", 8),
             N("TIPO_EV", 1), C("JUSTIF", 100), C("PROTOC", 15), D("DT_PROC"), C("HR_PROC", 8),
             C("RETORNO", 100)},
            {{"1", "2", demoNfeKey("nfe_ja_lancada.xml"), "2024-04-29", "09:14:52", "0",
              "Confirmação da Operação - KV Importação XML", "135240000981231", "2024-04-29",
              "09:14:55", ""}}};
}

// ---------------------------------------------------------------------------------------------
TableData sicep() {
    // Prefix 20211 (the unregistered supplier's) is left out: its registration adds it.
    return {"SICEP.DBF",
            {C("COCEP", 5), C("COMUNICIPI", 7), C("ESTADO", 2), C("NOMUNICIPI", 40)},
            {
                {"01310", "3550308", "SP", "SÃO PAULO"},
                {"04207", "3550308", "SP", "SÃO PAULO"},
                {"09010", "3547809", "SP", "SANTO ANDRÉ"},
                {"13015", "3509502", "SP", "CAMPINAS"},
                {"13082", "3509502", "SP", "CAMPINAS"},
                {"30421", "3106200", "MG", "BELO HORIZONTE"},
                {"80230", "4106902", "PR", "CURITIBA"},
                {"88010", "4205407", "SC", "FLORIANÓPOLIS"},
            }};
}

// The item code goes through itemCode, so the logged text shows it in CODITEM's padded form.
TableData silog() {
    return {"SILOG.DBF",
            {C("USER", 10), C("MODULO", 100), C("SINC", 1), D("DATA"), C("HORA", 8)},
            {{"ADM", "Importação XML: Alterou Preço de Venda do Produto " + itemCode("1001"), "",
              "2024-04-29", "09:12:07"}}};
}

TableData cademail() {
    return {"CADEMAIL.DBF",
            {N("CODIGO", 5), C("EMAIL", 50), C("STATUS", 1), C("USUARIO", 40), C("SENHA", 20),
             C("SERV_POP3", 50), N("PORT_POP3", 5), C("SERV_SMTP", 50), N("PORT_SMTP", 5),
             C("MODSSL", 20), C("MENSAGE", 150), N("FIRMA", 3)},
            // No password is kept in the sample.
            {{"1", "fiscal@estreladovale.com.br", "A", "fiscal@estreladovale.com.br", "",
              "pop.estreladovale.com.br", "995", "smtp.estreladovale.com.br", "587", "TLS",
              "Segue em anexo o documento fiscal.", "1"}}};
}

}  // namespace

// These three tables go to the root folder, apart from the company's tables.
void writeRootTables(const fs::path& root) {
    for (const auto& table : {sicep(), silog(), cademail()}) writeTable(root, table);
}

void writeCompanyTables(const fs::path& company, bool large) {
    // All 31 tables are built before the first one is written. large reaches only forneced, item,
    // sifprod, clientes and sinfent2, the builders that attach generators.
    const std::vector<TableData> tables = {
        dadossis(),    forneced(large), item(large),   sifprod(large), siestest(),
        sigrupo(),     siestuni(),      lfcodcfo(),    clientes(large), sichaves(),
        tipomov(),     ctcfoitm(),      ctcfo(),       cttplan(),      ctfilial(),
        ctcontas(),    cthistor(),      sinfent2(large), sinf(),       sinfserv(),
        sinfes(),      sipvenda(),      cobranca(),    sirbdoc(),      siestrpa(),
        vendedor(),    siesttra(),      sicrtc(),      sicrtman(),     sictenf(),
        siconfdes(),
    };
    // Tables are written in the listed order, each through writeTable into the company folder.
    for (const auto& table : tables) writeTable(company, table);
}

}  // namespace sample
