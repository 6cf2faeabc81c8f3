// The sample company as other programs see it: its tags pass dbftool's check, its tables and
// NF-e files read back with tools we did not write (dbfread and the XML parser of Python), and
// the carrier variant's NF-e files pass xmlsec1 against the test CA and xmllint against the schema.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <map>
#include <string>

#include "store/catalogue.h"
#include "store/dbf_table.h"
#include "tests/support/shared_schemas.h"
#include "store/whole_file.h"

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int status = -1;
    std::string output;
};

// Runs the command through the shell with stderr sent into the same pipe, so `output` holds both
// streams as the tool wrote them. It reads 4096-byte chunks until end of file, then `pclose` waits
// for the child. The status is the exit code only when the process exited normally; a failed
// `popen` or a process ended by a signal leaves -1.
RunResult run(const std::string& command) {
    RunResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    const int raw = pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

// Single quotes keep a path with blanks as one shell word in the commands built below.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The folder of the built tools (`sample-company`, `dbftool`), fixed at compile time by the
// `NOTADESK_BIN_DIR` macro.
const fs::path kBin = NOTADESK_BIN_DIR;

// Reads the sample back with dbfread (CP850, strict decoding, so a name written in another code
// page fails) and Python's XML parser, and prints one "name<TAB>value" line per fact.
const char* const kReader = R"PY(
import os, sys
import xml.etree.ElementTree as ET
import dbfread

company = sys.argv[1]
root = os.path.dirname(company)

def table(folder, name):
    for f in os.listdir(folder):
        if f.upper() == name + '.DBF':
            return dbfread.DBF(os.path.join(folder, f), encoding='cp850', char_decode_errors='strict')
    raise SystemExit('missing table ' + name)

def mod11(digits, max_weight):
    total, weight = 0, 2
    for d in reversed(digits):
        total += int(d) * weight
        weight = 2 if weight == max_weight else weight + 1
    rest = total % 11
    return 0 if rest < 2 else 11 - rest

def cnpj_valid(c):
    return len(c) == 14 and c.isdigit() and mod11(c[:12], 9) == int(c[12]) and mod11(c[:13], 9) == int(c[13])

def out(name, value):
    print(name + '\t' + str(value))

settings = list(table(company, 'DADOSSIS'))
out('settings.rows', len(settings))
s = settings[0]
for field in ('UF', 'TP_EMPRESA', 'CFG_EFDPC', 'INTE_CT', 'MASC_FIL', 'TAM_ITEM', 'TIPO_ITEM', 'TM_CTES', 'TM_CTFE'):
    out('settings.' + field, s[field])
out('settings.CGC_valid', cnpj_valid(s['CGC']))

suppliers = {r['CODIGO_FOR']: r for r in table(company, 'FORNECED')}
out('supplier1.NOME_FOR', suppliers['    1']['NOME_FOR'])
out('supplier1.ESTADO_FOR', suppliers['    1']['ESTADO_FOR'])
out('supplier2.ESTADO_FOR', suppliers['    2']['ESTADO_FOR'])
registered = {r['CGC_FOR'] for r in suppliers.values()}

marks = set()
for folder in (company, root):
    for f in os.listdir(folder):
        if f.upper().endswith('.DBF'):
            marks.add(dbfread.DBF(os.path.join(folder, f), load=False).header.language_driver)
out('codepage.marks', sorted(marks))

posted = {r['CHAVE_NFE'] for r in table(company, 'SINFENT2')}
units = {r['CODIGO_UNI'] for r in table(company, 'SIESTUNI')}
cfops = {r['CODIGO_CFS'] for r in table(company, 'LFCODCFO')}
ns = {'n': 'http://www.portalfiscal.inf.br/nfe'}
xml_folder = os.path.join(company, 'XML')
for name in sorted(os.listdir(xml_folder)):
    doc = ET.parse(os.path.join(xml_folder, name)).getroot()
    inf = doc.find('.//n:infNFe', ns)
    key = inf.get('Id')[3:]
    label = 'nfe.' + name + '.'
    out(label + 'key_valid', len(key) == 44 and key.isdigit() and mod11(key[:43], 9) == int(key[43]))
    out(label + 'dest_is_company', inf.find('n:dest/n:CNPJ', ns).text == s['CGC'])
    out(label + 'issuer_registered', inf.find('n:emit/n:CNPJ', ns).text in registered)
    out(label + 'posted', key in posted)
    items = inf.findall('n:det', ns)
    out(label + 'units_known', all(i.find('n:prod/n:uCom', ns).text.upper()[:2] in units for i in items))
    entry = lambda c: {'5': '1', '6': '2'}.get(c[0], '3') + '.' + ('403' if c[1:] in ('404', '405') else c[1:])
    out(label + 'cfops_known', all(entry(i.find('n:prod/n:CFOP', ns).text) in cfops for i in items))
)PY";

