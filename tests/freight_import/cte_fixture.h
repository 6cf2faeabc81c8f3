/*
 * Sets up a throwaway carrier company on disk and runs the notadesk binary against it. A Company
 * picks a fresh temporary drive and fills its member tables with defaults. A case edits those
 * members, then calls build() to write every DBF table and the NORVIX.INI text. It then writes its
 * input files with writeFile() and calls run() with a scenario script. run() collects the process
 * output and parses the dumped work tables into a RunResult, and rowsOf() reads stored tables back
 * afterwards.
 */
#pragma once
// A small carrier company (drive/QAP/FIRMA001) with the ERP tables the CT-e mode reads, and a
// runner of `notadesk --scenario ... XDADOSCT` on it. By default the company carries its own
// loads (its CNPJ is the NF-e fixture's carrier), the fixture's issuer and recipient are clients
// 1 and 2, and every other table is empty; each case changes what it is about.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/company_fixture.h"
#include "tests/support/nfe_fixture.h"

namespace cte_fixture {

namespace fs = std::filesystem;
using fixture::C;
using fixture::N;
using fixture::Row;
using fixture::writeTable;
using nfe_fixture::Invoice;
using nfe_fixture::Item;

inline constexpr const char* kCarrierCnpj = "11222333000181";  // the company: the fixture's carrier

// The result of one run: status is -1 when popen fails or the process did not exit normally, and
// output holds stdout and stderr together.
struct RunResult {
    int status = -1;
    std::string output;
    nlohmann::json tables;
    nlohmann::json screen;  // the grids as shown (screen.json), null when none was written
    // The accessors use at(). When the dump is missing or has no cdsXML, run() fills these four
    // keys with empty arrays, so a failed run yields empty tables.
    const nlohmann::json& dados() const { return tables.at("XDADOSCT"); }
    const nlohmann::json& notas() const { return tables.at("XNOTASCT"); }
    const nlohmann::json& cdsXML() const { return tables.at("cdsXML"); }
    const nlohmann::json& cdsProdutos() const { return tables.at("cdsProdutos"); }
    bool shows(const std::string& text) const;
};

// A dialog text as the scripted front end prints it (\r and \n as two characters).
inline std::string shown(const std::string& text) {
    // Escapes the two line-break characters, so "a\r\nb" becomes the literal text a\r\nb; shows()
    // searches the output for this escaped form.
    std::string out;
    for (char ch : text) {
        if (ch == '\r') out += "\\r";
        else if (ch == '\n') out += "\\n";
        else out += ch;
    }
    return out;
}
inline bool RunResult::shows(const std::string& text) const { return output.find(shown(text)) != std::string::npos; }

inline std::vector<store::FieldDef> clientFields() {
    // The CLIENTES layout. CODIGO_CLI is five wide, which matches the right-aligned codes such as
    // "    1" used for the default clients.
    return {C("CODIGO_CLI", 5), C("NOME_CLI", 50),   C("CGC_CLI", 14),    C("CPF_CLI", 11),    C("FANT_CLI", 50),
            C("INSEST_CLI", 14), C("EMAIL", 50),     C("END_CLI", 50),    C("NRO_CLI", 6),     C("COMPL_CLI", 30),
            C("BAIRRO_CLI", 30), C("CIDADE_CLI", 30), C("ESTADO_CLI", 2), C("COD_EST", 3),     C("CEP_CLI", 9),
            C("FONE_CLI", 15),   C("PAIS_CLI", 4),    {"DT_CAD_CLI", 'D', 8, 0}, C("STATUS_CLI", 1), C("USUARIO", 10),
            C("CDCONT_CLI", 20), N("FRETPESO", 12, 2)};
}

class Company {
public:
    Company() {
        // The pid and a per-process counter make each drive unique, so several Company objects,
        // even in one process, never share a folder. remove_all clears a folder left behind by an
        // earlier process with the same pid.
        static std::atomic<int> counter{0};
        drive = fs::temp_directory_path() / ("notadesk_cte_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::remove_all(drive);
        fs::create_directories(company());
        // Each entry becomes a field of the single DADOSSIS row that build() writes. CGC is the
        // company's own CNPJ, which is also the fixture's carrier.
        settings = {{"INTE_CT", "N"},      {"MASC_CT", "9.9.9.9999"}, {"CLISIT_A", "1.1.2."}, {"CGC", kCarrierCnpj},
                    {"TIPONF", "SINF001"}, {"TIPOFAT", "SIFAT001"},    {"UF", "SP"},          {"TP_EMPRESA", "3"},
                    {"TAM_ITEM", "6"},     {"TIPO_ITEM", "1"},         {"MASC_FIL", "999"},    {"CT_CST", ""},
                    {"TM_CTES", "0"},      {"TM_CTFE", "0"},           {"CFG_CLIAUT", "N"},    {"CFG_CTE_PF", "1"},
                    {"NATCARG_CT", ""},    {"ESPECIE_CT", ""},
                    {"CFG_EFDPC", "N"},    {"LAP_ST", "N"},            {"LAP_IPI", "N"},       {"VENDA_CUST", "N"},
                    {"CFG_TPEMP", "01"},   {"CFG_ALPROD", "N"},        {"CFG_NFE", "H"},       {"CFG_CFOPRO", "N"}};
        // Client 1 has the fixture's issuer CNPJ and client 2 the recipient's, so a default NF-e
        // finds both parties already registered.
        clients = {
            {{"CODIGO_CLI", "    1"}, {"NOME_CLI", "FERRAGENS SAO JOAO"}, {"CGC_CLI", nfe_fixture::kIssuerCnpj},
             {"CIDADE_CLI", "São Paulo"}, {"ESTADO_CLI", "SP"}, {"COD_EST", "001"}, {"STATUS_CLI", "A"},
             {"FRETPESO", "150.00"}},
            {{"CODIGO_CLI", "    2"}, {"NOME_CLI", "EMPRESA DESTINO"}, {"CGC_CLI", nfe_fixture::kCompanyCnpj},
             {"CIDADE_CLI", "São Paulo"}, {"ESTADO_CLI", "SP"}, {"COD_EST", "001"}, {"STATUS_CLI", "A"},
             {"FRETPESO", "90.00"}},
        };
        rates = {{{"CODIGO_EST", "001"}, {"UF_EST", "SP"}, {"NOME_EST", "SAO PAULO"}},
                 {{"CODIGO_EST", "005"}, {"UF_EST", "MG"}, {"NOME_EST", "MINAS GERAIS"}}};
        movementTypes = {{{"CODIGO_TM", "0007"}, {"DESC_TM", "FRETE DENTRO DO ESTADO"}, {"COD_CFO_TM", "5.353"}},
                         {{"CODIGO_TM", "0008"}, {"DESC_TM", "FRETE FORA DO ESTADO"}, {"COD_CFO_TM", "6.353"}}};
        cfops = {{{"CODIGO_CFS", "5.102"}, {"TIPO_CFS", "S"}}};
        // The client code counter starts at 41; the concurrency test expects it to reach 41 plus
        // the number of clients it registers.
        counters = {{{"U_CODCLI", "41"}}};
    }
    ~Company() {
        // Owner permissions are added back first so that a company folder left without them can
        // still be removed. The error_code overloads keep the destructor from throwing.
        std::error_code ec;
        fs::permissions(company(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(drive, ec);
    }
    // The destructor deletes the drive, so a copy would delete the folder still used by the other
    // object.
    Company(const Company&) = delete;
    Company& operator=(const Company&) = delete;

    fs::path drive;
    fs::path root() const { return drive / "QAP"; }
    fs::path company() const { return root() / "FIRMA001"; }

    std::map<std::string, std::string> settings;  // DADOSSIS
    std::vector<Row> clients, rates, movementTypes, cfops, salesmen, carriers, issued, issuedManual, issuedNotes,
        postalCodes, counters;
    // Written to root()/NORVIX.INI on every build, even when empty.
    std::string companyIni;  // NORVIX.INI text

    // Writes every table from the current member values, so changes to the members take effect
    // only when build() is called again before run().
    void build() const {
        Row dadossis(settings.begin(), settings.end());
        writeTable(company(), {"DADOSSIS.DBF",
                               {C("INTE_CT", 1), C("MASC_CT", 20), C("CLISIT_A", 20), C("FORSIT_A", 20),
                                C("CFG_EFDPC", 1), C("LAP_ST", 1), C("LAP_IPI", 1), C("CGC", 14), C("VENDA_CUST", 1),
                                C("CFG_TPEMP", 2), C("TIPONF", 10), C("TIPOFAT", 10), C("UF", 2), N("TIPO_ITEM", 1),
                                N("TAM_ITEM", 2), C("TP_EMPRESA", 1), C("CFG_ALPROD", 1), C("CFG_NFE", 1),
                                N("ALE_PIS", 7, 4), N("ALE_COFINS", 7, 4), C("MASC_FIL", 10), C("CT_CST", 2),
                                N("TM_CTES", 4), N("TM_CTFE", 4), C("CFG_CLIAUT", 1), C("CFG_CTE_PF", 1),
                                C("NATCARG_CT", 25), C("ESPECIE_CT", 3), C("CFG_CFOPRO", 1)},
                               {},
                               {dadossis}});
        // Each pair is an index name and its key field; the concurrency test checks these same
        // five indexes after two processes have appended clients.
        writeTable(company(), {"CLIENTES.DBF", clientFields(),
                               {{"INDCODCL", "CODIGO_CLI"}, {"INDNOMCL", "NOME_CLI"}, {"INDCGCCL", "CGC_CLI"},
                                {"INDFATCL", "FANT_CLI"}, {"INDCPFCL", "CPF_CLI"}},
                               clients});
        writeTable(company(), {"SICHAVES.DBF", {N("U_CODCLI", 10), N("U_CODFOR", 10)}, {}, counters});
        writeTable(company(), {"siestest.dbf", {C("CODIGO_EST", 3), C("UF_EST", 2), C("NOME_EST", 20)}, {}, rates});
        writeTable(company(), {"TIPOMOV.DBF", {C("CODIGO_TM", 4), C("DESC_TM", 40), C("COD_CFO_TM", 5)}, {}, movementTypes});
        writeTable(company(), {"LFCODCFO.DBF", {C("CODIGO_CFS", 5), C("TIPO_CFS", 1), C("DESCR_CFS", 100), C("USUARIO", 10)},
                               {{"LFCDCFO", "CODIGO_CFS"}}, cfops});
        writeTable(company(), {"VENDEDOR.DBF", {C("CODIGO_VEN", 5), C("NOME_VEN", 40)}, {}, salesmen});
        writeTable(company(), {"SIESTTRA.DBF", {C("CODIGO_TRA", 5), C("NOME_TRA", 40), C("PLACA_TRA", 8)}, {}, carriers});
        // SICRTC and SICRTMAN share this layout.
        const std::vector<store::FieldDef> cte = {C("CODIGO_CRT", 6), C("SERIE_CRT", 3), C("CHAVE_NFE", 44), C("CRTC_CAN", 1)};
        writeTable(company(), {"SICRTC.DBF", cte, {}, issued});
        writeTable(company(), {"SICRTMAN.DBF", cte, {}, issuedManual});
        writeTable(company(), {"SICTENF.DBF", {C("CODIGO_CTE", 6), C("CHAVE_NF", 44)}, {}, issuedNotes});
        // SICEP is written under root(), not under the company folder, so tests read it back from
        // root().
        writeTable(root(), {"SICEP.DBF", {C("COCEP", 5), C("COMUNICIPI", 7), C("ESTADO", 2), C("NOMUNICIPI", 40)},
                            {{"SICODCEP", "COCEP"}, {"SINOMCEP", "NOMUNICIPI"}}, postalCodes});
        std::ofstream(root() / "NORVIX.INI", std::ios::binary) << companyIni;
    }

    // Names are relative to the drive and may contain subfolders such as "p1/n0.xml", which are
    // created. Binary mode keeps \r\n bytes exactly as given.
    fs::path writeFile(const std::string& name, const std::string& text) const {
        fs::path p = drive / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

    RunResult run(const std::string& scenario, const fs::path& program = fs::path(NOTADESK_BIN_DIR) / "notadesk") const {
        // A shared counter numbers each call, so concurrent runs on one Company write separate
        // scenario files and dump folders.
        static std::atomic<int> runs{0};
        const std::string id = std::to_string(runs++);
        const fs::path scenarioFile = writeFile("scenario" + id + ".txt", scenario);
        const fs::path dump = drive / ("dump" + id);
        // The drive goes in through NOTADESK_DRIVE, and the company is given in backslash form
        // relative to it. 2>&1 merges stderr into the captured output.
        const std::string command = "NOTADESK_DRIVE='" + drive.string() + "' '" + program.string() + "' --scenario '" +
                                    scenarioFile.string() + "' '\\QAP\\FIRMA001' XDADOSCT JOAO --dump '" +
                                    dump.string() + "' 2>&1";
        RunResult r;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return r;
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
        const int status = ::pclose(pipe);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(dump / "worktables.json");
        // The parse does not throw on bad input: malformed JSON gives a discarded value, which the
        // is_object check below replaces.
        if (in) r.tables = nlohmann::json::parse(in, nullptr, false);
        // screen stays null when screen.json is absent and is a discarded value when it is
        // malformed.
        if (std::ifstream grids(dump / "screen.json"); grids) r.screen = nlohmann::json::parse(grids, nullptr, false);
        if (!r.tables.is_object() || !r.tables.contains("cdsXML"))
            r.tables = {{"XDADOSCT", nlohmann::json::array()}, {"XNOTASCT", nlohmann::json::array()},
                        {"cdsXML", nlohmann::json::array()}, {"cdsProdutos", nlohmann::json::array()}};
        return r;
    }

    // Rows of a table after a run, each as FIELD=value joined by "|".
    std::vector<std::string> rowsOf(const fs::path& folder, const std::string& name,
                                    const std::vector<std::string>& fields) const {
        // Each row becomes FIELD=value pairs joined by "|", for example
        // "CODIGO_CLI=...|NOME_CLI=..." for two fields.
        store::DbfTable t;
        t.open(folder, name, store::OpenMode::Shared);
        std::vector<std::string> out;
        for (t.first(); !t.eof(); t.next()) {
            std::string line;
            for (const auto& f : fields) line += (line.empty() ? "" : "|") + f + "=" + t.text(f);
            out.push_back(line);
        }
        return out;
    }
};

// A single file read through "&XML" of the CT-e group.
inline std::string readFile(const fs::path& file, const std::string& answers = "") {
    // The answers come before the button press in the script, ahead of the read that asks the
    // questions.
    return "file " + file.string() + "\n" + answers + "press btnArquivoXML\n";
}

// The fixture's NF-e with another number. Its Id is the key the document makes (issuer, series
// and number, with its check digit), so a case that changes the issuer keeps a sound key.
inline Invoice invoiceNumbered(int number) {
    Invoice inv;
    // Only the number changes; the issuer, series and the rest of the fixture stay as they are.
    nfe_fixture::replaceAll(inv.ide, "<nNF>123</nNF>", "<nNF>" + std::to_string(number) + "</nNF>");
    return inv;
}

// The access key of invoiceNumbered(number): distinct per number.
inline std::string keyFor(int number) { return invoiceNumbered(number).key(); }

inline nlohmann::json field(const nlohmann::json& row, const std::string& name) {
    // A missing field yields a "<no field NAME>" string instead of throwing, so a failing
    // EXPECT_EQ prints which field was absent.
    auto it = row.find(name);
    return it == row.end() ? nlohmann::json("<no field " + name + ">") : *it;
}

}  // namespace cte_fixture
