// The whole authenticity check of a signed NF-e of 990 items (the most the layout allows):
// signature, signer, access key, protocol and the official schema, as the readers run it on
// every file. The document is the sample company's authorised same-state NF-e with its first
// item repeated to 990, signed at start by a test certificate of its issuer:
//   build/bin/sample-company DIR
//   build/bin/bench_authenticity DIR [SCHEMA_FOLDER]     (default ../shared/nfe-schemas)
// The authority refuses line breaks and indentation between tags, so the NF-e a supplier sends
// has none: that is the document measured. The sample company's files are indented for people
// to read; the same invoice indented (twice the nodes) is measured too, as the worst a hand-made
// file may bring. The schemas are compiled once per run, as in the program; the first check is
// left out of the figures.
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>

#include "nfe/authenticity.h"
#include "nfe/nfe_schema_check.h"
#include "nfe/xml_signature.h"
#include "tests/support/test_signer.h"
#include "store/whole_file.h"

namespace {

namespace fs = std::filesystem;

constexpr int kItems = 990;

std::string document;  // the signed 990-item nfeProc, nothing between its tags
std::string indented;  // the same invoice indented, signed as it is
fs::path schemas;

std::string readFile(const fs::path& path) { return store::readWholeFile(path); }

std::string between(const std::string& text, const std::string& open, const std::string& close) {
    const auto start = text.find(open);
    if (start == std::string::npos) throw std::runtime_error("a NF-e de exemplo não tem " + open);
    const auto from = start + open.size();
    return text.substr(from, text.find(close, from) - from);
}

// The sample's NF-e without its signature, its first item repeated to kItems.
std::string largeInvoice(const fs::path& drive) {
    std::string xml = readFile(drive / "QAP" / "FIRMA001" / "XML" / "nfe_mesmo_estado.xml");
    if (xml.empty()) throw std::runtime_error("nfe_mesmo_estado.xml não encontrado em " + drive.string());
    if (const auto at = xml.find("<Signature"); at != std::string::npos)
        xml.erase(at, xml.find("</Signature>", at) + 12 - at);
    const auto detStart = xml.find("<det nItem=\"1\">");
    const auto detsEnd = xml.find("<total>");
    const std::string first = "<det nItem=\"1\">" + between(xml, "<det nItem=\"1\">", "</det>") + "</det>";
    std::string dets;
    for (int i = 1; i <= kItems; ++i) {
        std::string det = first;
        det.replace(0, 15, "<det nItem=\"" + std::to_string(i) + "\">");
        dets += det;
    }
    return xml.replace(detStart, detsEnd - detStart, dets);
}

// The text without the white space that stands alone between two tags.
std::string withoutSpaceBetweenTags(const std::string& xml) {
    std::string compact;
    compact.reserve(xml.size());
    for (std::size_t at = 0; at < xml.size();) {
        const std::size_t close = xml.find('>', at);
        if (close == std::string::npos) return compact + xml.substr(at);
        compact.append(xml, at, close + 1 - at);
        at = close + 1;
        const std::size_t next = xml.find_first_not_of(" \t\r\n", at);
        if (next != std::string::npos && xml[next] == '<') at = next;
    }
    return compact;
}

void signBoth(const fs::path& drive) {
    const std::string xml = largeInvoice(drive);
    const fs::path scratch = fs::temp_directory_path() / ("bench-authenticity-" + std::to_string(::getpid()));
    const std::string issuer = between(xml, "<CNPJ>", "</CNPJ>");
    const auto signer = test_signer::makeSigner(scratch, issuer, 1230768000, std::time(nullptr) + 365L * 24 * 3600);
    fs::remove_all(scratch);
    document = nfe::signEnveloped(withoutSpaceBetweenTags(xml), "infNFe", signer);
    indented = nfe::signEnveloped(xml, "infNFe", signer);
}

void measureWholeCheck(benchmark::State& state, const std::string& xml) {
    const nfe::Authenticity first = nfe::checkAuthenticity(xml, schemas);  // compiles the schema
    if (!first.authentic() || !first.schemaNote.empty()) {
        state.SkipWithError(("a nota de teste não passou: " + first.verdict()).c_str());
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(nfe::checkAuthenticity(xml, schemas));
    state.SetLabel(std::to_string(xml.size() / 1024) + " KiB");
}

void BM_WholeCheck990Items(benchmark::State& state) { measureWholeCheck(state, document); }
// Wall-clock time: part of the check runs on a second thread.
BENCHMARK(BM_WholeCheck990Items)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WholeCheck990ItemsIndented(benchmark::State& state) { measureWholeCheck(state, indented); }
BENCHMARK(BM_WholeCheck990ItemsIndented)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same without the schema, to show what the validation costs.
void BM_CheckWithoutSchema990Items(benchmark::State& state) {
    const fs::path none = fs::temp_directory_path() / "sem-esquemas";
    for (auto _ : state) benchmark::DoNotOptimize(nfe::checkAuthenticity(document, none));
}
BENCHMARK(BM_CheckWithoutSchema990Items)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two steps no arrangement of the check can shorten, for reading the figures above on a
// given machine: libxml2's parse (and free) of the document, and the schema validation alone
// on a document already parsed. The whole check costs about their sum.
void BM_ParseOnly990Items(benchmark::State& state) {
    std::string reason;
    for (auto _ : state) benchmark::DoNotOptimize(nfe::parseCheckedDocument(document, reason));
}
BENCHMARK(BM_ParseOnly990Items)->Unit(benchmark::kMillisecond);

void BM_SchemaOnly990Items(benchmark::State& state) {
    std::string reason;
    const auto doc = nfe::parseCheckedDocument(document, reason);
    const std::string version = between(document, "versao=\"", "\"");
    if (!doc || !nfe::checkNfeSchema(doc.get(), "nfeProc", version, schemas).problems.empty()) {
        state.SkipWithError("a nota de teste não segue o esquema");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(nfe::checkNfeSchema(doc.get(), "nfeProc", version, schemas));
}
BENCHMARK(BM_SchemaOnly990Items)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        std::cerr << "uso: bench_authenticity PASTA_DA_EMPRESA_DE_EXEMPLO [PASTA_DOS_ESQUEMAS]\n"
                     "  (build/bin/sample-company PASTA escreve a empresa de exemplo)\n";
        return 2;
    }
    schemas = argc > 2 ? fs::path(argv[2]) : fs::path("../shared/nfe-schemas");
    try {
        signBoth(argv[1]);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
