#include "startup/data_module.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>
#include <system_error>

#include "store/catalogue.h"
#include "store/dbf_table.h"
#include "store/text.h"

namespace startup {

namespace {

std::string trim(std::string_view s) { return std::string(store::trimmed(s)); }

std::string baseName(std::string_view fileName) {
    std::string name(fileName);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

std::tm localNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &now);
#else
    localtime_r(&now, &tm);
#endif
    return tm;
}

}  // namespace

TDM1::TDM1(ui::UiPort& ui)
    : clock(localNow),
      ui_(ui),
      db_(std::make_unique<store::SqlConnection>()),
      raiz_(std::make_unique<store::SqlConnection>()),
      ibqAux_(std::make_unique<store::SqlQuery>(*db_)) {
    // Each table object opens its catalogue tags and reads with its catalogue code page.
    for (TableObject* object : tableObjects()) {
        if (object == &ibdxDados || object == &ibdProduto) continue;  // the work tables get theirs at start-up
        if (const store::CatalogueTable* entry = store::findCatalogueTable(baseName(object->fileName()))) {
            std::vector<std::string> tags;
            for (const store::CatalogueTag& tag : entry->tags) tags.push_back(tag.name);
            object->setTagFiles(std::move(tags));
            object->setCodePage(entry->codePage);
        }
    }
    // The ERP expects the stamp on every supplier and product record the program writes.
    auto stamp = [this](store::DbfTable& table) { table.setText("USUARIO", ReturnaUsuario()); };
    ibdForneced.setBeforePost(stamp);
    ibditem.setBeforePost(stamp);
}

TDM1::~TDM1() = default;

std::vector<TableObject*> TDM1::tableObjects() {
    return {&ibdxDados, &ibdProduto,  &ibdSIFPROD,   &ibditem,      &ibdForneced, &ibdGrupo,    &ibdUnidade,
            &ibdCFOP,   &ibdsiestest, &ibdCLIENTES,  &ibdDADOSSIS,  &ibdTabCSTPC, &ibdSICONFDES, &ibdxDadosCTe,
            &ibdXNOTASCT, &ibdSIChaves, &ibdCADEMAIL, &IBDSICEP,    &ibdSiLog};
}

void TDM1::setCompanyDirectory(const std::filesystem::path& dir) {
    companyDir_ = dir;
    for (TableObject* object : tableObjects())
        if (object != &ibdCADEMAIL && object != &IBDSICEP && object != &ibdSiLog) object->setFolder(dir);
    db_->setFolder(dir);
}

void TDM1::setRootDirectory(const std::filesystem::path& dir) {
    rootDir_ = dir;
    ibdCADEMAIL.setFolder(dir);
    IBDSICEP.setFolder(dir);
    ibdSiLog.setFolder(dir);
    if (!dir.empty()) raiz_->setFolder(dir);
}

void TDM1::readSettings(TableObject& dadossis) {
    store::DbfTable& t = dadossis.table();
    vgbIntegracao = t.text("INTE_CT");
    VGBMascaraEmp = t.text("masc_ct");
    vgbCliSit_a = t.text("CLISIT_A");
    vgbEFDPIS = t.text("CFG_EFDPC");
    vgbAprovST = t.text("lap_st");
    vgbAprovIPI = t.text("lap_ipi");
    vgbCGCEmp = t.text("cgc");
    vgbVendaCusto = t.text("VENDA_CUST");
    vgbTipoEmpresa = t.text("CFG_TPEMP");
    vgbTipoNF = t.text("TIPONF");
    vgbTipoFAT = t.text("TIPOFAT");
    vgbMASC_CT = t.text("MASC_CT");
    vgbEstado = t.text("UF");
    vgbTipoItem = static_cast<int>(t.integer("TIPO_ITEM"));
    vgbTamItem = static_cast<int>(t.integer("TAM_ITEM"));
    vgbtipo = t.text("tp_empresa");
    vgbAliqProd = t.text("CFG_ALPROD");
    vgbNFE = t.text("CFG_NFE");
    // Older companies have no CT_CST; the CT-e screen then starts without a default CST.
    try {
        cstPadrao = t.hasField("CT_CST") ? t.text("CT_CST") : std::string();
    } catch (const std::exception&) {
        cstPadrao.clear();
    }

    if (trim(vgbtipo).empty()) {
        dadossis.close();
        ui::information(ui_, kMsgTributacaoVaziaDM);
        throw ui::EndProgram{1};
    }

    const std::string regime = trim(vgbtipo);
    int tipo = 0;
    const auto [end, ec] = std::from_chars(regime.data(), regime.data() + regime.size(), tipo);
    if (ec != std::errc() || end != regime.data() + regime.size())
        throw std::runtime_error("'" + vgbtipo + "' não é um valor inteiro válido");
    alq_pis = 0;
    alq_cofins = 0;
    if (tipo >= 1 && tipo <= 3) {
        alq_pis = t.number("ale_pis");
        alq_cofins = t.number("ale_cofins");
    }

    vgbMascFilial = t.text("MASC_FIL");
    vgbCTDentroEst = static_cast<int>(t.integer("TM_CTES"));
    vgbCTForaEst = static_cast<int>(t.integer("TM_CTFE"));
    vgbUF = t.text("UF");
    vgbCliAutomatico = t.text("CFG_CLIAUT");
    vgbPrecoCTRC = t.text("CFG_CTE_PF");
    natCarg_CT = t.text("natCarg_CT");
    Especie_CT = t.text("Especie_CT");
    vgbCFOPItem = t.text("CFG_CFOPRO");
}

