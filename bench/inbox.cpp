// One distribution answer of 1,000 documents (half summaries, half whole NF-e of about 5 KB)
// decoded (each docZip from base64 and gzip, told apart by its schema and read) and filed in the
// inbox of an empty company folder:
//   build/bin/bench_inbox
// Each iteration starts from an empty inbox; the counters tell the documents kept.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "inbox/inbox_store.h"
#include "tests/support/nfe_fixture.h"

namespace {

namespace fs = std::filesystem;

std::vector<nfe::DistDocument> answerDocuments(int count) {
    std::vector<nfe::DistDocument> documents;
    const std::string xml = nfe_fixture::Invoice().xml();
    for (int n = 1; n <= count; ++n) {
        nfe::DistDocument d;
        d.nsu = inbox::nsuText(static_cast<unsigned long long>(n));
        d.kind = n % 2 ? nfe::DistDocKind::Summary : nfe::DistDocKind::WholeNfe;
        const std::string number = std::to_string(n);
        d.accessKey = std::string(nfe_fixture::kKey).substr(0, 25) + std::string(9 - number.size(), '0') + number +
                      "1000000123";
        d.xml = d.kind == nfe::DistDocKind::WholeNfe ? xml : "<resNFe/>";
        d.issuerCnpj = nfe_fixture::kIssuerCnpj;
        d.issuerName = "FERRAGENS SAO JOAO LTDA";
        d.issuedAt = "2024-05-10T10:11:12-03:00";
        d.totalValue = "1234.56";
        d.situation = 1;
        documents.push_back(std::move(d));
    }
    return documents;
}

// The docZips of the answer as the service sends them, with their schemas and NSUs.
struct Zipped {
    std::string nsu, schema, content;
};

std::string summaryXml(const nfe::DistDocument& d) {
    return "<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><chNFe>" + d.accessKey +
           "</chNFe><CNPJ>" + d.issuerCnpj + "</CNPJ><xNome>" + d.issuerName +
           "</xNome><IE>123456789</IE><dhEmi>" + d.issuedAt + "</dhEmi><tpNF>1</tpNF><vNF>" + d.totalValue +
           "</vNF><dhRecbto>" + d.issuedAt + "</dhRecbto><nProt>135240000000001</nProt><cSitNFe>1</cSitNFe></resNFe>";
}

void BM_FileDistributionAnswer(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<Zipped> zipped;
    for (const auto& d : answerDocuments(count)) {
        const bool whole = d.kind == nfe::DistDocKind::WholeNfe;
        zipped.push_back({d.nsu, whole ? "procNFe_v4.00.xsd" : "resNFe_v1.01.xsd",
                          nfe::packDocZip(whole ? d.xml : summaryXml(d))});
    }
    const fs::path folder = fs::temp_directory_path() / "bench_inbox_filing";
    int kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(folder);
        fs::create_directories(folder);
        inbox::InboxStore store(folder, folder / "XMLENT" / inbox::InboxStore::kFolder);
        store.load();
        state.ResumeTiming();
        std::vector<nfe::DistDocument> documents;
        documents.reserve(zipped.size());
        for (const auto& z : zipped) {
            nfe::DistDocument d;
            std::string xml, why;
            if (!nfe::unpackDocZip(z.content, xml, why) || !nfe::readDistDocument(z.schema, std::move(xml), d, why)) {
                state.SkipWithError(why.c_str());
                return;
            }
            d.nsu = z.nsu;
            documents.push_back(std::move(d));
        }
        kept = store.file(documents, documents.back().nsu).filed;
    }
    state.counters["documentos"] = kept;
    fs::remove_all(folder);
}
BENCHMARK(BM_FileDistributionAnswer)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
