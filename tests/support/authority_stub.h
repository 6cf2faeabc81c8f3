#pragma once
// The stand-in tax authority for tests: a sample company written with --authority (test CA,
// server certificate, company PKCS#12, nfeConfig.ini) and the authority-stub program running on
// 127.0.0.1, whose one line per request the test reads back.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_authority {

namespace fs = std::filesystem;

inline std::string eventPath() { return "/NFeRecepcaoEvento4/NFeRecepcaoEvento4.asmx"; }
inline std::string urlFor(int port) { return "https://127.0.0.1:" + std::to_string(port) + eventPath(); }
inline std::string distributionPath() { return "/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx"; }

// A port that was free a moment ago on 127.0.0.1.
inline int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Runs a shell command; its standard output (standard error too when asked).
inline std::string run(const std::string& command, int* status = nullptr) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("popen: " + command);
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    const int rc = ::pclose(pipe);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return output;
}

inline std::string shellQuoted(const fs::path& path) { return "'" + path.string() + "'"; }

struct SampleCompany {
    fs::path folder;        // the drive: QAP under it, authority/ beside it
    fs::path company;       // QAP/FIRMA001
    fs::path authority;     // ca.pem, server.pem, server-key.pem
    std::string password;   // the certificate's test password, as sample-company printed it
    std::string serial;
    std::string output;     // everything sample-company printed
};

inline SampleCompany writeSampleCompany(const fs::path& folder, const std::string& url) {
    SampleCompany sample{folder, folder / "QAP" / "FIRMA001", folder / "authority", {}, {}, {}};
    int status = 0;
    sample.output = run(std::string(NOTADESK_BIN_DIR) + "/sample-company " + shellQuoted(folder) + " --authority '" + url + "'",
                        &status);
    if (status != 0) throw std::runtime_error("sample-company failed: " + sample.output);
    const auto valueAfter = [&](const std::string& label) {
        const auto at = sample.output.find(label);
        if (at == std::string::npos) throw std::runtime_error("no '" + label + "' in: " + sample.output);
        const auto start = at + label.size();
        return sample.output.substr(start, sample.output.find_first_of(")\n", start) - start);
    };
    sample.password = valueAfter("Senha de teste do certificado: ");
    sample.serial = valueAfter("(série ");
    return sample;
}

// authority-stub running until destroyed.
class Stub {
public:
    // extra: more options for authority-stub (e.g. {"--repeat-window-ms", "5000"}).
    Stub(const fs::path& authorityFolder, int answer, int port = 0, std::vector<std::string> extra = {}) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::close(fds[1]);
            const std::string program = std::string(NOTADESK_BIN_DIR) + "/authority-stub";
            const std::string folder = authorityFolder.string();
            const std::string portText = std::to_string(port);
            const std::string answerText = std::to_string(answer);
            std::vector<std::string> args = {program, folder, "--port", portText, "--answer", answerText, "--schemas",
                                             NOTADESK_SHARED_DIR "/nfe-schemas/Evento_ManifestaDest_PL_v1.01",
                                             "--dist-schemas", NOTADESK_SHARED_DIR "/nfe-schemas/DistDFe_v1.01"};
            args.insert(args.end(), extra.begin(), extra.end());
            std::vector<char*> argv;
            for (auto& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        out_ = fds[0];
        const std::string first = nextLine(10000);
        const auto colon = first.find("127.0.0.1:");
        if (colon == std::string::npos) throw std::runtime_error("authority-stub did not start: " + first);
        port_ = std::stoi(first.substr(colon + 10));
    }
    ~Stub() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        ::close(out_);
    }
    Stub(const Stub&) = delete;
    Stub& operator=(const Stub&) = delete;

    int port() const { return port_; }
    std::string url() const { return urlFor(port_); }
    std::string distributionUrl() const { return "https://127.0.0.1:" + std::to_string(port_) + distributionPath(); }

    // The stub's next printed line; empty when none came in time.
    std::string nextLine(int timeoutMs = 5000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return {};
            pollfd wait{out_, POLLIN, 0};
            if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) return {};
            char buffer[1024];
            const ssize_t got = ::read(out_, buffer, sizeof buffer);
            if (got <= 0) return {};
            pending_.append(buffer, static_cast<std::size_t>(got));
        }
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int port_ = 0;
    std::string pending_;
};

}  // namespace test_authority