void TDM1::CarregaDadosEmpresa() {
    try {
        ibdDADOSSIS.open();
        ibdDADOSSIS->first();
        if (ibdDADOSSIS->eof()) {
            // A settings table without its row has no tax regime either.
            ibdDADOSSIS.close();
            ui::information(ui_, kMsgTributacaoVaziaDM);
            throw ui::EndProgram{1};
        }
        readSettings(ibdDADOSSIS);
    } catch (const std::exception& e) {
        ibdDADOSSIS.close();
        ui::error(ui_, std::string("Erro ao abrir os dados da empresa o sistema sera fechado ") + e.what() + "\n\r" +
                           "Diretorio.:" + companyDir_.string());
        throw ui::EndProgram{1};
    }
}

void TDM1::VerificaCadEmail() {
    // Without a root (parameter 1 names no \FIRMA folder) the table would land in whatever folder
    // the ERP started us from; the ERP's tables live only in the company tree.
    if (rootDir_.empty()) {
        ui::information(ui_, std::string("Erro na criação do arquivo CADEMAIL.DBF!!") + kMsgSemPastaRaiz);
        return;
    }
    const std::filesystem::path& dir = rootDir_;
    if (!store::findFileNoCase(dir, "CADEMAIL.DBF")) {
        store::TableCreator creator;
        if (!writableFolder(dir) || !creator.begin(2, 12)) {
            ui::information(ui_, "Erro na criação do arquivo CADEMAIL.DBF!!");
            return;
        }
        const bool fieldsAdded = creator.addField("CODIGO", 'N', 5, 0) && creator.addField("EMAIL", 'C', 50, 0) &&
                                 creator.addField("STATUS", 'C', 1, 0) && creator.addField("USUARIO", 'C', 40, 0) &&
                                 creator.addField("SENHA", 'C', 20, 0) && creator.addField("SERV_POP3", 'C', 50, 0) &&
                                 creator.addField("PORT_POP3", 'N', 5, 0) && creator.addField("SERV_SMTP", 'C', 50, 0) &&
                                 creator.addField("PORT_SMTP", 'N', 5, 0) && creator.addField("MODSSL", 'C', 20, 0) &&
                                 creator.addField("MENSAGE", 'C', 150, 0) && creator.addField("FIRMA", 'N', 3, 0);
        if (!fieldsAdded || !creator.execute(dir, "CADEMAIL.DBF", ibdCADEMAIL.codePage()))
            ui::information(ui_, "Erro na criação da tabela  CADEMAIL.DBF!");
    }
    CriaIndices(dir, "CADEMAIL", "EMAILCOD", "CODIGO");
}

void TDM1::CriaIndices(const std::filesystem::path& sDir, const std::string& sTabela, const std::string& sTag,
                       const std::string& sChave) {
    try {
        if (store::findFileNoCase(sDir, sTag + ".CDX")) return;
        const auto file = store::findFileNoCase(sDir, sTabela + ".DBF");
        if (!file) throw store::StoreError("arquivo " + sTabela + ".DBF não encontrado em " + sDir.string());
        // The ERP leaves some tables read-only; the index can only be built on a writable file.
        std::filesystem::permissions(*file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        store::DbfTable table;
        table.open(sDir, file->filename().string(), store::OpenMode::Exclusive);
        table.createTag(sTag, sChave);
        table.close();
    } catch (const std::exception&) {
        ui::information(ui_, "Erro na criação do indice: " + sTag + " na tabela: " + sTabela);
    }
}

std::string TDM1::userStamp(const std::tm& moment, std::string_view user) {
    char date[8];
    std::snprintf(date, sizeof date, "%02d%02d", moment.tm_mday % 100, (moment.tm_mon + 1) % 100);
    const std::string time = (moment.tm_hour < 10 ? "0" : "") + std::to_string(moment.tm_hour) +
                             std::to_string(moment.tm_min);
    return std::string(date) + std::string(user.substr(0, 3)) + time.substr(0, 3);
}

std::string TDM1::ReturnaUsuario() const { return userStamp(clock(), vgbUsuario); }

}  // namespace startup
