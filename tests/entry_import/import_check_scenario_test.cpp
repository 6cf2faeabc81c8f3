// Impor&tar through the screen: each check with its message and what the run leaves behind
// (work tables, associations, the archive copy).
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/entry_import/scenario_cases.h"

namespace {

using namespace scenario_cases;
namespace fs = std::filesystem;
using fixture::Row;

// The archive copy is named after this key with ".xml" appended.
const std::string kKey = nfe_fixture::kKey;

// The item associated with product 501 (no CFOP of its own remembered).
void associated(Company& c, Invoice&) {
    // The item code is written with the same padding in the product and in the association so that
    // the two match. A100 is the code of the fixture invoice's first item, and 0010 is the
    // movement type the import takes from the association.
    c.products = {{{"CODITEM", "           501"}, {"DESCRICAO", "PARAFUSO"}}};
    c.associations = {{{"CNPJ", nfe_fixture::kIssuerCnpj}, {"CODPXML", "A100"}, {"CODITEM", "           501"},
                       {"TIPOMOV", "0010"}}};
}
// The CFOP is appended as one more field of the single association row.
void associatedWithCfop(Company& c, Invoice& inv, const char* cfop) {
    associated(c, inv);
    c.associations[0].push_back({"CFOP", cfop});
}

const std::string kImport = "press btnImportar\n";
// The emission date of the fixture's NF-e is 15/04/2010.
const std::string kSameDay = "type edtData 15/04/2010\nleave edtData\n";

// The archive folder lives under the company directory.
fs::path archive(const Company& c) { return c.company() / "XMLENT"; }

// A completed import leaves one header row, one item row and the file copied under its key.
void handedOver(const RunResult& r, const Company& c) {
    EXPECT_EQ(r.header().size(), 1u);
    EXPECT_EQ(r.items().size(), 1u);
    EXPECT_TRUE(fs::exists(archive(c) / (kKey + ".xml")));
}
// A refused check keeps the header for the user to correct and writes no archive copy; the item
// rows are not checked.
void keptOpen(const RunResult& r, const Company& c) {
    EXPECT_EQ(r.header().size(), 1u);
    EXPECT_FALSE(fs::exists(archive(c) / (kKey + ".xml")));
}
// An ended import clears both tables and never creates the archive folder.
void emptied(const RunResult& r, const Company& c) {
    EXPECT_TRUE(r.header().empty());
    EXPECT_TRUE(r.items().empty());
    EXPECT_FALSE(fs::exists(archive(c)));
}

// The defaults for series and supplier match the fixture's issuer, so a row built with them counts
// as the same supplier and series.
Row posted(const char* code, const char* key, const char* number, const char* series = "001",
           const char* supplier = "    1") {
    return {{"CODIGO_NF", code}, {"CHAVE_NFE", key}, {"NUMERO_NF", number}, {"SERIE_NF", series},
            {"COD_FOR_NF", supplier}};
}

TEST(ImportCheckScenario, DatesSupplierAndEntriesAlreadyPosted) {
    runCases({
        {"equal dates pass and the import is handed over", associated, "", kSameDay + kImport,
         [](const RunResult& r, const Company& c) {
             // The movement type comes from the association's TIPOMOV.
             handedOver(r, c);
             EXPECT_EQ(field(ROW0(r, header), "codmov"), "0010");
         }},
        {"an entry date a day before the emission is refused", associated, "",
         "type edtData 14/04/2010\nleave edtData\n" + kImport,
         [](const RunResult& r, const Company& c) {
             // 14/04/2010 is one day before the 15/04/2010 emission.
             EXPECT_TRUE(has(r, "information [KV Importação XML] Data de Entrada inferior a Data de Emissão! -> OK"));
             keptOpen(r, c);
         }},
        {"the key already posted ends the program with empty tables, associated or not",
         [](Company& c, Invoice&) { c.postedEntries = {posted("000777", nfe_fixture::kKey, "999999")}; }, "",
         kImport,
         [](const RunResult& r, const Company& c) {
             // No association is set, yet the message names entry 000777 and no association
             // message appears, so the key check runs before the association check.
             EXPECT_TRUE(has(r, "information [KV Importação XML] Nota Fiscal já importada!\r\nLançamento 000777 -> OK"));
             EXPECT_FALSE(has(r, "Favor associar"));
             emptied(r, c);
         }},
        {"a number posted with six digits matches the nine of the NF-e",
         [](Company& c, Invoice& inv) {
             associated(c, inv);
             // The invoice number becomes 12345 and is posted as six-digit 012345 three times.
             // 000100 has supplier 7 and 000101 series 002, so only 000102 matches and is the one
             // named.
             inv.ide = replaced(inv.ide, "<nNF>123</nNF>", "<nNF>12345</nNF>");
             c.postedEntries = {posted("000100", "", "012345", "001", "    7"), posted("000101", "", "012345", "002"),
                                posted("000102", "", "012345")};
         },
         "", kImport,
         [](const RunResult& r, const Company& c) {
             EXPECT_TRUE(has(r, "warning [KV Importação XML] Nota Fiscal já importada!\r\nNumero Nota Fiscal já se "
                                "encontra nos lançamento!\rLançamento 000102\rImportação CANCELADA! -> OK"));
             emptied(r, c);
         }},
        {"a number posted with nine digits is found by the second query",
         [](Company& c, Invoice& inv) {
             associated(c, inv);
             // Here the number is posted padded to nine digits, which only the second query finds.
             inv.ide = replaced(inv.ide, "<nNF>123</nNF>", "<nNF>12345</nNF>");
             c.postedEntries = {posted("000103", "", "000012345")};
         },
         "", kImport,
         [](const RunResult& r, const Company& c) {
             EXPECT_TRUE(has(r, "Lançamento 000103\rImportação CANCELADA!"));
             emptied(r, c);
         }},
        {"the same number of another supplier or series is no duplicate",
         [](Company& c, Invoice& inv) {
             // Number 123 padded to nine digits is posted twice, once under supplier 7 and once
             // under series 002; neither matches both, so the import completes.
             associated(c, inv);
             c.postedEntries = {posted("000104", "", "000000123", "001", "    7"),
                                posted("000105", "", "000000123", "002")};
         },
         "", kImport, handedOver},
        {"an empty supplier box", associated, "", "type btnCodFor \n" + kImport,
         [](const RunResult& r, const Company& c) {
             // The type step with nothing after the name leaves the supplier box empty.
             EXPECT_TRUE(has(r, "information [KV Importação XML] Favor informar o Fornecedor! -> OK"));
             keptOpen(r, c);
         }},
    });
}

TEST(ImportCheckScenario, BaseDifferencesAssociationsAndEntryTypes) {
    // The company keeps the EFD, and an extra vOutro of 1.00 on the item makes its PIS/COFINS base
    // differ from vProd.
    auto baseDiffers = [](Company& c, Invoice& inv) {
        associated(c, inv);
        c.settings["CFG_EFDPC"] = "S";
        inv.items[0].prodExtra = "<vOutro>1.00</vOutro>";
    };
    runCases({
        {"the base differences are listed when company and movement type both keep the EFD", baseDiffers, "",
         kImport + "key Esc\n",
         [](const RunResult& r, const Company& c) {
             // The list appears in a text box that Esc closes, and the import still completes
             // afterwards.
             EXPECT_TRUE(has(r, "text [KV Importação XML] Diferença na Base de Cálculo do PIS/COFINS nos produtos do "
                                "arquivo XML:\r\n \r\n"));
             EXPECT_TRUE(has(r, "\r\n \r\nVerifique as tags <vOutro> e <vProd> dos produtos no arquivo XML."));
             handedOver(r, c);
         }},
        {"a movement type outside the EFD shows no list",
         [&](Company& c, Invoice& inv) {
             // Field 3 of the association is TIPOMOV, now 0040, and CFOP 1.403 is registered with
             // type E; the box is then set to 40 by typing.
             baseDiffers(c, inv);
             c.associations[0][3].second = "0040";
             c.cfops.push_back({{"CODIGO_CFS", "1.403"}, {"TIPO_CFS", "E"}});
         },
         "", "type edtTipoMov 40\nleave edtTipoMov\n" + kImport,
         [](const RunResult& r, const Company& c) {
             EXPECT_FALSE(has(r, "text [KV Importação XML]"));
             handedOver(r, c);
         }},
        {"a company outside the EFD shows no list",
         [&](Company& c, Invoice& inv) {
             // The same difference, with the company's EFD setting turned off.
             baseDiffers(c, inv);
             c.settings["CFG_EFDPC"] = "N";
         },
         "", kImport,
         [](const RunResult& r, const Company& c) {
             EXPECT_FALSE(has(r, "text [KV Importação XML]"));
             handedOver(r, c);
         }},
        {"an item not associated stops the import", nullptr, "", kImport,
         [](const RunResult& r, const Company& c) {
             EXPECT_TRUE(has(r, "information [KV Importação XML] Favor associar todos os produtos antes de importar "
                                "o XML! -> OK"));
             keptOpen(r, c);
         }},
        {"with integration on an item without entry type stops the import",
         [](Company& c, Invoice& inv) {
             // The association sets no entry type, and turning integration on makes that required.
             associated(c, inv);
             c.settings["INTE_CT"] = "S";
         },
         "", kImport,
         [](const RunResult& r, const Company& c) {
             EXPECT_TRUE(has(r, "Favor informar o Tipo de Lançamento Contábil em todos dos produtos!"));
             keptOpen(r, c);
         }},
        // Integration off (the fixture's company): the same item passes, see the first case.
    });
}

TEST(ImportCheckScenario, Cfops) {
    runCases({
        {"the item's final CFOP is remembered in its association", associated, "", kImport,
         [](const RunResult& r, const Company& c) {
             // The association started without a CFOP; after the import it holds 1102.
             handedOver(r, c);
             EXPECT_EQ(c.rowsOf(c.company(), "SIFPROD.DBF", {"CODPXML", "CFOP"}),
                       std::vector<std::string>{"CODPXML=A100|CFOP=1102"});
         }},
        {"a CFOP missing from the register stops after the associations were updated",
         [](Company& c, Invoice& inv) {
             // The register keeps codes with a dot, as 1.102, while the message shows 1102 without
             // it.
             associated(c, inv);
             std::erase_if(c.cfops, [](const Row& row) { return row[0].second == "1.102"; });
         },
         "", kImport,
         [](const RunResult& r, const Company& c) {
             EXPECT_TRUE(has(r, "information [KV Importação XML] Importação XML não realizada!\r\rFavor cadastrar o "
                                "CFOP: 1102. -> OK"));
             // The association is already updated with 1102 even though the import stopped.
             EXPECT_EQ(c.rowsOf(c.company(), "SIFPROD.DBF", {"CFOP"}), std::vector<std::string>{"CFOP=1102"});
             keptOpen(r, c);
         }},
        {"an other-state CFOP from a same-state supplier is refused",
         [](Company& c, Invoice& inv) { associatedWithCfop(c, inv, "2102"); }, "", kImport,
         [](const RunResult& r, const Company& c) {
             // CFOP 2102 is refused because the supplier is in the same state.
             EXPECT_TRUE(has(r, "Importação XML não realizada!\r\rCFOP dos produtos diferente do Estado do Fornecedor."));
             keptOpen(r, c);
         }},
        {"an import CFOP 3102 passes the state check",
         [](Company& c, Invoice& inv) {
             // 3.102 is registered so that the register check passes too.
             associatedWithCfop(c, inv, "3102");
             c.cfops.push_back({{"CODIGO_CFS", "3.102"}, {"TIPO_CFS", "E"}});
         }, "", kImport, handedOver},
    });
}

TEST(ImportCheckScenario, ArchiveCopy) {
    {
        // With DIRXMLENT empty, the copy goes straight into the company directory with the same
        // bytes as the file read.
        SCOPED_TRACE("an empty DIRXMLENT copies into the company directory");
        Company c;
        Invoice inv;
        associated(c, inv);
        c.dirXmlEnt = "";
        RunResult r = importInvoice(c, inv, "", kImport);
        EXPECT_EQ(r.header().size(), 1u) << r.output;
        EXPECT_EQ(c.fileBytes(c.company(), kKey + ".xml"), inv.xml());
    }
    {
        // The file is read from inside the archive, which has to exist before the run, so the
        // company is built first. After the import, the folder must still hold only that file,
        // with no key-named copy.
        SCOPED_TRACE("importing the archived copy makes no second copy");
        Company c;
        Invoice inv;
        associated(c, inv);
        c.build();
        fs::create_directories(archive(c));
        const fs::path copy = archive(c) / "nota-arquivada.xml";
        std::ofstream(copy, std::ios::binary) << inv.xml();
        RunResult r = c.run(readScenario(copy.string(), "", kImport));
        EXPECT_EQ(r.header().size(), 1u) << r.output;
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(archive(c))) files.push_back(entry.path().filename().string());
        EXPECT_EQ(files, std::vector<std::string>{"nota-arquivada.xml"});
    }
    {
        // The Id is not 44 digits and holds a relative path, so the read reports it as invalid.
        SCOPED_TRACE("a key that is not 44 digits names no file and nothing is written outside the archive");
        Company c;
        Invoice inv;
        associated(c, inv);
        inv.id = "NFe12345../../x";
        inv.root = "NFe";
        RunResult r = importInvoice(c, inv, "", kImport);
        EXPECT_TRUE(has(r, "inválida")) << r.output;
        EXPECT_FALSE(fs::exists(c.company() / "x.xml"));
        EXPECT_FALSE(fs::exists(c.root() / "x.xml"));
        EXPECT_FALSE(fs::exists(archive(c).parent_path() / "x.xml"));
        // Every name under the drive containing "x.xml" is counted, in case the path put a file
        // anywhere else.
        std::size_t written = 0;
        for (const auto& entry : fs::recursive_directory_iterator(c.drive))
            written += entry.path().filename().string().find("x.xml") != std::string::npos;
        EXPECT_EQ(written, 0u);
    }
}

}  // namespace
