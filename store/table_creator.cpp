/*
 * Collects the field definitions of a new table and writes the table in one step. begin resets the
 * state and fixes how many fields are expected; each addField checks and normalises one
 * definition; execute refuses unless exactly that many were added, then writes the bytes from
 * newTableBytes. Every step clears lastError_ on entry and fills it before returning false.
 */
#include "store/table_creator.h"

#include <cctype>

#include "store/dbf_header.h"
#include "store/errors.h"
#include "store/find_file.h"
#include "store/os_file.h"
#include "store/text.h"

namespace store {

// The driver code is only checked to be non-negative and then stored.
bool TableCreator::begin(int driverCode, int fieldCount) {
    fields_.clear();
    lastError_.clear();
    // Resetting first means a failed begin leaves no fields from an earlier table and makes
    // addField and execute report that creation has not started.
    expectedFields_ = -1;
    if (driverCode < 0) {
        lastError_ = "Código de driver inválido: " + std::to_string(driverCode);
        return false;
    }
    if (fieldCount < 1 || fieldCount > 255) {
        lastError_ = "Número de campos inválido: " + std::to_string(fieldCount);
        return false;
    }
    driverCode_ = driverCode;
    expectedFields_ = fieldCount;
    return true;
}

bool TableCreator::addField(std::string_view name, char type, int width, int decimals) {
    lastError_.clear();
    if (expectedFields_ < 0) {
        lastError_ = "Criação de tabela não iniciada";
        return false;
    }
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    std::string n = upperCase(name);
    auto fail = [&](const std::string& why) {
        lastError_ = "Campo " + n + ": " + why;
        return false;
    };
    if (n.empty() || n.size() > 10) return fail("o nome deve ter de 1 a 10 caracteres");
    if (!std::isalpha(static_cast<unsigned char>(n[0]))) return fail("o nome deve começar por uma letra");
    for (char c : n)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return fail("nome com caractere inválido");
    for (const auto& f : fields_)
        if (f.name == n) return fail("nome repetido");
    // The count is checked after the name, so a bad name is reported as such even when the list is
    // already full.
    if (static_cast<int>(fields_.size()) >= expectedFields_)
        return fail("mais campos que os " + std::to_string(expectedFields_) + " anunciados");
    // The type is accepted in either case; the width passed in is kept only for C and N.
    char t = static_cast<char>(std::toupper(static_cast<unsigned char>(type)));
    FieldDef f{n, t, width, 0};
    switch (t) {
        case 'C':
            if (width < 1 || width > 1000) return fail("tamanho de caractere deve ir de 1 a 1000");
            break;
        case 'N':
            if (width < 1 || width > 20) return fail("tamanho numérico deve ir de 1 a 20");
            // Nonzero decimals must leave two places in the width: width 10 allows up to 8
            // decimals, while width 2 allows none.
            if (decimals < 0 || decimals > 15 || (decimals > 0 && decimals > width - 2))
                return fail("número de casas decimais inválido");
            f.decimals = decimals;
            break;
        case 'D':
            // D and L widths are fixed at 8 and 1, whatever width was passed.
            f.width = 8;
            break;
        case 'L':
            f.width = 1;
            break;
        default:
            return fail(std::string("tipo '") + type + "' não suportado (use C, N, D ou L)");
    }
    fields_.push_back(std::move(f));
    return true;
}

bool TableCreator::execute(const std::filesystem::path& folder, std::string_view fileName, CodePage page) {
    lastError_.clear();
    if (expectedFields_ < 0) {
        lastError_ = "Criação de tabela não iniciada";
        return false;
    }
    if (static_cast<int>(fields_.size()) != expectedFields_) {
        lastError_ = "Foram definidos " + std::to_string(fields_.size()) + " campos de " +
                     std::to_string(expectedFields_) + " anunciados";
        return false;
    }
    std::string file(fileName);
    // ".dbf" is added only when the name has no extension, so "ITENS" becomes ITENS.dbf while
    // "ITENS.TMP" is kept as it is.
    if (std::filesystem::path(file).extension().empty()) file += ".dbf";
    std::filesystem::path target = folder / file;
    // A file of the same name in another case is reused, so the table replaces it instead of a
    // second file appearing beside it.
    if (auto existing = findFileNoCase(folder, file)) target = *existing;

    // The length starts at 1 for the deletion byte before each record's fields: C 10, N 12 and D
    // give 1 + 10 + 12 + 8 = 31.
    std::uint32_t recordLength = 1;
    for (const auto& f : fields_) recordLength += static_cast<std::uint32_t>(f.width);
    if (recordLength > 65535) {
        lastError_ = "Registro maior que 65535 bytes";
        return false;
    }
    const std::vector<std::uint8_t> bytes = newTableBytes(fields_, page);
    try {
        std::error_code ec;
        // A failure to create the folder is ignored here; a missing folder then fails at create
        // and is reported below.
        std::filesystem::create_directories(folder, ec);
        OsFile out;
        out.create(target);
        out.writeAt(0, bytes.data(), bytes.size());
    } catch (const StoreError& e) {
        lastError_ = e.what();
        return false;
    }
    return true;
}

const std::string& TableCreator::lastError() const { return lastError_; }
const std::vector<FieldDef>& TableCreator::fields() const { return fields_; }

}  // namespace store
