#pragma once
// An NF-e file as the entry import reads it: loaded safely, the invoice found under any of the
// three roots (nfeProc, NFe, enviNFe), and the sections it uses exposed as typed values.
//
// Loading refuses what an NF-e never carries and what could make a parser misbehave: a DOCTYPE
// (and so any entity declaration), a file beyond a size cap. Elements are matched by their local
// name, so a file without the namespace or with a prefix reads the same. Values are kept as
// text with their path; converting one (number, date, required) throws NfeError naming it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nfe {

// A 990-item invoice is about 2 MB; anything far beyond is not an NF-e.
inline constexpr std::uintmax_t kMaxNfeFileBytes = 20u * 1024u * 1024u;

// One element (or attribute) of the document: absent, or present with its text as written.
// The path that names it in errors is its section's path (shared by the section's values) and
// its own name, joined only when an error needs it.
class Value {
public:
    Value() = default;
    Value(std::shared_ptr<const std::string> section, const char* name, std::optional<std::string> text)
        : section_(std::move(section)), name_(name), text_(std::move(text)) {}

    bool present() const { return text_.has_value(); }
    // Absent or present without text.
    bool empty() const { return !text_ || text_->empty(); }
    // The text as written ("" when absent), never trimmed.
    const std::string& text() const { return text_ ? *text_ : emptyText(); }
    // "det[2]/prod/qCom".
    std::string path() const;

    // The text; throws NfeError when the element is absent or empty.
    const std::string& required() const;
    // An NF-e decimal: 0 when absent; throws NfeError when present and not a number.
    double number() const;
    // The same, but absent or empty throws too.
    double requiredNumber() const;
    // A date (YYYY-MM-DD, or the date part of a date-time) as "dd/MM/yyyy"; required.
    std::string dmyDate() const;

private:
    static const std::string& emptyText();
    std::shared_ptr<const std::string> section_;
    const char* name_ = "";
    std::optional<std::string> text_;
};

struct Ide {
    Value dEmi, dhEmi, serie, nNF;
    // The emission date as "dd/MM/yyyy": ide/dEmi (layout 2.00) or, when that is absent, the
    // date part of ide/dhEmi (layouts 3.10 and 4.00). Throws naming ide/dEmi when neither is there.
    std::string emissionDate() const;
};

struct Address {
    Value xLgr, nro, xCpl, xBairro, cMun, xMun, UF, CEP, fone;
};

struct Emit {
    Value CNPJ, CPF, xNome, xFant, IE, email;
    Address ender;  // enderEmit; every value absent when the group is
    // The issuer's document: its CNPJ, or its CPF when the CNPJ is empty.
    std::string document() const { return CNPJ.empty() ? CPF.text() : CNPJ.text(); }
};

struct Dest {
    Value CNPJ, CPF, xNome, xFant, IE, email;
    Address ender;  // enderDest; every value absent when the group is
    // The recipient's document: its CNPJ, or its CPF when the CNPJ is empty.
    std::string document() const { return CNPJ.empty() ? CPF.text() : CNPJ.text(); }
};

struct IcmsTotals {
    Value vBC, vICMS, vBCST, vST, vProd, vFrete, vSeg, vDesc, vII, vIPI, vPIS, vCOFINS, vOutro, vNF;
};
struct IssqnTotals {
    Value vServ, vBC, vISS, vPIS, vCOFINS;
};
struct WithheldTotals {
    Value vRetPIS, vRetCOFINS, vRetCSLL, vBCIRRF, vIRRF, vBCRetPrev, vRetPrev;
};
struct Total {
    IcmsTotals icms;  // ICMSTot
    IssqnTotals issqn;  // ISSQNtot
    WithheldTotals withheld;  // retTrib
};

struct Carrier {
    bool present = false;
    Value xNome, CNPJ, CPF, xEnder, xMun, IE;
    // The carrier's state. The schema names it UF; some writers use xUF. UF wins when both.
    Value UF;
};
struct Vehicle {
    bool present = false;
    Value placa, UF, RNTC;
};
struct Volumes {
    bool present = false;  // the first vol only
    Value qVol, esp, marca, nVol, pesoL, pesoB;
};
struct Transp {
    Value modFrete;
    Carrier carrier;  // transporta
    Vehicle vehicle;  // veicTransp
    Volumes volumes;  // vol
};

struct InfAdic {
    bool present = false;
    Value infAdFisco, infCpl;
};

struct Prod {
    Value cProd, xProd, NCM, cEAN, cEANTrib, CFOP, uCom, qCom, vUnCom, vProd, vFrete, vSeg, vDesc,
        vOutro, cProdANP;
};
struct IcmsGroup {
    std::string name;  // ICMS00 ... ICMSSN900; the chosen group
    Value orig, CST, CSOSN, vCredICMSSN, pCredSN, pICMS, vICMS, pRedBC, vBC, vICMSST, pICMSST, vBCST,
        pRedBCST, pMVAST;
};
struct PisCofinsGroup {
    std::string name;  // PISAliq ... COFINSOutr
    Value CST, vBC, rate /* pPIS or pCOFINS */, amount /* vPIS or vCOFINS */, vAliqProd, qBCProd;
};
struct IpiGroup {
    std::string name;  // IPITrib or IPINT
    Value vIPI, pIPI, vBC, CST;
};
struct Issqn {
    bool present = false;  // imposto/ISSQN has content
    Value vBC, vAliq, vISSQN, cMunFG, cListServ, cSitTrib;
};
struct Det {
    int position = 0;  // 1-based among the det elements read
    Prod prod;
    IcmsGroup icms;
    PisCofinsGroup cofins;
    PisCofinsGroup pis;
    IpiGroup ipi;
    Issqn issqn;
};

struct Invoice {
    Value id;      // infNFe/@Id
    Value versao;  // infNFe/@versao
    Ide ide;
    Emit emit;
    Dest dest;
    Total total;
    Transp transp;
    InfAdic infAdic;
    std::vector<Det> items;  // det elements whose prod has content, in document order
};

// Reads an invoice from a file. Throws NfeError: the file cannot be read or is beyond maxBytes;
// the XML is malformed (with the parser's description and offset) or has a DOCTYPE; no infNFe
// where the three shapes put it; a required section (ide, emit, dest, total, transp) or every
// det is missing; infNFe has no versao.
Invoice readInvoiceFile(const std::filesystem::path& file, std::uintmax_t maxBytes = kMaxNfeFileBytes);
// The same from XML text in memory.
Invoice readInvoiceText(std::string_view xml);

}  // namespace nfe
