#pragma once
// The data module TDM1: the one object every screen shares. It holds the run's locations, the
// company settings record loaded from DADOSSIS, every table object of the program (with each
// table's tags and code page from the store's catalogue), the local SQL connections, the user
// stamp for FORNECED and ITEM posts, and the mail-account check.
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "startup/company_settings.h"
#include "startup/locations.h"
#include "startup/table_object.h"
#include "store/sql_connection.h"
#include "ui/ui_port.h"

namespace startup {

class TDM1 {
public:
    explicit TDM1(ui::UiPort& ui);
    ~TDM1();
    TDM1(const TDM1&) = delete;
    TDM1& operator=(const TDM1&) = delete;

    ui::UiPort& ui() const { return ui_; }

    // ---- locations ----------------------------------------------------------------------
    Locations locations;
    // Points the company tables and the SQL query at the company directory.
    void setCompanyDirectory(const std::filesystem::path& dir);
    // Points the root tables (CADEMAIL, SICEP, SILOG) and the root connection at the root.
    void setRootDirectory(const std::filesystem::path& dir);
    const std::filesystem::path& companyDirectory() const { return companyDir_; }
    const std::filesystem::path& rootDirectory() const { return rootDir_; }

    // ---- company settings (DADOSSIS, the run's user, the company INI) ------------------
    CompanySettings settings;

    // Loads the settings record from DADOSSIS. A failure shows the load-failure error box and
    // throws ui::EndProgram; an empty tax regime shows its information box and throws too.
    void CarregaDadosEmpresa();
    // Creates CADEMAIL.DBF in the root directory when missing, then its EMAILCOD index.
    void VerificaCadEmail();
    // Builds tag sTag (key sChave) for sDir/sTabela.DBF unless sDir/sTag.CDX exists; reports
    // failures with a plain message and goes on.
    void CriaIndices(const std::filesystem::path& sDir, const std::string& sTabela, const std::string& sTag,
                     const std::string& sChave);

    // ---- user stamp ---------------------------------------------------------------------
    // ddmm + first three characters of the user + first three of hh + minute without zero.
    std::string ReturnaUsuario() const;
    static std::string userStamp(const std::tm& moment, std::string_view user);
    // The clock of the stamp (tests set a fixed moment).
    std::function<std::tm()> clock;

    // ---- table objects ------------------------------------------------------------------
    TableObject ibdxDados{"ibdxDados", "XDADOS.DBF"};
    TableObject ibdProduto{"ibdProduto", "XITEM.DBF"};
    TableObject ibdSIFPROD{"ibdSIFPROD", "SIFPROD.DBF"};
    TableObject ibditem{"ibditem", "ITEM.dbf"};
    TableObject ibdForneced{"ibdForneced", "FORNECED.dbf"};
    TableObject ibdGrupo{"ibdGrupo", "SIGRUPO.dbf"};
    TableObject ibdUnidade{"ibdUnidade", "SIESTUNI.dbf"};
    TableObject ibdCFOP{"ibdCFOP", "LFCODCFO.dbf"};
    TableObject ibdsiestest{"ibdsiestest", "siestest.dbf"};
    TableObject ibdCLIENTES{"ibdCLIENTES", "CLIENTES.dbf"};
    TableObject ibdDADOSSIS{"ibdDADOSSIS", "DADOSSIS"};
    TableObject ibdTabCSTPC{"ibdTabCSTPC", "TABCSTPC.DBF"};
    TableObject ibdSICONFDES{"ibdSICONFDES", "SICONFDES.dbf"};
    TableObject ibdxDadosCTe{"ibdxDadosCTe", "XDADOSCT.DBF"};
    TableObject ibdXNOTASCT{"ibdXNOTASCT", "XNOTASCT.DBF"};
    TableObject ibdSIChaves{"ibdSIChaves", "SICHAVES.DBF"};
    TableObject ibdCADEMAIL{"ibdCADEMAIL", "CADEMAIL.DBF"};
    TableObject IBDSICEP{"IBDSICEP", "SICEP.dbf"};
    TableObject ibdSiLog{"ibdSiLog", "SILOG"};

    // Every table object, for closing them all and for tools that list them.
    std::vector<TableObject*> tableObjects();

    // The local SQL connection on the company directory (IBQAux runs on it) and the second
    // one on the root directory.
    store::SqlConnection& DB() { return *db_; }
    store::SqlConnection& AdsConnectionRaiz() { return *raiz_; }
    store::SqlQuery& IBQAux() { return *ibqAux_; }

private:
    void readSettings(TableObject& dadossis);

    ui::UiPort& ui_;
    std::filesystem::path companyDir_;
    std::filesystem::path rootDir_;
    std::unique_ptr<store::SqlConnection> db_;
    std::unique_ptr<store::SqlConnection> raiz_;
    std::unique_ptr<store::SqlQuery> ibqAux_;
};

// Messages of the settings load, exact.
inline constexpr std::string_view kMsgTributacaoVaziaDM =
    "Favor preencher o campo Tributação Empresa. \r \rDados da Empresa > Aba Outras Configurações (F6).";
inline constexpr std::string_view kMsgTributacaoVaziaStartup =
    "Favor preencher o campo Tributação Empresa! \r \rDados da Empresa > Aba Outras Configurações (F6).";
// Why the mail-account check made nothing: the company folder names no \FIRMA root.
inline constexpr const char* kMsgSemPastaRaiz =
    "\r\rA pasta da empresa não contém \\FIRMA: a tabela não é criada fora da pasta raiz do sistema.";

}  // namespace startup
