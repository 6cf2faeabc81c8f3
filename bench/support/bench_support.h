#pragma once
// What the benchmarks on the large sample company share: a ui port that shows nothing, the
// company's folder from the command line, and the process's memory figures.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "ui/ui_port.h"

namespace bench {

// A ui port without a screen: every question gets `answer`; messages go to standard error only
// when `echoMessages` (a benchmark that may meet a refusal wants to see it).
struct SilentPort : ui::UiPort {
    explicit SilentPort(bool answer = false, bool echoMessages = false)
        : answer_(answer), echoMessages_(echoMessages) {}

    void message(ui::MessageKind, std::string_view, std::string_view text) override {
        if (echoMessages_) std::cerr << "mensagem: " << text << "\n";
    }
    bool question(std::string_view, std::string_view) override { return answer_; }
    std::optional<std::string> chooseFile(std::string_view, std::string_view, std::string_view) override {
        return std::nullopt;
    }
    std::optional<std::string> chooseFolder(std::string_view, std::string_view) override { return std::nullopt; }
    bool runLookup(ui::LookupSession&) override { return false; }
    void setFocus(std::string_view) override {}
    void showModal(ui::FormModel&) override {}

private:
    bool answer_;
    bool echoMessages_;
};

// The company folder (DIR/QAP/FIRMA001 of `sample-company DIR --large`): the first argument left
// after benchmark::Initialize, else NOTADESK_BENCH_COMPANY. Empty, after printing how to call the
// program, when neither is given.
inline std::string companyFolderArgument(int argc, char** argv, std::string_view program) {
    std::string folder;
    if (argc > 1) folder = argv[1];
    if (folder.empty())
        if (const char* env = std::getenv("NOTADESK_BENCH_COMPANY")) folder = env;
    if (folder.empty())
        std::cerr << "uso: " << program << " PASTA_DA_EMPRESA (gerada por sample-company PASTA --large)\n";
    return folder;
}

// A line of /proc/self/status (key "VmRSS:" resident, "VmHWM:" peak resident), in MB.
inline double statusMegabytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::strtod(line.c_str() + std::string(key).size(), nullptr) / 1024.0;
    return 0;
}

}  // namespace bench