// Builds one sample company per suite, shared by every test of the suite, under a temporary folder
// named with the process id so two runs at once do not share a folder.
class SampleCompany : public ::testing::Test {
protected:
    // Leftovers from an earlier run with the same id are removed first, so `sample-company` always
    // starts from an empty folder.
    static void SetUpTestSuite() {
        drive_ = fs::temp_directory_path() / ("sample_company_test_" + std::to_string(getpid()));
        fs::remove_all(drive_);
        const RunResult made = run(quoted(kBin / "sample-company") + " " + quoted(drive_));
        ASSERT_EQ(made.status, 0) << made.output;
    }
    static void TearDownTestSuite() { fs::remove_all(drive_); }

    // `sample-company` lays the sample out as a `QAP` root holding shared tables, with the
    // company's own tables (and its `XML` folder) in `FIRMA001` below it.
    static fs::path root() { return drive_ / "QAP"; }
    static fs::path company() { return drive_ / "QAP" / "FIRMA001"; }

    static fs::path drive_;
};

fs::path SampleCompany::drive_;

// Each catalogued table must exist in the company folder or the root, found without regard to the
// case of the file name. Only tables with tags go to `dbftool check`, which gets the folder, the
// table and every tag name and must exit with 0.
TEST_F(SampleCompany, EveryCatalogueTableIsThereAndEveryTagPassesDbftoolCheck) {
    int tagsChecked = 0;
    for (const auto& table : store::tableCatalogue()) {
        // The program creates and fills the PIS/COFINS CST list itself when it is missing.
        if (table.name == "TABCSTPC") continue;
        const auto inCompany = store::findFileNoCase(company(), table.name, ".dbf");
        const auto inRoot = store::findFileNoCase(root(), table.name, ".dbf");
        // `TABCSTPC` is skipped above, so only the program's own self-made table may be absent.
        ASSERT_TRUE(inCompany || inRoot) << table.name << " missing from the sample";
        if (table.tags.empty()) continue;
        std::string command = quoted(kBin / "dbftool") + " check " +
                              quoted(inCompany ? company() : root()) + " " + table.name;
        for (const auto& tag : table.tags) command += " " + tag.name;
        const RunResult checked = run(command);
        EXPECT_EQ(checked.status, 0) << command << "\n" << checked.output;
        tagsChecked += static_cast<int>(table.tags.size());
    }
    // The total of tags over the checked tables is pinned, so a tag added to or removed from the
    // catalogue shows up here as well.
    EXPECT_EQ(tagsChecked, 20);
}

