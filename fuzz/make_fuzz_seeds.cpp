// Writes small sound files for the fuzzers to start from: tables with each kind of field, deleted
// records and none at all, and tags of one leaf, of several leaves and of several levels.
// Usage: make_fuzz_seeds FOLDER (makes FOLDER/fuzz_dbf_table and FOLDER/fuzz_cdx_tag).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "store/cdx_tag.h"
#include "store/dbf_table.h"
#include "store/table_creator.h"

namespace fs = std::filesystem;

namespace {

void makeTable(const fs::path& folder, const std::string& name, int records) {
    store::TableCreator creator;
    creator.begin(2, 5);
    creator.addField("CODIGO", 'C', 6);
    creator.addField("VALOR", 'N', 10, 2);
    creator.addField("DATA", 'D', 8);
    creator.addField("ATIVO", 'L', 1);
    creator.addField("NOME", 'C', 12);
    creator.execute(folder, name);
    store::DbfTable table;
    table.open(folder, name, store::OpenMode::Exclusive);
    for (int i = 1; i <= records; ++i) {
        table.append();
        table.setText("CODIGO", std::to_string(1000 + i));
        table.setNumber("VALOR", i * 1.25);
        table.setText("DATA", "0" + std::to_string(1 + i % 9) + "/03/2024");
        table.setLogical("ATIVO", i % 2 == 0);
        table.setText("NOME", "Nome " + std::to_string(i));
        table.post();
        if (i % 3 == 0) table.deleteRecord();
    }
}

void makeTag(const fs::path& file, const std::string& name, int keys, int keyLength) {
    std::vector<store::KeyEntry> entries;
    for (int i = 1; i <= keys; ++i) {
        std::string key = std::to_string(100000 + (i * 7919) % 1000003);
        key.resize(static_cast<std::size_t>(keyLength), ' ');
        entries.push_back({key, static_cast<std::uint32_t>(i)});
    }
    store::CdxTag::build(file, name, "CODIGO", keyLength, ' ', std::move(entries));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: make_fuzz_seeds PASTA\n");
        return 2;
    }
    const fs::path out = argv[1];
    const fs::path tables = out / "fuzz_dbf_table", tags = out / "fuzz_cdx_tag";
    fs::create_directories(tables);
    fs::create_directories(tags);
    makeTable(tables, "VAZIA", 0);
    makeTable(tables, "POUCOS", 3);
    makeTable(tables, "VARIOS", 40);
    makeTag(tags / "UMA.cdx", "UMA", 0, 6);
    makeTag(tags / "FOLHA.cdx", "FOLHA", 12, 6);
    makeTag(tags / "FOLHAS.cdx", "FOLHAS", 200, 10);
    makeTag(tags / "NIVEIS.cdx", "NIVEIS", 3000, 40);
    return 0;
}
