/*
 * Builds an HTML page from an NF-e XML file, using the headings, labels and section order that
 * nfeFromPage reads. paginaDaNFe checks the file with the import's reader, parses it with pugixml,
 * and finds infNFe and the protocol's infProt. It then appends each box in page order to a Page,
 * which escapes the values and keeps each on one line. Element lookups ignore namespace prefixes,
 * and absent elements give empty text rather than errors, so a sparse file still yields every
 * label. brazilian and money reformat decimals; shortDate turns ISO dates into dd/mm/yyyy.
 */
#include "store/whole_file.h"
#include "portal/pagina_da_nfe.h"

#include <pugixml.hpp>

#include <fstream>
#include <sstream>
#include <vector>

#include "nfe/nfe_document.h"
#include "nfe/nfe_error.h"
#include "nfe/nfe_values.h"
#include "store/text.h"

namespace portal {

namespace {

// "nfe:det" and "det" both give "det", so lookups work with or without a prefix.
std::string_view localName(const pugi::xml_node& node) {
    std::string_view name = node.name();
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The first element child with that local name; a null node when parent is null or nothing
// matches.
pugi::xml_node child(const pugi::xml_node& parent, std::string_view name) {
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && localName(n) == name) return n;
    return {};
}

// Depth-first in document order: each element is checked, then searched inside, before its next
// sibling.
pugi::xml_node descendant(const pugi::xml_node& from, std::string_view name) {
    for (pugi::xml_node n = from.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element) continue;
        if (localName(n) == name) return n;
        if (pugi::xml_node found = descendant(n, name)) return found;
    }
    return {};
}

// The text of a path of children ("enderEmit/xMun"); "" when any step is absent.
std::string at(const pugi::xml_node& from, std::string_view path) {
    // Each step of "enderEmit/xMun" takes the first matching child; an empty path gives from's own
    // text.
    pugi::xml_node node = from;
    while (!path.empty() && node) {
        const std::size_t slash = path.find('/');
        node = child(node, path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    // Trimmed text, or "" as soon as a step finds nothing.
    return node ? std::string(store::trimmed(node.text().get())) : std::string();
}

// An NF-e decimal as the portal shows it: thousands points, a decimal comma, at least
// `decimals` decimals (more when the file has more).
std::string brazilian(const std::string& decimal, int decimals) {
    const std::optional<double> value = nfe::tryParseDecimal(decimal);
    // Text that is not a decimal comes back unchanged.
    if (!value) return decimal;
    std::string text = std::string(store::trimmed(decimal));
    bool negative = !text.empty() && text.front() == '-';
    if (negative) text.erase(0, 1);
    const std::size_t point = text.find('.');
    std::string whole = point == std::string::npos ? text : text.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    // ".5" gets the whole part "0".
    if (whole.empty()) whole = "0";
    // Fractions are padded up to decimals but never cut: "12.3456" with 2 keeps all four.
    if (static_cast<int>(fraction.size()) < decimals) fraction.append(decimals - fraction.size(), '0');
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A point goes before every group of three counted from the right: "1234567.5" with 2
        // gives "1.234.567,50".
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += '.';
        grouped += whole[i];
    }
    // The sign is restored; there is no comma only when the fraction is empty and decimals is 0.
    return (negative ? "-" : "") + grouped + (fraction.empty() ? "" : "," + fraction);
}
// An empty value is shown as "0,00".
std::string money(const std::string& decimal) { return brazilian(decimal.empty() ? "0" : decimal, 2); }

// "2010-04-15" or "2010-04-15T10:20:30" as "15/04/2010" or "15/04/2010 10:20:30".
std::string shortDate(const std::string& iso) {
    // Anything not shaped as yyyy-mm-dd is returned as it is.
    if (iso.size() < 10 || iso[4] != '-' || iso[7] != '-') return iso;
    std::string text = iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
    // "2010-04-15T10:20:30-03:00" gives "15/04/2010 10:20:30"; the zone offset is dropped.
    if (iso.size() >= 19 && iso[10] == 'T') text += " " + iso.substr(11, 8);
    return text;
}

// One value per line: the page's text keeps the lines of the HTML source.
class Page {
public:
    void heading(const std::string& text) { html_ += "<h3>" + nfe::xmlEscaped(text) + "</h3>\n"; }
    void field(const std::string& label, const std::string& value) {
        html_ += "<div class=\"campo\"><label>" + nfe::xmlEscaped(label) + "</label><span>" + nfe::xmlEscaped(oneLine(value)) +
                 "</span></div>\n";
    }
    void cell(const std::string& value) { html_ += "<td>" + nfe::xmlEscaped(oneLine(value)) + "</td>\n"; }
    void raw(const std::string& html) { html_ += html; }
    const std::string& html() const { return html_; }

private:
    // CR, LF and tab become blanks, so a value never spans lines of the page text.
    static std::string oneLine(std::string text) {
        for (char& c : text)
            if (c == '\r' || c == '\n' || c == '\t') c = ' ';
        return text;
    }
    std::string html_;
};

// "" for an empty code, so the field stays blank; otherwise "code - description" with the fixed
// text given.
std::string described(const std::string& code, const char* description) {
    return code.empty() ? std::string() : code + " - " + description;
}

void parties(Page& page, const pugi::xml_node& inf) {
    const pugi::xml_node emit = child(inf, "emit"), dest = child(inf, "dest");
    page.heading("EMITENTE");
    // The CNPJ and CPF texts are joined, so whichever is present is shown; both would run
    // together.
    page.field("CNPJ", at(emit, "CNPJ") + at(emit, "CPF"));
    page.field("UF", at(emit, "enderEmit/UF"));
    page.field("Nome/Razão Social", at(emit, "xNome"));
    page.field("Inscrição Estadual", at(emit, "IE"));
    page.heading("DESTINATÁRIO");
    page.field("CNPJ", at(dest, "CNPJ") + at(dest, "CPF"));
    page.field("UF", at(dest, "enderDest/UF"));
    page.field("Nome/Razão Social", at(dest, "xNome"));
    page.field("Inscrição Estadual", at(dest, "IE"));
}

void issue(Page& page, const pugi::xml_node& inf, const pugi::xml_node& prot) {
    const pugi::xml_node ide = child(inf, "ide");
    page.heading("EMISSÃO");
    page.field("Processo", described(at(ide, "procEmi"), "emissão com aplicativo do contribuinte"));
    page.field("Versão do Processo", at(ide, "verProc"));
    page.field("Tipo de Emissão", described(at(ide, "tpEmis"), "Normal"));
    page.field("Finalidade", described(at(ide, "finNFe"), "Normal"));
    page.field("Natureza da Operação", at(ide, "natOp"));
    // tpNF is the only field whose description depends on its value: "0" is "Entrada", anything
    // else "Saída".
    page.field("Tipo da Operação", described(at(ide, "tpNF"), at(ide, "tpNF") == "0" ? "Entrada" : "Saída"));
    page.field("Forma de Pagamento", described(at(ide, "indPag"), "Pagamento"));
    // Written even without a protocol, and then empty.
    page.field("Digest Value da NF-e", at(prot, "digVal"));
    // The status heading, protocol number and time appear only when infProt was found.
    if (prot) {
        page.heading("SITUAÇÃO ATUAL: AUTORIZADA");
        page.field("Protocolo", at(prot, "nProt"));
        page.field("Data/Hora", shortDate(at(prot, "dhRecbto")));
    }
}

// "street, number": the converter's readAddress splits this at the first comma.
std::string address(const pugi::xml_node& ender) { return at(ender, "xLgr") + ", " + at(ender, "nro"); }
// "code - name": the converter takes the code from the first 7 characters and the name from the
// 10th character on.
std::string municipality(const pugi::xml_node& ender) { return at(ender, "cMun") + " - " + at(ender, "xMun"); }
std::string country(const pugi::xml_node& ender) {
    // Defaults to code 1058 and "BRASIL" when the elements are empty.
    const std::string code = at(ender, "cPais").empty() ? "1058" : at(ender, "cPais");
    return code + " - " + (at(ender, "xPais").empty() ? "BRASIL" : at(ender, "xPais"));
}

void issuerTab(Page& page, const pugi::xml_node& inf) {
    const pugi::xml_node emit = child(inf, "emit"), ender = child(emit, "enderEmit");
    page.heading("Dados do Emitente");
    page.field("Nome / Razão Social", at(emit, "xNome"));
    page.field("Nome Fantasia", at(emit, "xFant"));
    page.field("CNPJ", at(emit, "CNPJ") + at(emit, "CPF"));
    page.field("Endereço", address(ender));
    page.field("Bairro/Distrito", at(ender, "xBairro"));
    page.field("CEP", at(ender, "CEP"));
    page.field("Município", municipality(ender));
    page.field("Fone/Fax", at(ender, "fone"));
    page.field("UF", at(ender, "UF"));
    page.field("País", country(ender));
    page.field("Inscrição Estadual", at(emit, "IE"));
    page.field("Município da Ocorrência do Fato Gerador do ICMS", at(child(inf, "ide"), "cMunFG"));
}

void recipientTab(Page& page, const pugi::xml_node& inf) {
    const pugi::xml_node dest = child(inf, "dest"), ender = child(dest, "enderDest");
    page.heading("Dados do Destinatário");
    page.field("Nome / Razão social", at(dest, "xNome"));
    page.field("CNPJ/CPF", at(dest, "CNPJ") + at(dest, "CPF"));
    page.field("Endereço", address(ender));
    page.field("Bairro / Distrito", at(ender, "xBairro"));
    page.field("CEP", at(ender, "CEP"));
    page.field("Município", municipality(ender));
    page.field("Fone/Fax", at(ender, "fone"));
    page.field("UF", at(ender, "UF"));
    page.field("País", country(ender));
    page.field("Inscrição estadual", at(dest, "IE"));
}

// The ICMS group of an item, whatever its name, and its values under the page's names: the
// Simples Nacional credit shows as the rate and value, the ST withheld before as the ST's.
struct ItemIcms {
    std::string orig, cst, pRedBC, vBC, pICMS, vICMS, pMVAST, pRedBCST, vBCST, pICMSST, vICMSST;
};
ItemIcms itemIcms(const pugi::xml_node& det) {
    ItemIcms icms;
    pugi::xml_node group;
    // The first element under ICMS is taken as the group whatever its name, and only that one.
    for (pugi::xml_node n = child(child(det, "imposto"), "ICMS").first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element) {
            group = n;
            break;
        }
    if (!group) return icms;
    icms.orig = at(group, "orig");
    // CSOSN stands in when there is no CST.
    icms.cst = at(group, "CST").empty() ? at(group, "CSOSN") : at(group, "CST");
    icms.pRedBC = at(group, "pRedBC");
    icms.vBC = at(group, "vBC");
    // The Simples Nacional credit rate and value win over pICMS and vICMS when present.
    icms.pICMS = at(group, "pCredSN").empty() ? at(group, "pICMS") : at(group, "pCredSN");
    icms.vICMS = at(group, "vCredICMSSN").empty() ? at(group, "vICMS") : at(group, "vCredICMSSN");
    icms.pMVAST = at(group, "pMVAST");
    icms.pRedBCST = at(group, "pRedBCST");
    // The ST base and value withheld before win over the current ones when present.
    icms.vBCST = at(group, "vBCSTRet").empty() ? at(group, "vBCST") : at(group, "vBCSTRet");
    icms.pICMSST = at(group, "pICMSST");
    icms.vICMSST = at(group, "vICMSSTRet").empty() ? at(group, "vICMSST") : at(group, "vICMSSTRet");
    return icms;
}

struct ItemIpi {
    bool present = false;
    std::string cEnq, cst, vBC, pIPI, vIPI;
};
ItemIpi itemIpi(const pugi::xml_node& det) {
    ItemIpi ipi;
    const pugi::xml_node node = child(child(det, "imposto"), "IPI");
    // No IPI element: present stays false and the box is not written.
    if (!node) return ipi;
    ipi.present = true;
    ipi.cEnq = at(node, "cEnq");
    // IPITrib is used if present, else IPINT; with neither, group is null and every value is "".
    const pugi::xml_node group = child(node, "IPITrib") ? child(node, "IPITrib") : child(node, "IPINT");
    ipi.cst = at(group, "CST");
    ipi.vBC = at(group, "vBC");
    ipi.pIPI = at(group, "pIPI");
    ipi.vIPI = at(group, "vIPI");
    return ipi;
}

void productLabels(Page& page, const pugi::xml_node& prod, bool allOfThem) {
    page.field("Código do Produto", at(prod, "cProd"));
    page.field("Código NCM", at(prod, "NCM"));
    page.field("CFOP", at(prod, "CFOP"));
    page.field("Valor Total do Frete", money(at(prod, "vFrete")));
    page.field("Código EAN Comercial", at(prod, "cEAN"));
    page.field("Quantidade Comercial", brazilian(at(prod, "qCom"), 4));
    page.field("Código EAN Tributável", at(prod, "cEANTrib"));
    page.field("Unidade Tributável", at(prod, "uTrib"));
    page.field("Quantidade Tributável", brazilian(at(prod, "qTrib"), 4));
    page.field("Valor unitário de comercialização", brazilian(at(prod, "vUnCom"), 2));
    page.field("Valor unitário de tributação", brazilian(at(prod, "vUnTrib"), 2));
    if (!allOfThem) return;
    page.field("Valor do Desconto", money(at(prod, "vDesc")));
    page.field("Outras despesas acessórias", money(at(prod, "vOutro")));
    if (const pugi::xml_node veic = child(prod, "veicProd")) {
        page.field("Chassi do veículo", at(veic, "chassi"));
        page.field("Cor", at(veic, "cCor"));
        page.field("Descrição da cor", at(veic, "xCor"));
        page.field("Serial (Série)", at(veic, "nSerie"));
        page.field("Tipo de Combustível", at(veic, "tpComb"));
        page.field("Número de Motor", at(veic, "nMotor"));
        page.field("Ano Modelo de Fabricação", at(veic, "anoMod"));
        page.field("Ano de Fabricação", at(veic, "anoFab"));
    }
}

// The PIS and COFINS boxes that close an item's details (the converter does not read them; the
// ICMS's last value needs the line end they give it).
void contributions(Page& page, const pugi::xml_node& det) {
    for (const char* tax : {"PIS", "COFINS"}) {
        // The first element child of PIS or COFINS, skipping text and other nodes.
        pugi::xml_node group = child(child(det, "imposto"), tax).first_child();
        while (group && group.type() != pugi::node_element) group = group.next_sibling();
        const std::string rate = std::string("p") + tax, value = std::string("v") + tax;
        page.heading(tax);
        page.field("CST", at(group, "CST"));
        page.field("Base de Cálculo", money(at(group, "vBC")));
        page.field("Alíquota", money(at(group, rate)));
        page.field("Valor", money(at(group, value)));
    }
}

// Items of the layout 2.00 page: a numbered list (number, description, quantity, unit, value),
// each row followed by its details; the IPI's box before the ICMS's.
void numberedItems(Page& page, const std::vector<pugi::xml_node>& items) {
    // The column order matches the cells listItem reads: number, description, quantity, unit,
    // value.
    page.raw("<table class=\"prod\"><tr>\n<th>Num.</th>\n<th>Descrição</th>\n<th>Qtd.</th>\n"
             "<th>Unidade Comercial</th>\n<th>Valor(R$)</th>\n</tr>\n");
    int n = 0;
    for (const pugi::xml_node& det : items) {
        const pugi::xml_node prod = child(det, "prod");
        page.raw("<tr>\n");
        // Numbering restarts at 1 and follows document order, not the file's nItem.
        page.cell(std::to_string(++n));
        page.cell(at(prod, "xProd"));
        page.cell(brazilian(at(prod, "qCom"), 4));
        page.cell(at(prod, "uCom"));
        page.cell(money(at(prod, "vProd")));
        page.raw("</tr><tr><td colspan=\"5\">\n");
        productLabels(page, prod, true);
        const ItemIpi ipi = itemIpi(det);
        if (ipi.present) {
            // The heading keeps the portal's blank before the line's end.
            page.raw("<h4>IMPOSTO SOBRE PRODUTOS INDUSTRIALIZADOS </h4>\n");
            page.field("Código de Enquadramento", ipi.cEnq);
            page.field("Base de Cálculo", money(ipi.vBC));
            page.field("Alíquota", money(ipi.pIPI));
            page.field("Valor IPI", money(ipi.vIPI));
            page.field("CST", ipi.cst);
        }
        const ItemIcms icms = itemIcms(det);
        page.heading("ICMS NORMAL e ST");
        page.field("Origem da Mercadoria", described(icms.orig, "Origem"));
        page.field("Tributação do ICMS", described(icms.cst, "Tributação"));
        // A constant text: the converter reads the ICMS values only from "Modalidade" on, so this
        // field must come before them.
        page.field("Modalidade Definição da BC ICMS NORMAL", "3 - Valor da Operação");
        // The same "70" split as the converter's readIcms, with the same labels in each branch.
        if (icms.cst == "70") {
            page.field("Percentual Redução de BC do ICMS Normal", money(icms.pRedBC));
            page.field("Base de Cálculo", money(icms.vBC));
            page.field("Alíquota", money(icms.pICMS));
            page.field("Valor", money(icms.vICMS));
            page.field("Percentual da Margen de Valor Adicionado do ICMS ST", money(icms.pMVAST));
            page.field("Percentual da Redução de BC do ICMS ST", money(icms.pRedBCST));
            page.field("Valor da BC do ICMS ST", money(icms.vBCST));
            page.field("Alíquota do Imposto do ICMS ST", money(icms.pICMSST));
            page.field("Valor do ICMS ST", money(icms.vICMSST));
        } else {
            page.field("Base de Cálculo do ICMS Normal", money(icms.vBC));
            page.field("Alíquota ICMS Normal", money(icms.pICMS));
            page.field("Valor do ICMS Normal", money(icms.vICMS));
            page.field("Base de Cálculo do ICMS ST", money(icms.vBCST));
            page.field("Alíquota do ICMS ST", money(icms.pICMSST));
            page.field("Valor do ICMS ST", money(icms.vICMSST));
        }
        contributions(page, det);
        page.raw("</td></tr>\n");
    }
    page.raw("</table>\n");
}

// Items of the other layouts: every item repeats the table's labels with its values.
void labelledItems(Page& page, const std::vector<pugi::xml_node>& items) {
    int n = 0;
    for (const pugi::xml_node& det : items) {
        const pugi::xml_node prod = child(det, "prod");
        // The converter starts a new item at each "Num.", so this must be the first field of every
        // item.
        page.field("Num.", std::to_string(++n));
        page.field("Descrição", at(prod, "xProd"));
        page.field("Qtd.", brazilian(at(prod, "qCom"), 4));
        page.field("Unidade Comercial", at(prod, "uCom"));
        page.field("Valor(R$)", money(at(prod, "vProd")));
        productLabels(page, prod, false);
        const ItemIcms icms = itemIcms(det);
        page.field("Origem da Mercadoria", described(icms.orig, "Origem"));
        page.field("Tributação do ICMS", described(icms.cst, "Tributação"));
        page.field("Base de Cálculo do ICMS Normal", money(icms.vBC));
        page.field("Alíquota do ICMS Normal", money(icms.pICMS));
        page.field("Valor do ICMS Normal", money(icms.vICMS));
        // The IPI fields come after the ICMS ones; the converter reads them from "Código de
        // Enquadramento" on, so the IPI's "Base de Cálculo" is kept apart from the ICMS's.
        const ItemIpi ipi = itemIpi(det);
        if (ipi.present) {
            page.field("Código de Enquadramento", ipi.cEnq);
            page.field("Base de Cálculo", money(ipi.vBC));
            page.field("Alíquota", money(ipi.pIPI));
            page.field("Valor", money(ipi.vIPI));
            page.field("CST", ipi.cst);
        }
        contributions(page, det);
    }
}

// layout200 picks the same label variants that readTotals expects for "2.00".
void totals(Page& page, const pugi::xml_node& inf, bool layout200) {
    const pugi::xml_node t = child(child(inf, "total"), "ICMSTot");
    page.heading("Totais");
    page.field("Base de Cálculo ICMS", money(at(t, "vBC")));
    page.field("Valor do ICMS", money(at(t, "vICMS")));
    page.field("Base de Cálculo ICMS ST", money(at(t, "vBCST")));
    page.field("Valor ICMS Substituição", money(at(t, "vST")));
    page.field(layout200 ? "Valor Total dos Produtos" : "Valor dos Produtos", money(at(t, "vProd")));
    page.field("Valor do Frete", money(at(t, "vFrete")));
    page.field("Valor do Seguro", money(at(t, "vSeg")));
    page.field("Outras Despesas Acessórias", money(at(t, "vOutro")));
    page.field("Valor Total do IPI", money(at(t, "vIPI")));
    page.field("Valor Total da NFe", money(at(t, "vNF")));
    page.field(layout200 ? "Valor Total dos Descontos" : "Valor dos Descontos", money(at(t, "vDesc")));
    page.field("Valor do II", money(at(t, "vII")));
    page.field("Valor do PIS", money(at(t, "vPIS")));
    page.field("Valor da COFINS", money(at(t, "vCOFINS")));
}

void transport(Page& page, const pugi::xml_node& inf) {
    const pugi::xml_node transp = child(inf, "transp");
    page.heading("Dados do Transporte");
    page.field("Modalidade do Frete", described(at(transp, "modFrete"), "Frete"));
    if (const pugi::xml_node carrier = child(transp, "transporta")) {
        page.heading("TRANSPORTADOR");
        page.field("CNPJ", at(carrier, "CNPJ") + at(carrier, "CPF"));
        page.field("Razão Social / Nome", at(carrier, "xNome"));
        page.field("Inscrição Estadual", at(carrier, "IE"));
        page.field("Endereço Completo", at(carrier, "xEnder"));
        page.field("Município", at(carrier, "xMun"));
        // xUF stands in for UF; the field is left out when both are empty.
        const std::string uf = at(carrier, "UF").empty() ? at(carrier, "xUF") : at(carrier, "UF");
        if (!uf.empty()) page.field("UF", uf);
    }
    if (const pugi::xml_node vehicle = child(transp, "veicTransp")) {
        page.heading("VEÍCULO");
        page.field("Placa", at(vehicle, "placa"));
        page.field("UF", at(vehicle, "UF"));
    }
    if (const pugi::xml_node vol = child(transp, "vol")) {
        page.heading("VOLUMES");
        page.field("Quantidade", at(vol, "qVol"));
        page.field("Espécie", at(vol, "esp"));
        page.field("Marca", at(vol, "marca"));
        page.field("Numeração", at(vol, "nVol"));
        // Weights take three decimals, and an empty weight shows as "0,000".
        page.field("Peso Líquido", brazilian(at(vol, "pesoL").empty() ? "0" : at(vol, "pesoL"), 3));
        page.field("Peso Bruto", brazilian(at(vol, "pesoB").empty() ? "0" : at(vol, "pesoB"), 3));
    }
}

void billing(Page& page, const pugi::xml_node& inf) {
    const pugi::xml_node cobr = child(inf, "cobr");
    page.heading("Dados de Cobrança");
    // The invoice box appears only when fat exists.
    if (const pugi::xml_node fat = child(cobr, "fat")) {
        page.heading("FATURA");
        page.field("Número", at(fat, "nFat"));
        page.field("Valor Original", money(at(fat, "vOrig")));
        page.field("Valor Desconto", money(at(fat, "vDesc")));
        page.field("Valor Líquido", money(at(fat, "vLiq")));
    }
    // Without any dup element, no duplicates table is written.
    if (!child(cobr, "dup")) return;
    page.raw("<table class=\"dup\"><tr>\n<th>DUPLICATAS</th></tr><tr>\n<th>Número</th>\n<th>Vencimento</th>\n"
             "<th>Valor </th>\n</tr>\n");
    // Walks the siblings from the first dup, skipping every node whose local name is not "dup",
    // including text nodes.
    for (pugi::xml_node dup = child(cobr, "dup"); dup; dup = dup.next_sibling()) {
        if (localName(dup) != "dup") continue;
        page.raw("<tr>\n");
        // The cell order is the one readDuplicates takes: number, due date, value.
        page.cell(at(dup, "nDup"));
        page.cell(shortDate(at(dup, "dVenc")));
        page.cell(money(at(dup, "vDup")));
        page.raw("</tr>\n");
    }
    page.raw("</table>\n");
}

void additionalInfo(Page& page, const pugi::xml_node& inf) {
    const pugi::xml_node info = child(inf, "infAdic");
    page.heading("Informações Adicionais");
    // The paragraphs are written only when their text is non-empty; the converter then finds no
    // heading and reads "".
    if (!at(info, "infAdFisco").empty()) {
        page.raw("<h4>INFORMAÇÕES COMPLEMENTARES DE INTERESSE DO FISCO </h4>\n");
        page.raw("<p>" + nfe::xmlEscaped(at(info, "infAdFisco")) + "</p>\n");
    }
    if (!at(info, "infCpl").empty()) {
        page.raw("<h4>INFORMAÇÕES COMPLEMENTARES DE INTERESSE DO CONTRIBUINTE </h4>\n");
        page.raw("<p>" + nfe::xmlEscaped(at(info, "infCpl")) + "</p>\n");
    }
    if (child(info, "obsCont")) {
        page.raw("<table class=\"obs\"><tr>\n<th>OBSERVAÇÕES DO CONTRIBUINTE</th></tr><tr>\n<th>Campo</th>\n"
                 "<th>Texto </th>\n</tr>\n");
        for (pugi::xml_node obs = child(info, "obsCont"); obs; obs = obs.next_sibling()) {
            if (localName(obs) != "obsCont") continue;
            page.raw("<tr>\n");
            // xCampo comes from an attribute and xTexto from a child element.
            page.cell(std::string(store::trimmed(obs.attribute("xCampo").value())));
            page.cell(at(obs, "xTexto"));
            page.raw("</tr>\n");
        }
        page.raw("</table>\n");
    }
    // The closing heading is where nfeFromPage cuts off the observations.
    page.heading("Dados de Nota Fiscal Avulsa");
}

}  // namespace

std::string paginaDaNFe(const std::filesystem::path& nfeXml) {
    // The entry import's own read first: a file it would refuse makes no page.
    nfe::readInvoiceFile(nfeXml);
    // Read again as raw bytes for pugixml, after the import's reader has accepted the file.
    const std::string xml = store::readWholeFile(nfeXml);
    pugi::xml_document document;
    // The error names the file path.
    if (!document.load_buffer(xml.data(), xml.size())) throw nfe::NfeError("XML malformado: " + nfeXml.string());
    // Without infNFe, inf is null and every field below comes out empty.
    const pugi::xml_node inf = descendant(document, "infNFe");
    // With no protNFe, the outer search gives a null node and the inner search on it also gives
    // null.
    const pugi::xml_node prot = descendant(descendant(document, "protNFe"), "infProt");
    const std::string version = inf.attribute("versao").value();
    // Only "2.00" gets the numbered list and the "Valor Total dos..." totals labels.
    const bool layout200 = version == "2.00";
    std::string key = inf.attribute("Id").value();
    // The "NFe" prefix of the Id is removed, so only the key's digits are shown.
    if (key.rfind("NFe", 0) == 0) key.erase(0, 3);

    Page page;
    page.raw("<div id=\"conteudo\">\n");
    page.field("Chave de acesso", key);
    page.field("Número NF-e", at(child(inf, "ide"), "nNF"));
    page.field("Versão", version);
    page.heading("Dados da NF-e");
    page.field("Modelo", at(child(inf, "ide"), "mod"));
    page.field("Série", at(child(inf, "ide"), "serie"));
    // dhEmi is used when dEmi is empty.
    const std::string emission = at(child(inf, "ide"), "dEmi").empty() ? at(child(inf, "ide"), "dhEmi")
                                                                        : at(child(inf, "ide"), "dEmi");
    // Only the date part is kept: "2012-05-10T08:00:00-03:00" is cut to "2012-05-10" and shown as
    // "10/05/2012".
    page.field("Data de emissão", shortDate(emission.substr(0, 10)));
    page.field("Valor Total da Nota Fiscal", money(at(child(child(inf, "total"), "ICMSTot"), "vNF")));
    parties(page, inf);
    issue(page, inf, prot);
    issuerTab(page, inf);
    recipientTab(page, inf);

    std::vector<pugi::xml_node> items;
    // Every det element among the siblings after the first one, in document order.
    for (pugi::xml_node n = child(inf, "det"); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && localName(n) == "det") items.push_back(n);
    page.heading("Dados dos Produtos e Serviços");
    if (layout200) numberedItems(page, items);
    else labelledItems(page, items);
    totals(page, inf, layout200);
    transport(page, inf);
    billing(page, inf);
    additionalInfo(page, inf);
    page.raw("</div>\n");
    // Wrapped in a minimal UTF-8 HTML document.
    return "<html><head><meta charset=\"utf-8\"><title>Consulta Completa</title></head><body>\n" + page.html() +
           "</body></html>\n";
}

}  // namespace portal
