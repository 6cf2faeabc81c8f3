#pragma once
// A table object of the data module: a DBF table with the folder and file it points at, the
// tag files opened with it, the code page of its character data and an optional before-post
// step (the user stamp). The object lives for the run; the table is opened and closed on it.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/dbf_table.h"

namespace startup {

class TableObject {
public:
    TableObject(std::string objectName, std::string fileName, store::CodePage codePage = store::CodePage::Cp850);

    const std::string& objectName() const { return objectName_; }
    const std::filesystem::path& folder() const { return folder_; }
    const std::string& fileName() const { return fileName_; }
    const std::vector<std::string>& tagFiles() const { return tagFiles_; }
    store::CodePage codePage() const { return codePage_; }

    void setFolder(std::filesystem::path folder) { folder_ = std::move(folder); }
    void setFileName(std::string fileName) { fileName_ = std::move(fileName); }
    void setTagFiles(std::vector<std::string> tags) { tagFiles_ = std::move(tags); }
    void clearTagFiles() { tagFiles_.clear(); }
    void setCodePage(store::CodePage page) { codePage_ = page; }
    void setBeforePost(std::function<void(store::DbfTable&)> step) { beforePost_ = std::move(step); }

    // Opens the table and each of its tag files that exists (a tag that could not be built is
    // simply not there: the table is used without it). Opening an open table does nothing.
    void open(store::OpenMode mode = store::OpenMode::Shared);
    void close();
    bool isOpen() const { return table_.isOpen(); }
    // Whether the table file exists (matched without regard to case).
    bool exists() const;

    store::DbfTable& table() { return table_; }
    store::DbfTable* operator->() { return &table_; }

    // Runs the before-post step, then posts.
    void post();

private:
    std::string objectName_;
    std::string fileName_;
    std::filesystem::path folder_;
    std::vector<std::string> tagFiles_;
    store::CodePage codePage_;
    std::function<void(store::DbfTable&)> beforePost_;
    store::DbfTable table_;
};

}  // namespace startup
