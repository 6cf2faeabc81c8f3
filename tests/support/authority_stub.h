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

#include "tests/support/child_program.h"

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
    Stub(const fs::path& authorityFolder, int answer, int port = 0, std::vector<std::string> extra = {})
        : program_(arguments(authorityFolder, answer, port, std::move(extra))) {
        const std::string first = nextLine(10000);
        const auto colon = first.find("127.0.0.1:");
        if (colon == std::string::npos) throw std::runtime_error("authority-stub did not start: " + first);
        port_ = std::stoi(first.substr(colon + 10));
    }

    int port() const { return port_; }
    std::string url() const { return urlFor(port_); }
    std::string distributionUrl() const { return "https://127.0.0.1:" + std::to_string(port_) + distributionPath(); }

    // The stub's next printed line; empty when none came in time.
    std::string nextLine(int timeoutMs = 5000) { return program_.nextLine(timeoutMs); }

private:
    static std::vector<std::string> arguments(const fs::path& authorityFolder, int answer, int port,
                                              std::vector<std::string> extra) {
        std::vector<std::string> args = {std::string(NOTADESK_BIN_DIR) + "/authority-stub",
                                         authorityFolder.string(),
                                         "--port", std::to_string(port), "--answer", std::to_string(answer),
                                         "--schemas", NOTADESK_SHARED_DIR "/nfe-schemas/Evento_ManifestaDest_PL_v1.01",
                                         "--dist-schemas", NOTADESK_SHARED_DIR "/nfe-schemas/DistDFe_v1.01"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    fixture::ChildProgram program_;
    int port_ = 0;
};

}  // namespace test_authority
