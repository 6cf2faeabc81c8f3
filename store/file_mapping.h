#pragma once
// A shared memory mapping of an open file, through which OsFile serves reads, and rewrites of a
// few bytes that change on every write (a table's record count, an index's change counter),
// without a system call each.
//
// Only on local file systems: there every process reads and writes the one page cache, so a
// mapping sees another program's pwrite at once and its stores are what the other program's
// next pread returns. Network file systems cache per client and write mappings back late, so
// files there are always read and written through the file.
//
// Bytes are served only within the length known to be in the file (what we read or wrote);
// anything else goes through the file. A file another program cuts short under the mapping
// makes the copy fault: the fault is caught, the mapping dropped and the caller falls back to
// the file, which reports the short file as it always did.
#include <cstddef>
#include <cstdint>
#ifdef _WIN32
#include <filesystem>
#endif

namespace store {

class FileMapping {
public:
    FileMapping() = default;
    ~FileMapping();
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;
    FileMapping(FileMapping&& other) noexcept;
    FileMapping& operator=(FileMapping&& other) noexcept;

    // Maps fd when mapping is enabled and the file lies on a local file system; otherwise the
    // mapping stays off and every call below answers false.
#ifdef _WIN32
    // file is the HANDLE; path tells a network file (a UNC name or a remote drive).
    void attach(void* file, const std::filesystem::path& path, bool writable, std::uint64_t size);
#else
    void attach(int fd, bool writable, std::uint64_t size);
#endif
    void detach();
    bool on() const { return base_ != nullptr; }

    // Copies [offset, offset + n) out of / into the mapping. False when the range is not known
    // to be in the file or the file was cut short under us: use the file instead.
    bool read(std::uint64_t offset, void* out, std::size_t n);
    bool write(std::uint64_t offset, const void* in, std::size_t n);

    // The file holds at least `end` bytes (they were just read or written through the file).
    void holds(std::uint64_t end);
    // The file was cut to `size` bytes by us.
    void truncated(std::uint64_t size);

private:
    bool grow(std::uint64_t end);

#ifdef _WIN32
    // A view cannot reach past the end of the file (a writable one would grow the file), so
    // the view covers what the file held when it was made and is made again, larger, when a
    // read needs bytes the file has gained since.
    bool remap(std::uint64_t size);
    void* file_ = nullptr;
    std::uint64_t fileEnd_ = 0;  // bytes known to be in the file, mapped or not
#endif
    bool writable_ = false;
    unsigned char* base_ = nullptr;
    std::uint64_t length_ = 0;  // bytes of address space mapped (may pass the end of the file)
    std::uint64_t known_ = 0;   // bytes known to be in the file
};

// Mapping is on unless NOTADESK_FILE_MAPPING=0; tests switch it to cover both paths.
// Applies to files opened afterwards.
void setFileMappingEnabled(bool enabled);
bool fileMappingEnabled();

}  // namespace store
