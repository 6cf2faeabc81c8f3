// Writes small sound files for the fuzzers to start from: tables with each kind of field, deleted
// records and none at all; tags of one leaf, of several leaves and of several levels; the tests'
// NF-e documents in each shape the readers take (roots, layouts, parties, taxes, one signed);
// the portal's page of those documents; INI files as the program reads them; and scenarios of
// each kind of step.
// Usage: make_fuzz_seeds FOLDER (makes FOLDER/<fuzzer> for each fuzzer).
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "nfe/xml_signature.h"
#include "portal/pagina_da_nfe.h"
#include "store/cdx_tag.h"
#include "store/dbf_table.h"
#include "store/table_creator.h"
#include "tests/support/nfe_fixture.h"
#include "tests/support/test_signer.h"

namespace fs = std::filesystem;

namespace {

void makeTable(const fs::path& folder, const std::string& name, int records) {
    store::TableCreator creator;
    creator.begin(2, 5);
    creator.addField("CODIGO", 'C', 6);
    creator.addField("VALOR", 'N', 10, 2);
    creator.addField("DATA", 'D', 8);
    creator.addField("ATIVO", 'L', 1);
    creator.addField("NOME", 'C', 12);
    creator.execute(folder, name);
    store::DbfTable table;
    table.open(folder, name, store::OpenMode::Exclusive);
    for (int i = 1; i <= records; ++i) {
        table.append();
        table.setText("CODIGO", std::to_string(1000 + i));
        table.setNumber("VALOR", i * 1.25);
        table.setText("DATA", "0" + std::to_string(1 + i % 9) + "/03/2024");
        table.setLogical("ATIVO", i % 2 == 0);
        table.setText("NOME", "Nome " + std::to_string(i));
        table.post();
        if (i % 3 == 0) table.deleteRecord();
    }
}

void makeTag(const fs::path& file, const std::string& name, int keys, int keyLength) {
    std::vector<store::KeyEntry> entries;
    for (int i = 1; i <= keys; ++i) {
        std::string key = std::to_string(100000 + (i * 7919) % 1000003);
        key.resize(static_cast<std::size_t>(keyLength), ' ');
        entries.push_back({key, static_cast<std::uint32_t>(i)});
    }
    store::CdxTag::build(file, name, "CODIGO", keyLength, ' ', std::move(entries));
}

void writeText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// The tests' invoice in the shapes the readers take apart differently.
std::vector<std::pair<std::string, std::string>> invoices(const fs::path& scratch) {
    using nfe_fixture::Invoice;
    using nfe_fixture::Item;
    std::vector<std::pair<std::string, std::string>> out;
    for (const char* root : {"nfeProc", "NFe", "enviNFe"}) {
        Invoice inv;
        inv.root = root;
        out.emplace_back(std::string("raiz-") + root + ".xml", inv.xml());
    }
    Invoice layout400;
    layout400.toLayout400();
    out.emplace_back("leiaute-400.xml", layout400.xml());
    Invoice byCpf;
    byCpf.destCnpj.clear();
    out.emplace_back("destinatario-cpf.xml", byCpf.xml());
    Invoice taxes;
    Item simples;
    simples.cProd = "B200";
    simples.cfop = "6102";
    simples.icms = "<ICMSSN101><orig>0</orig><CSOSN>101</CSOSN><pCredSN>2.50</pCredSN>"
                   "<vCredICMSSN>0.62</vCredICMSSN></ICMSSN101>";
    Item service;
    service.cProd = "S1";
    service.issqn = "<ISSQN><vBC>25.00</vBC><vAliq>5.00</vAliq><vISSQN>1.25</vISSQN><cMunFG>3550308</cMunFG>"
                    "<cListServ>1401</cListServ><cSitTrib>N</cSitTrib></ISSQN>";
    taxes.items.push_back(simples);
    taxes.items.push_back(service);
    out.emplace_back("tres-itens.xml", taxes.xml());
    // A signed document, so the signature's own elements and the certificate are read too.
    Invoice signedOne;
    signedOne.root = "NFe";
    const auto signer = test_signer::makeSigner(scratch, nfe_fixture::kIssuerCnpj, 1230768000,
                                                std::time(nullptr) + 365L * 24 * 3600);
    out.emplace_back("assinada.xml", nfe::signEnveloped(signedOne.xml(), "infNFe", signer));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: make_fuzz_seeds PASTA\n");
        return 2;
    }
    const fs::path out = argv[1];
    const fs::path tables = out / "fuzz_dbf_table", tags = out / "fuzz_cdx_tag";
    fs::create_directories(tables);
    fs::create_directories(tags);
    makeTable(tables, "VAZIA", 0);
    makeTable(tables, "POUCOS", 3);
    makeTable(tables, "VARIOS", 40);
    makeTag(tags / "UMA.cdx", "UMA", 0, 6);
    makeTag(tags / "FOLHA.cdx", "FOLHA", 12, 6);
    makeTag(tags / "FOLHAS.cdx", "FOLHAS", 200, 10);
    makeTag(tags / "NIVEIS.cdx", "NIVEIS", 3000, 40);

