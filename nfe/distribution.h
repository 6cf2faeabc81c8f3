#pragma once
// The national environment's DF-e distribution service (NFeDistribuicaoDFe): every NF-e and
// event issued to the company's CNPJ, handed over in NSU order to the holder of its certificate.
//
//     nfe::DistRequest request{environment, ufCode, cnpj, lastNsu};
//     nfe::DistAnswer answer = nfe::askDistribution(settings.distributionEndpointFor(environment),
//                                                   certificate, request);
//     // answer.status 138: documents; 137: nothing new; 656: asked too often, wait an hour.
//     // Ask again from answer.lastNsu while it is below answer.maxNsu.
//
// Transport failures, a malformed answer and a SOAP fault throw EventError (Portuguese); every
// answer with a cStat, refusals included, is returned. A docZip that cannot be read is never an
// error of the whole answer: it is left out and said in `skipped`.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "nfe/recipient_event.h"

namespace nfe {

enum class DistDocKind { Summary /*resNFe*/, WholeNfe /*procNFe*/, EventSummary /*resEvento*/, EventRecord /*procEventoNFe*/ };

struct DistDocument {
    std::string nsu;       // 15 digits, as sent
    DistDocKind kind;
    std::string schema;    // as sent ("resNFe_v1.01.xsd")
    std::string xml;       // decompressed, as sent (UTF-8)
    std::string accessKey, issuerCnpj /*CNPJ or CPF; of the event's author for events*/, issuerName,
        issuedAt /*dhEmi as sent (dEmi in old layouts; dhEvento for events)*/, totalValue /*vNF as sent*/;
    int situation = 0;  // cSitNFe: 1 authorised, 2 denied, 3 cancelled
    int eventType = 0;  // tpEvento of the events
};

struct DistRequest {
    int environment = 1;  // tpAmb
    int authorUf = 0;     // cUFAutor (IBGE code); 0 leaves it out
    std::string cnpj;     // 14 digits, or 11 for a CPF
    std::string lastNsu;  // distNSU/ultNSU
    std::string nsu;      // consNSU
    std::string accessKey;  // consChNFe
};  // exactly one of the three set

struct DistAnswer {
    int status = 0;
    std::string reason;
    std::string answeredAt;
    std::string lastNsu, maxNsu;
    std::vector<DistDocument> documents;
    std::vector<std::string> skipped;  // one Portuguese line per docZip reported and skipped
    std::string wholeAnswer;
};

inline constexpr int kDistNothingNew = 137;
inline constexpr int kDistDocumentsFound = 138;
inline constexpr int kDistTooManyRequests = 656;

// A docZip whose XML would pass this size is refused (an NF-e message is at most 500 KB).
inline constexpr std::size_t kMaxDistDocumentBytes = 4u << 20;

// The national environment's addresses of the distribution service.
inline constexpr const char* kProductionDistributionUrl =
    "https://www1.nfe.fazenda.gov.br/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx";
inline constexpr const char* kHomologationDistributionUrl =
    "https://hom1.nfe.fazenda.gov.br/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx";
inline constexpr const char* kDistributionAction =
    "http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe/nfeDistDFeInteresse";

// distDFeInt v1.01 (no declaration); throws EventError (Portuguese) for a request the service
// would refuse: CNPJ/CPF, environment, UF, not exactly one query, an NSU or key that is not digits.
std::string buildDistRequest(const DistRequest&);
std::string distSoapEnvelope(std::string_view distDFeInt);  // SOAP 1.2 envelope of NFeDistribuicaoDFe
DistAnswer parseDistAnswer(std::string_view soapAnswer);   // retDistDFeInt; cStat 137, 138, 656 and others
DistAnswer askDistribution(const EventEndpoint& endpoint, const ClientCertificate& certificate, const DistRequest& request);

// The pieces, for the stand-in authority, the benchmarks and the fuzzers.
// One docZip's content (base64 of gzip) decoded; false with a Portuguese reason on failure.
bool unpackDocZip(std::string_view base64, std::string& xml, std::string& why);
// One decoded document told apart by its schema and read; false with a reason when it is none of
// the four or its content does not match the schema named.
bool readDistDocument(std::string_view schema, std::string xml, DistDocument& document, std::string& why);
// The docZip content of xml (gzip, then base64), as the service sends it.
std::string packDocZip(std::string_view xml);
std::string distNsu(std::string_view digits);  // zero-filled to 15; empty stays empty

}  // namespace nfe
