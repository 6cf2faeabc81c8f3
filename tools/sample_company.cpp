// sample-company FOLDER [--large] [--carrier] [--authority URL]
//
// Writes a complete company tree under FOLDER, which then plays the program drive
// (NOTADESK_DRIVE): QAP\NORVIX.INI, QAP\Norvix.ini, the root tables of QAP, the company
// QAP\FIRMA001 with every ERP table the import reads or writes, and NF-e files addressed to the
// company in QAP\FIRMA001\XML. --large adds the bulk rows of the benchmark variant. --carrier
// adds NF-e files of several shippers carried by the company, one folder per shipper under
// QAP\FIRMA001\XML\CTE, for the CT-e mode, and with them the test certificates below (without
// an authority address the recipient's confirmation stays off): every NF-e file is signed.
// --authority URL adds a test CA and the stand-in authority's server certificate under
// FOLDER/authority, the company's certificate (PKCS#12) in QAP\FIRMA001\certificados and an
// nfeConfig.ini that sends the recipient's confirmation to URL and asks the distribution service
// at the same host; the certificate's test password is printed, and kept nowhere else. The
// signed NF-e files addressed to the company also fill the stand-in's distribution queue
// (FOLDER/authority/distribuicao).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

#include "store/catalogue.h"
#include "store/dbf_table.h"
#include "tools/sample_company.h"

namespace sample {

namespace {

constexpr int kFoxProDriver = 2;

void writeTextFile(const fs::path& path, std::string_view text) {
    // INI files of the ERP are Windows text files: CRLF line ends.
    std::string crlf;
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path.string());
    out << crlf;
}

// The ERP's own INI file and the user INI. On the ERP's machine both names are the same file
// (QAP is the root folder and file names ignore case); a POSIX tree holds both, with the same
// sections, so whichever a reader finds first gives the same answers.
void writeIniFiles(const fs::path& root) {
    const std::string ini =
        "[AMBIENTE]\n"
        "DIRXMLENT=XMLENT\n"
        "\n"
        "[GERAL]\n"
        "CadForMaiusculo=S\n"
        "\n"
        "[CONF_IMP_CTE]\n"
        "FRETE=2\n"
        "FATURAR=R\n"
        "\n"
        "[SKIN]\n"
        "SKIN_DEMO=Office2010Black\n"
        "SKIN_JOAO=Office2007Blue\n"
        "SKIN_IMP=\n";
    writeTextFile(root / "NORVIX.INI", ini);
    writeTextFile(root / "Norvix.ini", ini);
}

// Without a stand-in authority the recipient confirmation stays off: it would need a certificate
// and the tax authority's service. With one, the confirmation goes to that address in both
// environments, trusting only the test CA.
void writeCompanyIniFiles(const fs::path& company, const std::string& authorityUrl,
                          const TestCertificates* certificates) {
    if (authorityUrl.empty() || !certificates) {
        writeTextFile(company / "nfeConfig.ini",
                      "[MANIF_DEST]\n"
                      "AUTOMATICO=N\n"
                      "SERIE_CERT=\n");
        return;
    }
    // The stand-in serves the distribution service beside the event service.
    const auto host = authorityUrl.find('/', std::string("https://").size());
    const std::string distributionUrl =
        authorityUrl.substr(0, host) + "/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx";
    writeTextFile(company / "nfeConfig.ini",
                  "[MANIF_DEST]\n"
                  "AUTOMATICO=S\n"
                  "SERIE_CERT=" + certificates->serial + "\n"
                  "PASTA_CERT=certificados\n"
                  "URL_PRODUCAO=" + authorityUrl + "\n"
                  "URL_HOMOLOGACAO=" + authorityUrl + "\n"
                  "URL_DIST_PRODUCAO=" + distributionUrl + "\n"
                  "URL_DIST_HOMOLOGACAO=" + distributionUrl + "\n"
                  "CA_AUTORIDADE=" + fs::absolute(certificates->caFile).string() + "\n");
}

// The stand-in authority's distribution queue: the signed NF-e files of the company, in the
// order the demo lists them (nfe_alterada.xml, changed after signing, never reached the authority).
void writeDistributionQueue(const fs::path& authorityFolder, const fs::path& xmlFolder,
                            const std::vector<NfeFile>& files) {
    const fs::path queue = authorityFolder / "distribuicao";
    fs::create_directories(queue);
    int order = 0;
    for (const auto& file : files) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%03d-", ++order);
        fs::copy_file(xmlFolder / file.fileName, queue / (prefix + file.fileName), fs::copy_options::overwrite_existing);
    }
}