    const fs::path scratch = out / "assinante";
    fs::create_directories(scratch);
    const auto documents = invoices(scratch);
    fs::remove_all(scratch);
    for (const char* reader : {"fuzz_nfe_entry", "fuzz_nfe_freight"}) {
        fs::create_directories(out / reader);
        for (const auto& [name, xml] : documents) writeText(out / reader / name, xml);
    }

    // The portal's page of each document, as the stand-in portal shows it.
    const fs::path pages = out / "fuzz_portal_page";
    fs::create_directories(pages);
    for (const auto& [name, xml] : documents) {
        const fs::path file = scratch.parent_path() / name;
        writeText(file, xml);
        try {
            writeText(pages / (name + ".html"), portal::paginaDaNFe(file));
        } catch (const std::exception&) {
            // a shape the page does not show (the signed one): no seed
        }
        fs::remove(file);
    }

    const fs::path ini = out / "fuzz_ini_file";
    fs::create_directories(ini);
    writeText(ini / "NORVIX.INI", "[AMBIENTE]\r\nDIRXMLENT=C:\\XML\\ENTRADA\r\n[GERAL]\r\nCadForMaiusculo=S\r\n"
                                  "[CONF_IMP_CTE]\r\nFRETE=1\r\nFATURAR=D\r\n");
    writeText(ini / "ImportacaoXML.ini", "[DIRETORIO]\nCAMINHO = \"C:\\notas\"\n[AUTENTICIDADE]\nESQUEMAS=esquemas\n"
                                         "RECUSAR_ASSINATURA_INVALIDA=S\n[CTE]\nCNPJ=98765432000198\nCODIGO=   12\n");
    writeText(ini / "nfeConfig.ini", "; comentário\r\n[MANIF_DEST]\r\nAUTOMATICO=S\r\nSERIE_CERT=0A1B2C\r\n\r\n[Geral]\r\n"
                                     "Empresa=001\r\n");

    const fs::path scenario = out / "fuzz_scenario";
    fs::create_directories(scenario);
    writeText(scenario / "respostas.txt", "# respostas\nanswer yes alterado\nanswer no\nfile /tmp/nota.xml\nfile -\n"
                                          "folder /tmp\npick CODIGO=  12\npassword segredo\ncancel\n");
    writeText(scenario / "acoes.txt", "type edtData 15/04/2010\nleave edtData\npress btnXML\nkey Esc\nkey F8 btnCodFor\n"
                                      "check cbCredICMS on\nchoose cbbFrete 1 - Pago\nrow 2 cxGridXML\n"
                                      "sort cxGrid1 Código desc\ngrid cxGrid1\n");
    return 0;
}
