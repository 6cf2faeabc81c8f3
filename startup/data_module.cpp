/*
 * Loads the company's settings and prepares the program's tables. The constructor gives each table
 * object its catalogue tags and code page and stamps supplier and item posts. setCompanyDirectory
 * and setRootDirectory give the tables and connections their folders. CarregaDadosEmpresa reads
 * the first DADOSSIS row into settings and ends the program when that row or its regime is missing
 * or malformed. VerificaCadEmail needs setRootDirectory first; it creates CADEMAIL.DBF in the root
 * folder when it is absent, then its index through CriaIndices.
 */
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

// Returns an owned copy of the view that store::trimmed gives back.
std::string trim(std::string_view s) { return std::string(store::trimmed(s)); }

// Drops only the last extension: "SIFPROD.DBF" gives "SIFPROD", "a.b.dbf" gives "a.b", and a name
// without a dot comes back unchanged.
std::string baseName(std::string_view fileName) {
    std::string name(fileName);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

// Converts the current time to local time with the platform's reentrant call (localtime_s or
// localtime_r); it is TDM1's default clock, which ReturnaUsuario reads.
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

// clock starts as the real local time; ReturnaUsuario reads the time only through clock, so
// replacing it changes the time written into every stamp.
TDM1::TDM1(ui::UiPort& ui)
    : clock(localNow),
      ui_(ui),
      db_(std::make_unique<store::SqlConnection>()),
      raiz_(std::make_unique<store::SqlConnection>()),
      ibqAux_(std::make_unique<store::SqlQuery>(*db_)) {
    // Each table object opens its catalogue tags and reads with its catalogue code page.
    for (TableObject* object : tableObjects()) {
        if (object == &ibdxDados || object == &ibdProduto) continue;  // the work tables get theirs at start-up
        // The catalogue is searched by the file name without its extension; a table not found
        // there keeps its default tags and code page.
        if (const store::CatalogueTable* entry = store::findCatalogueTable(baseName(object->fileName()))) {
            std::vector<std::string> tags;
            for (const store::CatalogueTag& tag : entry->tags) tags.push_back(tag.name);
            object->setTagFiles(std::move(tags));
            object->setCodePage(entry->codePage);
        }
    }
    // The ERP expects the stamp on every supplier and product record the program writes.
    auto stamp = [this](store::DbfTable& table) { table.setText("USUARIO", ReturnaUsuario()); };
    // The hook runs before each post, so every supplier or item post writes USUARIO again with the
    // time of that post.
    ibdForneced.setBeforePost(stamp);
    ibditem.setBeforePost(stamp);
}

TDM1::~TDM1() = default;

// The one list of table objects that the constructor and setCompanyDirectory walk, so a table left
// out here gets neither catalogue tags nor a folder.
std::vector<TableObject*> TDM1::tableObjects() {
    return {&ibdxDados, &ibdProduto,  &ibdSIFPROD,   &ibditem,      &ibdForneced, &ibdGrupo,    &ibdUnidade,
            &ibdCFOP,   &ibdsiestest, &ibdCLIENTES,  &ibdDADOSSIS,  &ibdTabCSTPC, &ibdSICONFDES, &ibdxDadosCTe,
            &ibdXNOTASCT, &ibdSIChaves, &ibdCADEMAIL, &IBDSICEP,    &ibdSiLog};
}

void TDM1::setCompanyDirectory(const std::filesystem::path& dir) {
    companyDir_ = dir;
    // The three root tables are skipped here because setRootDirectory places them, so the two
    // setters can be called in either order.
    for (TableObject* object : tableObjects())
        if (object != &ibdCADEMAIL && object != &IBDSICEP && object != &ibdSiLog) object->setFolder(dir);
    db_->setFolder(dir);
}

void TDM1::setRootDirectory(const std::filesystem::path& dir) {
    rootDir_ = dir;
    ibdCADEMAIL.setFolder(dir);
    IBDSICEP.setFolder(dir);
    ibdSiLog.setFolder(dir);
    // An empty root leaves raiz_ on its previous folder, while the three root tables still take
    // the empty path.
    if (!dir.empty()) raiz_->setFolder(dir);
}

// Reads from the current record, which CarregaDadosEmpresa has moved to the first row; every field
// except tp_empresa is copied as the table gives it.
void TDM1::readSettings(TableObject& dadossis) {
    store::DbfTable& t = dadossis.table();
    CompanySettings& s = settings;
    s.vgbIntegracao = t.text("INTE_CT");
    s.VGBMascaraEmp = t.text("masc_ct");
    s.vgbCliSit_a = t.text("CLISIT_A");
    s.vgbEFDPIS = t.text("CFG_EFDPC");
    s.vgbAprovST = t.text("lap_st");
    s.vgbAprovIPI = t.text("lap_ipi");
    s.vgbCGCEmp = t.text("cgc");
    s.vgbVendaCusto = t.text("VENDA_CUST");
    s.vgbTipoEmpresa = t.text("CFG_TPEMP");
    s.vgbTipoNF = t.text("TIPONF");
    s.vgbTipoFAT = t.text("TIPOFAT");
    s.vgbMASC_CT = t.text("MASC_CT");
    s.vgbEstado = t.text("UF");
    s.vgbTipoItem = static_cast<int>(t.integer("TIPO_ITEM"));
    s.vgbTamItem = static_cast<int>(t.integer("TAM_ITEM"));
    // Kept trimmed: the load decides the regime on the trimmed digit, and so do the rules.
    const std::string tpEmpresa = t.text("tp_empresa");
    s.vgbtipo = trim(tpEmpresa);
    s.vgbAliqProd = t.text("CFG_ALPROD");
    s.vgbNFE = t.text("CFG_NFE");
    // Older companies have no CT_CST; the CT-e screen then starts without a default CST.
    try {
        s.cstPadrao = t.hasField("CT_CST") ? t.text("CT_CST") : std::string();
    } catch (const std::exception&) {
        s.cstPadrao.clear();
    }

    // A blank regime closes the table and ends the program with the same message as a table with
    // no row.
    if (s.vgbtipo.empty()) {
        dadossis.close();
        ui::information(ui_, kMsgTributacaoVaziaDM);
        throw ui::EndProgram{1};
    }

    const std::string& regime = s.vgbtipo;
    int tipo = 0;
    // The whole trimmed value must parse as an integer: "2" gives 2, while "2A" or "A" throw, and
    // CarregaDadosEmpresa turns that into its error message and ends the program.
    const auto [end, ec] = std::from_chars(regime.data(), regime.data() + regime.size(), tipo);
    if (ec != std::errc() || end != regime.data() + regime.size())
        throw std::runtime_error("'" + tpEmpresa + "' não é um valor inteiro válido");
    s.alq_pis = 0;
    s.alq_cofins = 0;
    // Only regimes 1 to 3 read the rates, the same rule as companyRatesRegime; 4, 5, 6 or a parsed
    // negative keep both rates at 0.
    if (tipo >= 1 && tipo <= 3) {
        s.alq_pis = t.number("ale_pis");
        s.alq_cofins = t.number("ale_cofins");
    }

    s.vgbMascFilial = t.text("MASC_FIL");
    s.vgbCTDentroEst = static_cast<int>(t.integer("TM_CTES"));
    s.vgbCTForaEst = static_cast<int>(t.integer("TM_CTFE"));
    s.vgbUF = t.text("UF");
    s.vgbCliAutomatico = t.text("CFG_CLIAUT");
    s.vgbPrecoCTRC = t.text("CFG_CTE_PF");
    s.natCarg_CT = t.text("natCarg_CT");
    s.Especie_CT = t.text("Especie_CT");
    s.vgbCFOPItem = t.text("CFG_CFOPRO");
}

// Opens DADOSSIS and reads its first record into settings; on an empty table or any std::exception
// it closes the table and throws ui::EndProgram{1}.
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
        // Catches any std::exception from opening or reading, including the parse error from
        // readSettings; the message names the company directory, which tells where the table was
        // sought.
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
    // The lookup ignores letter case, so an existing cademail.dbf is reused and no second file is
    // created.
    if (!store::findFileNoCase(dir, "CADEMAIL.DBF")) {
        store::TableCreator creator;
        // Creation stops before any field is added when the folder is not writable or the creator
        // cannot begin.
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
        // A failed field or write is only reported; CriaIndices below then finds no table and
        // reports its own index error.
        if (!fieldsAdded || !creator.execute(dir, "CADEMAIL.DBF", ibdCADEMAIL.codePage()))
            ui::information(ui_, "Erro na criação da tabela  CADEMAIL.DBF!");
    }
    // Also runs when the table already existed, building the EMAILCOD index on CODIGO when its
    // file is absent.
    CriaIndices(dir, "CADEMAIL", "EMAILCOD", "CODIGO");
}

