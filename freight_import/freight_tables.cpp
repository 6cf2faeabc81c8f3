/*
 * Supplies the column layouts of the two CT-e work tables, empties those tables by deleting and
 * recreating their files in the company directory, and hands out the next value of a SICHAVES
 * counter. CriaTabela closes both table objects and points them at the company folder before
 * touching any file. XDADOSCT decides the path: if its file stays, nothing is created, and
 * XNOTASCT is created only after XDADOSCT's creation got past its beginning. lerSiChaves reopens
 * SICHAVES exclusively on every try, so the read, increment and post happen with no other station
 * holding the table.
 */
#include "freight_import/freight_tables.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "startup/locations.h"
#include "startup/table_messages.h"
#include "store/dbf_table.h"
#include "store/errors.h"

namespace freight_import {

namespace fs = std::filesystem;

// Each entry is name, type ('C' text, 'N' numeric, 'D' date), width and decimals. createTable adds
// them in this sequence, so this order is the column order of the created table.
std::vector<store::FieldDef> xdadosctLayout() {
    return {
        {"CODIGO_CRT", 'C', 6, 0},   {"SERIE_CRT", 'C', 3, 0},   {"CDFIS_CRT", 'C', 5, 0},   {"DATA_CRT", 'D', 8, 0},
        {"REMETENTE", 'C', 5, 0},    {"DESTINATA", 'C', 5, 0},   {"CONSIGNA", 'C', 5, 0},    {"FAT_CONS", 'C', 1, 0},
        {"REDESPA", 'C', 5, 0},      {"CONS_ATE", 'C', 30, 0},   {"CONS_FRET", 'C', 1, 0},   {"TIPO_MOV", 'C', 4, 0},
        {"MOD_FRE", 'C', 2, 0},      {"NAT_CARGA", 'C', 25, 0},  {"QTDE", 'N', 10, 3},       {"ESPECIE", 'C', 3, 0},
        {"NFISCAL", 'C', 19, 0},     {"MODELO_NF", 'C', 2, 0},   {"DTEM_NF", 'D', 8, 0},     {"SERIE_NF", 'C', 3, 0},
        {"FRETE_CRT", 'C', 1, 0},    {"VALOR", 'N', 15, 2},      {"PESO", 'N', 12, 2},       {"FRETE_PESO", 'N', 15, 2},
        {"FRETE_VR", 'N', 15, 2},    {"VR_FRETE", 'N', 15, 2},   {"SEC_CAT", 'N', 15, 2},    {"DESPACHO", 'N', 15, 2},
        {"PEDAGIO", 'N', 15, 2},     {"OUTROS", 'N', 15, 2},     {"VR_PRESTA", 'N', 15, 2},  {"BASE_ICMS", 'N', 15, 2},
        {"ALIQ_ICMS", 'N', 6, 2},    {"VR_ADIANT", 'N', 15, 2},  {"VR_ICMS", 'N', 15, 2},    {"MARCA", 'C', 14, 0},
        {"PRAZO", 'C', 12, 0},       {"COD_PAG", 'C', 5, 0},     {"CRTC_CAN", 'C', 1, 0},    {"ITM_CRT", 'C', 5, 0},
        {"RETENCAO", 'C', 1, 0},     {"CODVEND1", 'C', 5, 0},    {"MOTORISTA", 'C', 40, 0},  {"PLACA_TRA", 'C', 8, 0},
        {"LOCAL_TRA", 'C', 18, 0},   {"UF_TRA", 'C', 2, 0},      {"COD_TRANS", 'C', 5, 0},   {"ICMS_FRE", 'C', 1, 0},
        {"VLPROD_NF", 'N', 15, 2},   {"PBRUTO_NF", 'N', 10, 2},  {"PLIQ_NF", 'N', 10, 2},    {"QTDVOL_NF", 'N', 10, 0},
        {"VENCTO1", 'D', 8, 0},      {"VALOR1", 'N', 15, 2},     {"VENCTO2", 'D', 8, 0},     {"VALOR2", 'N', 15, 2},
        {"VENCTO3", 'D', 8, 0},      {"VALOR3", 'N', 15, 2},     {"VENCTO4", 'D', 8, 0},     {"VALOR4", 'N', 15, 2},
        {"CST_PIS", 'C', 2, 0},      {"VL_IT_PIS", 'N', 14, 2},  {"BC_PIS", 'N', 14, 2},     {"ALQ_PIS", 'N', 8, 4},
        {"VR_PIS", 'N', 14, 2},      {"CST_COFINS", 'C', 2, 0},  {"VL_IT_COF", 'N', 14, 2},  {"BC_COFINS", 'N', 14, 2},
        {"ALQ_COFINS", 'N', 8, 4},   {"VR_COFINS", 'N', 14, 2},  {"CST_ICMS", 'C', 2, 0},    {"VL_RED_BC", 'N', 14, 2},
        {"VL_N_TRIB", 'N', 14, 2},   {"USUARIO", 'C', 10, 0},    {"OBS", 'C', 500, 0},       {"VRARRED", 'N', 10, 2},
        {"VRARR_IC", 'N', 10, 2},    {"SITUAC_CTE", 'C', 1, 0},  {"CTE_SAI", 'C', 1, 0},     {"CTE_CONT", 'C', 1, 0},
        {"DATA_ENT", 'D', 8, 0},     {"STATUS_CTE", 'C', 1, 0},  {"CHAVE_NFE", 'C', 44, 0},  {"BC_ICMSST", 'N', 14, 2},
        {"VR_ICMSST", 'N', 14, 2},   {"CFOP_NF", 'C', 5, 0},     {"DT_P_ENT", 'D', 8, 0},    {"TIPO_EMIS", 'C', 1, 0},
        {"TIPO_SERV", 'C', 1, 0},    {"CST_ICM", 'C', 2, 0},
    };
}

// Same entry shape as the header layout. The NF-e number, series, date and key sit first, and the
// values and weights follow.
std::vector<store::FieldDef> xnotasctLayout() {
    return {
        {"NUMERO_NF", 'C', 9, 0},  {"SERIE_NF", 'C', 3, 0},  {"DATA_NF", 'D', 8, 0},
        {"CHAVE_NFE", 'C', 44, 0}, {"VLR_NFE", 'N', 15, 2},  {"VLR_PROD", 'N', 15, 2},
        {"PESO_LIQ", 'N', 15, 2},  {"PESO_BRU", 'N', 15, 2}, {"VOLUME", 'N', 15, 2},
    };
}

namespace {

// On the ERP's stations a table that another program has open cannot be deleted. Here the
// file system would let it go from under its holder, so a table held by anyone counts as one
// that cannot be deleted: it is tried exclusively first and removed only when that works.
bool deleteTable(const fs::path& dir, const std::string& fileName, store::CodePage page) {
    // The lookup ignores case. With no file there is nothing to delete, so a missing table counts
    // as deleted.
    const auto found = store::findFileNoCase(dir, fileName);
    if (!found) return true;
    try {
        store::DbfTable probe;
        // Any other holder makes this exclusive open throw LockedError, and the file is then left
        // in place.
        probe.open(dir, found->filename().string(), store::OpenMode::Exclusive, page);
        probe.close();
    } catch (const store::LockedError&) {
        return false;
    } catch (const std::exception&) {
        // A damaged or unreadable file is still ours to replace.
    }
    // The error_code form keeps a failed removal from throwing. The second lookup then confirms
    // that no file of that name, in any case, remains.
    std::error_code ec;
    fs::remove(*found, ec);
    return !ec && !store::findFileNoCase(dir, fileName);
}

// Opens the table once and closes it again; false when it cannot be opened.
bool opensAgain(const fs::path& dir, const std::string& fileName, store::CodePage page) {
    try {
        // Every failure, a missing file included, comes out as false rather than as an exception.
        const auto found = store::findFileNoCase(dir, fileName);
        if (!found) return false;
        store::DbfTable t;
        t.open(dir, found->filename().string(), store::OpenMode::Shared, page);
        t.close();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Begin, add the fields, execute; false when beginning failed (nothing more is created then).
bool createTable(startup::TDM1& dm, const fs::path& dir, const std::string& fileName,
                 const std::vector<store::FieldDef>& layout, store::CodePage page) {
    store::TableCreator creator;
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Creation needs a writable folder and a successful begin. Without both it shows the
    // file-creation message and returns false.
    if (!startup::writableFolder(dir) || !creator.begin(2, static_cast<int>(layout.size()))) {
        ui::information(dm.ui(), startup::kMsgErroCriacaoArquivo);
        return false;
    }
    bool ok = true;
    // The call comes before `&& ok`, so every field is still attempted after one fails.
    for (const store::FieldDef& f : layout) ok = creator.addField(f.name, f.type, f.width, f.decimals) && ok;
    // A failed field or execute shows only the creation message. The function still returns true,
    // so CriaTabela goes on to XNOTASCT.
    if (!ok || !creator.execute(dir, fileName, page)) ui::information(dm.ui(), startup::kMsgErroCriacao);
    return true;
}

}  // namespace

void CriaTabela(startup::TDM1& dm) {
    const fs::path dir = dm.companyDirectory();
    startup::TableObject& dados = dm.ibdxDadosCTe;
    startup::TableObject& notas = dm.ibdXNOTASCT;
    // Both tables are closed before their files are probed and removed.
    dados.close();
    notas.close();
    for (startup::TableObject* t : {&dados, &notas}) {
        t->setFolder(dir);
        t->clearTagFiles();
    }

    const bool dadosGone = deleteTable(dir, dados.fileName(), dados.codePage());
    // The XNOTASCT result is ignored: only whether XDADOSCT went decides what happens next.
    deleteTable(dir, notas.fileName(), notas.codePage());
    if (!dadosGone) {
        // An XDADOSCT still held elsewhere is kept as it is. The error box appears only when it
        // cannot even be opened shared.
        if (!opensAgain(dir, dados.fileName(), dados.codePage()))
            dm.ui().message(ui::MessageKind::Error, startup::kTituloErroTabelas, startup::kMsgErroAbrirTabelas);
        return;
    }
    // If XDADOSCT's creation could not begin, XNOTASCT is not attempted either.
    if (!createTable(dm, dir, dados.fileName(), xdadosctLayout(), dados.codePage())) return;
    createTable(dm, dir, notas.fileName(), xnotasctLayout(), notas.codePage());
}

std::optional<long long> lerSiChaves(startup::TDM1& dm, std::string_view campo) {
    startup::TableObject& chaves = dm.ibdSIChaves;
    chaves.setFolder(dm.companyDirectory());
    // Another station takes its code in a few milliseconds; wait that long before giving up.
    constexpr int kTries = 40;
    // Forty tries with a 50 ms pause after each lock come to about two seconds of waiting.
    for (int attempt = 0; attempt < kTries; ++attempt) {
        try {
            // Closing first makes every try start from a fresh exclusive open.
            chaves.close();
            chaves.open(store::OpenMode::Exclusive);
            chaves->first();
            // An empty counter table is not a lock. It reaches the generic handler, which stops
            // retrying at once.
            if (chaves->eof()) throw store::StoreError("SICHAVES sem registro");
            chaves->edit();
            // For example, a stored 41 becomes 42, and 42 is both posted and returned.
            const long long value = chaves->integer(campo) + 1;
            chaves->setInteger(campo, value);
            chaves->post();
            chaves.close();
            return value;
        } catch (const store::LockedError&) {
            // A pending edit is cancelled before closing, so a half-made change is never left
            // behind before the retry.
            if (chaves.isOpen()) {
                if (chaves->editing()) chaves->cancel();
                chaves.close();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } catch (const std::exception&) {
            // Any failure other than a lock ends the loop without retrying.
            if (chaves.isOpen()) {
                if (chaves->editing()) chaves->cancel();
                chaves.close();
            }
            break;
        }
    }
    // Running out of tries and an unexpected error both end here, with the same message and no
    // value.
    ui::information(dm.ui(), kMsgSiChavesBloqueado);
    return std::nullopt;
}

}  // namespace freight_import
