#pragma once
// Runs windows_station (station.cpp) or dbftool as another process, and the files the test and
// the station signal each other with.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace winstation {

namespace fs = std::filesystem;

inline fs::path binFolder() { return fs::path(NOTADESK_BIN_DIR); }

class Process {
public:
    // program: a path; args are quoted one by one.
    Process(const fs::path& program, const std::vector<std::wstring>& args) {
        std::wstring line = L"\"" + program.wstring() + L"\"";
        for (const auto& a : args) line += L" \"" + a + L"\"";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        std::vector<wchar_t> buffer(line.begin(), line.end());
        buffer.push_back(L'\0');
        if (!::CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &info_))
            throw std::runtime_error("CreateProcessW failed: " + std::to_string(::GetLastError()));
    }
    ~Process() {
        if (info_.hProcess) {
            if (::WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(info_.hProcess, 99);
            ::CloseHandle(info_.hProcess);
            ::CloseHandle(info_.hThread);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The exit code; -1 when it did not end within the time.
    int wait(int seconds = 120) {
        if (::WaitForSingleObject(info_.hProcess, static_cast<DWORD>(seconds) * 1000) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        ::GetExitCodeProcess(info_.hProcess, &code);
        return static_cast<int>(code);
    }

private:
    PROCESS_INFORMATION info_{};
};

inline std::unique_ptr<Process> station(const std::vector<std::wstring>& args) {
    return std::make_unique<Process>(binFolder() / "windows_station.exe", args);
}

inline void touch(const fs::path& file) { std::ofstream(file) << "1"; }

// Waits for a file the station creates; false after the time.
inline bool waitFor(const fs::path& file, int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace winstation
