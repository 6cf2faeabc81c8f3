#pragma once
// A small company tree for start-up tests: a temporary folder that plays the program drive
// (NOTADESK_DRIVE) with QAP\FIRMA001\DADOSSIS.DBF and the INI files a case asks for.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/dbf_table.h"

namespace fixture {

namespace fs = std::filesystem;

// The DADOSSIS row of a case; an absent value leaves the field blank, a field named in
// `omit` is not created at all.
struct Settings {
    std::map<std::string, std::string> values = {
        {"INTE_CT", "N"},     {"MASC_CT", "9.9.9.9999"}, {"CLISIT_A", "1.1.2."},  {"CFG_EFDPC", "S"},
        {"LAP_ST", "N"},      {"LAP_IPI", "S"},          {"CGC", "11222333000181"}, {"VENDA_CUST", "N"},
        {"CFG_TPEMP", "01"},  {"TIPONF", "SINF004"},     {"TIPOFAT", "SIFAT016"}, {"UF", "SP"},
        {"TIPO_ITEM", "1"},   {"TAM_ITEM", "6"},         {"TP_EMPRESA", "3"},      {"CFG_ALPROD", "N"},
        {"CFG_NFE", "H"},     {"CT_CST", "00"},          {"ALE_PIS", "1.65"},      {"ALE_COFINS", "7.6"},
        {"MASC_FIL", "999"},  {"TM_CTES", "10"},         {"TM_CTFE", "20"},        {"CFG_CLIAUT", "N"},
        {"CFG_CTE_PF", "1"},  {"NATCARG_CT", "DIVERSOS"}, {"ESPECIE_CT", "CAIXA"}, {"CFG_CFOPRO", "N"},
    };
    std::vector<std::string> omit;
};

inline const std::vector<store::FieldDef>& dadossisFields() {
    static const std::vector<store::FieldDef> fields = {
        {"INTE_CT", 'C', 1, 0},     {"MASC_CT", 'C', 20, 0},   {"CLISIT_A", 'C', 20, 0},  {"CFG_EFDPC", 'C', 1, 0},
        {"LAP_ST", 'C', 1, 0},      {"LAP_IPI", 'C', 1, 0},    {"CGC", 'C', 14, 0},       {"VENDA_CUST", 'C', 1, 0},
        {"CFG_TPEMP", 'C', 2, 0},   {"TIPONF", 'C', 10, 0},    {"TIPOFAT", 'C', 10, 0},   {"UF", 'C', 2, 0},
        {"TIPO_ITEM", 'N', 1, 0},   {"TAM_ITEM", 'N', 2, 0},   {"TP_EMPRESA", 'C', 1, 0}, {"CFG_ALPROD", 'C', 1, 0},
        {"CFG_NFE", 'C', 1, 0},     {"CT_CST", 'C', 2, 0},     {"ALE_PIS", 'N', 7, 4},    {"ALE_COFINS", 'N', 7, 4},
        {"MASC_FIL", 'C', 10, 0},   {"TM_CTES", 'N', 4, 0},    {"TM_CTFE", 'N', 4, 0},    {"CFG_CLIAUT", 'C', 1, 0},
        {"CFG_CTE_PF", 'C', 1, 0},  {"NATCARG_CT", 'C', 25, 0}, {"ESPECIE_CT", 'C', 10, 0}, {"CFG_CFOPRO", 'C', 1, 0},
    };
    return fields;
}

inline void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path.string());
    out << text;
}

class Company {
public:
    Company() {
        std::random_device rd;
        drive = fs::temp_directory_path() / ("notadesk-fixture-" + std::to_string(rd()) + std::to_string(rd()));
        company = drive / "QAP" / "FIRMA001";
        root = drive / "QAP";
        fs::create_directories(company);
    }
    ~Company() {
        std::error_code ec;
        fs::permissions(drive, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(drive, ec);
    }
    Company(const Company&) = delete;
    Company& operator=(const Company&) = delete;

    void writeSettings(const Settings& settings = {}) const {
        store::TableCreator creator;
        std::vector<store::FieldDef> fields;
        for (const auto& f : dadossisFields())
            if (std::find(settings.omit.begin(), settings.omit.end(), f.name) == settings.omit.end()) fields.push_back(f);
        creator.begin(2, static_cast<int>(fields.size()));
        for (const auto& f : fields) creator.addField(f.name, f.type, f.width, f.decimals);
        if (!creator.execute(company, "DADOSSIS.DBF")) throw std::runtime_error(creator.lastError());
        store::DbfTable t;
        t.open(company, "DADOSSIS.DBF");
        t.append();
        for (const auto& f : fields)
            if (auto it = settings.values.find(f.name); it != settings.values.end()) t.setText(f.name, it->second);
        t.post();
        t.close();
    }

    void writeUserIni(const std::string& text) const { writeText(root / "Norvix.ini", text); }
    void writeCompanyIni(const std::string& text) const { writeText(root / "NORVIX.INI", text); }

    fs::path drive;
    fs::path root;
    fs::path company;
};

// Sets NOTADESK_DRIVE for the life of the object.
class DriveVariable {
public:
    explicit DriveVariable(const fs::path& drive) { setenv("NOTADESK_DRIVE", drive.c_str(), 1); }
    ~DriveVariable() { unsetenv("NOTADESK_DRIVE"); }
};

}  // namespace fixture
