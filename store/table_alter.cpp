/*
 * Adds fields to an existing table by writing a new table beside it and renaming it over the old
 * one. addFields first reads the structural-index flag through a shared open, then opens the table
 * exclusively, collects the tags to rebuild and checks the new fields. TableCreator then writes an
 * empty table with the old fields followed by the new ones, and copyRecords fills it with every
 * physical record. After the rename the old table is closed and reopened so each tag can be
 * recreated from its expression; a failure before the rename removes the temporary file.
 */
#include "store/table_alter.h"

#include <cstring>
#include <system_error>
#include <utility>

#include "store/cdx_tag.h"
#include "store/dbf_header.h"
#include "store/dbf_table.h"
#include "store/errors.h"
#include "store/field_codec.h"
#include "store/os_file.h"
#include "store/text.h"

namespace fs = std::filesystem;

namespace store {

namespace {

// Records collect in a buffer that is written once it reaches 1 MiB, so the copy makes few writes
// without holding the whole table in memory.
constexpr std::size_t kWriteChunk = 1u << 20;

// Only the structural-index bit of the header flags is returned, so the caller can write it back
// into the new file; zero means nothing is written back.
std::uint8_t structuralFlag(const fs::path& table, CodePage fallback) {
    OsFile file;
    file.open(table, OsFile::Share::Shared, false);
    return readDbfHeader(file, fallback).flags & kStructuralIndexFlag;
}

// Key expressions of the tags to rebuild, refusing those the rebuild cannot keep.
std::vector<std::pair<std::string, std::string>> tagsToRebuild(DbfTable& source,
                                                                const std::vector<std::string>& tagNames) {
    // A tag that fails to open is skipped without error, so it is left out of the tags collected
    // below.
    for (const auto& tagName : tagNames) {
        try {
            source.openTag(tagName);
        } catch (const StoreError&) {
        }
    }
    std::vector<std::pair<std::string, std::string>> tags;
    for (const auto& tagName : source.openTagNames()) {
        CdxTag* tag = source.tag(tagName);
        if (!tag) continue;
        // A FOR condition is refused because only the key expression is carried over to createTag
        // after the rebuild.
        if (!tag->forExpressionText().empty())
            throw StoreError("a tag " + tagName + " tem condição FOR e não pode ser refeita");
        tags.emplace_back(tagName, tag->expressionText());
    }
    return tags;
}

// Every record of source, widened with blanks to the new record length, into the new file.
void copyRecords(DbfTable& source, OsFile& out) {
    // These counts come from the header TableCreator just wrote, so recordLength is the new, wider
    // length; the new fields are only appended, so it is never smaller.
    const DbfCounts counts = readDbfCounts(out);
    const std::uint32_t oldLength = std::uint32_t(source.layout().recordLength);
    if (counts.recordLength < oldLength) throw StoreError("registro novo menor que o antigo");
    const std::uint32_t physical = source.physicalCount();
    std::vector<std::uint8_t> chunk;
    std::uint64_t offset = counts.headerLength;
    // Every physical record is copied, deleted ones included with their deletion byte, so record
    // numbers stay the same. With an old length of 51 and a new one of 61, each record takes 61
    // bytes: its first 51 are copied and the last 10 stay blank.
    for (std::uint32_t r = 1; r <= physical; ++r) {
        if (!source.go(r)) throw StoreError("registro ilegível " + std::to_string(r));
        const std::size_t at = chunk.size();
        chunk.resize(at + counts.recordLength, ' ');
        std::memcpy(chunk.data() + at, source.rawRecord(), oldLength);
        if (chunk.size() >= kWriteChunk) {
            out.writeAt(offset, chunk.data(), chunk.size());
            offset += chunk.size();
            chunk.clear();
        }
    }
    // The end-of-file byte follows the last record, and the record count at header offset 4
    // becomes physical (little-endian, 32 bits), replacing the count of the empty table just
    // created.
    chunk.push_back(codec::kEndOfFile);
    out.writeAt(offset, chunk.data(), chunk.size());
    std::uint8_t count[4];
    codec::putLe32(count, physical);
    out.writeAt(4, count, sizeof count);
}

}  // namespace

void addFields(const fs::path& table, const std::vector<FieldDef>& fields, const std::vector<std::string>& tagNames,
               CodePage fallback) {
    const fs::path folder = table.parent_path();
    const std::uint8_t flags = structuralFlag(table, fallback);
    DbfTable source;
    source.open(folder, table.filename().string(), OpenMode::Exclusive, fallback);
    const auto tags = tagsToRebuild(source, tagNames);

    const auto& existing = source.fields();
    // Memo, general and picture fields make the table refused before anything is written.
    for (const auto& field : existing)
        if (field.type == 'M' || field.type == 'G' || field.type == 'P')
            throw StoreError("tabelas com campos memo não são alteradas: " + table.string());
    // Field names are compared without regard to case, so adding "codigo" to a table with CODIGO
    // is refused.
    for (const auto& added : fields)
        for (const auto& field : existing)
            if (equalsNoCase(field.name, added.name))
                throw StoreError("o campo " + added.name + " já existe em " + source.tableName());

    TableCreator creator;
    // The creator must be told the total count first; it refuses more fields than that, and
    // execute refuses fewer.
    if (!creator.begin(2, int(existing.size() + fields.size()))) throw StoreError(creator.lastError());
    for (const auto* list : {&existing, &fields})
        for (const auto& field : *list)
            if (!creator.addField(field.name, field.type, field.width, field.decimals))
                throw StoreError(creator.lastError());

    // The temporary table sits in the same folder, so ITENS.DBF is written as ~ITENS_alter.dbf and
    // the rename stays within one folder.
    const std::string temporaryName = "~" + table.stem().string() + "_alter";
    const fs::path temporary = folder / (temporaryName + ".dbf");
    try {
        if (!creator.execute(folder, temporaryName, source.codePage())) throw StoreError(creator.lastError());
        OsFile out;
        out.open(temporary, OsFile::Share::Exclusive, true);
        copyRecords(source, out);
        // The flag goes in after the copy, straight into the flags byte of the new header.
        if (flags) out.writeAt(kFlagsOffset, &flags, 1);
        out.close();
        fs::rename(temporary, table);
    } catch (...) {
        std::error_code ec;
        fs::remove(temporary, ec);
        throw;
    }
    // The old table is closed only after the rename.
    source.close();

    DbfTable rebuilt;
    // Reopened exclusively with the new layout so the tags are built over the widened records.
    rebuilt.open(folder, table.filename().string(), OpenMode::Exclusive, fallback);
    for (const auto& [tagName, expression] : tags) rebuilt.createTag(tagName, expression);
    rebuilt.close();
}

}  // namespace store
