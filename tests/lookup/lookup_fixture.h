/*
 * Builds a small company folder for the lookup tests and a fake ui port that records what a lookup
 * showed and answers it as each test scripts. Company writes a few tables, giving each field as
 * name, type letter, width and optional decimals, and each row as text. Rows are written out of
 * order and codes are padded with spaces, so the searches' ORDER BY clauses show in the results.
 * FakePort keeps message and focus calls in vectors and hands each lookup to onLookup. pick builds
 * an onLookup that confirms a row by field value.
 */
#pragma once
// A small company folder for the lookup tests, and a ui port that records what a lookup showed
// and answers it as the test says.
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/date.h"
#include "store/sql_connection.h"
#include "tests/support/company_fixture.h"
#include "ui/ui_port.h"

namespace lookuptest {

namespace fs = std::filesystem;

using fixture::writeTable;

// Subtracts the days from today's Julian day number and formats the result as ISO. For example,
// daysAgo(10) is the date ten days before the test runs. The service invoice rows therefore stay
// at fixed distances from today whenever the tests run.
inline std::string daysAgo(int days) {
    return store::Date::fromJulianDay(store::Date::today().julianDay() - days).toIso();
}

// The tables the searches of this program's screens read, a few rows each.
struct Company {
    // Members are initialized in declaration order, so tree must be declared before folder, which
    // reads tree.company().
    fixture::Company tree{fixture::Kind::Plain};
    fs::path folder = tree.company();

