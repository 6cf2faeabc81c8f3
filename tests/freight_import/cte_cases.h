#pragma once
// Helpers of the CT-e tests: a carrier company (the company tree of kind Carrier), reading an
// NF-e through the CT-e group's file button, and the fixture's NF-e under other numbers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/company_fixture.h"
#include "tests/support/nfe_fixture.h"

namespace cte_cases {

namespace fs = std::filesystem;
using fixture::C;
using fixture::field;
using fixture::kCarrierCnpj;
using fixture::N;
using fixture::Row;
using fixture::RunResult;
using fixture::shown;
using fixture::writeTable;
using nfe_fixture::Invoice;
using nfe_fixture::Item;

// By default the company carries its own loads (its CNPJ is the NF-e fixture's carrier), the
// fixture's issuer and recipient are clients 1 and 2, and every other table is empty.
struct Company : fixture::Company {
    Company() : fixture::Company(fixture::Kind::Carrier) {}
};

// A single file read through "&XML" of the CT-e group.
inline std::string readFile(const fs::path& file, const std::string& answers = "") {
    return "file " + file.string() + "\n" + answers + "press btnArquivoXML\n";
}

// The fixture's NF-e with another number. Its Id is the key the document makes (issuer, series
// and number, with its check digit), so a case that changes the issuer keeps a sound key.
inline Invoice invoiceNumbered(int number) {
    Invoice inv;
    nfe_fixture::replaceAll(inv.ide, "<nNF>123</nNF>", "<nNF>" + std::to_string(number) + "</nNF>");
    return inv;
}

// The access key of invoiceNumbered(number): distinct per number.
inline std::string keyFor(int number) { return invoiceNumbered(number).key(); }

}  // namespace cte_cases
