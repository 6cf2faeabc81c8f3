#include "entry_import/archive_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace entry_import {

namespace fs = std::filesystem;

bool isAccessKey(std::string_view key) {
    return key.size() == 44 && std::all_of(key.begin(), key.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

fs::path fileNamedAfterKey(const fs::path& folder, std::string_view key) {
    if (!isAccessKey(key)) throw InvalidKeyError(std::string(kMsgChaveInvalida) + std::string(key));
    return folder / (std::string(key) + ".xml");
}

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
    const std::string failure = ok ? std::string() : systemError("Falha ao gravar", temporary);
    if (::close(fd) != 0 && ok) ok = false;
    if (!ok || ::rename(temporary.c_str(), target.c_str()) != 0) {
        const std::string message = failure.empty() ? systemError("Falha ao gravar", target) : failure;
        ::unlink(temporary.c_str());
        throw std::runtime_error(message);
    }
}

void copyFileReplacing(const fs::path& source, const fs::path& target) {
    std::ifstream in(source, std::ios::binary);
    if (!in) throw std::runtime_error(systemError("Não foi possível ler", source));
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) throw std::runtime_error(systemError("Não foi possível ler", source));
    writeFileReplacing(target, bytes.str());
}

}  // namespace entry_import