// Builds tag sTag on key sChave of sTabela.DBF in sDir unless sTag.CDX already exists; every
// failure is shown to the user and swallowed, so callers always continue.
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
        // Opened exclusively for createTag, and closed right after, which releases the file.
        table.open(sDir, file->filename().string(), store::OpenMode::Exclusive);
        table.createTag(sTag, sChave);
        table.close();
    } catch (const std::exception&) {
        ui::information(ui_, "Erro na criação do indice: " + sTag + " na tabela: " + sTabela);
    }
}

// Joins day and month as two digits each, the first three characters of the user and the first
// three characters of hour and minute: 5 March 14:35 for user "ADMIN" gives "0503" + "ADM" +
// "143".
std::string TDM1::userStamp(const std::tm& moment, std::string_view user) {
    char date[8];
    // The % 100 keeps each value to two digits, so the eight-byte buffer holds four digits and the
    // terminator.
    std::snprintf(date, sizeof date, "%02d%02d", moment.tm_mday % 100, (moment.tm_mon + 1) % 100);
    const std::string time = (moment.tm_hour < 10 ? "0" : "") + std::to_string(moment.tm_hour) +
                             std::to_string(moment.tm_min);
    return std::string(date) + std::string(user.substr(0, 3)) + time.substr(0, 3);
}

// Stamps with the run's user from settings, so vgbUsuario must be set before any supplier or item
// post.
std::string TDM1::ReturnaUsuario() const { return userStamp(clock(), settings.vgbUsuario); }

}  // namespace startup
