#pragma once
// Small NF-e documents for tests, built from one readable template. A test takes the default
// invoice and changes what its case is about (replace a fragment, add an item, change the root).
#include <string>
#include <string_view>
#include <vector>

namespace nfe_fixture {

inline constexpr const char* kKey = "35100412345678000195550010000001231000001234";
inline constexpr const char* kIssuerCnpj = "12345678000195";
inline constexpr const char* kCompanyCnpj = "98765432000198";

// The check digit of NF-e identifiers: modulus 11 with weights 2 to 9 from the right (the
// access key and each of the CNPJ's two digits).
inline char modulus11Digit(std::string_view digits) {
    int sum = 0, weight = 2;
    for (std::size_t i = digits.size(); i-- > 0;) {
        sum += (digits[i] - '0') * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    const int rest = sum % 11;
    return static_cast<char>('0' + (rest < 2 ? 0 : 11 - rest));
}

// A CNPJ of the 12 digits given and its two check digits.
inline std::string cnpjWithCheckDigits(std::string_view twelveDigits) {
    std::string cnpj(twelveDigits);
    cnpj += modulus11Digit(cnpj);
    cnpj += modulus11Digit(cnpj);
    return cnpj;
}

// An access key of the 43 digits given and its check digit.
inline std::string keyWithCheckDigit(std::string_view fortyThreeDigits) {
    return std::string(fortyThreeDigits) + modulus11Digit(fortyThreeDigits);
}

inline void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}
inline std::string replaced(std::string text, std::string_view from, std::string_view to) {
    replaceAll(text, from, to);
    return text;
}

// One item: the prod group's children after cProd/xProd and the ICMS, PIS, COFINS, IPI groups.
struct Item {
    std::string cProd = "A100";
    std::string xProd = "PARAFUSO SEXTAVADO";
    std::string cfop = "5102";
    std::string uCom = "un";
    std::string qCom = "10.0000";
    std::string vUnCom = "2.5000000000";
    std::string vProd = "25.00";
    std::string prodExtra;  // e.g. "<vOutro>1.00</vOutro>"
    std::string icms = "<ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>25.00</vBC>"
                       "<pICMS>18.00</pICMS><vICMS>4.50</vICMS></ICMS00>";
    std::string ipi = "<IPI><cEnq>999</cEnq><IPITrib><CST>50</CST><vBC>25.00</vBC><pIPI>5.00</pIPI>"
                      "<vIPI>1.25</vIPI></IPITrib></IPI>";
    std::string pis = "<PIS><PISAliq><CST>01</CST><vBC>25.00</vBC><pPIS>1.65</pPIS><vPIS>0.41</vPIS>"
                      "</PISAliq></PIS>";
    std::string cofins = "<COFINS><COFINSAliq><CST>01</CST><vBC>25.00</vBC><pCOFINS>7.60</pCOFINS>"
                         "<vCOFINS>1.90</vCOFINS></COFINSAliq></COFINS>";
    std::string issqn;  // whole <ISSQN>...</ISSQN> when wanted

    std::string xml(int n) const {
        return "<det nItem=\"" + std::to_string(n) + "\"><prod><cProd>" + cProd + "</cProd><cEAN>7891234567895</cEAN>"
               "<xProd>" + xProd + "</xProd><NCM>73181500</NCM><CFOP>" + cfop + "</CFOP><uCom>" + uCom +
               "</uCom><qCom>" + qCom + "</qCom><vUnCom>" + vUnCom + "</vUnCom><vProd>" + vProd +
               "</vProd><cEANTrib>7891234567895</cEANTrib><uTrib>UN</uTrib><qTrib>" + qCom +
               "</qTrib><vUnTrib>" + vUnCom + "</vUnTrib>" + prodExtra + "<indTot>1</indTot></prod>"
               "<imposto><ICMS>" + icms + "</ICMS>" + ipi + pis + cofins + issqn + "</imposto></det>";
    }
};

// A whole invoice. Layout 2.00 names (dEmi); toLayout400() turns it into a 4.00 one (dhEmi).
struct Invoice {
    std::string root = "nfeProc";  // "nfeProc", "NFe" or "enviNFe"
    std::vector<Item> items{Item{}};
    std::string destCnpj = kCompanyCnpj;
    std::string ide = "<cUF>35</cUF><cNF>00000123</cNF><natOp>VENDA</natOp><indPag>1</indPag><mod>55</mod>"
                      "<serie>1</serie><nNF>123</nNF><dEmi>2010-04-15</dEmi><tpNF>1</tpNF>";
    std::string issuer = "<CNPJ>12345678000195</CNPJ><xNome>Ferragens São João Ltda</xNome>"
                       "<xFant>Ferragens SJ</xFant><enderEmit><xLgr>Rua das Flores</xLgr><nro>100</nro>"
                       "<xCpl>Sala 2</xCpl><xBairro>Centro</xBairro><cMun>3550308</cMun>"
                       "<xMun>São Paulo</xMun><UF>SP</UF><CEP>01001000</CEP><cPais>1058</cPais>"
                       "<fone>1133334444</fone></enderEmit><IE>110042490114</IE><CRT>3</CRT>";
    std::string icmsTot = "<vBC>25.00</vBC><vICMS>4.50</vICMS><vBCST>0.00</vBCST><vST>0.00</vST>"
                          "<vProd>25.00</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg><vDesc>0.00</vDesc>"
                          "<vII>0.00</vII><vIPI>1.25</vIPI><vPIS>0.41</vPIS><vCOFINS>1.90</vCOFINS>"
                          "<vOutro>0.00</vOutro><vNF>26.25</vNF>";
    std::string totalExtra;  // ISSQNtot, retTrib
    std::string transp = "<modFrete>0</modFrete><transporta><CNPJ>11222333000181</CNPJ>"
                         "<xNome>Transportes Rapido</xNome><IE>123456789</IE><xEnder>Av Brasil 1</xEnder>"
                         "<xMun>Campinas</xMun><UF>SP</UF></transporta><veicTransp><placa>ABC1234</placa>"
                         "<UF>SP</UF><RNTC>12345678</RNTC></veicTransp><vol><qVol>5</qVol><esp>CAIXA</esp>"
                         "<marca>ACME</marca><nVol>1-5</nVol><pesoL>12.500</pesoL><pesoB>12.345</pesoB></vol>";
    std::string infAdic = "<infAdic><infAdFisco>Fisco ok</infAdFisco><infCpl>Pedido 77</infCpl></infAdic>";
    std::string versao = "2.00";
    // The Id attribute; kDocumentId stands for "NFe" + key(), which follows the issuer, series
    // and number a test sets.
    static constexpr const char* kDocumentId = "NFe(chave do documento)";
    std::string id = kDocumentId;

