/*
 * Holds one DbfTable with the folder, file name, tag files, code page and before-post hook it is
 * opened with. open finds files without regard to case and attaches only the tag files present on
 * disk.
 */
#include "startup/table_object.h"

namespace startup {

TableObject::TableObject(std::string objectName, std::string fileName, store::CodePage codePage)
    : objectName_(std::move(objectName)), fileName_(std::move(fileName)), codePage_(codePage) {}

bool TableObject::exists() const {
    return store::findFileNoCase(folder_, fileName_, ".dbf").has_value();
}

void TableObject::open(store::OpenMode mode) {
    // A second open returns here and reopens neither the table nor its tags.
    if (table_.isOpen()) return;
    table_.open(folder_, fileName_, mode, codePage_);
    for (const std::string& tag : tagFiles_) {
        if (store::findFileNoCase(folder_, tag, ".cdx")) table_.openTag(tag);
    }
}

void TableObject::close() {
    if (table_.isOpen()) table_.close();
}

void TableObject::post() {
    // The hook runs first, so any field it sets is part of the record that post writes.
    if (beforePost_) beforePost_(table_);
    table_.post();
}

}  // namespace startup
