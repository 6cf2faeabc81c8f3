/*
 * Builds throwaway company trees for scenario tests and runs the program on them. A Company makes
 * a uniquely named temporary drive holding QAP/FIRMA001, then fills its public settings map and
 * row vectors with defaults for its Kind. A test edits those members and then calls build().
 * build() writes DADOSSIS and the tables of the kind through writeTable: TableCreator makes the
 * file, DbfTable appends the rows, and the tags come last. run() writes the scenario to a file and
 * starts the program through the shell with the drive variable set. It collects the printed output
 * and reads the dump JSON into a RunResult, filling in empty work tables when no usable dump
 * appears. The destructor gives the owner full rights again and removes the whole drive.
 */
#pragma once
// A company tree for tests: a temporary folder that plays the program drive (NOTADESK_DRIVE)
// with QAP\FIRMA001, the ERP tables a case needs made with the store's table creator, and a
// runner of `notadesk --scenario` on it. What the suites differ in is the company's kind:
//   Plain    - settings only (DADOSSIS when asked), for start-up and small screen tests;
//   Importer - buys from suppliers: the tables the NF-e entry import reads and writes;
//   Carrier  - carries loads: the tables the CT-e mode reads and writes.
// Each kind starts with a few rows; each case changes what it is about and calls build().
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "store/dbf_table.h"
#include "store/table_creator.h"
#include "store/whole_file.h"
#include "tests/support/nfe_fixture.h"
#include "tests/support/program_copy.h"

