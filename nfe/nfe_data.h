#pragma once
// An NF-e of layout 2.00 to be written: the values a document of ours holds, under the names of
// the national layout. Amounts are plain numbers (the writer gives each the decimals its element
// takes); codes are the layout's codes as text. A code the source did not give keeps the
// neutral default below.
#include <optional>
#include <string>
#include <vector>

namespace nfe {

// A calendar date; all zeros is the empty date (written as 1899-12-30, the day before the
// epoch of the ERP's date fields).
struct NfeDate {
    int year = 0, month = 0, day = 0;
    bool empty() const { return year == 0 && month == 0 && day == 0; }
};
struct NfeDateTime {
    NfeDate date;
    int hour = 0, minute = 0, second = 0;
};

struct NfeAddress {
    std::string xLgr, nro, xCpl, xBairro;
    int cMun = 0;
    std::string xMun, UF;
    int CEP = 0;
    int cPais = 1058;
    std::string xPais, fone;
};

// The issuer or the recipient. CNPJCPF holds the digits of either: 11 digits are a CPF.
struct NfeParty {
    std::string CNPJCPF, xNome, xFant, IE;
    NfeAddress ender;
};

struct NfeIde {
    int cUF = 0;
    std::string cNF;  // 8 digits
    std::string natOp;
    std::string indPag = "0";
    int mod = 55;
    int serie = 0;
    int nNF = 0;
    NfeDate dEmi;
    std::string tpNF = "1";
    int cMunFG = 0;
    std::string tpEmis = "1";
    std::string finNFe = "1";
    std::string procEmi = "0";
    std::string verProc;
};

struct NfeVehicleProduct {
    std::string chassi, cCor, xCor, nSerie, tpComb, nMotor;
    int anoMod = 0, anoFab = 0;
};

// The ICMS of an item. CST holds the two-digit CST or the three-digit CSOSN of the Simples
// Nacional; the group written follows from it. For the Simples Nacional codes with a credit
// (101, 201, 900) pICMS and vICMS are the credit's rate and value (pCredSN, vCredICMSSN).
struct NfeIcms {
    std::string orig = "0";
    std::string CST;
    double pRedBC = 0, vBC = 0, pICMS = 0, vICMS = 0;
    double pMVAST = 0, pRedBCST = 0, vBCST = 0, pICMSST = 0, vICMSST = 0;
};

struct NfeIpi {
    bool present = false;
    std::string cEnq, CST;
    double vBC = 0, pIPI = 0, vIPI = 0;
};

struct NfeItem {
    int nItem = 0;
    std::string cProd, cEAN, xProd, NCM, CFOP, uCom;
    double qCom = 0, vUnCom = 0, vProd = 0;
    std::string cEANTrib, uTrib;
    double qTrib = 0, vUnTrib = 0, vFrete = 0, vSeg = 0, vDesc = 0, vOutro = 0;
    std::optional<NfeVehicleProduct> veicProd;
    NfeIcms icms;
    NfeIpi ipi;
};

struct NfeTotals {
    double vBC = 0, vICMS = 0, vBCST = 0, vST = 0, vProd = 0, vFrete = 0, vSeg = 0, vDesc = 0, vII = 0,
           vIPI = 0, vPIS = 0, vCOFINS = 0, vOutro = 0, vNF = 0;
};

struct NfeCarrier {
    std::string CNPJCPF, xNome, IE, xEnder, xMun, UF;
};
struct NfeVehicle {
    std::string placa, UF;
};
struct NfeVolume {
    int qVol = 0;
    std::string esp, marca, nVol;
    double pesoL = 0, pesoB = 0;
};
struct NfeTransport {
    std::string modFrete = "9";
    NfeCarrier transporta;
    NfeVehicle veicTransp;
    std::optional<NfeVolume> vol;
};

struct NfeDuplicate {
    std::string nDup;
    NfeDate dVenc;
    double vDup = 0;
};
struct NfeBilling {
    std::string nFat;
    double vOrig = 0, vDesc = 0, vLiq = 0;
    std::vector<NfeDuplicate> dup;
};

struct NfeObservation {
    std::string xCampo, xTexto;
};
struct NfeAdditionalInfo {
    std::string infAdFisco, infCpl;
    std::vector<NfeObservation> obsCont;
};

// The authorisation the portal shows. A document with an nProt is written as an nfeProc.
struct NfeProtocol {
    std::string chNFe;
    NfeDateTime dhRecbto;
    std::string nProt, digVal;
};

struct NfeData {
    std::string versao = "2.00";
    std::string id;  // the 44 key digits; the writer puts "NFe" in front
    NfeIde ide;
    NfeParty emit;
    NfeParty dest;
    std::vector<NfeItem> det;
    NfeTotals total;
    NfeTransport transp;
    std::optional<NfeBilling> cobr;
    NfeAdditionalInfo infAdic;
    NfeProtocol protocol;
};

}  // namespace nfe
