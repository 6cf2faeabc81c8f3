/*
 * Rebuilds the CDX tag files of one table from its records. repairTags opens the table
 * exclusively, chooses the tag names, builds a TagPlan for each with planFor and compiles every
 * key expression before any file is written. rebuild then reads every physical record, computes
 * the keys, writes a new file beside the old one and renames it over it. The catalogue supplies
 * the code page used to open the table and, when a tag file cannot be read, its key expression.
 */
#include "store/tag_repair.h"

#include <optional>

#include "store/catalogue.h"
#include "store/cdx_tag.h"
#include "store/dbf_table.h"
#include "store/expression.h"
#include "store/tag_name.h"
#include "store/text.h"

namespace store {

namespace {

struct TagPlan {
    std::string name;
    std::filesystem::path file;
    std::string expression;
    TagOptions options;
};

// The tag name is matched without regard to case; no entry or no matching tag gives an empty
// string, which planFor treats as an unknown key.
std::string catalogueExpression(const CatalogueTable* entry, std::string_view tagName) {
    if (entry)
        for (const auto& tag : entry->tags)
            if (equalsNoCase(tag.name, tagName)) return tag.expression;
    return {};
}

TagPlan planFor(const DbfTable& table, const CatalogueTable* entry, const std::string& tagName) {
    TagPlan plan;
    plan.name = upperCase(tagName);
    // The file is found in the table's folder in any case, while the tag name in the result is put
    // in upper case.
    auto found = findFileNoCase(table.path().parent_path(), tagName + ".cdx");
    if (!found)
        throw StoreError("Índice " + plan.name + " da tabela " + table.tableName() + " não encontrado");
    plan.file = *found;
    try {
        auto old = CdxTag::open(plan.file, true, ' ');
        plan.expression = old->expressionText();
        plan.options.forExpression = old->forExpressionText();
        plan.options.unique = old->unique();
        plan.options.descending = old->descending();
    } catch (const DamagedFileError&) {
        plan.expression = catalogueExpression(entry, tagName);
        if (plan.expression.empty())
            throw;  // neither the file nor the catalogue says what the key is
    }
    return plan;
}

RepairedTag rebuild(DbfTable& table, const TagPlan& plan) {
    // The FOR condition is compiled only when the plan has one; records that fail it get no key.
    Expression key = Expression::compile(plan.expression, table.layout());
    std::optional<Expression> condition;
    if (!plan.options.forExpression.empty())
        condition.emplace(Expression::compile(plan.options.forExpression, table.layout()));
    const std::uint32_t total = table.physicalCount();
    const auto k = static_cast<std::size_t>(key.keyLength());
    std::vector<std::uint8_t> keys;
    std::vector<std::uint32_t> recnos;
    keys.reserve(total * k);
    recnos.reserve(total);
    std::string bytes;
    for (std::uint32_t r = 1; r <= total; ++r) {
        if (!table.go(r)) throw DamagedFileError("Tabela " + table.tableName() + ": registro " + std::to_string(r) +
                                                 " ilegível");
        const std::uint8_t* record = table.rawRecord();
        if (condition && !condition->test(record)) continue;
        key.key(record, bytes);  // deleted records keep their keys
        keys.insert(keys.end(), bytes.begin(), bytes.end());
        recnos.push_back(r);
    }
    // Built beside the old file and renamed over it: a failure leaves the old file as it was.
    std::filesystem::path temporary = plan.file;
    // The temporary file shares the folder, so CODIGO.cdx is built as ~CODIGO.cdx.tmp and the
    // rename stays within one folder.
    temporary.replace_filename("~" + plan.file.filename().string() + ".tmp");
    RepairedTag done{plan.name, plan.file, 0};
    try {
        auto built = CdxTag::buildFromFlatKeys(temporary, plan.name, key.text(), key.keyLength(), key.padByte(),
                                               std::move(keys), std::move(recnos), true, plan.options);
        // The keys are counted and the built tag released before the file is renamed into place.
        done.keys = built->entries().size();
        built.reset();
        std::filesystem::rename(temporary, plan.file);
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(temporary, ec);
        throw;
    }
    return done;
}

}  // namespace

std::vector<RepairedTag> repairTags(const std::filesystem::path& folder, std::string_view tableName,
                                    const std::vector<std::string>& tagNames) {
    const CatalogueTable* entry = findCatalogueTable(tableName);
    DbfTable table;
    // Without a catalogue entry the table is opened with code page 850.
    table.open(folder, tableName, OpenMode::Exclusive, entry ? entry->codePage : CodePage::Cp850);
    std::vector<std::string> names;
    // Names given by the caller go through bareTagName, which throws on a bad name before anything
    // is built; without names, only catalogue tags whose files exist are rebuilt.
    if (!tagNames.empty()) {
        for (const auto& name : tagNames) names.push_back(bareTagName(name));
    } else if (entry) {
        for (const auto& tag : entry->tags)
            if (findFileNoCase(folder, tag.name + ".cdx")) names.push_back(tag.name);
    }
    if (names.empty())
        throw StoreError("Nenhum índice conhecido da tabela " + table.tableName() +
                         " a refazer; informe as tags (dbftool repair PASTA TABELA TAG...)");
    // Every tag is read and its expressions compiled before the first file is rewritten.
    std::vector<TagPlan> plans;
    for (const auto& name : names) {
        plans.push_back(planFor(table, entry, name));
        // The compiled result is discarded; compiling here only makes a bad expression throw
        // before any file changes.
        Expression::compile(plans.back().expression, table.layout());
    }
    std::vector<RepairedTag> repaired;
    // Tags are rebuilt in order, so a failure on a later tag leaves the earlier ones already
    // rebuilt.
    for (const auto& plan : plans) repaired.push_back(rebuild(table, plan));
    return repaired;
}

}  // namespace store
