/*
 * Creates, indexes, empties and names the import's two work tables, the header table and the item
 * table, in the company directory. Both layouts are fixed field lists, except that the header's
 * filial field takes its width from the branch mask. recreate deletes any leftover table and tag
 * file and builds the table. It then calls criaIndices to build the tag and give its file the
 * expected name, and finally points the TableObject at the table with the tag attached. Errors end
 * as messages through ui::information rather than as exceptions. codItem and setCodItem read and
 * write the item code, cut to the configured item width.
 */
#include "entry_import/work_tables.h"

#include <algorithm>
#include <system_error>

#include "store/dbf_table.h"

namespace entry_import {

namespace {

// Drop both files of a work table that an earlier run may have left, in any letter case.
void removeIfPresent(const std::filesystem::path& dir, std::string_view name) {
    if (auto found = store::findFileNoCase(dir, name)) {
        std::error_code ec;
        // A file that cannot be removed is left in place; passing the error code keeps remove from
        // throwing.
        std::filesystem::remove(*found, ec);
    }
}

bool writableDirectory(const std::filesystem::path& dir) { return startup::writableFolder(dir); }

}  // namespace

std::vector<store::FieldDef> headerLayout(int filialWidth) {
    return {
        {"dtemi", 'D', 8, 0},     {"dtent", 'D', 8, 0},     {"chave", 'C', 44, 0},     {"nf", 'C', 9, 0},
        {"serie", 'C', 5, 0},     {"cnpje", 'C', 14, 0},    {"cpfe", 'C', 11, 0},      {"nomee", 'C', 50, 0},
        {"fante", 'C', 50, 0},    {"ende", 'C', 50, 0},     {"nume", 'C', 6, 0},       {"compe", 'C', 50, 0},
        {"bairroe", 'C', 50, 0},  {"codme", 'C', 7, 0},     {"mune", 'C', 50, 0},      {"ufe", 'C', 50, 0},
        {"cepe", 'C', 50, 0},     {"fonee", 'C', 15, 0},    {"iee", 'C', 14, 0},       {"bcicms", 'N', 10, 2},
        {"vricms", 'N', 10, 2},   {"bcicmsst", 'N', 10, 2}, {"vricmsst", 'N', 10, 2},  {"vrprod", 'N', 10, 2},
        {"vrfrete", 'N', 10, 2},  {"vrseguro", 'N', 10, 2}, {"vrdesc", 'N', 10, 2},    {"vroutras", 'N', 10, 2},
        {"vripi", 'N', 10, 2},    {"vrtotnota", 'N', 10, 2}, {"vII", 'N', 10, 2},      {"vPis", 'N', 10, 2},
        {"vCOFINS", 'N', 10, 2},  {"tnome", 'C', 50, 0},    {"tfrete", 'C', 1, 0},     {"tcodantt", 'C', 20, 0},
        {"tplaca", 'C', 9, 0},    {"tufvei", 'C', 2, 0},    {"tcnpj", 'C', 14, 0},     {"tcpf", 'C', 11, 0},
        {"tend", 'C', 60, 0},     {"tcidade", 'C', 60, 0},  {"tuf", 'C', 2, 0},        {"tie", 'C', 14, 0},
        {"tqtde", 'N', 10, 4},    {"tespecie", 'C', 60, 0}, {"tmarca", 'C', 60, 0},    {"tnum", 'C', 60, 0},
        {"tpesbruto", 'C', 10, 0}, {"tpesoliq", 'C', 10, 0}, {"infAdFis", 'C', 256, 0}, {"infComp", 'C', 500, 0},
        {"vServ", 'N', 10, 2},    {"vBcser", 'N', 10, 2},   {"vISSser", 'N', 10, 2},   {"vPisser", 'N', 10, 2},
        {"vcofinss", 'N', 10, 2}, {"vretpis", 'N', 10, 2},  {"vretcof", 'N', 10, 2},   {"vretcsll", 'N', 10, 2},
        {"vbcirrf", 'N', 10, 2},  {"virrf", 'N', 10, 2},    {"vbcretp", 'N', 10, 2},   {"vretprev", 'N', 10, 2},
        {"codfor", 'C', 5, 0},    {"codmov", 'C', 4, 0},    {"movest", 'C', 1, 0},     {"icmsimp", 'N', 10, 2},
        {"CONFDEST", 'C', 9, 0},  {"filial", 'C', filialWidth, 0},
    };
}

std::vector<store::FieldDef> itemLayout() {
    return {
        {"cnpj", 'C', 14, 0},       {"codpxml", 'C', 50, 0},    {"coditem", 'C', 14, 0},    {"desc_item", 'C', 50, 0},
        {"ncm", 'C', 8, 0},         {"orig", 'C', 1, 0},        {"cst", 'N', 3, 0},         {"csson", 'C', 3, 0},
        {"cstipi", 'N', 2, 0},      {"cfop", 'N', 4, 0},        {"un", 'C', 2, 0},          {"qtde", 'N', 15, 4},
        {"vrunit", 'N', 18, 6},     {"vrtotal", 'N', 15, 2},    {"vrdesc", 'N', 15, 2},     {"baseicms", 'N', 15, 2},
        {"vricms", 'N', 15, 2},     {"bcipi", 'N', 15, 2},      {"valoripi", 'N', 15, 2},   {"aliqicms", 'N', 15, 2},
        {"aliqipi", 'N', 15, 2},    {"basered", 'N', 15, 4},    {"mva", 'N', 15, 2},        {"vricmsst", 'N', 15, 2},
        {"aliqicmsst", 'N', 15, 2}, {"vbcst", 'N', 15, 2},      {"pRedBCST", 'N', 15, 4},   {"vBCCOFINS", 'N', 15, 2},
        {"cstcofins", 'C', 3, 0},   {"pCOFINS", 'N', 15, 2},    {"vCOFINS", 'N', 15, 2},    {"vAliqProC", 'N', 15, 2},
        {"qBCProC", 'N', 15, 2},    {"cstpis", 'C', 3, 0},      {"vBCPis", 'N', 15, 2},     {"pPis", 'N', 15, 2},
        {"vPis", 'N', 15, 2},       {"vAliqProP", 'N', 15, 2},  {"qBCProPIS", 'N', 15, 2},  {"vrfrete", 'N', 15, 2},
        {"vrseguro", 'N', 15, 2},   {"vroutras", 'N', 15, 2},   {"bcissqn", 'N', 15, 2},    {"AliISSQN", 'N', 15, 2},
        {"vISSQN", 'N', 15, 2},     {"MunISSQN", 'C', 7, 0},    {"LSISSQN", 'C', 4, 0},     {"CSTISSQN", 'C', 3, 0},
        {"APROV_ICMS", 'C', 1, 0},  {"APROV_ST", 'C', 1, 0},    {"lap_ipi", 'C', 1, 0},     {"CodBar", 'C', 14, 0},
        {"CodBarT", 'C', 14, 0},    {"ICMSSIPI", 'C', 1, 0},    {"COD_ANP", 'C', 9, 0},     {"NT_BCRED", 'N', 15, 2},
        {"TP_LC_CT", 'C', 5, 0},
    };
}

WorkTables::WorkTables(startup::TDM1& dm, std::string headerName, std::string itemName)
    : dm_(dm), headerName_(std::move(headerName)), itemName_(std::move(itemName)) {}

void WorkTables::assignNames() {
    // Closed before the names change, so no table stays open under the old names.
    header().close();
    items().close();
    header().setFolder(dm_.companyDirectory());
    items().setFolder(dm_.companyDirectory());
    header().setFileName(headerName_ + ".dbf");
    items().setFileName(itemName_ + ".dbf");
}

void WorkTables::CriaTabelaTempProd() {
    // An unexpected failure of the item table is reported too: start-up goes on either way.
    recreate(itemName_, itemLayout(), "coditem", items(), true);
}

void WorkTables::CriaTabelaTempDados() {
    // A company without a branch mask would get a zero-wide field, which no DBF can hold, and
    // then no header table at all; one character keeps the table (and the import) alive.
    const int filialWidth = std::max<int>(1, static_cast<int>(dm_.settings.vgbMascFilial.size()));
    recreate(headerName_, headerLayout(filialWidth), "chave", header(), true);
}

void WorkTables::recreate(const std::string& name, const std::vector<store::FieldDef>& layout, const std::string& key,
                          startup::TableObject& table, bool reportOtherErrors) {
    const std::filesystem::path dir = dm_.companyDirectory();
    // The tag is the table name with an "x" in front: for a table ABC, the tag is xABC and its
    // file is xABC.cdx.
    const std::string tag = "x" + name;
    // 1. A leftover table or tag of an earlier run goes, so the new table never opens a stale index.
    if (store::findFileNoCase(dir, name + ".dbf") || store::findFileNoCase(dir, tag + ".cdx")) {
        // Either leftover alone triggers the removal of both, so a table and a tag file never
        // survive from different runs.
        removeIfPresent(dir, name + ".dbf");
        removeIfPresent(dir, tag + ".cdx");
    }
    // 2-3. A new table with the layout.
    try {
        table.close();
        store::TableCreator creator;
        // An unwritable directory or a creator that will not start ends recreate here. This is
        // before criaIndices runs and before the tag is attached, so the TableObject keeps the
        // names it had.
        if (!writableDirectory(dir) || !creator.begin(2, static_cast<int>(layout.size()))) {
            ui::information(dm_.ui(), "Erro na criação do arquivo " + name + " !!");
            return;
        }
        bool added = true;
        // addField is evaluated first, so every field is tried even after one fails; added then
        // records whether any of them failed.
        for (const store::FieldDef& f : layout) added = creator.addField(f.name, f.type, f.width, f.decimals) && added;
        if (!added || !creator.execute(dir, name + ".DBF", table.codePage()))
            ui::information(dm_.ui(), "Erro na criação da tabela " + name + ".DBF!");
    } catch (const std::exception& e) {
        // Rethrown only when the caller asks not to be told; both callers here pass true, so every
        // failure ends as a message.
        if (!reportOtherErrors) throw;
        ui::information(dm_.ui(), e.what());
    }
    // 4-5. Its tag, opened with it from now on.
    criaIndices(name, tag, key, table);
    // The tag is attached even after a failed creation, in which case criaIndices has already
    // reported the missing file.
    table.setTagFiles({tag});
    table.setFileName(name + ".dbf");
}

void WorkTables::criaIndices(const std::string& sTabela, const std::string& sIndice, const std::string& sChave,
                             startup::TableObject& table) {
    const std::filesystem::path dir = dm_.companyDirectory();
    try {
        table.close();
        table.clearTagFiles();
        table.setFolder(dir);
        table.setFileName(sTabela + ".DBF");
        // An existing tag file is kept, not rebuilt. recreate has already tried to delete any
        // leftover one, so inside recreate this return is reached only when that deletion failed.
        if (store::findFileNoCase(dir, sIndice + ".cdx")) return;
        const auto file = store::findFileNoCase(dir, sTabela + ".DBF");
        if (!file) throw store::StoreError("arquivo " + sTabela + ".DBF não encontrado");
        // Owner read and write are added, never removed, so the exclusive open that builds the tag
        // can write to the file.
        std::filesystem::permissions(*file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        store::DbfTable t;
        t.open(dir, file->filename().string(), store::OpenMode::Exclusive, table.codePage());
        t.createTag(sIndice, sChave);
        t.close();
        // The work tables' tag files are named tag + ".cdx" (the ERP looks for them so).
        if (auto built = store::findFileNoCase(dir, sIndice + ".cdx"); built && built->filename() != sIndice + ".cdx")
            std::filesystem::rename(*built, dir / (sIndice + ".cdx"));
    } catch (const std::exception& e) {
        // Every failure of this step, the missing table file included, ends as one message naming
        // the tag and the table; nothing is thrown to the caller.
        ui::information(dm_.ui(), "Erro na criação do indice: " + sIndice + "\r" + "na tabela: " + sTabela + "  " +
                                      e.what());
    }
}

void WorkTables::emptyAll() {
    // Items are emptied before the header. A table whose file is absent is skipped, and each table
    // is closed again after being emptied, so both end closed.
    for (startup::TableObject* table : {&items(), &header()}) {
        table->close();
        if (!table->exists()) continue;
        table->open(store::OpenMode::Exclusive);
        table->table().zap();
        table->close();
    }
}

std::string WorkTables::codItem() {
    std::string code = items()->text("coditem");
    const int width = dm_.settings.vgbTamItem;
    // The code is cut only when the configured width is between 1 and 13, under the 14 of
    // itemLayout's coditem. Width 6 turns "12345678" into "123456"; a width of 0, or of 14 and
    // more, leaves the code whole.
    if (width > 0 && width < 14 && code.size() > static_cast<std::size_t>(width)) code.resize(static_cast<std::size_t>(width));
    return code;
}

void WorkTables::setCodItem(std::string_view code) {
    const int width = dm_.settings.vgbTamItem;
    // The same cut as codItem, made before writing, so the stored code is never longer than a
    // configured width of 1 to 13.
    if (width > 0 && width < 14 && code.size() > static_cast<std::size_t>(width)) code = code.substr(0, static_cast<std::size_t>(width));
    items()->setText("coditem", code);
}

}  // namespace entry_import
