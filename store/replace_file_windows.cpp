// writeFileReplacing on Windows: the same promise as on POSIX, with MoveFileExW, which replaces
// the target in one step (a plain rename refuses an existing target there).
#ifdef _WIN32

#include "store/replace_file.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>

namespace store {

namespace fs = std::filesystem;

namespace {

std::string failure(const std::string& what, const fs::path& path) {
    const std::u8string utf8 = path.u8string();
    return what + " " + std::string(utf8.begin(), utf8.end()) + ": erro " + std::to_string(::GetLastError()) +
           " do Windows";
}

}  // namespace

void writeFileReplacing(const fs::path& target, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    const fs::path temporary = target.parent_path() / (L"." + target.filename().wstring() + L"." +
                                                       std::to_wstring(::GetCurrentProcessId()) + L"." +
                                                       std::to_wstring(counter++) + L".tmp");
    HANDLE h = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error(failure("Não foi possível criar", temporary));
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        DWORD put = 0;
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        if (!::WriteFile(h, bytes.data() + done, want, &put, nullptr) || put == 0) ok = false;
        else done += put;
    }
    // The bytes reach the disk before the name does.
    if (ok && !::FlushFileBuffers(h)) ok = false;
    const std::string message = ok ? std::string() : failure("Falha ao gravar", temporary);
    ::CloseHandle(h);
    if (!ok || !::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const std::string shown = message.empty() ? failure("Falha ao gravar", target) : message;
        ::DeleteFileW(temporary.c_str());
        throw std::runtime_error(shown);
    }
}

}  // namespace store

#endif  // _WIN32