namespace fixture {

namespace fs = std::filesystem;
using Row = std::vector<std::pair<std::string, std::string>>;  // field, value

// Field shorthands: C is a character field of the given width, N is numeric with optional
// decimals, and D is a date with a fixed width of 8.
inline store::FieldDef C(const char* name, int width) { return {name, 'C', width, 0}; }
inline store::FieldDef N(const char* name, int width, int decimals = 0) { return {name, 'N', width, decimals}; }
inline store::FieldDef D(const char* name) { return {name, 'D', 8, 0}; }

// One table file: its fields in column order, tags as name and key expression, and rows given by
// field name.
struct Table {
    std::string file;
    std::vector<store::FieldDef> fields;
    std::vector<std::pair<std::string, std::string>> tags;  // tag name, key
    std::vector<Row> rows;
};

// Any TableCreator step that fails throws with that creator's lastError.
inline void writeTable(const fs::path& folder, const Table& t) {
    store::TableCreator creator;
    if (!creator.begin(2, static_cast<int>(t.fields.size()))) throw std::runtime_error(creator.lastError());
    for (const auto& f : t.fields)
        if (!creator.addField(f.name, f.type, f.width, f.decimals)) throw std::runtime_error(creator.lastError());
    if (!creator.execute(folder, t.file)) throw std::runtime_error(creator.lastError());
    store::DbfTable dbf;
    // Opened exclusively so rows can be appended to the freshly created file.
    dbf.open(folder, t.file, store::OpenMode::Exclusive);
    for (const Row& row : t.rows) {
        dbf.append();
        // Every value goes in as text whatever the field's type (numbers such as "1.65" included);
        // fields missing from the row stay blank.
        for (const auto& [field, value] : row) dbf.setText(field, value);
        dbf.post();
    }
    // Tags are made after the rows, so each one covers every row written.
    for (const auto& [tag, key] : t.tags) dbf.createTag(tag, key);
    dbf.close();
}

// Rows given by position, in the order of the fields; an empty value leaves the field blank
// and a short row leaves the fields after it blank.
inline std::vector<Row> byPosition(const std::vector<store::FieldDef>& fields,
                                   const std::vector<std::vector<std::string>>& rows) {
    // Example: fields CODIGO, VALOR with rows {"A", ""} and {"B"} give [CODIGO=A] and [CODIGO=B].
    // Values past the last field are dropped.
    std::vector<Row> out;
    for (const auto& values : rows) {
        Row row;
        for (std::size_t i = 0; i < values.size() && i < fields.size(); ++i)
            if (!values[i].empty()) row.emplace_back(fields[i].name, values[i]);
        out.push_back(std::move(row));
    }
    return out;
}

inline void writeTable(const fs::path& folder, const std::string& file, const std::vector<store::FieldDef>& fields,
                       const std::vector<std::vector<std::string>>& rows) {
    // The short form has no tags.
    writeTable(folder, Table{file, fields, {}, byPosition(fields, rows)});
}

inline void writeText(const fs::path& path, const std::string& text) {
    // Parent folders are created first; an existing file is truncated, and binary mode writes \r\n
    // exactly as given.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path.string());
    out << text;
}

// A dialog text as the scripted front end prints it (\r and \n as two characters).
inline std::string shown(const std::string& text) {
    // "A\r\nB" becomes A, backslash, r, backslash, n, B, the escaped form that shows() searches
    // the output for.
    std::string out;
    for (char ch : text) {
        if (ch == '\r') out += "\\r";
        else if (ch == '\n') out += "\\n";
        else out += ch;
    }
    return out;
}

struct RunResult {
    // Stays -1 when popen fails or the program does not exit normally.
    int status = -1;
    std::string output;     // every dialog the run met
    nlohmann::json tables;  // the work tables as the run left them (before closing)
    nlohmann::json screen;  // the grids and amounts as the screen showed them then
    // The NF-e entry's work tables.
    const nlohmann::json& header() const { return tables.at("XDADOS"); }
    const nlohmann::json& items() const { return tables.at("XITEM"); }
    // The CT-e mode's work tables.
    const nlohmann::json& dados() const { return tables.at("XDADOSCT"); }
    const nlohmann::json& notas() const { return tables.at("XNOTASCT"); }
    const nlohmann::json& cdsXML() const { return tables.at("cdsXML"); }
    const nlohmann::json& cdsProdutos() const { return tables.at("cdsProdutos"); }
    bool shows(const std::string& text) const { return output.find(shown(text)) != std::string::npos; }
};

// Field value of a dump row by its name, or by its name in upper case.
inline nlohmann::json field(const nlohmann::json& row, std::string name) {
    // The exact name is tried first, then its upper-case form.
    auto it = row.find(name);
    if (it != row.end()) return *it;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    it = row.find(name);
    // A missing field yields a readable marker string instead of throwing, so a comparison fails
    // and shows which name was missing.
    return it == row.end() ? nlohmann::json("<no field " + name + ">") : *it;
}

inline constexpr const char* kCarrierCnpj = "11222333000181";  // a carrier: the NF-e fixture's carrier

// The company settings record (DADOSSIS) as the ERP defines it.
inline const std::vector<store::FieldDef>& dadossisFields() {
    // Built once and returned by reference; the order here is the column order of DADOSSIS.
    static const std::vector<store::FieldDef> fields = {
        C("INTE_CT", 1),   C("MASC_CT", 20),    C("CLISIT_A", 20),  C("FORSIT_A", 20),   C("CFG_EFDPC", 1),
        C("LAP_ST", 1),    C("LAP_IPI", 1),     C("CGC", 14),       C("VENDA_CUST", 1),  C("CFG_TPEMP", 2),
        C("TIPONF", 10),   C("TIPOFAT", 10),    C("UF", 2),         N("TIPO_ITEM", 1),   N("TAM_ITEM", 2),
        C("TP_EMPRESA", 1), C("CFG_ALPROD", 1), C("CFG_NFE", 1),    C("CT_CST", 2),      N("ALE_PIS", 7, 4),
        N("ALE_COFINS", 7, 4), C("MASC_FIL", 10), N("TM_CTES", 4),  N("TM_CTFE", 4),     C("CFG_CLIAUT", 1),
        C("CFG_CTE_PF", 1), C("NATCARG_CT", 25), C("ESPECIE_CT", 10), C("CFG_CFOPRO", 1)};
    return fields;
}

// The ERP's product table as the association and the registration read and write it.
inline std::vector<store::FieldDef> itemFields() {
    return {C("CODITEM", 14),   C("DESCRICAO", 50), C("STATUS_ITM", 1), C("CST_PIS", 2),    C("CST_COFINS", 2),
            C("COD_NCM", 8),    C("USUARIO", 10),   C("DESCNUM", 20),   N("VENDANORM", 12, 4), C("GRUPO", 9),
            C("COD_PIS", 2),    C("COD_COFINS", 2), C("COD_BARRA", 14), C("TP_PRODUTO", 1), C("CODTRIBUT", 2),
            N("RED_ITM", 6, 2), C("UNIDADE", 3),    C("COD_CFO", 5),    N("TX_MVA", 6, 2),  N("REDST_ITM", 8, 4),
            N("ALQINT_MVA", 8, 4), N("SALINICIAL", 12, 3), N("SALATUAL", 12, 3), N("CUSTREPOS", 12, 4),
            N("CUSTMEDIO", 12, 4), C("MOV_EST", 1), C("COD_IPI", 2), C("CST_IPI", 2), C("CDTRIBI", 1),
            C("COD_ANP", 9),    C("CST_SIMP", 3),   C("EAN_UNPRO", 14), C("LOCALIZA", 20),  C("MARCA", 20),
            C("REF_ITM", 20),   N("PESO_LIQ", 10, 3), N("PESO_BRU", 10, 3), C("ICMS_EST", 3),
            N("MARG_LUCRO", 8, 2), N("ESTMINIMO", 12, 3), N("ESTMAXIMO", 12, 3), C("COD_GEN", 2),
            C("COD_LST", 4),    C("COD_TIPI", 3),   C("CDCOF_REC", 3)};
}

// The ERP's customer table as the CT-e mode reads and registers it.
inline std::vector<store::FieldDef> clientFields() {
    return {C("CODIGO_CLI", 5), C("NOME_CLI", 50),   C("CGC_CLI", 14),    C("CPF_CLI", 11),    C("FANT_CLI", 50),
            C("INSEST_CLI", 14), C("EMAIL", 50),     C("END_CLI", 50),    C("NRO_CLI", 6),     C("COMPL_CLI", 30),
            C("BAIRRO_CLI", 30), C("CIDADE_CLI", 30), C("ESTADO_CLI", 2), C("COD_EST", 3),     C("CEP_CLI", 9),
            C("FONE_CLI", 15),   C("PAIS_CLI", 4),    D("DT_CAD_CLI"),    C("STATUS_CLI", 1),  C("USUARIO", 10),
            C("CDCONT_CLI", 20), N("FRETPESO", 12, 2)};
}

enum class Kind { Plain, Importer, Carrier };

class Company {
public:
    explicit Company(Kind kind = Kind::Importer) : kind_(kind) {
        // Process id plus a counter shared by all Company objects keeps drive names apart across
        // test processes and within one.
        static std::atomic<int> counter{0};
        drive = fs::temp_directory_path() /
                ("notadesk_company_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        // Removes whatever a previous run left under the same name.
        fs::remove_all(drive);
        fs::create_directories(company());
        settings = {{"INTE_CT", "N"},     {"MASC_CT", "9.9.9.9999"}, {"CLISIT_A", "1.1.2."},
                    {"FORSIT_A", "2.1.1."}, {"CFG_EFDPC", "N"},      {"LAP_ST", "S"},
                    {"LAP_IPI", "N"},     {"CGC", nfe_fixture::kCompanyCnpj}, {"VENDA_CUST", "N"},
                    {"CFG_TPEMP", "01"},  {"TIPONF", "SINF004"},     {"TIPOFAT", "SIFAT001"},
                    {"UF", "SP"},         {"TIPO_ITEM", "1"},        {"TAM_ITEM", "14"},
                    {"TP_EMPRESA", "3"},  {"CFG_ALPROD", "N"},       {"CFG_NFE", "H"},
                    {"ALE_PIS", "1.65"},  {"ALE_COFINS", "7.6"},     {"MASC_FIL", "999"},
                    {"TM_CTES", "0"},     {"TM_CTFE", "0"},          {"CFG_CLIAUT", "N"},
                    {"CFG_CTE_PF", "1"},  {"NATCARG_CT", "DIVERSOS"}, {"ESPECIE_CT", "CX"},
                    {"CFG_CFOPRO", "N"}};
        // Each kind's setup runs after the defaults, so it can overwrite or erase settings.
        if (kind == Kind::Plain) setUpPlain();
        if (kind == Kind::Importer) setUpImporter();
        if (kind == Kind::Carrier) setUpCarrier();
    }
    // Owner rights go back first, since a test may have made these folders read-only; errors go to
    // ec, so the destructor never throws.
    ~Company() {
        std::error_code ec;
        fs::permissions(drive, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::permissions(company(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(drive, ec);
    }
    Company(const Company&) = delete;
    Company& operator=(const Company&) = delete;

    fs::path drive;
    fs::path root() const { return drive / "QAP"; }
    fs::path company() const { return root() / companyFolder_; }
    // Another company folder under QAP (created) in place of FIRMA001.
    void useCompanyFolder(const std::string& name) {
        companyFolder_ = name;
        fs::create_directories(company());
    }

    // Erasing a key here leaves the field blank, while naming it in omittedSettings drops the
    // column itself.
    std::map<std::string, std::string> settings;  // DADOSSIS; a field absent here is blank
    std::vector<std::string> omittedSettings;      // DADOSSIS fields not created at all
    std::string cadForMaiusculo;                   // an importer's NORVIX.INI
    std::string dirXmlEnt = "XMLENT";              // an importer's NORVIX.INI: the archive folder
    std::string companyIni;                        // a carrier's NORVIX.INI text
    std::string parameters;                        // run(): the command line after the company directory

    // An importer's tables.
    std::vector<Row> suppliers, associations, products, entryTypesByItem, entryTypesByCfop, branches,
        groups, units, entryTypeNames;
    // Entries already posted (SINFENT2) and the confirmation log (SICONFDES).
    std::vector<Row> postedEntries, confirmations;
    // A carrier's tables: customers, the code counters (SICHAVES), salesmen, carriers, the
    // CT-e already issued (SICRTC, SICRTMAN) and the notes they carried (SICTENF).
    std::vector<Row> clients, counters, salesmen, carriers, issued, issuedManual, issuedNotes;
    // Both kinds.
    std::vector<Row> movementTypes, rates, cfops, postalCodes;

    // Omitted fields are left out of the structure, and settings for fields that are absent from
    // it are skipped; DADOSSIS always gets exactly one row.
    void writeSettings() const {
        std::vector<store::FieldDef> fields;
        for (const auto& f : dadossisFields())
            if (std::find(omittedSettings.begin(), omittedSettings.end(), f.name) == omittedSettings.end())
                fields.push_back(f);
        Row row;
        for (const auto& f : fields)
            if (auto it = settings.find(f.name); it != settings.end()) row.emplace_back(f.name, it->second);
        writeTable(company(), {"DADOSSIS.DBF", fields, {}, {row}});
    }

    // Both files go in root(), and their names differ only in letter case.
    void writeUserIni(const std::string& text) const { writeText(root() / "Norvix.ini", text); }
    void writeCompanyIni(const std::string& text) const { writeText(root() / "NORVIX.INI", text); }

    // Writes the settings and the tables of the company's kind.
    void build() const {
        writeSettings();
        if (kind_ == Kind::Importer) buildImporter();
        if (kind_ == Kind::Carrier) buildCarrier();
    }

    // The path is relative to the drive folder, and parent folders are created.
    fs::path writeFile(const std::string& name, const std::string& text) const {
        const fs::path p = drive / name;
        writeText(p, text);
        return p;
    }

    // Runs notadesk on the company with the scenario; the program is started from `program`
    // (a link to build/bin/notadesk inside the company's drive folder unless a test places it
    // elsewhere), with `parameters` after the company directory.
    RunResult run(const std::string& scenario, fs::path program = {}) const { return run(scenario, program, parameters); }
    // Each call takes its own id from a counter shared by all objects, so earlier runs' scenario
    // and dump files are kept.
    RunResult run(const std::string& scenario, fs::path program, const std::string& commandLine) const {
        if (program.empty()) program = test_support::programIn(drive);
        static std::atomic<int> runs{0};
        const std::string id = std::to_string(runs++);
        const fs::path scenarioFile = writeFile("scenario" + id + ".txt", scenario);
        const fs::path dump = drive / ("dump" + id);
        // The company is passed as '\QAP\<folder>' relative to the drive, and 2>&1 puts standard
        // error into the collected output.
        const std::string command = "NOTADESK_DRIVE='" + drive.string() + "' '" + program.string() +
                                    "' --scenario '" + scenarioFile.string() + "' '\\QAP\\" + companyFolder_ + "' " +
                                    commandLine + " --dump '" + dump.string() + "' 2>&1";
        RunResult r;
        FILE* pipe = ::popen(command.c_str(), "r");
        // When popen fails, the result has status -1 and no tables at all.
        if (!pipe) return r;
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
        const int status = ::pclose(pipe);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(dump / "worktables.json");
        // Invalid JSON does not throw; it gives a value that is not an object, which the checks
        // below replace.
        if (in) r.tables = nlohmann::json::parse(in, nullptr, false);
        const auto empty = nlohmann::json::array();
        // A carrier's dump counts only if it has cdsXML; any other kind's dump counts if it is an
        // object at all.
        if (kind_ == Kind::Carrier) {
            if (!r.tables.is_object() || !r.tables.contains("cdsXML"))
                r.tables = {{"XDADOSCT", empty}, {"XNOTASCT", empty}, {"cdsXML", empty}, {"cdsProdutos", empty}};
        } else if (!r.tables.is_object()) {
            r.tables = {{"XDADOS", empty}, {"XITEM", empty}};
        }
        std::ifstream screen(dump / "screen.json");
        if (screen) r.screen = nlohmann::json::parse(screen, nullptr, false);
        return r;
    }

    // The bytes of a table file, to show a run left it untouched.
    std::string fileBytes(const fs::path& folder, const std::string& name) const {
        return store::readWholeFile(folder / name);
    }
    // Rows of a table after a run, each as FIELD=value text joined by "|".
    std::vector<std::string> rowsOf(const fs::path& folder, const std::string& name,
                                    const std::vector<std::string>& fields) const {
        store::DbfTable t;
        // No tag is selected, so first() and next() follow the table's own order.
        t.open(folder, name, store::OpenMode::Shared);
        std::vector<std::string> out;
        for (t.first(); !t.eof(); t.next()) {
            std::string line;
            for (const auto& f : fields) line += (line.empty() ? "" : "|") + f + "=" + t.text(f);
            out.push_back(line);
        }
        return out;
    }

private:
    // A company that keeps the EFD PIS/COFINS books, with the CT-e settings filled in.
    void setUpPlain() {
        // The CGC set here has the same digits as kCarrierCnpj, and FORSIT_A is erased so it ends
        // up blank.
        for (const auto& [name, value] : std::map<std::string, std::string>{
                 {"CFG_EFDPC", "S"}, {"LAP_ST", "N"}, {"LAP_IPI", "S"}, {"CGC", "11222333000181"},
                 {"TIPOFAT", "SIFAT016"}, {"TAM_ITEM", "6"}, {"CT_CST", "00"}, {"TM_CTES", "10"},
                 {"TM_CTFE", "20"}, {"ESPECIE_CT", "CAIXA"}})
            settings[name] = value;
        settings.erase("FORSIT_A");
    }

    void setUpImporter() {
        // What run() puts after the company folder for this kind.
        parameters = "XDADOS XITEM JOAO";
        // Movement types: 0010 same-state purchase, 0020 other-state purchase, 0030 import.
        movementTypes = {
            {{"CODIGO_TM", "0010"}, {"DESC_TM", "COMPRA DENTRO DO ESTADO"}, {"COD_CFO_TM", "1.102"},
             {"COD_PIS", "50"}, {"COD_COFINS", "50"}, {"CST_IPI", "49"}, {"EFD_PIS", "S"}, {"ATIVO_TM", "S"}},
            {{"CODIGO_TM", "0020"}, {"DESC_TM", "COMPRA FORA DO ESTADO"}, {"COD_CFO_TM", "2.102"},
             {"COD_PIS", "50"}, {"COD_COFINS", "50"}, {"CST_IPI", "49"}, {"EFD_PIS", "S"}, {"ATIVO_TM", "S"}},
            {{"CODIGO_TM", "0030"}, {"DESC_TM", "IMPORTACAO"}, {"COD_CFO_TM", "3.102"},
             {"COD_PIS", "50"}, {"COD_COFINS", "50"}, {"CST_IPI", "49"}, {"EFD_PIS", "N"}, {"ATIVO_TM", "S"}},
            {{"CODIGO_TM", "0040"}, {"DESC_TM", "COMPRA SEM CREDITO PIS"}, {"COD_CFO_TM", "1.403"},
             {"COD_PIS", "70"}, {"COD_COFINS", "50"}, {"CST_IPI", ""}, {"EFD_PIS", "N"}, {"ATIVO_TM", "S"}},
        };
        // Codes are padded with leading blanks to the field width of 5.
        suppliers = {
            {{"CODIGO_FOR", "    1"}, {"NOME_FOR", "FERRAGENS SAO JOAO LTDA"}, {"CIDADE_FOR", "São Paulo"},
             {"ESTADO_FOR", "SP"}, {"CGC_FOR", "12345678000195"}, {"COD_EST", "001"}},
            {{"CODIGO_FOR", "    7"}, {"NOME_FOR", "METALURGICA MINEIRA SA"}, {"CIDADE_FOR", "Belo Horizonte"},
             {"ESTADO_FOR", "MG"}, {"CGC_FOR", "22333444000181"}, {"COD_EST", "002"}},
        };
        rates = {{{"CODIGO_EST", "001"}, {"UF_EST", "SP"}, {"NOME_EST", "SAO PAULO"}},
                 {{"CODIGO_EST", "002"}, {"UF_EST", "MG"}, {"NOME_EST", "MINAS GERAIS"}}};
        postalCodes = {{{"COCEP", "01001"}, {"COMUNICIPI", "3550308"}, {"ESTADO", "SP"}, {"NOMUNICIPI", "SAO PAULO"}}};
        branches = {{{"CODIGO_FIL", "001"}, {"NOME_FIL", "MATRIZ"}}};
        groups = {{{"CODIGO_GRU", "01.01.001"}, {"DESC_GRU", "GERAL"}, {"P_IGUAIS", "N"}},
                  {{"CODIGO_GRU", "01.01.002"}, {"DESC_GRU", "PRECO UNICO"}, {"P_IGUAIS", "S"}}};
        units = {{{"CODIGO_UNI", "UN"}, {"NOME_UNI", "UNIDADE"}}};
        cfops = {{{"CODIGO_CFS", "1.102"}, {"TIPO_CFS", "E"}, {"DESCR_CFS", "COMPRA P/ COMERCIALIZACAO"}},
                 {{"CODIGO_CFS", "2.102"}, {"TIPO_CFS", "E"}, {"DESCR_CFS", "COMPRA FORA DO ESTADO"}},
                 {{"CODIGO_CFS", "1.556"}, {"TIPO_CFS", "E"}, {"DESCR_CFS", "COMPRA USO E CONSUMO"}},
                 {{"CODIGO_CFS", "5.102"}, {"TIPO_CFS", "S"}, {"DESCR_CFS", "VENDA DE MERCADORIA"}}};
    }

    // By default the company carries its own loads (its CNPJ is the NF-e fixture's carrier), and
    // the fixture's issuer and recipient are clients 1 and 2.
    void setUpCarrier() {
        parameters = "XDADOSCT JOAO";
        for (const auto& [name, value] : std::map<std::string, std::string>{
                 {"CGC", kCarrierCnpj}, {"TIPONF", "SINF001"}, {"TAM_ITEM", "6"}, {"LAP_ST", "N"},
                 {"CT_CST", ""}, {"NATCARG_CT", ""}, {"ESPECIE_CT", ""}})
            settings[name] = value;
        // These fields stay in DADOSSIS but are left blank.
        for (const char* blank : {"FORSIT_A", "ALE_PIS", "ALE_COFINS"}) settings.erase(blank);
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
        // The customer counter in SICHAVES starts at 41.
        counters = {{{"U_CODCLI", "41"}}};
    }

    // The tables both kinds read.
    void buildShared() const {
        // The file name is lower case, unlike the other tables.
        writeTable(company(), {"siestest.dbf",
                               {C("CODIGO_EST", 3), C("UF_EST", 2), C("NOME_EST", 20), N("ALIQ_EST", 6, 2),
                                N("ALIQ_IPI", 6, 2)},
                               {},
                               rates});
        writeTable(company(), {"TIPOMOV.DBF",
                               {C("CODIGO_TM", 4), C("DESC_TM", 40), C("COD_CFO_TM", 5), C("COD_PIS", 2),
                                C("COD_COFINS", 2), C("CST_IPI", 2), C("EFD_PIS", 1), C("ATIVO_TM", 1),
                                C("SINAL_TM", 1), C("SOMA_FAT", 1), C("TP_PRECO", 1)},
                               {},
                               movementTypes});
        writeTable(company(), {"LFCODCFO.DBF",
                               {C("CODIGO_CFS", 5), C("TIPO_CFS", 1), C("DESCR_CFS", 100), C("USUARIO", 10)},
                               {{"LFCDCFO", "CODIGO_CFS"}},
                               cfops});
        // SICEP goes in root(), beside the company folders, not inside one.
        writeTable(root(), {"SICEP.DBF",
                            {C("COCEP", 5), C("COMUNICIPI", 7), C("ESTADO", 2), C("NOMUNICIPI", 40)},
                            {{"SICODCEP", "COCEP"}, {"SINOMCEP", "NOMUNICIPI"}},
                            postalCodes});
    }

    void buildImporter() const {
        buildShared();
        writeTable(company(),
                   {"FORNECED.DBF",
                    {C("CODIGO_FOR", 5), C("NOME_FOR", 50), C("FANT_FOR", 50), C("END_FOR", 50), C("NRO_FOR", 6),
                     C("COMPL_FOR", 30), C("BAIRRO_FOR", 30), C("CIDADE_FOR", 30), C("ESTADO_FOR", 2),
                     C("CEP_FOR", 9), C("FONE_FOR", 15), C("CGC_FOR", 14), C("CPF_FOR", 11), C("INSEST_FOR", 14),
                     C("EMAIL", 50), C("COD_EST", 3), C("CDCONT_FOR", 20), C("USUARIO", 10)},
                    {{"LFCGCFOR", "CGC_FOR"}, {"LFCODFOR", "CODIGO_FOR"}},
                    suppliers});
        writeTable(company(), {"SIFPROD.DBF",
                               {C("CNPJ", 14), C("CODPXML", 50), C("CODITEM", 14), C("TIPOMOV", 4), C("CFOP", 4),
                                C("CST_ICMS", 3)},
                               {{"SICDFPRO", "CNPJ+CODPXML"}},
                               associations});
        writeTable(company(), {"ITEM.DBF", itemFields(),
                               {{"CODITEM", "CODITEM"}, {"SIDESCIT", "DESCRICAO"}, {"SIORIGIT", "DESCNUM"}},
                               products});
        writeTable(company(), {"SIGRUPO.DBF", {C("CODIGO_GRU", 9), C("DESC_GRU", 40), C("P_IGUAIS", 1)},
                               {{"SICODGRU", "CODIGO_GRU"}, {"SIDESGRU", "DESC_GRU"}}, groups});
        writeTable(company(), {"SIESTUNI.DBF", {C("CODIGO_UNI", 3), C("NOME_UNI", 20), C("FRAC_UNI", 1)},
                               {{"SICODUNI", "CODIGO_UNI"}}, units});
        writeTable(company(), {"CTTPLAN.DBF", {C("CODIGO_LAN", 5), C("DESC_LAN", 40)}, {}, entryTypeNames});
        // An empty log table in root() with no rows.
        writeTable(root(), {"SILOG.DBF", {C("USER", 10), C("MODULO", 100), C("SINC", 1), D("DATA"), C("HORA", 8)},
                            {}, {}});
        writeTable(company(), {"CTCFOITM.DBF", {C("CODITM_LAN", 14), C("CODCFO_LAN", 5), C("CODTP_LAN", 5)}, {},
                               entryTypesByItem});
        writeTable(company(), {"CTCFO.DBF", {C("CODIGO_CFS", 5), C("CODTP_LAN", 5)}, {}, entryTypesByCfop});
        writeTable(company(), {"CTFILIAL.DBF", {C("CODIGO_FIL", 3), C("NOME_FIL", 40)}, {}, branches});
        writeTable(company(), {"SINFENT2.DBF",
                               {C("CODIGO_NF", 6), C("CHAVE_NFE", 44), C("NUMERO_NF", 9), C("SERIE_NF", 3),
                                C("COD_FOR_NF", 5), C("CONFDEST", 9), C("TP_MOV_NF", 4)},
                               {},
                               postedEntries});
        writeTable(company(), {"SICONFDES.DBF",
                               {N("CODIGO_CON", 10), C("AMBIENTE", 1), C("CHAVE_NFE", 44), D("DATA_EV"), C("HR_EV", 8),
                                N("TIPO_EV", 1), C("JUSTIF", 100), C("PROTOC", 15), D("DT_PROC"), C("HR_PROC", 8),
                                C("RETORNO", 100)},
                               {},
                               confirmations});
        // INI lines end in \r\n; the two values go in as they stand, even when empty.
        writeCompanyIni("[AMBIENTE]\r\nDIRXMLENT=" + dirXmlEnt + "\r\n[GERAL]\r\nCadForMaiusculo=" + cadForMaiusculo +
                        "\r\n");
    }

    void buildCarrier() const {
        buildShared();
        writeTable(company(), {"CLIENTES.DBF", clientFields(),
                               {{"INDCODCL", "CODIGO_CLI"}, {"INDNOMCL", "NOME_CLI"}, {"INDCGCCL", "CGC_CLI"},
                                {"INDFATCL", "FANT_CLI"}, {"INDCPFCL", "CPF_CLI"}},
                               clients});
        writeTable(company(), {"SICHAVES.DBF", {N("U_CODCLI", 10), N("U_CODFOR", 10)}, {}, counters});
        writeTable(company(), {"VENDEDOR.DBF", {C("CODIGO_VEN", 5), C("NOME_VEN", 40)}, {}, salesmen});
        writeTable(company(), {"SIESTTRA.DBF", {C("CODIGO_TRA", 5), C("NOME_TRA", 40), C("PLACA_TRA", 8)}, {}, carriers});
        // SICRTC and SICRTMAN share this one field list.
        const std::vector<store::FieldDef> cte = {C("CODIGO_CRT", 6), C("SERIE_CRT", 3), C("CHAVE_NFE", 44),
                                                  C("CRTC_CAN", 1)};
        writeTable(company(), {"SICRTC.DBF", cte, {}, issued});
        writeTable(company(), {"SICRTMAN.DBF", cte, {}, issuedManual});
        writeTable(company(), {"SICTENF.DBF", {C("CODIGO_CTE", 6), C("CHAVE_NF", 44)}, {}, issuedNotes});
        // companyIni is written as given, even when empty.
        writeCompanyIni(companyIni);
    }

    Kind kind_;
    std::string companyFolder_ = "FIRMA001";
};

// Sets NOTADESK_DRIVE for the life of the object.
class DriveVariable {
public:
    // Overwrites any earlier value; the destructor unsets the variable instead of restoring that
    // value.
    explicit DriveVariable(const fs::path& drive) { setenv("NOTADESK_DRIVE", drive.c_str(), 1); }
    ~DriveVariable() { unsetenv("NOTADESK_DRIVE"); }
    DriveVariable(const DriveVariable&) = delete;
    DriveVariable& operator=(const DriveVariable&) = delete;
};

}  // namespace fixture
