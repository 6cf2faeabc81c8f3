#pragma once
// The official NF-e schemas are not in the checkout: they live in the project's shared folder
// beside it (../shared/nfe-schemas, or the folder NOTADESK_SHARED_DIR names at configure time).
// A test that needs them starts with SKIP_WITHOUT_NFE_SCHEMAS(sub): without the folder it is
// skipped, saying where it looked and how to point at it, instead of failing on a missing file
// or passing without having checked anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace shared_schemas {

// The schema folder, or one of its packages ("PL_006u", "Evento_ManifestaDest_PL_v1.01").
inline std::filesystem::path folder(std::string_view package = {}) {
    const std::filesystem::path all = std::filesystem::path(NOTADESK_SHARED_DIR) / "nfe-schemas";
    return package.empty() ? all : all / package;
}

// Why the schemas cannot be used; empty when they are there.
inline std::string missing(std::string_view package = {}) {
    std::error_code ec;
    const std::filesystem::path wanted = folder(package);
    if (std::filesystem::is_directory(wanted, ec)) return {};
    return "os esquemas oficiais da NF-e não estão em " + wanted.string() +
           ": o teste precisa da pasta compartilhada ao lado do checkout (../shared/nfe-schemas) "
           "ou de cmake -DNOTADESK_SHARED_DIR=PASTA";
}

}  // namespace shared_schemas

// Skips the test (or, in SetUpTestSuite, the whole suite) when the schemas are missing.
#define SKIP_WITHOUT_NFE_SCHEMAS(package)                                             \
    do {                                                                              \
        if (const std::string why_ = shared_schemas::missing(package); !why_.empty()) \
            GTEST_SKIP() << why_;                                                     \
    } while (0)
