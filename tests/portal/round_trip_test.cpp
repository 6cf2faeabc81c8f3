// An NF-e shown as the portal's result page, read back by the converter: the entry import reads
// the file it writes into the same work rows as the original, for everything the page shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "entry_import/nfe_entry_rows.h"
#include "nfe/invoice_validation.h"
#include "nfe/nfe_document.h"
#include "nfe/nfe_schema_check.h"
#include "portal/pagina_da_nfe.h"
#include "portal/pagina_para_xml.h"
#include "portal/remove_tags.h"
#include "tests/support/nfe_fixture.h"

namespace {

namespace fs = std::filesystem;
using entry_import::WorkRow;
using nfe_fixture::Invoice;
using nfe_fixture::Item;

// Scratch folder for one case, named after the process id and the object's own address so that two
// live instances never share a path. It is created on construction and removed with everything in
// it on destruction, so each case starts empty and leaves nothing behind.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("portal_rt_" + std::to_string(::getpid()) + "_" +
                                                 std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

// Renders one field of a work row as text that can be compared between the two rows. Missing and
// blank fields get different markers, so a field missing on one side never equals a blank one. A
// double is printed with six decimals: 12.3456780000 and 12.345678 both become "12.345678", and
// differences past the sixth decimal are not seen.
std::string valueText(const WorkRow& row, const std::string& field) {
    if (!row.has(field)) return "<no field>";
    if (row.isBlank(field)) return "<blank>";
    // Only an entry of the named field holding a double takes the formatted path; any other kind
    // of value falls through to row.text.
    for (const auto& [name, value] : row.values())
        if (name == field && std::holds_alternative<double>(value)) {
            char text[64];
            std::snprintf(text, sizeof text, "%.6f", std::get<double>(value));
            return text;
        }
    return row.text(field);
}

// EXPECT_EQ rather than ASSERT_EQ, so one run reports every differing field, each labelled with
// the case and the field name.
void expectSameFields(const WorkRow& original, const WorkRow& converted, const std::vector<std::string>& fields,
                      const std::string& label) {
    for (const std::string& field : fields)
        EXPECT_EQ(valueText(converted, field), valueText(original, field)) << label << ": " << field;
}

// What the page shows of the header and of each item (the complement xCpl, the RNTC and the
// items' insurance, PIS and COFINS are not on it).
const std::vector<std::string> kHeaderFields = {
    "chave", "dtemi", "nf", "serie", "cnpje", "cpfe", "nomee", "fante", "iee", "ende", "nume", "bairroe",
    "codme", "mune", "ufe", "cepe", "fonee", "bcicms", "vricms", "bcicmsst", "vricmsst", "vrprod", "vrfrete",
    "vrdesc", "vrseguro", "vroutras", "vripi", "vrtotnota", "vII", "vPis", "vCOFINS", "tnome", "tcpf", "tcnpj",
    "tfrete", "tend", "tcidade", "tuf", "tie", "tplaca", "tufvei", "tqtde", "tespecie", "tmarca", "tnum",
    "tpesoliq", "tpesbruto", "infAdFis", "infComp"};
// Item fields compared for every item row; a case can drop some of them through itemFieldsNotRead.
const std::vector<std::string> kItemFields = {
    "codpxml", "desc_item", "vrfrete", "vroutras", "ncm", "CodBar", "CodBarT", "orig", "cst", "csson", "cfop",
    "un", "qtde", "vrunit", "vrtotal", "vrdesc", "aliqicms", "vricms", "baseicms", "valoripi", "vricmsst",
    "aliqicmsst", "cstipi", "bcipi", "aliqipi", "vbcst", "cnpj", "APROV_ICMS"};

// One variation of the fixture invoice. change edits a default Invoice before it is written, and
// itemFieldsNotRead names item fields that this variation's page does not show; those fields are
// left out of that case's item comparison.
struct Case {
    std::string label;
    std::function<void(Invoice&)> change;
    std::vector<std::string> itemFieldsNotRead = {};
};

TEST(PortalRoundTrip, ThePageReadsBackIntoTheSameWorkRows) {
    // Item that exercises ICMS 70 with a reduced base and ST values, per-item freight, discount
    // and other expenses, a description with accents and entity references, a ten-decimal unit
    // price and an IPINT group with CST 53.
    Item substitution;
    substitution.cProd = "B-200";
    substitution.xProd = "Óleo 5W30 &amp; aditivo &lt;premium&gt;";
    substitution.cfop = "5405";
    substitution.qCom = "3.5000";
    substitution.vUnCom = "12.3456780000";
    substitution.vProd = "43.21";
    substitution.prodExtra = "<vFrete>1.50</vFrete><vDesc>0.75</vDesc><vOutro>2.00</vOutro>";
    substitution.icms = "<ICMS70><orig>2</orig><CST>70</CST><modBC>3</modBC><pRedBC>41.67</pRedBC><vBC>25.20</vBC>"
                        "<pICMS>18.00</pICMS><vICMS>4.54</vICMS><modBCST>4</modBCST><pMVAST>40.00</pMVAST>"
                        "<vBCST>60.49</vBCST><pICMSST>18.00</pICMSST><vICMSST>6.35</vICMSST></ICMS70>";
    substitution.ipi = "<IPI><cEnq>999</cEnq><IPINT><CST>53</CST></IPINT></IPI>";
    // Item with ICMS 40 and the ipi text set empty.
    Item exempt;
    exempt.cProd = "C3";
    exempt.xProd = "SERVIÇO DE MONTAGEM";
    exempt.icms = "<ICMS40><orig>0</orig><CST>40</CST></ICMS40>";
    exempt.ipi = "";
    // Simples Nacional item: CSOSN 101 with a credit rate and a credit value.
    Item simples;
    simples.icms = "<ICMSSN101><orig>0</orig><CSOSN>101</CSOSN><pCredSN>2.56</pCredSN>"
                   "<vCredICMSSN>0.64</vCredICMSSN></ICMSSN101>";

    // Every case starts from a default Invoice, so the first case with its empty change is the
    // plain one-item nfeProc file. The twelve-item case gives item numbers of two digits, and the
    // layout 4.00 case leaves five item fields out of the comparison.
    const Case cases[] = {
        {"one item, nfeProc", [](Invoice&) {}},
        {"three items, NFe alone",
         [&](Invoice& inv) {
             inv.root = "NFe";
             inv.items = {Item{}, substitution, exempt};
         }},
        {"twelve items (two-digit markers)", [&](Invoice& inv) { inv.items.assign(12, substitution); }},
        {"Simples Nacional credit", [&](Invoice& inv) { inv.items = {simples, simples}; }},
        {"layout 4.00: every item repeats the table's labels",
         [&](Invoice& inv) {
             inv.items = {Item{}, substitution, exempt};
             inv.toLayout400();
         },
         // The older page lists no discount, other expenses or ST per item.
         {"vroutras", "vrdesc", "vricmsst", "aliqicmsst", "vbcst"}},
        {"recipient by CPF, no carrier, no additional information",
         [](Invoice& inv) {
             inv.destCnpj.clear();
             inv.transp = "<modFrete>9</modFrete>";
             inv.infAdic.clear();
         }},
    };
    // The same settings feed both reads, so any difference between the rows comes from the two
    // files alone.
    startup::CompanySettings settings;
    settings.vgbtipo = "3";
    settings.vgbCGCEmp = nfe_fixture::kCompanyCnpj;
    settings.vgbEstado = "SP";
    for (const Case& c : cases) {
        // Declared inside the loop, so each case gets a new folder that is removed at the end of
        // its iteration.
        TempDir dir;
        Invoice invoice;
        c.change(invoice);
        const fs::path original = dir.path / "original.xml";
        // Binary mode writes the XML bytes with no newline translation.
        std::ofstream(original, std::ios::binary) << invoice.xml();
        fs::create_directories(dir.path / "out");
        // The original is rendered as the portal page, its tags are removed, and PaginaParaXML
        // writes the rebuilt file under out and returns its path.
        const fs::path converted = portal::PaginaParaXML(portal::RemoveTags(portal::paginaDaNFe(original)), dir.path / "out");
        // The rebuilt file is named after the invoice's access key followed by "-nfe.xml".
        EXPECT_EQ(converted.filename().string(), invoice.key() + "-nfe.xml") << c.label;

        const nfe::Invoice before = nfe::readInvoiceFile(original);
        const nfe::Invoice after = nfe::readInvoiceFile(converted);
        // The import's own checks accept the file as they accept the original.
        EXPECT_NO_THROW(nfe::validateInvoice(before, "")) << c.label;
        EXPECT_NO_THROW(nfe::validateInvoice(after, "")) << c.label;
        // The empty string and the fixed date are the same for both header reads, so only the
        // invoice differs between them.
        expectSameFields(entry_import::headerRowFromInvoice(before, settings, "", "15/04/2010"),
                         entry_import::headerRowFromInvoice(after, settings, "", "15/04/2010"), kHeaderFields, c.label);
        const auto itemsBefore = entry_import::itemRowsFromInvoice(before, settings);
        const auto itemsAfter = entry_import::itemRowsFromInvoice(after, settings);
        // ASSERT rather than EXPECT: the loop below indexes both lists by the original's count and
        // would read past the end of a shorter converted list.
        ASSERT_EQ(itemsAfter.rows.size(), itemsBefore.rows.size()) << c.label;
        // kItemFields minus this case's exclusions, kept in kItemFields order.
        std::vector<std::string> itemFields;
        for (const std::string& field : kItemFields)
            if (std::find(c.itemFieldsNotRead.begin(), c.itemFieldsNotRead.end(), field) == c.itemFieldsNotRead.end())
                itemFields.push_back(field);
        // Item rows are paired by position and labelled from 1.
        for (std::size_t i = 0; i < itemsBefore.rows.size(); ++i)
            expectSameFields(itemsBefore.rows[i], itemsAfter.rows[i], itemFields, c.label + ", item " + std::to_string(i + 1));
    }
}

}  // namespace
