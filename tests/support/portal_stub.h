#pragma once
// portal-stub running on 127.0.0.1 until destroyed, serving the NF-e files given; the test reads
// the lines it prints (one per request).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/authority_stub.h"

namespace test_portal {

class PortalStub {
public:
    explicit PortalStub(const std::vector<std::filesystem::path>& files) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::close(fds[1]);
            const std::string program = std::string(NOTADESK_BIN_DIR) + "/portal-stub";
            std::vector<std::string> args{program, "--port", "0"};
            for (const auto& f : files) args.push_back(f.string());
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        out_ = fds[0];
        const std::string first = nextLine(10000);
        const auto at = first.find("http://127.0.0.1:");
        if (at == std::string::npos) throw std::runtime_error("portal-stub did not start: " + first);
        address_ = first.substr(at);
    }
    ~PortalStub() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        ::close(out_);
    }
    PortalStub(const PortalStub&) = delete;
    PortalStub& operator=(const PortalStub&) = delete;

    const std::string& address() const { return address_; }

    // Every line printed so far (waiting a little for the last ones).
    std::vector<std::string> lines() {
        std::vector<std::string> all;
        for (std::string line = nextLine(300); !line.empty(); line = nextLine(300)) all.push_back(line);
        return all;
    }

private:
    std::string nextLine(int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return {};
            pollfd wait{out_, POLLIN, 0};
            if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) return {};
            char buffer[1024];
            const ssize_t got = ::read(out_, buffer, sizeof buffer);
            if (got <= 0) return {};
            pending_.append(buffer, static_cast<std::size_t>(got));
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string address_;
    std::string pending_;
};

// The environment a web engine needs to run in a test: off screen, without the sandbox a root
// build machine cannot give it, without GPU and background traffic.
inline std::string webEngineEnvironment() {
    return "QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 "
           "QTWEBENGINE_CHROMIUM_FLAGS='--disable-gpu --disable-background-networking --disable-component-update "
           "--disable-sync --no-first-run' QT_LOGGING_RULES='qt.webenginecontext.info=false' ";
}

}  // namespace test_portal
