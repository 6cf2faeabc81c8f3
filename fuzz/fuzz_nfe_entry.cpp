// Any bytes as an NF-e read by the entry import, through every step before a table is written:
// the parse, the content check, the authenticity check (signature, signer, key, protocol; no
// schema folder), and the work-table rows under each tax regime that changes what is read,
// checked against the tables' layouts. A bad file may only end in NfeError or a row's
// std::runtime_error; a crash, a hang or memory without bound is a fault.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "entry_import/nfe_entry_rows.h"
#include "entry_import/work_tables.h"
#include "nfe/access_key.h"
#include "nfe/authenticity.h"
#include "nfe/invoice_validation.h"
#include "nfe/nfe_document.h"
#include "nfe/nfe_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    nfe::checkAuthenticity(xml, {});
    try {
        const nfe::Invoice invoice = nfe::readInvoiceText(xml);
        nfe::validateInvoice(invoice, {});
        const std::string chave = nfe::chooseAccessKey({}, invoice.id.text());
        const std::string emission = invoice.ide.emissionDate();
        static const auto headerLayout = entry_import::headerLayout(3);
        static const auto itemLayout = entry_import::itemLayout();
        for (const char* regime : {"1", "4", "5"}) {
            startup::CompanySettings settings;
            settings.vgbtipo = regime;
            settings.vgbEFDPIS = "S";
            settings.vgbTipoItem = 1;
            settings.vgbTipoEmpresa = "02";
            entry_import::headerRowFromInvoice(invoice, settings, chave, emission).checkFits(headerLayout);
            for (const auto& row : entry_import::itemRowsFromInvoice(invoice, settings).rows) row.checkFits(itemLayout);
        }
    } catch (const std::runtime_error&) {
        // NfeError, and a value that does not fit its field.
    }
    return 0;
}
