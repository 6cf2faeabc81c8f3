#pragma once
// A file opened for positioned reads and writes, with the locks the ERP's engine understands:
// open-mode locks (flock: shared for a shared open, exclusive for an exclusive open or a creation)
// and byte-range locks (open-file-description locks where the system has them, fcntl otherwise;
// LockFileEx on Windows), which exclude other processes and other opens of this process alike.
// On Windows the open-mode locks are the share modes of CreateFileW, as the ERP opens its files:
// a shared open lets others read and write, an exclusive open or a creation lets nobody in.
#include <cstdint>
#include <filesystem>
#include <string>

#include "store/file_mapping.h"

namespace store {

class OsFile {
public:
    enum class Share { Shared, Exclusive };

    OsFile() = default;
    ~OsFile();
    OsFile(const OsFile&) = delete;
    OsFile& operator=(const OsFile&) = delete;
    OsFile(OsFile&& other) noexcept;
    OsFile& operator=(OsFile&& other) noexcept;

    // Opens read/write (read-only when the file is read-only and writable is false).
    // Throws StoreError (missing), LockedError (share mode refused).
    void open(const std::filesystem::path& file, Share share, bool writable = true);
    // Creates or truncates, holding the file exclusively.
    void create(const std::filesystem::path& file);
    void close();
    bool isOpen() const;
    bool writable() const { return writable_; }
    const std::filesystem::path& path() const { return path_; }
    // Reads come from a mapping of the file (no system call) rather than through the file.
    bool mapped() const { return mapping_.on(); }

    std::uint64_t size() const;
    // Reads up to n bytes at offset; returns the count read (short at the end of the file).
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t n) const;
    void writeAt(std::uint64_t offset, const void* buffer, std::size_t n);
    // The same for a few bytes rewritten on every change (a record count, a change counter):
    // through the mapping when the file has one, where a page stored to again and again costs
    // no system call. Ordered after every writeAt before it, as seen by other processes.
    void rewriteAt(std::uint64_t offset, const void* buffer, std::size_t n);
    void truncate(std::uint64_t size);

    // Byte-range locks. tryLock returns false when another holder has the range; lock waits
    // up to timeoutMs (then false). exclusive=false takes a read (shared) lock.
    bool tryLock(std::uint64_t offset, std::uint64_t length, bool exclusive = true);
    bool lock(std::uint64_t offset, std::uint64_t length, bool exclusive = true, int timeoutMs = 5000);
    void unlock(std::uint64_t offset, std::uint64_t length);

private:
#ifdef _WIN32
    void* handle_ = nullptr;  // the HANDLE; null when closed
#else
    int fd_ = -1;
#endif
    bool writable_ = false;
    std::filesystem::path path_;
    mutable FileMapping mapping_;  // reads served from memory where the file system allows
};

#ifdef _WIN32
inline bool OsFile::isOpen() const { return handle_ != nullptr; }
#else
inline bool OsFile::isOpen() const { return fd_ >= 0; }
#endif

}  // namespace store
