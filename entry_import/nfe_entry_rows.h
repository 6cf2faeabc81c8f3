#pragma once
// What one NF-e puts into the work tables, computed before anything is written: the XDADOS
// header row and one XITEM row per item, with the run's ICMS sums, the Simples Nacional credit
// and the base-difference lines. Every required element, number and date is checked here, so a
// file that cannot be read fails before the tables change.
//
// The rows leave out what needs the ERP's tables or the person: the header's codfor, codmov,
// filial, CONFDEST and the final ICMS sums; the items' coditem and TP_LC_CT, and the cfop/cst of
// a remembered association. The reader adds those.
#include <string>
#include <string_view>
#include <vector>

#include "entry_import/work_row.h"
#include "nfe/nfe_document.h"
#include "startup/company_settings.h"

namespace entry_import {

// The header row: key, dates, number and series, issuer, totals by tax regime, transport and
// additional information, movest "S". entryDate is the text of the entry-date box.
WorkRow headerRowFromInvoice(const nfe::Invoice& invoice, const startup::CompanySettings& settings,
                             std::string_view chave, std::string_view entryDate);

struct ItemRows {
    std::vector<WorkRow> rows;     // XML order
    double icmsBaseSum = 0;        // every item's ICMS base
    double icmsValueSum = 0;       // every item's vICMS, when present
    double simplesCreditSum = 0;   // every item's vCredICMSSN, when present
    std::vector<std::string> baseDifferences;  // "Produto: <code>  <difference>"
};

// Every item row of the invoice. issuerCnpj goes into each row's cnpj.
ItemRows itemRowsFromInvoice(const nfe::Invoice& invoice, const startup::CompanySettings& settings);

}  // namespace entry_import
