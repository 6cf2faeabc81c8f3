#pragma once
// The few POSIX calls the shared test helpers use (scratch folders, environment variables),
// for the Windows build of the tests; it is included before every test source there. Tests
// that need fork, pipes or POSIX locks are not built for Windows (see scripts/test-windows.sh).
#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

// Replaces the trailing XXXXXX of pattern and creates that folder; nullptr when it cannot.
inline char* mkdtemp(char* pattern) {
    const std::size_t n = std::strlen(pattern);
    if (n < 6) return nullptr;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = n - 6; i < n; ++i) pattern[i] = kLetters[rd() % (sizeof kLetters - 1)];
        if (::CreateDirectoryA(pattern, nullptr)) return pattern;
        if (::GetLastError() != ERROR_ALREADY_EXISTS) return nullptr;
    }
    return nullptr;
}

inline int setenv(const char* name, const char* value, int) { return ::_putenv_s(name, value); }
// A path's c_str() is UTF-16 there.
inline int setenv(const char* name, const wchar_t* value, int) {
    const std::wstring wide(name, name + std::strlen(name));
    return ::_wputenv_s(wide.c_str(), value);
}
inline int unsetenv(const char* name) { return ::_putenv_s(name, ""); }
#endif