    // The access key of this document: kKey with its issuer, series and number (and check
    // digit) taken from the invoice as the test left it.
    std::string key() const {
        auto between = [](const std::string& text, const std::string& tag) {
            const std::size_t at = text.find("<" + tag + ">");
            if (at == std::string::npos) return std::string();
            const std::size_t from = at + tag.size() + 2;
            return text.substr(from, text.find("</" + tag + ">", from) - from);
        };
        const std::string original = kKey;
        // A stretch the test made other than digits keeps kKey's, so the Id stays a key.
        auto filled = [&](std::string digits, std::size_t at, std::size_t width) {
            if (digits.empty() || digits.size() > width || digits.find_first_not_of("0123456789") != std::string::npos)
                return original.substr(at, width);
            return std::string(width - digits.size(), '0') + digits;
        };
        const std::string cnpj = between(issuer, "CNPJ");
        const std::string issuerDigits = cnpj.empty() ? filled(between(issuer, "CPF"), 6, 14) : filled(cnpj, 6, 14);
        return keyWithCheckDigit(original.substr(0, 6) + issuerDigits + "55" + filled(between(ide, "serie"), 22, 3) +
                                 filled(between(ide, "nNF"), 25, 9) + original.substr(34, 9));
    }

    std::string infNFe() const {
        std::string dets;
        for (std::size_t i = 0; i < items.size(); ++i) dets += items[i].xml(static_cast<int>(i) + 1);
        std::string dest = destCnpj.empty() ? "<CPF>12345678909</CPF>" : "<CNPJ>" + destCnpj + "</CNPJ>";
        const std::string idText = id == kDocumentId ? "NFe" + key() : id;
        std::string idAttr = id.empty() ? "" : " Id=\"" + idText + "\"";
        std::string versaoAttr = versao.empty() ? "" : " versao=\"" + versao + "\"";
        return "<infNFe" + versaoAttr + idAttr + "><ide>" + ide + "</ide><emit>" + issuer + "</emit><dest>" +
               dest + "<xNome>Empresa Destino</xNome><enderDest><xLgr>Rua A</xLgr><nro>1</nro>"
               "<xBairro>B</xBairro><cMun>3550308</cMun><xMun>São Paulo</xMun><UF>SP</UF></enderDest>"
               "<IE>ISENTO</IE></dest>" + dets + "<total><ICMSTot>" + icmsTot + "</ICMSTot>" + totalExtra +
               "</total><transp>" + transp + "</transp>" + infAdic + "</infNFe>";
    }

    std::string xml() const {
        const std::string ns = " xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
        const std::string nfe = "<NFe" + std::string(root == "NFe" ? ns : "") + ">" + infNFe() + "</NFe>";
        std::string body;
        if (root == "NFe") body = nfe;
        else if (root == "enviNFe") body = "<enviNFe" + ns + " versao=\"2.00\"><idLote>1</idLote>" + nfe + "</enviNFe>";
        else
            body = "<nfeProc" + ns + " versao=\"2.00\">" + nfe +
                   "<protNFe versao=\"2.00\"><infProt><chNFe>" + key() + "</chNFe></infProt></protNFe></nfeProc>";
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body;
    }

    // The issuer's name written with an entity and character references, as real files do: a
    // reader must take it as the same name.
    Invoice& withEscapedIssuerName() {
        replaceAll(issuer, "<xNome>Ferragens São João Ltda</xNome>",
                   "<xNome>Ferragens &amp; Parafusos S&#227;o Jo&#xE3;o Ltda</xNome>");
        return *this;
    }

    Invoice& toLayout400() {
        versao = "4.00";
        replaceAll(ide, "<indPag>1</indPag>", "");
        replaceAll(ide, "<dEmi>2010-04-15</dEmi>", "<dhEmi>2019-08-20T10:15:00-03:00</dhEmi>");
        return *this;
    }
};

}  // namespace nfe_fixture
