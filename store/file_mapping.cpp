#include "store/file_mapping.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include <sys/mman.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace store {

namespace {

std::atomic<int> mappingSwitch{-1};  // -1: not decided yet

bool decidedFromEnvironment() {
    const char* env = std::getenv("NOTADESK_FILE_MAPPING");
    return !(env && std::strcmp(env, "0") == 0);
}

// File systems whose processes share one page cache (see the header).
bool localFileSystem(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0xF2F52010:  // f2fs
    case 0x2FC12FC1:  // zfs
    case 0x794C7630:  // overlayfs (maps the file of the layer below)
        return true;
    default:
        return false;
    }
}

// ---- a copy that survives the file being cut short under the mapping ----------------------
// Touching a mapped page past the end of the file raises SIGBUS. The copy runs with a jump
// buffer armed; the handler jumps back to it, and a fault anywhere else ends the process as
// before.
thread_local sigjmp_buf* armedCopy = nullptr;
struct sigaction previousBusHandler {};

void onBusError(int sig, siginfo_t* info, void* context) {
    if (sigjmp_buf* env = armedCopy) {
        armedCopy = nullptr;
        siglongjmp(*env, 1);
    }
    if (previousBusHandler.sa_flags & SA_SIGINFO) {
        if (previousBusHandler.sa_sigaction) previousBusHandler.sa_sigaction(sig, info, context);
        return;
    }
    if (previousBusHandler.sa_handler == SIG_IGN) return;
    if (previousBusHandler.sa_handler != SIG_DFL && previousBusHandler.sa_handler != nullptr) {
        previousBusHandler.sa_handler(sig);
        return;
    }
    ::signal(SIGBUS, SIG_DFL);
    ::raise(SIGBUS);
}

void installBusHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_sigaction = onBusError;
        sa.sa_flags = SA_SIGINFO | SA_NODEFER;  // NODEFER: jumping out leaves SIGBUS unblocked
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGBUS, &sa, &previousBusHandler);
    });
}

bool guardedCopy(void* to, const void* from, std::size_t n) {
    sigjmp_buf env;
    if (sigsetjmp(env, 0) != 0) return false;  // 0: no signal mask saved, so no system call
    armedCopy = &env;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(to, from, n);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    armedCopy = nullptr;
    return true;
}

std::uint64_t reserveFor(std::uint64_t end) {
    // Room to grow: a table that gains records (or an index that gains pages) is remapped
    // only now and then.
    std::uint64_t want = end + end / 4 + (1u << 20);
    auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return (want + page - 1) / page * page;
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
    : writable_(std::exchange(other.writable_, false)),
      base_(std::exchange(other.base_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      known_(std::exchange(other.known_, 0)) {}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept {
    if (this != &other) {
        detach();
        writable_ = std::exchange(other.writable_, false);
        base_ = std::exchange(other.base_, nullptr);
        length_ = std::exchange(other.length_, 0);
        known_ = std::exchange(other.known_, 0);
    }
    return *this;
}

void FileMapping::attach(int fd, bool writable, std::uint64_t size) {
    detach();
    if (!fileMappingEnabled() || !localFileSystem(fd)) return;
    std::uint64_t length = reserveFor(size);
    void* p = ::mmap(nullptr, length, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return;  // reads simply go through the file
    installBusHandler();
    writable_ = writable;
    base_ = static_cast<unsigned char*>(p);
    length_ = length;
    known_ = size;
}

void FileMapping::detach() {
    if (base_) ::munmap(base_, length_);
    base_ = nullptr;
    length_ = known_ = 0;
}

bool FileMapping::grow(std::uint64_t end) {
    if (end <= length_) return true;
    std::uint64_t length = reserveFor(end);
    void* p = ::mremap(base_, length_, length, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) {
        detach();
        return false;
    }
    base_ = static_cast<unsigned char*>(p);
    length_ = length;
    return true;
}

void FileMapping::holds(std::uint64_t end) {
    if (!base_ || end <= known_) return;
    if (grow(end)) known_ = end;
}

void FileMapping::truncated(std::uint64_t size) {
    if (size < known_) known_ = size;
}

bool FileMapping::read(std::uint64_t offset, void* out, std::size_t n) {
    if (!base_ || offset + n > known_) return false;
    if (guardedCopy(out, base_ + offset, n)) {
        std::atomic_thread_fence(std::memory_order_acquire);
        return true;
    }
    detach();  // the file is shorter than we knew: from now on the file answers
    return false;
}

bool FileMapping::write(std::uint64_t offset, const void* in, std::size_t n) {
    if (!base_ || !writable_ || offset + n > known_) return false;
    std::atomic_thread_fence(std::memory_order_release);
    if (guardedCopy(base_ + offset, in, n)) return true;
    detach();
    return false;
}

}  // namespace store