    Company() {
        // Written in the order 5.102, 2.102, 1.102, 1.556, so a search filtered to type 'E' and
        // sorted by code must come back as 1.102, 1.556, 2.102.
        writeTable(folder, "LFCODCFO", {{"CODIGO_CFS", 'C', 5}, {"TIPO_CFS", 'C', 1}, {"DESCR_CFS", 'C', 60}},
                  {{"5.102", "S", "VENDA DE MERCADORIA"},
                   {"2.102", "E", "COMPRA PARA COMERCIALIZAÇÃO - FORA"},
                   {"1.102", "E", "COMPRA PARA COMERCIALIZAÇÃO"},
                   {"1.556", "E", "COMPRA DE MATERIAL PARA USO OU CONSUMO"}});
        writeTable(folder, "SIESTEST",
                  {{"CODIGO_EST", 'C', 3}, {"UF_EST", 'C', 2}, {"NOME_EST", 'C', 20}, {"ALIQ_EST", 'N', 6, 2},
                   {"ALIQ_IPI", 'N', 6, 2}},
                  {{"001", "SP", "SÃO PAULO", "18", "0"}, {"002", "PR", "PARANÁ", "19.5", "0"}});
        // Codes are padded to the field width, and as text "    1" < "    2" < "   10". Rows give
        // only the first eight of the thirteen fields. One name holds a quote and an ampersand for
        // the quoting tests.
        writeTable(folder, "FORNECED",
                  {{"CODIGO_FOR", 'C', 5}, {"NOME_FOR", 'C', 40}, {"CIDADE_FOR", 'C', 30}, {"END_FOR", 'C', 40},
                   {"NRO_FOR", 'C', 6}, {"BAIRRO_FOR", 'C', 30}, {"CEP_FOR", 'C', 9}, {"ESTADO_FOR", 'C', 2},
                   {"FONE_FOR", 'C', 15}, {"CPF_FOR", 'C', 11}, {"CGC_FOR", 'C', 14}, {"INSEST_FOR", 'C', 14},
                   {"EMAIL", 'C', 50}},
                  {{"   10", "AÇÚCAR UNIÃO LTDA", "Piracicaba", "", "", "", "", "SP"},
                   {"    2", "D'ÁVILA & FILHOS", "Curitiba", "", "", "", "", "PR"},
                   {"    1", "ACME LTDA", "São Paulo", "", "", "", "", "SP"}});
        writeTable(folder, "CLIENTES",
                  {{"CODIGO_CLI", 'C', 5}, {"STATUS_CLI", 'C', 1}, {"NOME_CLI", 'C', 40}, {"FANT_CLI", 'C', 40},
                   {"RET_ISS", 'C', 1}, {"CIDADE_CLI", 'C', 30}, {"ESTADO_CLI", 'C', 2}, {"BAIRRO_CLI", 'C', 30},
                   {"END_CLI", 'C', 40}, {"NRO_CLI", 'C', 6}, {"CEP_CLI", 'C', 9}, {"FONE_CLI", 'C', 15},
                   {"CPF_CLI", 'C', 11}, {"CGC_CLI", 'C', 14}, {"INSEST_CLI", 'C', 14}, {"EMAIL", 'C', 50}},
                  {{"    2", "A", "CLIENTE DOIS", "", "N", "Santos", "SP"},
                   {"    1", "A", "CLIENTE UM", "", "N", "Campinas", "SP"}});
        writeTable(folder, "TIPOMOV",
                  {{"ATIVO_TM", 'C', 1}, {"CODIGO_TM", 'C', 4}, {"DESC_TM", 'C', 40}, {"COD_CFO_TM", 'C', 5}},
                  {{"S", "5102", "VENDA", "5.102"}, {"S", "0010", "COMPRA", "1.102"}});
        writeTable(folder, "VENDEDOR", {{"CODIGO_VEN", 'C', 5}, {"ST", 'C', 1}, {"NOME_VEN", 'C', 40}},
                  {{"00002", "A", "BRUNO"}, {"00001", "A", "ANA"}});
        // The second row has a zero total, so it is the one the entry search drops when zero
        // totals are ignored. Dates for 'D' fields are given in ISO form.
        writeTable(folder, "SINFENT2",
                  {{"CODIGO_NF", 'C', 6}, {"NUMERO_NF", 'C', 9}, {"SERIE_NF", 'C', 3}, {"MODELO_ENT", 'C', 2},
                   {"DATA_NF", 'D', 8}, {"DT_ENT_NF", 'D', 8}, {"COD_FOR_NF", 'C', 5}, {"VRTOT_NF", 'N', 15, 2},
                   {"TP_MOV_NF", 'C', 4}},
                  {{"000001", "000000123", "1", "55", "2024-01-05", "2024-01-06", "    1", "1500.5", "0010"},
                   {"000002", "000000124", "1", "57", "2024-01-07", "2024-01-07", "    2", "0", "0010"},
                   {"000003", "000000125", "1", "55", "2024-01-08", "2024-01-09", "    1", "10", "0010"}});
        // Customer "    1" has invoices from 10 and 200 days ago and customer "    2" has one from
        // 5 days ago. A 90-day range with a customer-1 condition therefore holds only NO_REG 10.
        writeTable(folder, "SINFSERV",
                  {{"CODIGO_NF", 'C', 6}, {"SERIE_NF", 'C', 3}, {"DATA_NF", 'D', 8}, {"DT_SAI", 'D', 8},
                   {"VRTOTAL_NF", 'N', 12, 2}, {"CODCLI_NF", 'C', 5}, {"NATOPER_NF", 'C', 4}, {"NO_REG", 'N', 10},
                   {"NF_CAN", 'C', 1}},
                  {{"000010", "1", daysAgo(10), "", "100", "    1", "5102", "10", "N"},
                   {"000011", "1", daysAgo(200), "", "200", "    1", "5102", "11", "N"},
                   {"000012", "1", daysAgo(5), "", "300", "    2", "5102", "12", "N"}});
        writeTable(folder, "CTHISTOR", {{"CODIGO_HIS", 'C', 5}, {"DESC_HIS", 'C', 40}},
                  {{"00002", "PAGAMENTO"}, {"00001", "RECEBIMENTO"}});
        // The second sale is marked cancelled ('S') and has an empty discount.
        writeTable(folder, "SIPVENDA",
                  {{"COD_TM_PVE", 'C', 4}, {"VRTOT_PVE", 'N', 12, 2}, {"VRDES_PVE", 'N', 12, 2}, {"CDCLI_PVE", 'C', 5},
                   {"CODIGO_PVE", 'C', 6}, {"DATA_PVE", 'D', 8}, {"DAV_CAN", 'C', 1}},
                  {{"5102", "100.5", "10", "    2", "000050", "2024-05-02", "N"},
                   {"5102", "80", "", "    1", "000051", "2024-05-03", "S"}});
        // The second document has an empty CODIGO_CRT, which exercises a key whose leading part is
        // empty.
        writeTable(folder, "SICRTC",
                  {{"CODIGO_CRT", 'C', 6}, {"SERIE_CRT", 'C', 3}, {"REMETENTE", 'C', 5}, {"DESTINATA", 'C', 5},
                   {"NAT_CARGA", 'C', 25}, {"DATA_CRT", 'D', 8}, {"VALOR", 'N', 15, 2}},
                  {{"000123", "1", "    1", "    2", "DIVERSOS", "2024-02-01", "99.9"},
                   {"", "1", "    2", "    1", "DIVERSOS", "2024-02-02", "10"}});
    }
};

// Records every box and focus request; a lookup is answered by onLookup (cancel when unset).
struct FakePort : ui::UiPort {
    // Each entry is "title|text". The message kind is not recorded.
    std::vector<std::string> messages;  // "title|text"
    std::vector<std::string> focus;
    // When unset, runLookup answers false, which is a cancel.
    std::function<bool(ui::LookupSession&)> onLookup;
    // Incremented on every runLookup call, whether or not onLookup is set.
    int lookups = 0;

    void message(ui::MessageKind, std::string_view title, std::string_view text) override {
        messages.push_back(std::string(title) + "|" + std::string(text));
    }
    // Every question is answered no, and every file or folder chooser is cancelled.
    bool question(std::string_view, std::string_view) override { return false; }
    std::optional<std::string> chooseFile(std::string_view, std::string_view, std::string_view) override {
        return std::nullopt;
    }
    std::optional<std::string> chooseFolder(std::string_view, std::string_view) override { return std::nullopt; }
    bool runLookup(ui::LookupSession& lookup) override {
        ++lookups;
        return onLookup ? onLookup(lookup) : false;
    }
    void setFocus(std::string_view control) override { focus.emplace_back(control); }
    // Modal windows are ignored.
    void showModal(ui::FormModel&) override {}
};

// Confirms the first row whose field holds value.
inline std::function<bool(ui::LookupSession&)> pick(std::string field, std::string value) {
    // Field and value are captured by copy, so the returned function outlives the caller's
    // strings. Rows are scanned from 0 and the comparison is exact, so padded codes must be given
    // padded, e.g. "    1". If no row matches, it answers false as a cancel.
    return [field, value](ui::LookupSession& lookup) {
        for (int row = 0; row < lookup.rowCount(); ++row)
            if (lookup.value(row, field) == value) {
                lookup.confirm(row);
                return true;
            }
        return false;
    };
}

}  // namespace lookuptest
