#pragma once
// A byte-range lock held by an object: released when the object goes (or on release()), so no
// path out of a change, thrown or returned, can leave a lock behind for the other stations.
#include <cstdint>
#include <utility>

#include "store/os_file.h"

namespace store {

class RangeLock {
public:
    RangeLock() = default;
    ~RangeLock() { release(); }
    RangeLock(const RangeLock&) = delete;
    RangeLock& operator=(const RangeLock&) = delete;
    RangeLock(RangeLock&& other) noexcept
        : file_(std::exchange(other.file_, nullptr)), offset_(other.offset_), length_(other.length_) {}
    RangeLock& operator=(RangeLock&& other) noexcept {
        if (this != &other) {
            release();
            file_ = std::exchange(other.file_, nullptr);
            offset_ = other.offset_;
            length_ = other.length_;
        }
        return *this;
    }

    // Takes the range exclusively, waiting up to timeoutMs; false (nothing held) when another
    // holder keeps it. A lock held before is released first.
    bool acquire(OsFile& file, std::uint64_t offset, std::uint64_t length, int timeoutMs) {
        release();
        if (!file.lock(offset, length, true, timeoutMs)) return false;
        file_ = &file;
        offset_ = offset;
        length_ = length;
        return true;
    }

    void release() {
        if (!file_) return;
        OsFile* file = std::exchange(file_, nullptr);
        if (file->isOpen()) file->unlock(offset_, length_);
    }

    bool held() const { return file_ != nullptr; }

private:
    OsFile* file_ = nullptr;
    std::uint64_t offset_ = 0;
    std::uint64_t length_ = 0;
};

}  // namespace store
