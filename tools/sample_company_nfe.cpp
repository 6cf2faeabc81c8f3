// The demo NF-e files of the sample company (layout 2.00 element names), all addressed to the
// company, each one exercising a road of the import: a supplier of the company's own state, one
// of another state, an issuer not yet registered, a Simples Nacional issuer (CSOSN) and items
// under tax substitution (ST); plus one invoice the ERP has already posted.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "nfe/nfe_values.h"
#include "tools/sample_company.h"

namespace sample {

// Built once, on the first call. Its CNPJ and name are the dest of every demo NF-e and the carrier
// of ownTruck, while invoiceXml writes a fixed address and IE beside them instead of fields of
// this struct.
const Company& sampleCompany() {
    static const Company company{cnpjWithCheckDigits("471328650001"),
                                 "MERCANTIL ESTRELA DO VALE LTDA", "SP"};
    return company;
}

// Each supplier is a function-local static built on its first call, so its CNPJ check digits are
// computed only once. The fields follow Party's order and end with crt. This issuer shares the
// company's state, and its items use 5102.
const Party& supplierSameState() {
    static const Party party{cnpjWithCheckDigits("083716540001"), "", "LATICÍNIOS SERRA AZUL LTDA",
                             "SERRA AZUL", "244123987110", "RUA DOUTOR QUIRINO", "1520", "SALA 3",
                             "CENTRO", "3509502", "Campinas", "SP", "13015082", "1932345678", 3};
    return party;
}

// Issuer from MG. ufCode maps that state, so its key opens with that state's code, and its items
// carry 6102.
const Party& supplierOtherState() {
    static const Party party{cnpjWithCheckDigits("217459830001"), "",
                             "BEBIDAS ALTEROSA INDÚSTRIA E COMÉRCIO LTDA", "ALTEROSA", "0623456780012",
                             "AVENIDA AMAZONAS", "4100", "", "GAMELEIRA", "3106200", "Belo Horizonte",
                             "MG", "30421045", "3133219900", 3};
    return party;
}

// The only issuer with crt 1. invoiceXml writes that value as CRT, and it matches the CSOSN groups
// its items use.
const Party& supplierSimples() {
    static const Party party{cnpjWithCheckDigits("305812760001"), "",
                             "Doces e Salgados Vó Conceição Ltda ME", "Vó Conceição", "626118443117",
                             "Rua Coronel Oliveira Lima", "87", "", "Centro", "3547809",
                             "Santo André", "SP", "09010000", "1144367788", 1};
    return party;
}

// Issuer from PR, whose invoice carries the CST 10 and CST 60 items.
const Party& supplierSubstitution() {
    static const Party party{cnpjWithCheckDigits("049873210001"), "", "AUTO PEÇAS ARAUCÁRIA LTDA",
                             "ARAUCÁRIA PEÇAS", "9015432110", "RUA JOÃO NEGRÃO", "731", "",
                             "REBOUÇAS", "4106902", "Curitiba", "PR", "80230150", "4132245500", 3};
    return party;
}

// Also serves as the CONFIANCA shipper of the carrier variant.
const Party& supplierNotRegistered() {
    // No trade name (the registration then uses the name), a postal prefix the ERP does not know.
    static const Party party{cnpjWithCheckDigits("332145670001"), "",
                             "Ferragens Confiança Comércio Eireli", "", "86452311",
                             "Rua Visconde de Itaúna", "212", "LOJA B", "Cidade Nova", "3304557",
                             "Rio de Janeiro", "RJ", "20211040", "2125089090", 3};
    return party;
}

namespace {

// The Cst values write ICMS00, ICMS10, ICMS20 or ICMS60 groups with a CST. The Sn values write
// ICMSSN101, ICMSSN102 or ICMSSN500 groups with a CSOSN.
enum class Icms { Cst00, Cst10, Cst20, Cst60, Sn101, Sn102, Sn500 };

// invoices() fills items positionally, so field order matters. After cofinsRate come freight,
// other and discount: an entry ending in "0, 10.0" sets other, and one ending in "0, 0, 8.1" sets
// discount.
struct Item {
    std::string code;
    std::string description;
    std::string ncm;
    std::string ean;  // "" when the product has none
    std::string cfop;
    std::string unit;
    double quantity;
    double unitPrice;
    Icms icms;
    double icmsRate = 0;     // pICMS, or pCredSN for CSOSN 101
    double reduction = 0;    // pRedBC (CST 20)
    double mva = 0;          // pMVAST (CST 10)
    double stRate = 0;       // pICMSST (CST 10)
    std::string ipiCst;      // "50" taxed, "53" not taxed, "" no IPI group
    double ipiRate = 0;
    // This CST also decides the COFINS group, since no separate COFINS CST exists.
    std::string pisCst;      // "01" rate, "04"/"06"/"07" not taxed, "99" other
    double pisRate = 0;
    double cofinsRate = 0;
    double freight = 0;
    double other = 0;
    double discount = 0;
};

// NfeProc wraps the NFe with an authorisation protocol, NFe writes the bare NFe, and EnviNFe wraps
// it in a batch with idLote and no protocol.
enum class Root { NfeProc, NFe, EnviNFe };

// An empty cnpj leaves out the whole transporta group, and an empty plate leaves out veicTransp.
struct Carrier {
    std::string cnpj;
    std::string name;
    std::string ie;
    std::string address;
    std::string city;
    std::string uf;
    std::string plate;  // "" without a vehicle
    std::string plateUf;
};

// A count of zero leaves out the vol group.
struct Volume {
    int count;
    std::string kind;
    std::string brand;
    double netWeight;
    double grossWeight;
};

// issuer is a function pointer, so every invoice shares the same static parties. series and number
// go into the key, and date feeds the key's year and month, dEmi, dSaiEnt and the protocol time.
struct Invoice {
    std::string fileName;
    Root root;
    const Party& (*issuer)();
    int series;
    int number;
    std::string date;  // YYYY-MM-DD
    std::string nature;
    int freightMode;   // modFrete
    Carrier carrier;
    Volume volume;
    std::string fiscalInfo;
    std::string complement;
    std::vector<Item> items;
};

// Rounds to cents half away from zero. It is applied to each line value and tax, so the totals add
// rounded figures; for example, 30 × 47.88 gives 1436.40.
double round2(double value) { return std::round(value * 100.0) / 100.0; }

// Fixed-point text with the given number of decimals: 4 for quantities, 10 for unit prices, 2 for
// money and 3 for weights.
std::string num(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// Unlike the carrier generator's fallback, an issuer from any other state stops generation with an
// exception.
std::string ufCode(std::string_view uf) {
    if (uf == "SP") return "35";
    if (uf == "MG") return "31";
    if (uf == "RJ") return "33";
    if (uf == "PR") return "41";
    throw std::runtime_error("no IBGE code for state " + std::string(uf));
}

// Uses the same CNPJ and name as the recipient block and carries a plate, so veicTransp is
// written.
Carrier ownTruck() {
    // The company carries these loads itself (the freight mode of a CT-e of its own).
    const Company& company = sampleCompany();
    return {company.cnpj, company.name, "110042490114", "RUA DOS PATRIOTAS, 880", "São Paulo",
            "SP", "ESV2041", "SP"};
}

// Its CNPJ is recomputed on each call. Four invoices use this carrier; ownTruck serves two, and
// the Simples invoice has none.
Carrier hiredCarrier() {
    return {cnpjWithCheckDigits("112907340001"), "TRANSPORTES RODOVELOZ LTDA", "116554332110",
            "AVENIDA MARGINAL DO TIETÊ, 2200", "São Paulo", "SP", "ABC1234", "SP"};
}

const std::vector<Invoice>& invoices() {
    // Built once, on the first call, and its order is the order in which files are written and
    // keys returned. The Simples invoice has freight mode 9, an empty Carrier and a zero Volume,
    // so its transp holds only modFrete. Its infCpl text quotes the credit of 5,12 at 2,56%, which
    // must stay equal to writeItem's 40 × 5.00 × 2.56% = 5.12.
    static const std::vector<Invoice> list = {
        {"nfe_mesmo_estado.xml", Root::NfeProc, &supplierSameState, 1, 45210, "2024-05-10",
         "VENDA DE PRODUCAO DO ESTABELECIMENTO", 0, hiredCarrier(),
         {42, "CAIXA", "SERRA AZUL", 512.4, 530.0}, "",
         "Pedido 7781. Entregar no depósito da Rua dos Patriotas.",
         {
             {"LT-INT-1L", "LEITE UHT INTEGRAL SERRA AZUL 1L CX C/12", "04012010", "7896543210014",
              "5102", "CX", 30, 47.88, Icms::Cst20, 18, 61.11, 0, 0, "53", 0, "01", 1.65, 7.6},
             {"QJ-MUS-FAT", "QUEIJO MUSSARELA FATIADO KG", "04061010", "", "5102", "KG", 12.5, 38.9,
              Icms::Cst00, 18, 0, 0, 0, "53", 0, "01", 1.65, 7.6},
             {"IOG-NAT-170", "IOGURTE NATURAL INTEGRAL 170G", "04039000", "7896543210038", "5102",
              "UN", 48, 2.35, Icms::Cst00, 18, 0, 0, 0, "53", 0, "01", 1.65, 7.6},
         }},
        {"nfe_outro_estado.xml", Root::NFe, &supplierOtherState, 2, 118233, "2024-05-14",
         "VENDA DE MERCADORIA", 1, ownTruck(), {120, "FARDO", "ALTEROSA", 1480.0, 1512.6}, "",
         "Mercadoria destinada a comercialização.",
         {
             {"000231", "REFRIGERANTE GUARANÁ ALTEROSA 2L FD C/6", "22021000", "7894561230017",
              "6102", "FD", 60, 29.4, Icms::Cst00, 12, 0, 0, 0, "50", 4, "01", 1.65, 7.6},
             {"000245", "ÁGUA MINERAL SEM GÁS 500ML CX C/12", "22011000", "7894561230024", "6102",
              "CX", 40, 14.2, Icms::Cst00, 12, 0, 0, 0, "53", 0, "01", 1.65, 7.6, 0, 10.0},
             {"000310", "CERVEJA PILSEN LATA 350ML CX C/12", "22030000", "7894561230031", "6102",
              "CX", 20, 41.0, Icms::Cst00, 12, 0, 0, 0, "50", 6, "01", 1.65, 7.6},
         }},
        {"nfe_fornecedor_novo.xml", Root::NfeProc, &supplierNotRegistered, 1, 3307, "2024-05-20",
         "VENDA", 0, hiredCarrier(), {3, "VOLUME", "", 18.3, 19.0}, "",
         "Garantia de 12 meses contra defeitos de fabricação.",
         {
             {"FC-0091", "FECHADURA EXTERNA CROMADA", "83014000", "", "6102", "pt", 4, 89.9,
              Icms::Cst00, 12, 0, 0, 0, "50", 5, "01", 1.65, 7.6},
             {"FC-0112", "DOBRADIÇA 3 POL ZINCADA", "83021000", "", "6102", "unid", 24, 6.75,
              Icms::Cst00, 12, 0, 0, 0, "50", 5, "01", 1.65, 7.6, 0, 0, 8.1},
         }},
        {"nfe_simples_nacional.xml", Root::EnviNFe, &supplierSimples, 1, 982, "2024-05-21",
         "VENDA DE PRODUCAO", 9, {}, {0, "", "", 0, 0}, "",
         "DOCUMENTO EMITIDO POR ME OU EPP OPTANTE PELO SIMPLES NACIONAL. PERMITE O APROVEITAMENTO "
         "DO CRÉDITO DE ICMS NO VALOR DE R$ 5,12 CORRESPONDENTE À ALÍQUOTA DE 2,56%.",
         {
             {"BOLO-FUBA", "Bolo de Fubá Caseiro 400g", "19059090", "", "5101", "UN", 40, 5.0,
              Icms::Sn101, 2.56, 0, 0, 0, "", 0, "99"},
             {"PQ-1KG", "Pão de Queijo Congelado 1kg", "19012000", "", "5101", "pc", 20, 14.5,
              Icms::Sn102, 0, 0, 0, 0, "", 0, "99"},
             {"REFRI-LT", "Refrigerante Lata 350ml (ST recolhida)", "22021000", "7894561230048",
              "5405", "UN", 24, 2.9, Icms::Sn500, 0, 0, 0, 0, "", 0, "99"},
             {"BRINDE-01", "Pão de Mel - Bonificação", "19059090", "", "5910", "UN", 10, 2.0,
              Icms::Sn102, 0, 0, 0, 0, "", 0, "99"},
         }},
        {"nfe_st.xml", Root::NfeProc, &supplierSubstitution, 1, 77105, "2024-05-22",
         "VENDA MERCADORIA SUJEITA A ST", 0, hiredCarrier(), {5, "CAIXA", "ARAUCARIA", 22.0, 23.5},
         "ICMS ST retido conforme Protocolo ICMS 41/08.", "",
         {
             {"PF-D-1020", "PASTILHA DE FREIO DIANTEIRA JG", "87083090", "7897001020304", "6403",
              "JG", 10, 64.0, Icms::Cst10, 12, 0, 71.78, 18, "50", 5, "01", 1.65, 7.6},
             {"FO-118", "FILTRO DE ÓLEO FO-118", "84212300", "7897001180008", "6403", "UN", 24,
              18.5, Icms::Cst10, 12, 0, 71.78, 18, "50", 5, "01", 1.65, 7.6},
             {"7891234567895", "PALHETA LIMPADOR PARABRISA 18 POL", "85124010", "7891234567895",
              "6404", "PC", 12, 22.0, Icms::Cst60, 0, 0, 0, 0, "53", 0, "04"},
         }},
        // Products the ERP does not know under these codes yet: one is an ERP product under
        // another name (to associate), the other is new (to register).
        {"nfe_itens_novos.xml", Root::NfeProc, &supplierSameState, 1, 45302, "2024-05-24",
         "VENDA DE PRODUCAO DO ESTABELECIMENTO", 0, hiredCarrier(),
         {6, "CAIXA", "SERRA AZUL", 21.6, 23.0}, "", "Pedido 7802.",
         {
             {"IOG-NAT-PK6", "IOGURTE NATURAL INTEGRAL 170G PACK C/6", "04039000", "", "5102", "UN", 20,
              13.9, Icms::Cst00, 18, 0, 0, 0, "53", 0, "01", 1.65, 7.6},
             {"MANT-200", "MANTEIGA COM SAL SERRA AZUL 200G", "04051000", "", "5102", "UN", 36, 8.9,
              Icms::Cst00, 18, 0, 0, 0, "53", 0, "01", 1.65, 7.6},
         }},
        {"nfe_ja_lancada.xml", Root::NfeProc, &supplierSameState, 1, 44980, "2024-04-26",
         "VENDA DE PRODUCAO DO ESTABELECIMENTO", 0, ownTruck(), {10, "CAIXA", "SERRA AZUL", 126.0, 131.0},
         "", "",
         {
             {"LT-INT-1L", "LEITE UHT INTEGRAL SERRA AZUL 1L CX C/12", "04012010", "7896543210014",
              "5102", "CX", 10, 47.88, Icms::Cst20, 18, 61.11, 0, 0, "53", 0, "01", 1.65, 7.6},
         }},
    };
    return list;
}

std::string keyOf(const Invoice& invoice) {
    const Party& issuer = invoice.issuer();
    // The random part of the key (cNF) is fixed per invoice so the files come out the same on
    // every run.
    const int randomPart = (invoice.number * 7919 + 12345) % 100000000;
    // For nfe_mesmo_estado (SP, 2024-05-10, series 1, number 45210) the parts are 35, 2405, the
    // 14-digit CNPJ, 55, 001, 000045210, 1 and 58030335. That makes 43 digits, putting cNF at
    // offset 35 and cDV at 43, where invoiceXml reads them.
    std::string key = ufCode(issuer.uf) + invoice.date.substr(2, 2) + invoice.date.substr(5, 2) +
                      issuer.cnpj + "55" + zeroFilled(invoice.series, 3) +
                      zeroFilled(invoice.number, 9) + "1" + zeroFilled(randomPart, 8);
    key += accessKeyCheckDigit(key);
    return key;
}

// Running sums that writeItem adds to for each item. Nothing ever adds to insurance, so vSeg is
// always 0.00.
struct Totals {
    double icmsBase = 0, icms = 0, stBase = 0, st = 0, products = 0, freight = 0, insurance = 0,
           discount = 0, ipi = 0, pis = 0, cofins = 0, other = 0;
    // vNF is products less discount plus ST, freight, insurance, other and IPI; ICMS, PIS and
    // COFINS are not added. For nfe_outro_estado this is 3152.00 + 10.00 other + 119.76 IPI =
    // 3281.76.
    double total() const {
        return round2(products - discount + st + freight + insurance + other + ipi);
    }
};

// Accumulates XML text, indenting two spaces per open level. open and close must be called in
// matching pairs in reverse order, since close does not check its name against the open one.
class Writer {
public:
    // Attributes are inserted as given, without escaping, so callers pass finished attribute text.
    // Lines written after this one are indented one level deeper.
    void open(std::string_view name, std::string_view attributes = {}) {
        indent();
        out_ += "<" + std::string(name) + (attributes.empty() ? "" : " ") +
                std::string(attributes) + ">\n";
        ++depth_;
    }
    void close(std::string_view name) {
        --depth_;
        indent();
        out_ += "</" + std::string(name) + ">\n";
    }
    // Writes a leaf element on one line with escaped text. An empty text still writes the element,
    // which cEAN needs for products without an EAN.
    void element(std::string_view name, std::string_view text) {
        indent();
        out_ += "<" + std::string(name) + ">" + nfe::xmlEscaped(text) + "</" + std::string(name) + ">\n";
    }
    // Leaves the element out altogether when its text is empty.
    void optional(std::string_view name, std::string_view text) {
        if (!text.empty()) element(name, text);
    }
    // Gives mutable access to the buffer. invoiceXml assigns the XML declaration through it before
    // the first open, at depth zero, which is why the declaration has no indent.
    std::string& text() { return out_; }

private:
    void indent() { out_.append(static_cast<std::size_t>(depth_) * 2, ' '); }
    std::string out_;
    int depth_ = 0;
};

// Writes a Party's address and is used for the issuer only; the recipient address is written field
// by field in invoiceXml. xCpl and fone are left out when empty.
void writeAddress(Writer& w, std::string_view group, const Party& party) {
    w.open(group);
    w.element("xLgr", party.street);
    w.element("nro", party.number);
    w.optional("xCpl", party.complement);
    w.element("xBairro", party.district);
    w.element("cMun", party.cityCode);
    w.element("xMun", party.city);
    w.element("UF", party.uf);
    w.element("CEP", party.cep);
    w.element("cPais", "1058");
    w.element("xPais", "BRASIL");
    w.optional("fone", party.phone);
    w.close(group);
}

// Writes one det with its product and tax groups and adds its amounts to totals. Every money
// figure comes from the rounded line value.
void writeItem(Writer& w, int index, const Item& item, Totals& totals) {
    // For example, 12.5 KG × 38.90 gives 486.25.
    const double value = round2(item.quantity * item.unitPrice);
    w.open("det", "nItem=\"" + std::to_string(index) + "\"");
    w.open("prod");
    w.element("cProd", item.code);
    w.element("cEAN", item.ean);
    w.element("xProd", item.description);
    w.element("NCM", item.ncm);
    w.element("CFOP", item.cfop);
    w.element("uCom", item.unit);
    w.element("qCom", num(item.quantity, 4));
    w.element("vUnCom", num(item.unitPrice, 10));
    w.element("vProd", num(value, 2));
    w.element("cEANTrib", item.ean);
    w.element("uTrib", item.unit);
    w.element("qTrib", num(item.quantity, 4));
    w.element("vUnTrib", num(item.unitPrice, 10));
    // Freight, discount and other appear per item only when positive. They are added to the
    // invoice totals at the end of this function.
    if (item.freight > 0) w.element("vFrete", num(item.freight, 2));
    if (item.discount > 0) w.element("vDesc", num(item.discount, 2));
    if (item.other > 0) w.element("vOutro", num(item.other, 2));
    w.element("indTot", "1");
    w.close("prod");

    w.open("imposto");
    // IPI is computed first because the CST 10 ST base includes it. It is zero unless the IPI CST
    // is 50.
    const double ipiValue = item.ipiCst == "50" ? round2(value * item.ipiRate / 100.0) : 0.0;
    w.open("ICMS");
    // CST 20 reduces the base by pRedBC percent. For example, 1436.40 with 61.11 gives 1436.40 ×
    // 38.89% = 558.62, and 18% of that gives ICMS of 100.55.
    const double base = item.icms == Icms::Cst20 ? round2(value * (100.0 - item.reduction) / 100.0)
                                                 : value;
    const double icmsValue = round2(base * item.icmsRate / 100.0);
    // Only the CST 00, 20 and 10 cases add to the ICMS totals. base and icmsValue are computed for
    // every kind but written only in those groups.
    switch (item.icms) {
        case Icms::Cst00:
        case Icms::Cst20:
        case Icms::Cst10: {
            const char* group = item.icms == Icms::Cst00 ? "ICMS00"
                                : item.icms == Icms::Cst20 ? "ICMS20"
                                                           : "ICMS10";
            w.open(group);
            w.element("orig", "0");
            w.element("CST", item.icms == Icms::Cst00 ? "00" : item.icms == Icms::Cst20 ? "20" : "10");
            w.element("modBC", "3");
            if (item.icms == Icms::Cst20) w.element("pRedBC", num(item.reduction, 2));
            w.element("vBC", num(base, 2));
            w.element("pICMS", num(item.icmsRate, 2));
            w.element("vICMS", num(icmsValue, 2));
            totals.icmsBase += base;
            totals.icms += icmsValue;
            if (item.icms == Icms::Cst10) {
                // The ST base adds IPI to the value and raises it by the MVA; the ST due is the ST
                // rate on that base less the item's own ICMS. For 10 × 64.00 with 5% IPI and MVA
                // 71.78: (640 + 32) × 1.7178 = 1154.36, and 1154.36 × 18% − 76.80 = 130.98.
                const double stBase = round2((value + ipiValue) * (1.0 + item.mva / 100.0));
                const double stValue = round2(stBase * item.stRate / 100.0 - icmsValue);
                w.element("modBCST", "4");
                w.element("pMVAST", num(item.mva, 2));
                w.element("vBCST", num(stBase, 2));
                w.element("pICMSST", num(item.stRate, 2));
                w.element("vICMSST", num(stValue, 2));
                totals.stBase += stBase;
                totals.st += stValue;
            }
            w.close(group);
            break;
        }
        // The retained ST figures are fixed multiples of the line value and are not added to any
        // total. For example, 12 × 22.00 = 264.00 gives 396.00 and 39.60.
        case Icms::Cst60:
            w.open("ICMS60");
            w.element("orig", "0");
            w.element("CST", "60");
            w.element("vBCSTRet", num(round2(value * 1.5), 2));
            w.element("vICMSSTRet", num(round2(value * 1.5 * 0.18 - value * 0.12), 2));
            w.close("ICMS60");
            break;
        // The credit is the value times pCredSN: 40 × 5.00 at 2.56% gives 5.12, the amount the
        // invoice's infCpl text quotes. It is not added to any total.
        case Icms::Sn101: {
            const double credit = round2(value * item.icmsRate / 100.0);
            w.open("ICMSSN101");
            w.element("orig", "0");
            w.element("CSOSN", "101");
            w.element("pCredSN", num(item.icmsRate, 2));
            w.element("vCredICMSSN", num(credit, 2));
            w.close("ICMSSN101");
            break;
        }
        case Icms::Sn102:
            w.open("ICMSSN102");
            w.element("orig", "0");
            w.element("CSOSN", "102");
            w.close("ICMSSN102");
            break;
        // As with CST 60, the figures are fixed multiples with no totals. For example, 24 × 2.90 =
        // 69.60 gives 97.44 and 5.01.
        case Icms::Sn500:
            w.open("ICMSSN500");
            w.element("orig", "0");
            w.element("CSOSN", "500");
            w.element("vBCSTRet", num(round2(value * 1.4), 2));
            w.element("vICMSSTRet", num(round2(value * 1.4 * 0.18 - value * 0.18), 2));
            w.close("ICMSSN500");
            break;
    }
    w.close("ICMS");

    // An empty IPI CST writes no IPI group. CST 50 writes IPITrib and adds to totals, and any
    // other CST writes IPINT with that CST.
    if (!item.ipiCst.empty()) {
        w.open("IPI");
        w.element("cEnq", "999");
        if (item.ipiCst == "50") {
            w.open("IPITrib");
            w.element("CST", "50");
            w.element("vBC", num(value, 2));
            w.element("pIPI", num(item.ipiRate, 2));
            w.element("vIPI", num(ipiValue, 2));
            w.close("IPITrib");
            totals.ipi += ipiValue;
        } else {
            w.open("IPINT");
            w.element("CST", item.ipiCst);
            w.close("IPINT");
        }
        w.close("IPI");
    }

    // PIS and COFINS share the shape: taxed at a rate, not taxed, or "other" with zeros.
    auto contribution = [&](const char* tax, const char* rateName, const char* valueName,
                            double rate, double& total) {
        const std::string prefix = tax;
        w.open(prefix);
        // Both PIS and COFINS take their group from pisCst. A CST of 01 or 02 is taxed at the
        // given rate and summed, 99 writes zeros, and anything else writes only the CST. For
        // example, 1436.40 gives PIS of 23.70 at 1.65% and COFINS of 109.17 at 7.6%.
        if (item.pisCst == "01" || item.pisCst == "02") {
            const double amount = round2(value * rate / 100.0);
            w.open(prefix + "Aliq");
            w.element("CST", item.pisCst);
            w.element("vBC", num(value, 2));
            w.element(rateName, num(rate, 2));
            w.element(valueName, num(amount, 2));
            w.close(prefix + "Aliq");
            total += amount;
        } else if (item.pisCst == "99") {
            w.open(prefix + "Outr");
            w.element("CST", "99");
            w.element("vBC", "0.00");
            w.element(rateName, "0.00");
            w.element(valueName, "0.00");
            w.close(prefix + "Outr");
        } else {
            w.open(prefix + "NT");
            w.element("CST", item.pisCst);
            w.close(prefix + "NT");
        }
        w.close(prefix);
    };
    contribution("PIS", "pPIS", "vPIS", item.pisRate, totals.pis);
    contribution("COFINS", "pCOFINS", "vCOFINS", item.cofinsRate, totals.cofins);
    w.close("imposto");
    w.close("det");

    // Sums the rounded line values; invoiceXml rounds the sums again when it writes them.
    totals.products += value;
    totals.freight += item.freight;
    totals.discount += item.discount;
    totals.other += item.other;
}

// Assembles one complete document: the root wrapper, ide, emit, dest, items, totals, transport,
// additional information and, for NfeProc, the protocol. Its key comes from keyOf, the same source
// demoNfeKey and writeNfeFiles report.
std::string invoiceXml(const Invoice& invoice) {
    const Party& issuer = invoice.issuer();
    const Company& company = sampleCompany();
    const std::string key = keyOf(invoice);
    const std::string ns = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";

    Writer w;
    w.text() = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // NfeProc and EnviNFe add a wrapper, while Root::NFe makes NFe the document element. NFe
    // repeats the namespace even inside a wrapper.
    if (invoice.root == Root::NfeProc) w.open("nfeProc", ns + " versao=\"2.00\"");
    if (invoice.root == Root::EnviNFe) {
        w.open("enviNFe", ns + " versao=\"2.00\"");
        // The batch id is the invoice number.
        w.element("idLote", std::to_string(invoice.number));
    }
    w.open("NFe", ns);
    w.open("infNFe", "Id=\"NFe" + key + "\" versao=\"2.00\"");

    w.open("ide");
    // cUF, cNF and cDV are cut from the key, so they always agree with it.
    w.element("cUF", key.substr(0, 2));
    w.element("cNF", key.substr(35, 8));
    w.element("natOp", invoice.nature);
    w.element("indPag", "1");
    w.element("mod", "55");
    w.element("serie", std::to_string(invoice.series));
    w.element("nNF", std::to_string(invoice.number));
    w.element("dEmi", invoice.date);
    // The exit date is the same as the emission date.
    w.element("dSaiEnt", invoice.date);
    w.element("tpNF", "1");
    w.element("cMunFG", issuer.cityCode);
    w.element("tpImp", "1");
    w.element("tpEmis", "1");
    w.element("cDV", key.substr(43, 1));
    w.element("tpAmb", "2");  // test documents: homologation environment
    w.element("finNFe", "1");
    w.element("procEmi", "0");
    w.element("verProc", "2.2.19");
    w.close("ide");

    w.open("emit");
    w.element("CNPJ", issuer.cnpj);
    w.element("xNome", issuer.name);
    w.optional("xFant", issuer.tradeName);
    writeAddress(w, "enderEmit", issuer);
    w.element("IE", issuer.ie);
    w.element("CRT", std::to_string(issuer.crt));
    w.close("emit");

    // The recipient is always the sample company, with a fixed address, phone, IE and e-mail
    // whatever the invoice.
    w.open("dest");
    w.element("CNPJ", company.cnpj);
    w.element("xNome", company.name);
    w.open("enderDest");
    w.element("xLgr", "RUA DOS PATRIOTAS");
    w.element("nro", "880");
    w.element("xBairro", "IPIRANGA");
    w.element("cMun", "3550308");
    w.element("xMun", "São Paulo");
    w.element("UF", "SP");
    w.element("CEP", "04207040");
    w.element("cPais", "1058");
    w.element("xPais", "BRASIL");
    w.element("fone", "1120634455");
    w.close("enderDest");
    w.element("IE", "110042490114");
    w.element("email", "fiscal@estreladovale.com.br");
    w.close("dest");

    Totals totals;
    int index = 0;
    // Items are numbered from 1, in list order.
    for (const auto& item : invoice.items) writeItem(w, ++index, item, totals);

    w.open("total");
    w.open("ICMSTot");
    // Each sum is rounded again, because adding rounded doubles can leave fractions below a cent.
    w.element("vBC", num(round2(totals.icmsBase), 2));
    w.element("vICMS", num(round2(totals.icms), 2));
    w.element("vBCST", num(round2(totals.stBase), 2));
    w.element("vST", num(round2(totals.st), 2));
    w.element("vProd", num(round2(totals.products), 2));
    w.element("vFrete", num(round2(totals.freight), 2));
    w.element("vSeg", num(round2(totals.insurance), 2));
    w.element("vDesc", num(round2(totals.discount), 2));
    w.element("vII", "0.00");
    w.element("vIPI", num(round2(totals.ipi), 2));
    w.element("vPIS", num(round2(totals.pis), 2));
    w.element("vCOFINS", num(round2(totals.cofins), 2));
    w.element("vOutro", num(round2(totals.other), 2));
    w.element("vNF", num(totals.total(), 2));
    w.close("ICMSTot");
    w.close("total");

    w.open("transp");
    w.element("modFrete", std::to_string(invoice.freightMode));
    // The transporta group depends on the carrier having a CNPJ: an empty Carrier, as in the
    // Simples invoice, writes only modFrete.
    if (!invoice.carrier.cnpj.empty()) {
        const Carrier& carrier = invoice.carrier;
        w.open("transporta");
        w.element("CNPJ", carrier.cnpj);
        w.element("xNome", carrier.name);
        w.element("IE", carrier.ie);
        w.element("xEnder", carrier.address);
        w.element("xMun", carrier.city);
        w.element("UF", carrier.uf);
        w.close("transporta");
        if (!carrier.plate.empty()) {
            w.open("veicTransp");
            w.element("placa", carrier.plate);
            w.element("UF", carrier.plateUf);
            w.close("veicTransp");
        }
    }
    if (invoice.volume.count > 0) {
        w.open("vol");
        w.element("qVol", std::to_string(invoice.volume.count));
        w.element("esp", invoice.volume.kind);
        w.optional("marca", invoice.volume.brand);
        w.element("pesoL", num(invoice.volume.netWeight, 3));
        w.element("pesoB", num(invoice.volume.grossWeight, 3));
        w.close("vol");
    }
    w.close("transp");

    // infAdic appears only when either text is present, and an empty part inside it is left out.
    if (!invoice.fiscalInfo.empty() || !invoice.complement.empty()) {
        w.open("infAdic");
        w.optional("infAdFisco", invoice.fiscalInfo);
        w.optional("infCpl", invoice.complement);
        w.close("infAdic");
    }
    w.close("infNFe");
    w.close("NFe");

    // Only NfeProc gets the protocol. It is stamped 10:21:33 on the emission date, with cStat 100
    // and the key in chNFe.
    if (invoice.root == Root::NfeProc) {
        w.open("protNFe", "versao=\"2.00\"");
        w.open("infProt");
        w.element("tpAmb", "2");
        w.element("verAplic", "HNFE-2.00");
        w.element("chNFe", key);
        w.element("dhRecbto", invoice.date + "T10:21:33");
        // The protocol number joins a fixed "1", the state code, "24" and the number padded to 10
        // digits, 15 characters in all.
        w.element("nProt", "1" + key.substr(0, 2) + "24" + zeroFilled(invoice.number, 10));
        w.element("cStat", "100");
        w.element("xMotivo", "Autorizado o uso da NF-e");
        w.close("infProt");
        w.close("protNFe");
        w.close("nfeProc");
    }
    if (invoice.root == Root::EnviNFe) w.close("enviNFe");
    return w.text();
}

}  // namespace

// Searches by exact file name. Tables that refer to a demo NF-e call this before the files exist,
// and both this and writeNfeFiles go through keyOf, so the keys agree. An unknown name throws.
std::string demoNfeKey(std::string_view fileName) {
    for (const auto& invoice : invoices())
        if (invoice.fileName == fileName) return keyOf(invoice);
    throw std::runtime_error("no demo NF-e named " + std::string(fileName));
}

// Creates the folder, then writes every demo invoice over any file of the same name. An open
// failure throws after the earlier files are written. Returns the file name and key of each file,
// in list order.
std::vector<NfeFile> writeNfeFiles(const fs::path& folder) {
    fs::create_directories(folder);
    std::vector<NfeFile> written;
    for (const auto& invoice : invoices()) {
        std::ofstream out(folder / invoice.fileName, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot write " + (folder / invoice.fileName).string());
        out << invoiceXml(invoice);
        written.push_back({invoice.fileName, keyOf(invoice)});
    }
    return written;
}

}  // namespace sample