// The Python reader is written into the drive folder and run with `python3` on the company folder;
// each fact it prints is compared with the expected value below.
TEST_F(SampleCompany, TablesAndNfeFilesReadBackWithOtherTools) {
    const fs::path script = drive_ / "read_sample.py";
    {
        FILE* file = std::fopen(script.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(kReader, file);
        std::fclose(file);
    }
    const RunResult read = run("/usr/bin/python3 " + quoted(script) + " " + quoted(company()));
    ASSERT_EQ(read.status, 0) << read.output;

    // Splits the output into lines and keeps only those with a tab, so stray text mixed in from
    // stderr is ignored. A last line without a newline is still read, and a repeated name keeps
    // its last value. For example, "a\t1\nb\t2" gives {a: 1, b: 2}.
    std::map<std::string, std::string> facts;
    std::size_t start = 0;
    while (start < read.output.size()) {
        const std::size_t end = read.output.find('\n', start);
        const std::string line = read.output.substr(start, end - start);
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos) facts[line.substr(0, tab)] = line.substr(tab + 1);
        if (end == std::string::npos) break;
        start = end + 1;
    }

    const std::map<std::string, std::string> expected = {
        {"settings.rows", "1"},
        {"settings.UF", "SP"},
        {"settings.TP_EMPRESA", "3"},
        {"settings.CFG_EFDPC", "S"},
        {"settings.INTE_CT", "S"},
        {"settings.MASC_FIL", "999"},
        {"settings.TAM_ITEM", "14"},
        {"settings.TIPO_ITEM", "1"},
        {"settings.TM_CTES", "60"},
        {"settings.TM_CTFE", "61"},
        {"settings.CGC_valid", "True"},
        {"supplier1.NOME_FOR", "LATICÍNIOS SERRA AZUL LTDA"},
        {"supplier1.ESTADO_FOR", "SP"},
        {"supplier2.ESTADO_FOR", "MG"},
        {"codepage.marks", "[2]"},
    };
    // `facts[name]` inserts an empty string for a fact the script never printed, so a missing fact
    // fails the comparison instead of throwing.
    for (const auto& [name, value] : expected) EXPECT_EQ(facts[name], value) << name;

    // Per NF-e file: key check digit, recipient, issuer known to the ERP, already posted, units
    // and converted CFOPs registered. The deliberate gaps are the roads the import must handle.
    struct NfeCase {
        // Expected answers for one file; `key_valid` and `dest_is_company` must be True for every
        // file, so they have no field here.
        const char* file;
        bool issuerRegistered;
        bool posted;
        bool unitsKnown;
        bool cfopsKnown;
    };
    // Only `nfe_fornecedor_novo` has an unknown issuer and units, only `nfe_simples_nacional`
    // unknown CFOPs, and only `nfe_ja_lancada` an entry already posted.
    const NfeCase cases[] = {
        {"nfe_mesmo_estado.xml", true, false, true, true},
        {"nfe_outro_estado.xml", true, false, true, true},
        {"nfe_fornecedor_novo.xml", false, false, false, true},
        {"nfe_simples_nacional.xml", true, false, true, false},
        {"nfe_st.xml", true, false, true, true},
        {"nfe_ja_lancada.xml", true, true, true, true},
        {"nfe_itens_novos.xml", true, false, true, true},
    };
    // Spelled as Python prints a bool with `str()`.
    auto flag = [](bool value) { return std::string(value ? "True" : "False"); };
    for (const auto& c : cases) {
        const std::string label = std::string("nfe.") + c.file + ".";
        EXPECT_EQ(facts[label + "key_valid"], "True") << c.file;
        EXPECT_EQ(facts[label + "dest_is_company"], "True") << c.file;
        EXPECT_EQ(facts[label + "issuer_registered"], flag(c.issuerRegistered)) << c.file;
        EXPECT_EQ(facts[label + "posted"], flag(c.posted)) << c.file;
        EXPECT_EQ(facts[label + "units_known"], flag(c.unitsKnown)) << c.file;
        EXPECT_EQ(facts[label + "cfops_known"], flag(c.cfopsKnown)) << c.file;
    }
}

