#pragma once
// The company settings: the DADOSSIS settings record (first row), the user of the run and the
// company INI's CadForMaiusculo. The data module holds the one value, loaded at start-up; the
// rules receive it as const CompanySettings& (tests, fuzzers and benchmarks build one by hand).
// Fields keep the screens' names; the derived checks below are the one place each rule on a
// setting is written.
#include <string>

#include "store/text.h"

namespace startup {

struct CompanySettings {
    std::string vgbUsuario;        // user of the run (command line), stamped on FORNECED/ITEM posts
    std::string vgbIntegracao;     // INTE_CT: "S" accounting integration
    std::string VGBMascaraEmp;     // masc_ct: account mask, as the CT-e client account reads it
    std::string vgbCliSit_a;       // CLISIT_A: client account prefix, e.g. "1.1.2."
    std::string vgbEFDPIS;         // CFG_EFDPC: "S" PIS/COFINS bookkeeping; items take the product's CSTs
    std::string vgbAprovST;        // lap_st: default APROV_ST of a new item
    std::string vgbAprovIPI;       // lap_ipi: default lap_ipi of a new item
    std::string vgbCGCEmp;         // cgc: company CNPJ, digits only
    std::string vgbVendaCusto;     // VENDA_CUST: "S" sale price not editable in the association
    std::string vgbTipoEmpresa;    // CFG_TPEMP: "02" fuel (COD_ANP), "05" fashion (MARCA, REF_ITM)
    std::string vgbTipoNF;         // TIPONF: invoice program, decides the CT-e freight and billing
    std::string vgbTipoFAT;        // TIPOFAT: billing program; "SIFAT016" dates the delivery today
    std::string vgbMASC_CT;        // MASC_CT: account mask, e.g. "9.9.9.9999"
    std::string vgbEstado;         // UF: company state, two letters
    int vgbTipoItem = 0;           // TIPO_ITEM: 1 digit-only item codes, 4 codes kept as typed
    int vgbTamItem = 0;            // TAM_ITEM: ERP item-code length (at most 14)
    std::string vgbtipo;           // tp_empresa: tax regime digit "1" to "6", trimmed
    std::string vgbAliqProd;       // CFG_ALPROD: "S" ICMS_EST shown and required on a new product
    std::string vgbNFE;            // CFG_NFE: "H" homologation, "P" production, else production + old schemas
    std::string cstPadrao;         // CT_CST: CT-e default ICMS CST (empty when the field is missing)
    double alq_pis = 0;            // ale_pis: company PIS rate, applied as stored; 0 outside regimes 1-3
    double alq_cofins = 0;         // ale_cofins: company COFINS rate, same rule
    std::string vgbMascFilial;     // MASC_FIL: branch mask; its length is the work tables' filial width
    int vgbCTDentroEst = 0;        // TM_CTES: CT-e movement type, recipient in the company's state
    int vgbCTForaEst = 0;          // TM_CTFE: CT-e movement type, recipient in another state
    std::string vgbUF;             // UF again, as the NF-e inbox reads it
    std::string vgbCliAutomatico;  // CFG_CLIAUT: "S" new client codes from SICHAVES
    std::string vgbPrecoCTRC;      // CFG_CTE_PF: "" or "1" freight from the sender, "2" from the recipient
    std::string natCarg_CT;        // natCarg_CT: default cargo nature of a CT-e
    std::string Especie_CT;        // Especie_CT: default packing of a CT-e
    std::string vgbCFOPItem;       // CFG_CFOPRO: "S" product CFOP shown and enabled
    std::string cadForMaiusculo;   // company INI [GERAL] CadForMaiusculo: "S" upper-cases new suppliers

    // Regimes that read and write PIS/COFINS: 1 to 4.
    bool pisCofinsRegime() const {
        return vgbtipo == "1" || vgbtipo == "2" || vgbtipo == "3" || vgbtipo == "4";
    }
    // Regimes with the company rates applied (and the tax boxes editable): 1 to 3.
    bool companyRatesRegime() const { return vgbtipo == "1" || vgbtipo == "2" || vgbtipo == "3"; }

    // Accounting integration: branch box, entry types and account codes.
    bool accountingIntegration() const { return isYes(vgbIntegracao); }
    // PIS/COFINS bookkeeping on: items take the product's CSTs, base differences are reported.
    bool efdPisCofins() const { return isYes(vgbEFDPIS); }
    // A fuel company: items carry the ANP code.
    bool fuelCompany() const { return vgbTipoEmpresa == "02"; }
    // Item codes are digits only (base-difference codes padded to five).
    bool numericItemCodes() const { return vgbTipoItem == 1; }
    // The item-code width of the screens' boxes: TAM_ITEM, or 14 when it is not set.
    int itemCodeLength() const { return vgbTamItem > 0 ? vgbTamItem : 14; }
    // The product's CFOP is shown and enabled on the registration screen.
    bool cfopPerItem() const { return isYes(vgbCFOPItem); }
    // The NF-e web services' environment: 2 homologation ("H"), else 1 production.
    int nfeEnvironment() const { return vgbNFE == "H" ? 2 : 1; }

private:
    static bool isYes(std::string_view flag) { return store::trimmed(flag) == "S"; }
};

}  // namespace startup