// The ERP's screens save 0, not blanks, in the numeric fields a user left alone.
void zeroNumbers(store::DbfTable& dbf, const std::vector<store::FieldDef>& fields) {
    for (const auto& field : fields)
        if (field.type == 'N') dbf.setNumber(field.name, 0);
}

}  // namespace

void writeTable(const fs::path& folder, const TableData& table) {
    const store::CatalogueTable* entry = store::findCatalogueTable(table.fileName);
    const store::CodePage page = entry ? entry->codePage : store::CodePage::Cp850;

    store::TableCreator creator;
    if (!creator.begin(kFoxProDriver, static_cast<int>(table.fields.size())))
        throw std::runtime_error(table.fileName + ": " + creator.lastError());
    for (const auto& field : table.fields)
        if (!creator.addField(field.name, field.type, field.width, field.decimals))
            throw std::runtime_error(table.fileName + "." + field.name + ": " + creator.lastError());
    if (!creator.execute(folder, table.fileName, page))
        throw std::runtime_error(table.fileName + ": " + creator.lastError());

    store::DbfTable dbf;
    dbf.open(folder, table.fileName, store::OpenMode::Exclusive, page);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const auto& row = table.rows[r];
        if (row.size() != table.fields.size())
            throw std::runtime_error(table.fileName + ": row " + std::to_string(r + 1) + " has " +
                                     std::to_string(row.size()) + " values for " +
                                     std::to_string(table.fields.size()) + " fields");
        dbf.append();
        zeroNumbers(dbf, table.fields);
        for (std::size_t f = 0; f < row.size(); ++f)
            if (!row[f].empty()) dbf.setText(table.fields[f].name, row[f]);
        dbf.post();
    }
    for (const auto& row : table.namedRows) {
        dbf.append();
        zeroNumbers(dbf, table.fields);
        for (const auto& [field, value] : row)
            if (!value.empty()) dbf.setText(field, value);
        dbf.post();
    }
    for (std::int64_t i = 0; i < table.generatedCount; ++i) {
        dbf.append();
        table.generate(dbf, i);
        dbf.post();
    }
    if (entry)
        for (const auto& tag : entry->tags) dbf.createTag(tag.name, tag.expression);
    dbf.close();
}

std::string rightAligned(std::string_view text, std::size_t width) {
    if (text.size() >= width) return std::string(text);
    return std::string(width - text.size(), ' ') + std::string(text);
}

std::string zeroFilled(std::int64_t number, int width) {
    std::string digits = std::to_string(number);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return digits;
}

std::string formatCep(std::string_view eightDigits) {
    if (eightDigits.size() != 8) return std::string(eightDigits);
    return std::string(eightDigits.substr(0, 5)) + "-" + std::string(eightDigits.substr(5));
}

namespace {

int mod11Digit(std::string_view digits, int maxWeight) {
    // Weights 2, 3, ... maxWeight from the right, starting over after maxWeight.
    int sum = 0;
    int weight = 2;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        sum += (*it - '0') * weight;
        weight = weight == maxWeight ? 2 : weight + 1;
    }
    const int rest = sum % 11;
    return rest < 2 ? 0 : 11 - rest;
}

}  // namespace

std::string cnpjWithCheckDigits(std::string_view twelveDigits) {
    std::string cnpj(twelveDigits);
    cnpj += static_cast<char>('0' + mod11Digit(cnpj, 9));
    cnpj += static_cast<char>('0' + mod11Digit(cnpj, 9));
    return cnpj;
}