// The root element's local name picks the schema file; a root outside the three names fails the
// test. The exit status of the schema check is not tested. Each output line must be empty, mention
// `Signature` (the missing signature), or contain `validate`, which matches the summary line
// xmllint prints per file.
TEST_F(SampleCompany, NfeFilesFollowTheLayout200Schema) {
    SKIP_WITHOUT_NFE_SCHEMAS("PL_006u");
    // The files are test documents and carry no signature; every other rule of the schema holds.
    const fs::path schemas = fs::path(NOTADESK_SHARED_DIR) / "nfe-schemas" / "PL_006u";
    const std::map<std::string, std::string> schemaOfRoot = {
        {"nfeProc", "procNFe_v2.00.xsd"}, {"NFe", "nfe_v2.00.xsd"}, {"enviNFe", "enviNFe_v2.00.xsd"}};
    int files = 0;
    for (const auto& entry : fs::directory_iterator(company() / "XML")) {
        const RunResult rootName = run("xmllint --xpath 'local-name(/*)' " + quoted(entry.path()));
        ASSERT_EQ(rootName.status, 0) << entry.path() << "\n" << rootName.output;
        std::string name = rootName.output;
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
        const auto schema = schemaOfRoot.find(name);
        ASSERT_NE(schema, schemaOfRoot.end()) << rootName.output;
        const RunResult checked = run("xmllint --noout --schema " + quoted(schemas / schema->second) +
                                      " " + quoted(entry.path()));
        std::size_t start = 0;
        while (start < checked.output.size()) {
            const std::size_t end = checked.output.find('\n', start);
            const std::string line = checked.output.substr(start, end - start);
            const bool expected = line.empty() || line.find("Signature") != std::string::npos ||
                                  line.find("validate") != std::string::npos;
            EXPECT_TRUE(expected) << entry.path().filename() << ": " << line;
            if (end == std::string::npos) break;
            start = end + 1;
        }
        ++files;
    }
    // Seven files, one for each case checked in the test above.
    EXPECT_EQ(files, 7);
}

