/*
 * Writes a file whole or not at all on POSIX. The bytes go to a hidden temporary name in the
 * target's folder, built from the process id and a per-process atomic counter so that concurrent
 * writers get different names. The write loop retries interrupted writes, then the file is
 * fsync'd, closed and renamed over the target. On any failure the temporary is unlinked and a
 * runtime_error carries the first error text.
 */
#include "store/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace store {

namespace fs = std::filesystem;

namespace {

std::string systemError(const std::string& what, const fs::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

void writeFileReplacing(const fs::path& target, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    const fs::path temporary =
        target.parent_path() / ("." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
                                std::to_string(counter++) + ".tmp");
    // O_EXCL makes creation fail rather than reuse a leftover file of the same name.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error(systemError("Não foi possível criar", temporary));
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    // The bytes reach the disk before the name does.
    if (ok && ::fsync(fd) != 0) ok = false;
    // The error text is taken before close(), which may change errno.
    const std::string failure = ok ? std::string() : systemError("Falha ao gravar", temporary);
    if (::close(fd) != 0 && ok) ok = false;
    if (!ok || ::rename(temporary.c_str(), target.c_str()) != 0) {
        const std::string message = failure.empty() ? systemError("Falha ao gravar", target) : failure;
        ::unlink(temporary.c_str());
        throw std::runtime_error(message);
    }
}

}  // namespace store
