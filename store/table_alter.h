#pragma once
// Changes to the structure of a table that exists.
#include <filesystem>
#include <string>
#include <vector>

#include "store/codepage.h"
#include "store/field.h"

namespace store {

// Adds fields after the last one. The table is written anew beside the old one with every
// record (deleted ones too, so record numbers stay), put in its place in one rename, and the
// tags named are rebuilt from their own expressions; until the rename the old table is
// untouched. The structural-index flag survives, or the ERP would stop keeping that index.
// Needs exclusive use of the table (LockedError). A field that exists already, a memo table or
// a tag with a FOR condition is refused with a StoreError saying so; nothing is changed then.
void addFields(const std::filesystem::path& table, const std::vector<FieldDef>& fields,
               const std::vector<std::string>& tagNames, CodePage fallback);

}  // namespace store
