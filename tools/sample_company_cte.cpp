// The carrier variant of the sample company (sample-company DIR --carrier): NF-e files of several
// shippers whose loads the company carries itself, one folder per shipper under XML/CTE, so a
// folder makes one CT-e (one sender, one recipient). One shipper is registered, one has an
// inactive and an active client row, one is not a client yet.
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "nfe/nfe_values.h"
#include "tools/sample_company.h"

namespace sample {

namespace {

// Builds one element on a single line, passing its text through nfe::xmlEscaped so that characters
// such as & or < in names come out escaped. An empty text still gives an opening and a closing
// tag, which is how cEAN and cEANTrib are written.
std::string element(std::string_view name, std::string_view text) {
    return "<" + std::string(name) + ">" + nfe::xmlEscaped(text) + "</" + std::string(name) + ">";
}

// Writes an address group in NF-e element order. xCpl is left out when the complement is empty,
// but fone is always written. The indented writer of the demo files behaves differently: it drops
// an empty fone and adds xPais.
std::string address(std::string_view group, const Party& p) {
    return "<" + std::string(group) + ">" + element("xLgr", p.street) + element("nro", p.number) +
           (p.complement.empty() ? "" : element("xCpl", p.complement)) + element("xBairro", p.district) +
           element("cMun", p.cityCode) + element("xMun", p.city) + element("UF", p.uf) + element("CEP", p.cep) +
           element("cPais", "1058") + element("fone", p.phone) + "</" + std::string(group) + ">";
}

// A party is identified by CPF when its CNPJ is empty and by CNPJ otherwise, so exactly one of the
// two elements is written, followed by the name.
std::string party(const Party& p) {
    return (p.cnpj.empty() ? element("CPF", p.cpf) : element("CNPJ", p.cnpj)) + element("xNome", p.name);
}

// Gives the two-digit state code that opens the access key. States outside the four listed fall
// back to "35" instead of failing, unlike ufCode in the demo NF-e generator, which throws.
std::string ufCodeOf(std::string_view uf) {
    if (uf == "SP") return "35";
    if (uf == "MG") return "31";
    if (uf == "RJ") return "33";
    if (uf == "PR") return "41";
    return "35";
}

// This recipient is identified by CPF and has an empty CNPJ, so party() writes a CPF element and
// the dest IE comes out empty. It is built once, on the first call, and shared by every ALTEROSA
// load.
const Party& personRecipient() {
    static const Party p{"", cpfWithCheckDigits("274918563"), "MARIA APARECIDA FERREIRA", "", "",
                         "RUA BARÃO DE JAGUARA", "1145", "APTO 32", "CENTRO", "3509502", "Campinas", "SP",
                         "13015002", "19991234567", 3};
    return p;
}

}  // namespace

// Every carrier NF-e uses the same emission date. The key therefore changes between files only
// through the shipper's state, CNPJ and number, and the cNF formula keeps repeated runs
// byte-identical.
std::string carrierNfeXml(const Party& shipper, const Party& recipient, int number, int items, double weight) {
    const Company& company = sampleCompany();
    const std::string date = "2024-05-20";
    // The key repeats the document: state, year and month of emission, issuer, model, series,
    // number, emission type and the random part (cNF).
    std::string key = ufCodeOf(shipper.uf) + date.substr(2, 2) + date.substr(5, 2) + shipper.cnpj + "55" +
                      zeroFilled(1, 3) + zeroFilled(number, 9) + "1" + zeroFilled((number * 7919 + 4242) % 100000000, 8);
    // The 43 digits are the state (2), year and month (4), CNPJ (14), model (2), series (3),
    // number (9), emission type (1) and cNF (8). The check digit makes 44, which is why cNF is
    // read back at offset 35 and cDV at offset 43. For number 7101, cNF is (7101 × 7919 + 4242) %
    // 100000000 = 56237061.
    key += accessKeyCheckDigit(key);
    std::string dets;
    double total = 0;
    // Item i gets quantity 2 + i % 5 and price 10 + i. Both are whole numbers, so every line value
    // is whole and the ".0000" and ".00" suffixes are exact: item 1 is 3 × 11 = 33 and item 4 is 6
    // × 14 = 84.
    for (int i = 1; i <= items; ++i) {
        const double quantity = 2 + i % 5;
        const double price = 10.0 + i;
        const double value = quantity * price;
        total += value;
        // The CFOP depends on whether shipper and recipient share a state, but every fourth item
        // is written with 5405 whatever the states.
        const std::string cfop = shipper.uf == recipient.uf ? "5102" : "6102";
        const std::string qCom = std::to_string(static_cast<int>(quantity)) + ".0000";
        const std::string vUnCom = std::to_string(static_cast<int>(price)) + ".00";
        dets += "<det nItem=\"" + std::to_string(i) + "\"><prod>" + element("cProd", "P" + zeroFilled(i, 4)) +
                element("cEAN", "") + element("xProd", "MERCADORIA " + zeroFilled(i, 4)) + element("NCM", "21069090") +
                element("CFOP", i % 4 == 0 ? "5405" : cfop) + element("uCom", "UN") + element("qCom", qCom) +
                element("vUnCom", vUnCom) + element("vProd", std::to_string(static_cast<int>(value)) + ".00") +
                element("cEANTrib", "") + element("uTrib", "UN") + element("qTrib", qCom) +
                element("vUnTrib", vUnCom) + element("indTot", "1") +
                "</prod><imposto><ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>0.00</vBC>"
                "<pICMS>0.00</pICMS><vICMS>0.00</vICMS></ICMS00></ICMS><PIS><PISNT><CST>07</CST></PISNT></PIS>"
                "<COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS></imposto></det>";
    }
    // The total is a sum of whole values, so the cast loses nothing and vNF equals vProd. All tax
    // and other totals are written as zero.
    const std::string sum = std::to_string(static_cast<long long>(total)) + ".00";
    char weights[128];
    // Net weight is 96% of the gross weight passed in: a gross weight of 101 gives pesoB 101.000
    // and pesoL 96.960.
    std::snprintf(weights, sizeof weights, "<pesoL>%.3f</pesoL><pesoB>%.3f</pesoB>", weight * 0.96, weight);
    std::string totals;
    for (const char* name : {"vBC", "vICMS", "vBCST", "vST"}) totals += element(name, "0.00");
    totals += element("vProd", sum);
    for (const char* name : {"vFrete", "vSeg", "vDesc", "vII", "vIPI", "vPIS", "vCOFINS", "vOutro"})
        totals += element(name, "0.00");
    totals += element("vNF", sum);
    // Authorised in the homologation environment, as the import's sample files are.
    const std::string protocol = "<protNFe versao=\"2.00\"><infProt>" + element("tpAmb", "2") +
                                 element("verAplic", "HNFE-2.00") + element("chNFe", key) +
                                 element("dhRecbto", date + "T10:21:33") +
                                 element("nProt", "1" + key.substr(0, 2) + "24" + zeroFilled(number, 10)) +
                                 element("cStat", "100") + element("xMotivo", "Autorizado o uso da NF-e") +
                                 "</infProt></protNFe>";
    // The dest IE is blank for a CPF recipient. The transporta block is always the sample company
    // with a fixed plate, and marca appears only when the shipper has a trade name.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
           "versao=\"2.00\"><NFe><infNFe Id=\"NFe" + key + "\" versao=\"2.00\"><ide>" + element("cUF", key.substr(0, 2)) +
           element("cNF", key.substr(35, 8)) + element("natOp", "VENDA") + element("indPag", "1") +
           element("mod", "55") + element("serie", "1") + element("nNF", std::to_string(number)) +
           element("dEmi", date) + element("tpNF", "1") + element("cMunFG", shipper.cityCode) +
           element("tpImp", "1") + element("tpEmis", "1") + element("cDV", key.substr(43, 1)) +
           element("tpAmb", "2") + element("finNFe", "1") + element("procEmi", "0") + element("verProc", "2.2.19") +
           "</ide><emit>" + party(shipper) + address("enderEmit", shipper) + element("IE", shipper.ie) +
           element("CRT", "3") + "</emit><dest>" + party(recipient) + address("enderDest", recipient) +
           element("IE", recipient.cnpj.empty() ? "" : recipient.ie) + "</dest>" + dets + "<total><ICMSTot>" +
           totals + "</ICMSTot></total><transp>" + element("modFrete", "0") + "<transporta>" +
           element("CNPJ", company.cnpj) + element("xNome", company.name) + "</transporta><veicTransp>" +
           element("placa", "ESV2041") + element("UF", "SP") + "</veicTransp><vol>" +
           element("qVol", std::to_string(items)) + element("esp", "CAIXA") +
           (shipper.tradeName.empty() ? "" : element("marca", shipper.tradeName)) +
           weights + "</vol></transp></infNFe></NFe>" + protocol + "</nfeProc>";
}

// Writes each load's files under its own subfolder, creating folders as needed and overwriting
// files of the same name.
std::vector<std::string> writeCarrierNfeFiles(const fs::path& folder) {
    struct Load {
        const char* subfolder;
        const Party& (*shipper)();
        const Party& (*recipient)();
        int first, count;
    };
    // Each load writes count consecutive numbers starting at first: SERRA_AZUL gives 7101 to 7103,
    // ALTEROSA 8201 and 8202, and CONFIANCA 9301, six files in all. Each subfolder has a single
    // shipper and a single recipient.
    const Load loads[] = {
        {"SERRA_AZUL", &supplierSameState, &supplierSubstitution, 7101, 3},
        {"ALTEROSA", &supplierOtherState, &personRecipient, 8201, 2},
        {"CONFIANCA", &supplierNotRegistered, &supplierSubstitution, 9301, 1},
    };
    std::vector<std::string> written;
    for (const Load& l : loads) {
        const fs::path dir = folder / l.subfolder;
        fs::create_directories(dir);
        for (int n = l.first; n < l.first + l.count; ++n) {
            const fs::path file = dir / ("nfe_" + std::to_string(n) + ".xml");
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            // A failed open throws at once, and the files already written stay on disk.
            if (!out) throw std::runtime_error("cannot write " + file.string());
            // The item count is 4 + n % 3 and the gross weight is 100 + n % 50. For example, 7101
            // gives 4 items and 101, and 7102 gives 5 items and 102.
            out << carrierNfeXml(l.shipper(), l.recipient(), n, 4 + n % 3, 100.0 + n % 50);
            written.push_back(file.string());
        }
    }
    // Returns the full paths as strings, in table order.
    return written;
}

}  // namespace sample
