// Filing one distribution answer of 1,000 documents (half summaries, half whole NF-e of about
// 5 KB) in the inbox of an empty company folder:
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

void BM_FileDistributionAnswer(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto documents = answerDocuments(count);
    const fs::path folder = fs::temp_directory_path() / "bench_inbox_filing";
    int kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(folder);
        fs::create_directories(folder);
        inbox::InboxStore store(folder, folder / "XMLENT" / inbox::InboxStore::kFolder);
        store.load();
        state.ResumeTiming();
        kept = store.file(documents, documents.back().nsu).filed;
    }
    state.counters["documentos"] = kept;
    fs::remove_all(folder);
}
BENCHMARK(BM_FileDistributionAnswer)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
