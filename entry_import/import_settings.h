#pragma once
// The company settings the NF-e reader and the movement-type and credit rules read, under the
// names of the data module's settings record. Kept as a plain value so the rules can run on a
// copy (tests, the benchmark) without a data module.
#include <string>

namespace entry_import {

struct ImportSettings {
    std::string vgbtipo;          // tax regime digit ("1" to "5")
    std::string vgbCGCEmp;        // company CNPJ, digits
    std::string vgbIntegracao;    // "S": accounting integration
    std::string vgbMASC_CT;       // accounting account mask, e.g. "9.9.9.9999"
    std::string vgbEstado;        // company state, two letters
    std::string vgbEFDPIS;        // "S": PIS/COFINS bookkeeping; items take the product's CSTs
    std::string vgbAprovST;       // default APROV_ST
    std::string vgbAprovIPI;      // default lap_ipi
    std::string vgbTipoEmpresa;   // "02": fuel code COD_ANP
    int vgbTipoItem = 0;          // 1: base-difference codes padded to five
    int vgbTamItem = 14;          // ERP item-code length
    double alq_pis = 0;           // company rates, applied as stored
    double alq_cofins = 0;
    std::string cadForMaiusculo;  // NORVIX.INI [GERAL] CadForMaiusculo: "S" upper-cases new suppliers

    // Regimes that read and write PIS/COFINS: 1 to 4.
    bool pisCofinsRegime() const {
        return vgbtipo == "1" || vgbtipo == "2" || vgbtipo == "3" || vgbtipo == "4";
    }
    // Regimes with the company rates applied: 1 to 3.
    bool companyRatesRegime() const { return vgbtipo == "1" || vgbtipo == "2" || vgbtipo == "3"; }
};

}  // namespace entry_import