// The carrier variant's NF-e files, one folder per shipper, as a receiver checks them: the
// signature over infNFe verifies with xmlsec1 trusting only the sample's test CA, the access key
// repeats the document and the protocol (its check digit computed here, apart from the tool's),
// and the whole nfeProc, signature included, follows the layout 2.00 schema. A copy changed after
// signing must fail xmlsec1, so a verifier that takes anything cannot pass this.
TEST(SampleCompanyCarrier, ShippersNfeFilesAreSignedByTheTestCaAndKeysRepeatTheDocument) {
    // Uses its own folder, not the suite's, since the `--carrier` variant writes a different
    // sample.
    const fs::path drive = fs::temp_directory_path() / ("sample_company_carrier_" + std::to_string(getpid()));
    fs::remove_all(drive);
    // The destructor removes the folder when the test returns, including the early return of a
    // failing `ASSERT`.
    struct Cleanup {
        fs::path path;
        ~Cleanup() { fs::remove_all(path); }
    } cleanup{drive};
    const RunResult made = run(quoted(kBin / "sample-company") + " " + quoted(drive) + " --carrier");
    ASSERT_EQ(made.status, 0) << made.output;
    const fs::path ca = drive / "authority" / "ca.pem";
    ASSERT_TRUE(fs::exists(ca)) << made.output;

    // Returns the text between the first `open` at or after `from` and the next `close`, or "?"
    // when `open` is absent; with no `close`, the rest of the text. For example,
    // `between("<a>12</a>", "<a>", "</a>")` gives "12".
    auto between = [](const std::string& text, const std::string& open, const std::string& close,
                      std::size_t from = 0) -> std::string {
        const auto start = text.find(open, from);
        if (start == std::string::npos) return "?";
        const auto begin = start + open.size();
        return text.substr(begin, text.find(close, begin) - begin);
    };
    // Modulo 11 with weights 2 to 9 taken from the rightmost digit and restarting at 2; a rest of
    // 0 or 1 gives 0. For example, "12" sums 2×2 + 1×3 = 7, rest 7, digit 11 − 7 = 4.
    auto checkDigit = [](const std::string& digits) {
        int sum = 0, weight = 2;
        for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
            sum += (*it - '0') * weight;
            weight = weight == 9 ? 2 : weight + 1;
        }
        const int rest = sum % 11;
        return static_cast<char>('0' + (rest < 2 ? 0 : 11 - rest));
    };
    // `--id-attr` marks the `Id` attribute of `infNFe` in the NF-e namespace as the XML ID the
    // signature reference points to, and `--trusted-pem` makes the sample's CA the only trusted
    // root.
    const std::string verify =
        "xmlsec1 --verify --id-attr:Id http://www.portalfiscal.inf.br/nfe:infNFe --trusted-pem " + quoted(ca) + " ";
    // `missing` returns an empty list when every schema file is present; without them the schema
    // check below is left out while the other checks still run.
    const bool withSchemas = shared_schemas::missing("PL_006u").empty();
    const fs::path schema = shared_schemas::folder("PL_006u") / "procNFe_v2.00.xsd";

    int files = 0;
    // One subfolder per shipper under `XML/CTE`; the messages name each file as folder/file.
    for (const auto& entry : fs::recursive_directory_iterator(drive / "QAP" / "FIRMA001" / "XML" / "CTE")) {
        if (entry.path().extension() != ".xml") continue;
        const std::string name = entry.path().parent_path().filename().string() + "/" +
                                 entry.path().filename().string();
        ++files;
        const RunResult verified = run(verify + quoted(entry.path()));
        EXPECT_EQ(verified.status, 0) << name << "\n" << verified.output;

        const std::string xml = store::readWholeFile(entry.path());
        // The key is the 44 digits after the `NFe` prefix of the `Id` attribute.
        const std::string key = between(xml, "Id=\"NFe", "\"");
        ASSERT_EQ(key.size(), 44u) << name;
        // `dEmi` is expected as yyyy-mm-dd, so characters 2–3 give the year and 5–6 the month:
        // "2011-03-15" gives "11" and "03".
        const std::string date = between(xml, "<dEmi>", "</dEmi>");
        ASSERT_EQ(date.size(), 10u) << name;
        // Pads with leading zeros up to `width` and leaves longer strings whole: "1" at width 3
        // gives "001".
        auto padded = [](const std::string& digits, std::size_t width) {
            return digits.size() >= width ? digits : std::string(width - digits.size(), '0') + digits;
        };
        // Rebuilds the first 43 digits from the document: cUF, YYMM, the issuer's CNPJ (the first
        // `<CNPJ>` after `<emit>`, not the recipient's), mod, serie in 3 digits, nNF in 9, tpEmis
        // and cNF.
        const std::string repeated = between(xml, "<cUF>", "</cUF>") + date.substr(2, 2) + date.substr(5, 2) +
                                     between(xml, "<CNPJ>", "</CNPJ>", xml.find("<emit>")) +
                                     between(xml, "<mod>", "</mod>") + padded(between(xml, "<serie>", "</serie>"), 3) +
                                     padded(between(xml, "<nNF>", "</nNF>"), 9) + between(xml, "<tpEmis>", "</tpEmis>") +
                                     between(xml, "<cNF>", "</cNF>");
        EXPECT_EQ(key.substr(0, 43), repeated) << name;
        // The check digit is computed here, apart from the tool, and must also equal `cDV` in the
        // document and the `chNFe` key in the protocol.
        EXPECT_EQ(key[43], checkDigit(key.substr(0, 43))) << name;
        EXPECT_EQ(between(xml, "<cDV>", "</cDV>"), key.substr(43)) << name;
        EXPECT_EQ(between(xml, "<chNFe>", "</chNFe>"), key) << name;
        EXPECT_EQ(between(xml, "<cStat>", "</cStat>"), "100") << name;

        if (withSchemas) {
            const RunResult checked = run("xmllint --noout --schema " + quoted(schema) + " " + quoted(entry.path()));
            EXPECT_EQ(checked.status, 0) << name << "\n" << checked.output;
        }
        // Only the first file is tampered with. The offset 7 is the length of `<vProd>`, so a 1
        // goes in front of the first product value: 10.00 becomes 110.00.
        if (files == 1) {
            // A price raised after signing.
            std::string forged = xml;
            forged.insert(forged.find("<vProd>") + 7, "1");
            const fs::path copy = drive / "alterada.xml";
            // The temporary stream is flushed and closed at the end of this statement, before
            // `xmlsec1` reads the copy; binary mode keeps every other byte as signed.
            std::ofstream(copy, std::ios::binary) << forged;
            EXPECT_NE(run(verify + quoted(copy)).status, 0) << "xmlsec1 took a file changed after signing";
        }
    }
    // The carrier sample writes six NF-e files across all shipper folders.
    EXPECT_EQ(files, 6);
}

}  // namespace
