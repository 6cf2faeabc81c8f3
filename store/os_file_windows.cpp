// OsFile on Windows. The ERP opens its tables with share modes (a shared open lets others read
// and write; an exclusive one lets nobody else open the file) and locks records with LockFileEx
// at the same offsets as the POSIX build; the offsets themselves live with the table and the
// index, not here. File names go to the system in UTF-16, as the path holds them.
#ifdef _WIN32

#include "store/os_file.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "store/errors.h"

namespace store {

namespace {

constexpr std::size_t kMappedReadMax = 16 * 1024;
constexpr DWORD kMaxPiece = 1u << 30;  // ReadFile and WriteFile take a 32-bit count

HANDLE native(void* h) { return static_cast<HANDLE>(h); }

std::string shown(const std::filesystem::path& file) {
    const std::u8string utf8 = file.u8string();
    return std::string(utf8.begin(), utf8.end());
}

std::string systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                   FORMAT_MESSAGE_IGNORE_INSERTS,
                               nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (n && text) {
        int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
        out.resize(static_cast<std::size_t>(bytes));
        ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), out.data(), bytes, nullptr, nullptr);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    }
    if (text) ::LocalFree(text);
    return out.empty() ? "erro " + std::to_string(code) + " do Windows" : out;
}

std::string describe(const std::filesystem::path& file, const char* what, DWORD code = ::GetLastError()) {
    return std::string(what) + " '" + shown(file) + "': " + systemMessage(code);
}

OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED ov{};
    ov.Offset = static_cast<DWORD>(offset);
    ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return ov;
}

bool refusedByShareMode(DWORD code) { return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION; }

// Opens with the share mode; throws LockedError when another open's share mode refuses ours.
HANDLE openHandle(const std::filesystem::path& file, DWORD access, DWORD share, DWORD disposition,
                  const char* what) {
    HANDLE h = ::CreateFileW(file.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    DWORD code = ::GetLastError();
    if (refusedByShareMode(code)) throw LockedError("Arquivo em uso por outro processo: '" + shown(file) + "'");
    ::SetLastError(code);
    return INVALID_HANDLE_VALUE;
}

}  // namespace

OsFile::~OsFile() { close(); }

OsFile::OsFile(OsFile&& other) noexcept
    : handle_(other.handle_), writable_(other.writable_), path_(std::move(other.path_)), mapping_(std::move(other.mapping_)) {
    other.handle_ = nullptr;
    other.writable_ = false;
}

OsFile& OsFile::operator=(OsFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        writable_ = other.writable_;
        path_ = std::move(other.path_);
        mapping_ = std::move(other.mapping_);
        other.handle_ = nullptr;
        other.writable_ = false;
    }
    return *this;
}

void OsFile::open(const std::filesystem::path& file, Share share, bool writable) {
    close();
    // Shared: others may read and write (the ERP's shared USE); exclusive: nobody else may open.
    const DWORD shareMode = share == Share::Exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE h = openHandle(file, GENERIC_READ | GENERIC_WRITE, shareMode, OPEN_EXISTING, "Não foi possível abrir");
    bool canWrite = true;
    if (h == INVALID_HANDLE_VALUE && !writable && ::GetLastError() == ERROR_ACCESS_DENIED) {
        h = openHandle(file, GENERIC_READ, shareMode, OPEN_EXISTING, "Não foi possível abrir");
        canWrite = false;
    }
    if (h == INVALID_HANDLE_VALUE) throw StoreError(describe(file, "Não foi possível abrir"));
    handle_ = h;
    writable_ = canWrite;
    path_ = file;
    mapping_.attach(handle_, path_, writable_, size());
}

void OsFile::create(const std::filesystem::path& file) {
    close();
    // Opened without truncating and with no sharing: only once nobody else has the file may the
    // old contents go, or a table another program has open would be cut under it.
    HANDLE h = openHandle(file, GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS, "Não foi possível criar");
    if (h == INVALID_HANDLE_VALUE) throw StoreError(describe(file, "Não foi possível criar"));
    FILE_END_OF_FILE_INFO end{};
    if (!::SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end)) {
        DWORD code = ::GetLastError();
        ::CloseHandle(h);
        throw StoreError(describe(file, "Não foi possível truncar", code));
    }
    handle_ = h;
    writable_ = true;
    path_ = file;
}

void OsFile::close() {
    mapping_.detach();
    if (handle_) {
        ::CloseHandle(native(handle_));  // drops the share mode and every byte-range lock of this open
        handle_ = nullptr;
    }
    writable_ = false;
}

std::uint64_t OsFile::size() const {
    LARGE_INTEGER n{};
    if (!::GetFileSizeEx(native(handle_), &n)) throw StoreError(describe(path_, "Não foi possível consultar"));
    return static_cast<std::uint64_t>(n.QuadPart);
}

std::size_t OsFile::readAt(std::uint64_t offset, void* buffer, std::size_t n) const {
    if (n <= kMappedReadMax && mapping_.read(offset, buffer, n)) return n;
    auto* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        OVERLAPPED ov = at(offset + done);
        DWORD got = 0;
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - done, kMaxPiece));
        if (!::ReadFile(native(handle_), p + done, want, &got, &ov)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            throw StoreError(describe(path_, "Erro de leitura em"));
        }
        if (got == 0) break;
        done += got;
    }
    mapping_.holds(offset + done);
    return done;
}

void OsFile::writeAt(std::uint64_t offset, const void* buffer, std::size_t n) {
    if (!writable_) throw StoreError("Arquivo aberto somente para leitura: '" + shown(path_) + "'");
    auto* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        OVERLAPPED ov = at(offset + done);
        DWORD put = 0;
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - done, kMaxPiece));
        if (!::WriteFile(native(handle_), p + done, want, &put, &ov) || put == 0)
            throw StoreError(describe(path_, "Erro de gravação em"));
        done += put;
    }
    mapping_.holds(offset + n);
}

void OsFile::rewriteAt(std::uint64_t offset, const void* buffer, std::size_t n) {
    if (!mapping_.write(offset, buffer, n)) writeAt(offset, buffer, n);
}

void OsFile::truncate(std::uint64_t size) {
    // Windows refuses to cut a file that has a view (ours included): drop it first.
    mapping_.detach();
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFileInformationByHandle(native(handle_), FileEndOfFileInfo, &end, sizeof end))
        throw StoreError(describe(path_, "Não foi possível truncar"));
    mapping_.attach(handle_, path_, writable_, size);
}

bool OsFile::tryLock(std::uint64_t offset, std::uint64_t length, bool exclusive) {
    OVERLAPPED ov = at(offset);
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (::LockFileEx(native(handle_), flags, 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32), &ov))
        return true;
    DWORD code = ::GetLastError();
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return false;
    throw StoreError(describe(path_, "Não foi possível bloquear um trecho de", code));
}

bool OsFile::lock(std::uint64_t offset, std::uint64_t length, bool exclusive, int timeoutMs) {
    if (tryLock(offset, length, exclusive)) return true;
    // Poll rather than block, as on POSIX: a blocking LockFileEx cannot be given a deadline.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto pause = std::chrono::microseconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(pause);
        if (tryLock(offset, length, exclusive)) return true;
        if (pause < std::chrono::microseconds(2000)) pause *= 2;
    }
    return false;
}

void OsFile::unlock(std::uint64_t offset, std::uint64_t length) {
    if (!handle_) return;
    OVERLAPPED ov = at(offset);
    ::UnlockFileEx(native(handle_), 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32), &ov);
}

}  // namespace store

#endif  // _WIN32
