// FileMapping on Windows: a view of a section made with CreateFileMappingW.
//
// Unlike a POSIX mapping, a section cannot reach past the end of the file (a writable one would
// make the file longer), and Windows refuses to cut a file short while any process has a view of
// it (ERROR_USER_MAPPED_FILE). So the view covers exactly the bytes the file held when it was
// made, a read of bytes the file gained since makes it again, and no copy can run past the end
// of the file: there is no fault to catch here, unlike on POSIX.
#ifdef _WIN32

#include "store/file_mapping.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace store {

namespace {

std::atomic<int> mappingSwitch{-1};  // -1: not decided yet

bool decidedFromEnvironment() {
    const char* env = std::getenv("NOTADESK_FILE_MAPPING");
    return !(env && std::strcmp(env, "0") == 0);
}

// Disks of this machine share one cache among all processes; a network share caches per client
// and writes views back late, so files there are read and written through the file.
bool localFile(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    const std::wstring name = (ec ? path : absolute).wstring();
    if (name.rfind(L"\\\\?\\UNC\\", 0) == 0) return false;
    if (name.rfind(L"\\\\", 0) == 0 && name.rfind(L"\\\\?\\", 0) != 0 && name.rfind(L"\\\\.\\", 0) != 0)
        return false;  // \\server\share\...
    wchar_t volume[MAX_PATH + 1] = {};
    if (!::GetVolumePathNameW(name.c_str(), volume, MAX_PATH)) return false;
    switch (::GetDriveTypeW(volume)) {
    case DRIVE_FIXED:
    case DRIVE_RAMDISK:
    case DRIVE_REMOVABLE:
        return true;
    default:  // DRIVE_REMOTE, a CD, or a drive Windows cannot tell
        return false;
    }
}

}  // namespace

void setFileMappingEnabled(bool enabled) { mappingSwitch = enabled ? 1 : 0; }

bool fileMappingEnabled() {
    int v = mappingSwitch.load();
    if (v < 0) {
        v = decidedFromEnvironment() ? 1 : 0;
        mappingSwitch = v;
    }
    return v == 1;
}

FileMapping::~FileMapping() { detach(); }

FileMapping::FileMapping(FileMapping&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      fileEnd_(std::exchange(other.fileEnd_, 0)),
      writable_(std::exchange(other.writable_, false)),
      base_(std::exchange(other.base_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      known_(std::exchange(other.known_, 0)) {}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept {
    if (this != &other) {
        detach();
        file_ = std::exchange(other.file_, nullptr);
        fileEnd_ = std::exchange(other.fileEnd_, 0);
        writable_ = std::exchange(other.writable_, false);
        base_ = std::exchange(other.base_, nullptr);
        length_ = std::exchange(other.length_, 0);
        known_ = std::exchange(other.known_, 0);
    }
    return *this;
}

void FileMapping::attach(void* file, const std::filesystem::path& path, bool writable, std::uint64_t size) {
    detach();
    if (!fileMappingEnabled() || !localFile(path)) return;
    file_ = file;
    writable_ = writable;
    fileEnd_ = size;
    if (size > 0) remap(size);  // an empty file has no section; the first read past it makes one
}

bool FileMapping::remap(std::uint64_t size) {
    if (base_) ::UnmapViewOfFile(base_);
    base_ = nullptr;
    length_ = known_ = 0;
    HANDLE section = ::CreateFileMappingW(static_cast<HANDLE>(file_), nullptr,
                                          writable_ ? PAGE_READWRITE : PAGE_READONLY,
                                          static_cast<DWORD>(size >> 32), static_cast<DWORD>(size), nullptr);
    if (!section) {
        detach();  // reads simply go through the file from now on
        return false;
    }
    void* view = ::MapViewOfFile(section, writable_ ? FILE_MAP_READ | FILE_MAP_WRITE : FILE_MAP_READ, 0, 0,
                                 static_cast<SIZE_T>(size));
    ::CloseHandle(section);  // the view keeps the section alive
    if (!view) {
        detach();
        return false;
    }
    base_ = static_cast<unsigned char*>(view);
    length_ = known_ = size;
    return true;
}

void FileMapping::detach() {
    if (base_) ::UnmapViewOfFile(base_);
    base_ = nullptr;
    file_ = nullptr;
    length_ = known_ = fileEnd_ = 0;
}

bool FileMapping::grow(std::uint64_t end) {
    if (end <= length_) return true;
    if (!file_ || end > fileEnd_) return false;
    return remap(fileEnd_);
}

void FileMapping::holds(std::uint64_t end) {
    if (file_ && end > fileEnd_) fileEnd_ = end;
}

void FileMapping::truncated(std::uint64_t size) {
    if (size < fileEnd_) fileEnd_ = size;
    if (size < length_ && base_) {
        ::UnmapViewOfFile(base_);
        base_ = nullptr;
        length_ = known_ = 0;
    }
}

bool FileMapping::read(std::uint64_t offset, void* out, std::size_t n) {
    if (!file_ || !grow(offset + n) || !base_) return false;
    std::memcpy(out, base_ + offset, n);
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
}

bool FileMapping::write(std::uint64_t offset, const void* in, std::size_t n) {
    if (!file_ || !writable_ || !grow(offset + n) || !base_) return false;
    std::atomic_thread_fence(std::memory_order_release);
    std::memcpy(base_ + offset, in, n);
    return true;
}

}  // namespace store

#endif  // _WIN32
