#pragma once
// A program drive for the viewer's tests: the ERP's default folder QAP\FIRMA4 with a customers
// table, and QAP\FIRMA001 with a few small tables (codes, an empty one, accented names in the OEM
// code page, a date first column). Every file under QAP can be read whole to prove that a run
// left the tables as they were.
#include <filesystem>
#include <map>
#include <string>

#include "store/whole_file.h"
#include "tests/support/company_fixture.h"

namespace viewertest {

namespace fs = std::filesystem;

struct Drive {
    fixture::Company company{fixture::Kind::Plain};  // a temporary drive (removed with the object)
    fs::path firma4;
    fs::path firma001;

    Drive() {
        firma4 = company.root() / "FIRMA4";
        firma001 = company.company();
        fs::create_directories(firma4);
        fixture::writeTable(firma4, "CLIENTES.DBF", {{"CODIGO", 'C', 5}, {"NOME", 'C', 30}},
                              {{"    1", "JOÃO DA SILVA"}, {"    2", "AÇÚCAR UNIÃO LTDA"}});
        fixture::writeTable(firma001, "PRODUTO.DBF",
                              {{"CODIGO", 'C', 6}, {"DESCR", 'C', 30}, {"PRECO", 'N', 10, 2}, {"DATA", 'D', 8}},
                              {{"000010", "PARAFUSO", "1.50", "2024-01-05"},
                               {"000020", "PORCA SEXTAVADA", "0.35", "2024-02-10"},
                               {"000030", "ARRUELA", "0.10", ""}});
        fixture::writeTable(firma001, "VAZIA.DBF", {{"CODIGO", 'C', 6}}, {});
        fixture::writeTable(firma001, "NOMES.DBF", {{"NOME", 'C', 20}}, {{"JOÃO"}, {"MARIA"}});
        fixture::writeTable(firma001, "DATAS.DBF", {{"DATA", 'D', 8}, {"NOTA", 'C', 5}}, {{"2024-01-05", "A"}});
    }

    const fs::path& drive() const { return company.drive; }

    // Every file under QAP with its bytes.
    std::map<std::string, std::string> tables() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(company.root())) {
            if (!entry.is_regular_file()) continue;
            files[fs::relative(entry.path(), company.root()).string()] = store::readWholeFile(entry.path());
        }
        return files;
    }
};

}  // namespace viewertest
