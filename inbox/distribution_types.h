#pragma once
// The distribution service's request and answer as the inbox sees them. The NF-e layer's client
// (nfe/distribution.h) defines them; until a build has it, the same shapes are declared here so
// the inbox builds and runs against an injected service.
#if __has_include("nfe/distribution.h")
#include "nfe/distribution.h"
#else
#include <string>
#include <vector>

namespace nfe {

enum class DistDocKind { Summary, WholeNfe, EventSummary, EventRecord };

struct DistDocument {
    std::string nsu;
    DistDocKind kind = DistDocKind::Summary;
    std::string schema;
    std::string xml;
    std::string accessKey, issuerCnpj, issuerName, issuedAt, totalValue;
    int situation = 0;
    int eventType = 0;
};

struct DistRequest {
    int environment = 1;
    int authorUf = 0;
    std::string cnpj;
    std::string lastNsu;
    std::string nsu;
    std::string accessKey;
};

struct DistAnswer {
    int status = 0;
    std::string reason;
    std::string answeredAt;
    std::string lastNsu, maxNsu;
    std::vector<DistDocument> documents;
    std::vector<std::string> skipped;
    std::string wholeAnswer;
};

}  // namespace nfe
#endif
