// Decoding the distribution service's answers: 1,000 documents (half summaries, half whole NF-e
// of 30 items, about 25 KB each) in 20 answers of 50, as the service hands them over, read from
// SOAP to DistDocument (base64, gzip, XML, fields). No files needed:
//   build/bin/bench_distribution_decode
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "nfe/distribution.h"

namespace {

// Builds a 44-character access key from a fixed 25-character prefix and n, zero-padded to 19
// digits: for n = 7 that is 18 zeros and then "7". Each n gives its own key, so every one of the
// 1,000 documents differs.
std::string key(int n) {
    std::string digits = std::to_string(n);
    return "3524061122233300018155001" + std::string(19 - digits.size(), '0') + digits;
}

// A summary document whose fields are all fixed except its key, so the summaries differ only in
// that key.
std::string summary(int n) {
    return "<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><chNFe>" + key(n) +
           "</chNFe><CNPJ>11222333000181</CNPJ><xNome>DISTRIBUIDORA DE ALIMENTOS LTDA</xNome><IE>111222333444</IE>"
           "<dhEmi>2024-06-18T09:00:00-03:00</dhEmi><tpNF>1</tpNF><vNF>1234.50</vNF>"
           "<digVal>RUzaNvx+y+fP3MZermTZwWB8P6o=</digVal><dhRecbto>2024-06-18T09:01:00-03:00</dhRecbto>"
           "<nProt>135240000000001</nProt><cSitNFe>1</cSitNFe></resNFe>";
}

// A whole processed NF-e carrying n as its number and its key both in the infNFe Id (after "NFe")
// and in the protocol's chNFe.
std::string whole(int n) {
    std::string xml = "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><NFe><infNFe Id=\"NFe" + key(n) +
                      "\" versao=\"4.00\"><ide><cUF>35</cUF><natOp>VENDA</natOp><mod>55</mod><serie>1</serie><nNF>" +
                      std::to_string(n) + "</nNF><dhEmi>2024-06-18T09:00:00-03:00</dhEmi><tpNF>1</tpNF></ide>"
                      "<emit><CNPJ>11222333000181</CNPJ><xNome>DISTRIBUIDORA DE ALIMENTOS LTDA</xNome></emit>"
                      "<dest><CNPJ>47132865000175</CNPJ><xNome>COMERCIO ESTRELA DO VALE LTDA</xNome></dest>";
    // Thirty identical items except for their item number, code and description, which is what
    // brings each whole document up to its size.
    for (int item = 1; item <= 30; ++item)
        xml += "<det nItem=\"" + std::to_string(item) + "\"><prod><cProd>P" + std::to_string(item) +
               "</cProd><cEAN>7891234567895</cEAN><xProd>PRODUTO DE DEMONSTRACAO NUMERO " + std::to_string(item) +
               " EMBALAGEM 12X1KG</xProd><NCM>19053100</NCM><CFOP>5102</CFOP><uCom>CX</uCom><qCom>10.0000</qCom>"
               "<vUnCom>41.1500000000</vUnCom><vProd>411.50</vProd></prod><imposto><ICMS><ICMS00><orig>0</orig>"
               "<CST>00</CST><modBC>3</modBC><vBC>411.50</vBC><pICMS>18.00</pICMS><vICMS>74.07</vICMS></ICMS00></ICMS>"
               "<PIS><PISAliq><CST>01</CST><vBC>411.50</vBC><pPIS>1.65</pPIS><vPIS>6.79</vPIS></PISAliq></PIS>"
               "</imposto></det>";
    xml += "<total><ICMSTot><vNF>12345.00</vNF></ICMSTot></total></infNFe></NFe><protNFe versao=\"4.00\"><infProt><chNFe>" +
           key(n) + "</chNFe><cStat>100</cStat></infProt></protNFe></nfeProc>";
    return xml;
}

// Twenty SOAP answers of 50 docZips each. n is not reset between answers, so it runs from 0 to 999
// over the whole set.
std::vector<std::string> answers() {
    std::vector<std::string> result;
    int n = 0;
    for (int answer = 0; answer < 20; ++answer) {
        // ultNSU is n + 50 taken before the batch is added, which is the last NSU the batch will
        // hold. Answer 0 starts at n = 0, gives ultNSU 50 and carries NSUs 1 to 50; answer 19 ends
        // at 1,000, the fixed maxNSU.
        std::string soap =
            "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><nfeDistDFeInteresseResponse "
            "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe\"><nfeDistDFeInteresseResult>"
            "<retDistDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><tpAmb>1</tpAmb><verAplic>1.4.0</verAplic>"
            "<cStat>138</cStat><xMotivo>Documento localizado</xMotivo><dhResp>2024-06-20T11:00:00-03:00</dhResp><ultNSU>" +
            nfe::distNsu(std::to_string(n + 50)) + "</ultNSU><maxNSU>000000000001000</maxNSU><loteDistDFeInt>";
        for (int i = 0; i < 50; ++i, ++n) {
            // Odd n makes a whole NF-e and even n a summary, so NSU 1 (n = 0) is a summary, NSU 2
            // is whole, and the two kinds split 500 and 500. The schema attribute is chosen to
            // match the kind.
            const bool isWhole = n % 2 == 1;
            soap += "<docZip NSU=\"" + nfe::distNsu(std::to_string(n + 1)) + "\" schema=\"" +
                    (isWhole ? "procNFe_v4.00.xsd" : "resNFe_v1.01.xsd") + "\">" +
                    nfe::packDocZip(isWhole ? whole(n) : summary(n)) + "</docZip>";
        }
        soap += "</loteDistDFeInt></retDistDFeInt></nfeDistDFeInteresseResult></nfeDistDFeInteresseResponse></soap:Body></soap:Envelope>";
        result.push_back(std::move(soap));
    }
    return result;
}

void BM_DecodeThousandDocuments(benchmark::State& state) {
    // The answers are built once, outside the timed loop, so only the decoding is measured.
    const std::vector<std::string> soap = answers();
    std::size_t documents = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Reset on each pass so that after the loop the counters describe one full decode of the
        // 20 answers, not a sum over iterations.
        documents = 0;
        bytes = 0;
        for (const auto& answer : soap) {
            const nfe::DistAnswer read = nfe::parseDistAnswer(answer);
            documents += read.documents.size();
            for (const auto& document : read.documents) bytes += document.xml.size();
            // Keeps the decoded documents in use so the parse can't be optimised away.
            benchmark::DoNotOptimize(read.documents.data());
        }
    }
    // Checked against the last iteration's total: 20 answers of 50 must all come back as
    // documents.
    if (documents != 1000) state.SkipWithError("not every document was read");
    state.counters["documents"] = static_cast<double>(documents);
    // The decoded XML size in mebibytes, bytes divided by 1,048,576.
    state.counters["xml_MB"] = static_cast<double>(bytes) / (1 << 20);
}
BENCHMARK(BM_DecodeThousandDocuments)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
