#pragma once
// portal-stub running on 127.0.0.1 until destroyed, serving the NF-e files given; the test reads
// the lines it prints (one per request).
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/authority_stub.h"
#include "tests/support/child_program.h"

namespace test_portal {

class PortalStub {
public:
    explicit PortalStub(const std::vector<std::filesystem::path>& files) : program_(arguments(files)) {
        const std::string first = program_.nextLine(10000);
        const auto at = first.find("http://127.0.0.1:");
        if (at == std::string::npos) throw std::runtime_error("portal-stub did not start: " + first);
        address_ = first.substr(at);
    }

    const std::string& address() const { return address_; }

    // Every line printed so far (waiting a little for the last ones).
    std::vector<std::string> lines() {
        std::vector<std::string> all;
        for (std::string line = program_.nextLine(300); !line.empty(); line = program_.nextLine(300)) all.push_back(line);
        return all;
    }

private:
    static std::vector<std::string> arguments(const std::vector<std::filesystem::path>& files) {
        std::vector<std::string> args{std::string(NOTADESK_BIN_DIR) + "/portal-stub", "--port", "0"};
        for (const auto& f : files) args.push_back(f.string());
        return args;
    }

    fixture::ChildProgram program_;
    std::string address_;
};

// The environment a web engine needs to run in a test: off screen, without the sandbox a root
// build machine cannot give it, without GPU and background traffic.
inline std::string webEngineEnvironment() {
    return "QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 "
           "QTWEBENGINE_CHROMIUM_FLAGS='--disable-gpu --disable-background-networking --disable-component-update "
           "--disable-sync --no-first-run' QT_LOGGING_RULES='qt.webenginecontext.info=false' ";
}

}  // namespace test_portal
