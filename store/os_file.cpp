#include "store/os_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store/errors.h"

namespace store {

namespace {

constexpr std::uint64_t kWritePiece = 4096;
constexpr std::size_t kMappedReadMax = 16 * 1024;

std::string describe(const std::filesystem::path& file, const char* what) {
    return std::string(what) + " '" + file.string() + "': " + std::strerror(errno);
}

// Byte-range lock through open-file-description locks where the kernel has them: they belong
// to the open, not to the process, so two opens of one file in this process exclude each other
// just as two processes do. Plain fcntl locks (per process) are the fallback.
int setLock(int fd, short type, std::uint64_t offset, std::uint64_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    fl.l_pid = 0;
#ifdef F_OFD_SETLK
    static bool ofdMissing = false;
    if (!ofdMissing) {
        int rc = ::fcntl(fd, F_OFD_SETLK, &fl);
        if (rc == 0 || errno != EINVAL) return rc;
        ofdMissing = true;
    }
#endif
    return ::fcntl(fd, F_SETLK, &fl);
}

// The whole-file share lock (LOCK_EX or LOCK_SH), without waiting. When it is refused fd is
// closed and the error thrown: LockedError while another process holds the file.
void takeShareLock(int fd, int how, const std::filesystem::path& file) {
    if (::flock(fd, how | LOCK_NB) == 0) return;
    int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) throw LockedError("Arquivo em uso por outro processo: '" + file.string() + "'");
    errno = err;
    throw StoreError(describe(file, "Não foi possível reservar"));
}

}  // namespace

OsFile::~OsFile() { close(); }

OsFile::OsFile(OsFile&& other) noexcept
    : fd_(other.fd_), writable_(other.writable_), path_(std::move(other.path_)), mapping_(std::move(other.mapping_)) {
    other.fd_ = -1;
    other.writable_ = false;
}

OsFile& OsFile::operator=(OsFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        writable_ = other.writable_;
        path_ = std::move(other.path_);
        mapping_ = std::move(other.mapping_);
        other.fd_ = -1;
        other.writable_ = false;
    }
    return *this;
}

void OsFile::open(const std::filesystem::path& file, Share share, bool writable) {
    close();
    int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    bool canWrite = true;
    if (fd < 0 && !writable && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        canWrite = false;
    }
    if (fd < 0) throw StoreError(describe(file, "Não foi possível abrir"));
    takeShareLock(fd, share == Share::Exclusive ? LOCK_EX : LOCK_SH, file);
    fd_ = fd;
    writable_ = canWrite;
    path_ = file;
    mapping_.attach(fd_, writable_, size());
}

void OsFile::create(const std::filesystem::path& file) {
    close();
    // Open without truncating first: only once the exclusive share lock is ours may the old
    // contents go, or a table another program has open would be cut under it.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) throw StoreError(describe(file, "Não foi possível criar"));
    takeShareLock(fd, LOCK_EX, file);
    if (::ftruncate(fd, 0) != 0) {
        int err = errno;
        ::close(fd);
        errno = err;
        throw StoreError(describe(file, "Não foi possível truncar"));
    }
    fd_ = fd;
    writable_ = true;
    path_ = file;
}

void OsFile::close() {
    mapping_.detach();
    if (fd_ >= 0) {
        ::close(fd_);  // drops the share lock and every byte-range lock of this open
        fd_ = -1;
    }
    writable_ = false;
}

std::uint64_t OsFile::size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw StoreError(describe(path_, "Não foi possível consultar"));
    return static_cast<std::uint64_t>(st.st_size);
}

std::size_t OsFile::readAt(std::uint64_t offset, void* buffer, std::size_t n) const {
    // Small reads (a header, a record, an index page) from memory; large blocks of a scan
    // through the file, which reads them ahead and keeps them out of this process's memory.
    if (n <= kMappedReadMax && mapping_.read(offset, buffer, n)) return n;
    auto* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw StoreError(describe(path_, "Erro de leitura em"));
        }
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    mapping_.holds(offset + done);
    return done;
}

void OsFile::writeAt(std::uint64_t offset, const void* buffer, std::size_t n) {
    if (!writable_) throw StoreError("Arquivo aberto somente para leitura: '" + path_.string() + "'");
    auto* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        // Never more than one 4 KiB page of the file per call. The kernel sizes page-cache
        // folios after the write that creates them, and a later 512-byte update inside a large
        // folio walks the whole folio: on ext4 it costs 8 us instead of 3, on every index page
        // and header we rewrite. Large files written in one go pay a little here instead.
        std::uint64_t at = offset + done;
        std::size_t piece = std::min<std::size_t>(n - done, kWritePiece - at % kWritePiece);
        ssize_t w = ::pwrite(fd_, p + done, piece, static_cast<off_t>(at));
        if (w < 0) {
            if (errno == EINTR) continue;
            throw StoreError(describe(path_, "Erro de gravação em"));
        }
        done += static_cast<std::size_t>(w);
    }
    mapping_.holds(offset + n);
}

void OsFile::rewriteAt(std::uint64_t offset, const void* buffer, std::size_t n) {
    // A read-only file has a read-only mapping, so writeAt refuses it as before.
    if (!mapping_.write(offset, buffer, n)) writeAt(offset, buffer, n);
}

void OsFile::truncate(std::uint64_t size) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
        throw StoreError(describe(path_, "Não foi possível truncar"));
    mapping_.truncated(size);
}

bool OsFile::tryLock(std::uint64_t offset, std::uint64_t length, bool exclusive) {
    if (setLock(fd_, exclusive ? F_WRLCK : F_RDLCK, offset, length) == 0) return true;
    if (errno == EAGAIN || errno == EACCES) return false;
    throw StoreError(describe(path_, "Não foi possível bloquear um trecho de"));
}

bool OsFile::lock(std::uint64_t offset, std::uint64_t length, bool exclusive, int timeoutMs) {
    if (tryLock(offset, length, exclusive)) return true;
    // Poll rather than block: a blocking wait cannot be given a deadline, and the holders
    // (an append, an index change) keep these locks for microseconds.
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
    if (fd_ < 0) return;
    setLock(fd_, F_UNLCK, offset, length);
}

}  // namespace store
