#pragma once
// The sample company: a complete ERP company tree (\QAP\FIRMA001 under a folder that plays the
// program drive) with demo rows, for the demo, the end-to-end tests and the benchmarks.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/dbf_table.h"
#include "store/field.h"

namespace sample {

namespace fs = std::filesystem;

// A table as the generator writes it: its layout, the demo rows (text per field, in field
// order; "" leaves the field blank; dates "YYYY-MM-DD"), and for the benchmark variant a count
// of generated rows filled by `generate` after the demo rows.
struct TableData {
    std::string fileName;  // as the ERP spells it, e.g. "ITEM.DBF"
    std::vector<store::FieldDef> fields;
    std::vector<std::vector<std::string>> rows;
    // Rows of wide tables, as field = value pairs; the fields not named stay blank.
    std::vector<std::vector<std::pair<std::string, std::string>>> namedRows = {};
    std::int64_t generatedCount = 0;
    std::function<void(store::DbfTable&, std::int64_t index)> generate = {};
};

// Creates the table (replacing an older one), appends the rows with exclusive use and then builds
// the catalogue's tags of that table, so the tags are written once over the full table.
void writeTable(const fs::path& folder, const TableData& table);

// Who the sample company is; the NF-e files are addressed to it.
struct Company {
    std::string cnpj;  // digits only
    std::string name;
    std::string uf;
};
const Company& sampleCompany();

// A party of an NF-e (issuer or recipient) and its ERP supplier code when registered.
struct Party {
    std::string cnpj;  // digits; empty when identified by CPF
    std::string cpf;
    std::string name;
    std::string tradeName;
    std::string ie;
    std::string street;
    std::string number;
    std::string complement;
    std::string district;
    std::string cityCode;  // IBGE municipality code (cMun)
    std::string city;
    std::string uf;
    std::string cep;  // 8 digits
    std::string phone;
    int crt = 3;  // 1 = Simples Nacional
};

// The suppliers of the demo: registered ones and the one the ERP does not know yet.
const Party& supplierSameState();
const Party& supplierOtherState();
const Party& supplierSimples();
const Party& supplierSubstitution();
const Party& supplierNotRegistered();

// Check digits.
std::string cnpjWithCheckDigits(std::string_view twelveDigits);
std::string cpfWithCheckDigits(std::string_view nineDigits);
char accessKeyCheckDigit(std::string_view fortyThreeDigits);

// Writes the company tables of \QAP\FIRMA001 and the root tables of \QAP.
void writeCompanyTables(const fs::path& company, bool large);
void writeRootTables(const fs::path& root);
// Writes the NF-e files under folder; returns their access keys by file name, used for the
// posted entries and the issued CT-es that refer to them.
struct NfeFile {
    std::string fileName;
    std::string key;
};
std::vector<NfeFile> writeNfeFiles(const fs::path& folder);
// The access key of a demo NF-e file, known before the files are written (the tables that refer
// to it are written first).
std::string demoNfeKey(std::string_view fileName);

// The test certificates of the stand-in tax authority (writeTestCertificates): a CA, the
// authority's server certificate (ca.pem, server.pem, server-key.pem under authorityFolder) and
// the company's PKCS#12 file in certificateFolder with a random password, returned only here.
struct TestCertificates {
    std::string serial;  // of the company's certificate, hexadecimal
    std::string password;
    fs::path caFile;
    fs::path pkcs12File;
    // Signs the NF-e files of a folder as their issuers would, with certificates the same test
    // CA issues to each issuer's CNPJ; where the folder holds nfe_mesmo_estado.xml, adds
    // nfe_alterada.xml: a copy of it changed after signing.
    std::function<void(const fs::path& folder)> signNfeFiles;
};
TestCertificates writeTestCertificates(const fs::path& authorityFolder, const fs::path& certificateFolder,
                                       const Company& company);

// The carrier variant: NF-e files of several shippers carried by the company, one folder per
// shipper under folder (a folder makes one CT-e); returns the files written. carrierNfeXml is
// one such NF-e (number, item count and gross weight given).
std::vector<std::string> writeCarrierNfeFiles(const fs::path& folder);
std::string carrierNfeXml(const Party& shipper, const Party& recipient, int number, int items, double weight);

// Plain text helpers.
std::string rightAligned(std::string_view text, std::size_t width);
std::string zeroFilled(std::int64_t number, int width);
std::string formatCep(std::string_view eightDigits);  // "NNNNN-NNN"

}  // namespace sample