std::string cpfWithCheckDigits(std::string_view nineDigits) {
    std::string cpf(nineDigits);
    cpf += static_cast<char>('0' + mod11Digit(cpf, 11));
    cpf += static_cast<char>('0' + mod11Digit(cpf, 11));
    return cpf;
}

char accessKeyCheckDigit(std::string_view fortyThreeDigits) {
    return static_cast<char>('0' + mod11Digit(fortyThreeDigits, 9));
}

}  // namespace sample

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    fs::path folder;
    bool large = false;
    bool carrier = false;
    std::string authorityUrl;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--large")
            large = true;
        else if (arg == "--carrier")
            carrier = true;
        else if (arg == "--authority" && i + 1 < argc && std::string(argv[i + 1]).rfind("https://", 0) == 0)
            authorityUrl = argv[++i];
        else if (folder.empty() && !arg.empty() && arg[0] != '-')
            folder = arg;
        else {
            std::cerr << "uso: sample-company PASTA [--large] [--carrier] [--authority https://127.0.0.1:PORTA/...]\n";
            return 2;
        }
    }
    if (folder.empty()) {
        std::cerr << "uso: sample-company PASTA [--large] [--carrier] [--authority https://127.0.0.1:PORTA/...]\n";
        return 2;
    }
    try {
        const auto started = std::chrono::steady_clock::now();
        const fs::path root = folder / "QAP";
        const fs::path company = root / "FIRMA001";
        fs::create_directories(company / "XML");
        // The archive of imported files (DIRXMLENT) and the manifestation answers, as an
        // installation that has imported before has them.
        fs::create_directories(company / "XMLENT");
        fs::create_directories(company / "manifEnt");
        sample::writeIniFiles(root);
        // The test CA signs every NF-e file the sample ships, as its issuer would; the carrier
        // variant gets one too, so its files check out as authentic without a stand-in authority.
        std::optional<sample::TestCertificates> certificates;
        if (!authorityUrl.empty() || carrier)
            certificates = sample::writeTestCertificates(folder / "authority", company / "certificados",
                                                         sample::sampleCompany());
        sample::writeCompanyIniFiles(company, authorityUrl, certificates ? &*certificates : nullptr);
        sample::writeRootTables(root);
        sample::writeCompanyTables(company, large);
        const auto files = sample::writeNfeFiles(company / "XML");
        if (certificates) certificates->signNfeFiles(company / "XML");
        if (!authorityUrl.empty()) sample::writeDistributionQueue(folder / "authority", company / "XML", files);
        if (carrier) {
            const fs::path shippers = company / "XML" / "CTE";
            sample::writeCarrierNfeFiles(shippers);
            for (const auto& shipper : fs::directory_iterator(shippers))
                if (shipper.is_directory()) certificates->signNfeFiles(shipper.path());
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::cout << "Empresa de exemplo gravada em " << fs::absolute(folder).string() << " ("
                  << (large ? "variante grande" : "demonstração") << ", " << seconds << " s)\n";
        std::cout << "Arquivos NF-e em " << (company / "XML").string() << ":\n";
        for (const auto& file : files) std::cout << "  " << file.fileName << "  " << file.key << "\n";
        if (certificates)
            std::cout << "  (assinados pelos certificados de teste dos emitentes; nfe_alterada.xml foi alterado "
                         "depois de assinado)\n";
        if (carrier)
            std::cout << "NF-e dos embarcadores para o CT-e em " << (company / "XML" / "CTE").string()
                      << " (assinadas pelos certificados de teste dos emitentes)\n";
        if (certificates) {
            if (authorityUrl.empty())
                std::cout << "AC de teste em " << certificates->caFile.string() << "\n";
            else
                std::cout << "Autoridade de teste em " << (folder / "authority").string() << " (" << authorityUrl
                          << ")\n";
            std::cout << "Certificado da empresa: " << certificates->pkcs12File.string() << " (série "
                      << certificates->serial << ")\n";
            std::cout << "Senha de teste do certificado: " << certificates->password << "\n";
        }
    } catch (const std::exception& error) {
        std::cerr << "sample-company: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
