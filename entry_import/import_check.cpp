/*
 * Runs the checks and the hand-off behind Impor&tar. verificaImportacao walks the screen boxes,
 * then the first header row and every item row of the work tables, and asks the ERP's tables
 * (SINFENT2, FORNECED, TIPOMOV, LFCODCFO, SIFPROD) through SQL queries. It stops at the first
 * failing check after telling the person why. btnImportarClick calls it, then sends the
 * recipient's confirmation, copies the XML to the archive, sets importConfirmed and closes the
 * window. removeDownloadedFile depends on arquivoDoSite and on the "Arquivo: " label that readFile
 * sets, so it must run before that label changes.
 */
#include "entry_import/import_check.h"

#include <filesystem>
#include <optional>

#include "entry_import/archive_file.h"
#include "entry_import/authenticity_check.h"
#include "entry_import/import_screen_actions.h"
#include "entry_import/import_screen_model.h"
#include "entry_import/manifestation.h"
#include "entry_import/movement_type_rules.h"
#include "entry_import/problem_list.h"
#include "nfe/nfe_values.h"
#include "nfe/tax_rules.h"
#include "startup/locations.h"
#include "store/date.h"
#include "store/sql_connection.h"
#include "store/text.h"

namespace entry_import {

namespace fs = std::filesystem;

namespace {

// Opens only a closed table, so a table that is already open keeps its current row and state.
void ensureOpen(startup::TableObject& t) {
    if (!t.isOpen()) t.open(store::OpenMode::Shared);
}

// The path after "Arquivo: " on the file label.
std::string chosenPath(const TfrmImportacaoXML& f) {
    const std::string label = f.text(TfrmImportacaoXML::kCxLabel2);
    const std::string prefix = "Arquivo: ";
    // rfind with position 0 is a starts-with test: "Arquivo: C:\nf.xml" gives "C:\nf.xml". Any
    // other label gives an empty path, which removeDownloadedFile then skips.
    return label.rfind(prefix, 0) == 0 ? label.substr(prefix.size()) : std::string();
}

// codigo_nf of the first SINFENT2 row the query finds; nullopt when none.
std::optional<std::string> firstEntry(store::SqlQuery& q) {
    q.open();
    // Only the first row counts; further matches are ignored.
    if (q.eof()) return std::nullopt;
    return q.text("codigo_nf");
}

std::optional<std::string> entryWithKey(TfrmImportacaoXML& f, const std::string& key) {
    store::SqlQuery q(f.dm.DB());
    q.add("select codigo_nf from SINFENT2 where chave_nfe = :chave");
    q.setParam("chave", key);
    return firstEntry(q);
}

// The same supplier's entry with the number: its last six digits first, then all nine.
std::optional<std::string> entryWithNumber(TfrmImportacaoXML& f, const std::string& nf, const std::string& serie,
                                           const std::string& cnpj) {
    // For nf "000123456" the query runs first with "123456" (substr(3, 6)), then with "000123456".
    // For nf "12345" the first pass uses "45". A number of three characters or fewer is queried
    // twice unchanged.
    for (const std::string& number : {nf.size() > 3 ? nf.substr(3, 6) : nf, nf}) {
        store::SqlQuery q(f.dm.DB());
        q.add("select codigo_nf from SINFENT2 inner join FORNECED on codigo_for = cod_for_nf");
        q.add("where numero_nf = :numero and serie_nf = :serie and cgc_for = :cnpj");
        q.setParam("numero", number);
        q.setParam("serie", serie);
        q.setParam("cnpj", cnpj);
        if (auto found = firstEntry(q)) return found;
    }
    return std::nullopt;
}

// Steps 4 and 5 end here: nothing of the NF-e is left for the ERP.
void endAsAlreadyImported(TfrmImportacaoXML& f) {
    // The work tables are emptied before the close, and importConfirmed is not set, so nothing of
    // this NF-e reaches the ERP.
    f.workTables.emptyAll();
    f.PodeFechar = true;
    f.close();
    removeDownloadedFile(f);
}

bool takesPartInEfd(TfrmImportacaoXML& f, const std::string& movementType) {
    store::SqlQuery q(f.dm.DB());
    q.add("select efd_pis from TIPOMOV where codigo_tm = :codigo");
    q.setParam("codigo", movementType);
    q.open();
    // A movement type with no TIPOMOV row counts as not taking part; only a trimmed "S" does.
    return !q.eof() && std::string(store::trimmed(q.text("efd_pis"))) == "S";
}

std::string problemText(const std::vector<std::string>& lines) {
    // For lines {"a", "b"} this gives the heading, a blank line, "a", "b", a blank line and the
    // tag hint, each separated by CR LF.
    std::string text = std::string(kMsgDiferencaBase) + "\r\n \r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    return text + " \r\n" + std::string(kMsgVerifiqueTags);
}

bool cfopRegistered(TfrmImportacaoXML& f, const std::string& dotted) {
    store::SqlQuery q(f.dm.DB());
    q.add("select codigo_cfs from LFCODCFO where codigo_cfs = :cfop");
    q.setParam("cfop", dotted);
    q.open();
    return !q.eof();
}

// The archive folder: the company's XML folder.
fs::path archiveFolder(const TfrmImportacaoXML& f) {
    return startup::companyXmlFolder(f.dm.companyDirectory(), f.DIRXMLENT);
}

// Step 14. A failed copy is not reported: the NF-e is already confirmed and the import ends.
void archiveCopy(TfrmImportacaoXML& f, const fs::path& target, const std::string& source) {
    // The error_code overloads keep a failed folder creation or existence test from throwing; the
    // copy's own exception is swallowed below.
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    // The copy is skipped when the folder already holds a file named like the chosen file, matched
    // without regard to case. With no chosen file recorded, the copy always runs.
    if (!f.arquivoEscolhido.empty() &&
        fs::exists(startup::childNoCase(target.parent_path(), fs::path(f.arquivoEscolhido).filename().string()), ec))
        return;
    try {
        copyFileReplacing(source, target);
    } catch (const std::exception&) {
    }
}

}  // namespace

void removeDownloadedFile(TfrmImportacaoXML& f) {
    // Only a file marked as fetched from the portal is deleted. A failed removal is ignored.
    if (!f.arquivoDoSite) return;
    const std::string path = chosenPath(f);
    std::error_code ec;
    if (!path.empty()) fs::remove(path, ec);
}

// The order matters: steps 4 and 5 close the program, so they come before any check that only
// returns false.
bool verificaImportacao(TfrmImportacaoXML& f) {
    // 1.
    if (f.text(TfrmImportacaoXML::kEdtTipoMov).empty()) {
        ui::information(f.ui(), kMsgInformeTipoMov);
        f.setFocus(TfrmImportacaoXML::kEdtTipoMov);
        return false;
    }
    // 2. Equal dates pass.
    const auto emitted = store::parseDate(f.text(TfrmImportacaoXML::kEdtDataEmi));
    const auto entered = store::parseDate(f.text(TfrmImportacaoXML::kEdtData));
    // An unparsable date is nullopt, so the comparison is skipped. Emitted 10/05 with entry 09/05
    // is refused.
    if (emitted && entered && *emitted > *entered) {
        ui::information(f.ui(), kMsgDataEntradaInferior);
        return false;
    }
    // 3.
    if (store::trimmed(f.text(TfrmImportacaoXML::kBtnCodFor)).empty()) {
        ui::information(f.ui(), kMsgInformeFornecedor);
        f.setFocus(TfrmImportacaoXML::kBtnCodFor);
        return false;
    }

    startup::TableObject& header = f.workTables.header();
    startup::TableObject& items = f.workTables.items();
    ensureOpen(header);
    ensureOpen(items);
    header->first();
    // Only the first header row is read; the screen holds one NF-e.
    const std::string key = std::string(store::trimmed(header->text("CHAVE")));
    const std::string nf = header->text("NF");
    const std::string serie = std::string(store::trimmed(header->text("SERIE")));
    const std::string cnpj = std::string(store::trimmed(header->text("CNPJE")));

    // 4. The key already posted.
    if (auto entry = entryWithKey(f, key)) {
        ui::information(f.ui(), std::string(kMsgNotaJaImportada) + *entry);
        endAsAlreadyImported(f);
        return false;
    }
    // 5. The number already posted for the supplier.
    if (auto entry = entryWithNumber(f, nf, serie, cnpj)) {
        ui::warning(f.ui(), std::string(kMsgNumeroJaLancado) + *entry + "\r" + std::string(kMsgImportacaoCancelada));
        endAsAlreadyImported(f);
        return false;
    }
    // 6. Information only.
    std::string problems;
    // Step 6 applies only with the EFD PIS/COFINS setting on, base differences recorded and a
    // movement type whose efd_pis is "S". It shows its text but never refuses the import.
    if (f.dm.settings.efdPisCofins() && !f.diferencasBase.empty() &&
        takesPartInEfd(f, f.text(TfrmImportacaoXML::kEdtTipoMov)))
        problems = problemText(f.diferencasBase);
    // What the authenticity check found in a signed file, after them.
    if (const std::string found = authenticityProblems(f); !found.empty())
        problems += (problems.empty() ? "" : "\r\n \r\n") + found;
    if (!problems.empty()) mostraRetorno(f.ui(), problems);

    // 7, 8.
    store::DbfTable& rows = items.table();
    // An empty order walks the items in natural order.
    rows.setOrder("");
    for (rows.first(); !rows.eof(); rows.next())
        if (store::trimmed(rows.text("CODITEM")).empty()) {
            ui::information(f.ui(), kMsgAssocieTodosProdutos);
            return false;
        }
    // The entry-type check applies only with accounting integration.
    if (f.dm.settings.accountingIntegration())
        for (rows.first(); !rows.eof(); rows.next())
            if (store::trimmed(rows.text("TP_LC_CT")).empty()) {
                ui::information(f.ui(), kMsgInformeTipoLancamento);
                return false;
            }

    // 9. Header completion.
    header->first();
    // Completion runs only when CODMOV is empty; a filled CODMOV leaves FILIAL and CODFOR as
    // stored.
    if (store::trimmed(header->text("CODMOV")).empty()) {
        header->edit();
        header->setText("CODMOV", f.text(TfrmImportacaoXML::kEdtTipoMov));
        header->setText("FILIAL", f.text(TfrmImportacaoXML::kBtnFilial));
        header->setText("CODFOR", f.text(TfrmImportacaoXML::kBtnCodFor));
        header.post();
    }
    // 10. The final CFOPs into the associations.
    startup::TableObject& sifprod = f.dm.ibdSIFPROD;
    ensureOpen(sifprod);
    for (rows.first(); !rows.eof(); rows.next()) {
        // Items without an association are skipped, and an unchanged CFOP is not written again.
        if (!findAssociation(sifprod.table(), rows.text("CNPJ"), rows.text("CODPXML"))) continue;
        const std::string cfop = std::string(store::trimmed(rows.text("CFOP")));
        if (std::string(store::trimmed(sifprod->text("cfop"))) == cfop) continue;
        sifprod->edit();
        sifprod->setText("cfop", cfop);
        sifprod.post();
    }
    // 11. Registered CFOPs.
    for (rows.first(); !rows.eof(); rows.next()) {
        const std::string cfop = std::string(store::trimmed(rows.text("CFOP")));
        // The lookup uses the dotted form, while the message shows the CFOP as stored on the item.
        if (!cfopRegistered(f, nfe::cfopDotted(cfop))) {
            ui::information(f.ui(), std::string(kMsgCadastreCfop) + cfop + ".");
            return false;
        }
    }
    // 12. CFOPs against the supplier's state (3... and the others pass).
    const bool sameState = f.text(TfrmImportacaoXML::kEdtEstado) == f.dm.settings.vgbEstado;
    for (rows.first(); !rows.eof(); rows.next()) {
        const std::string cfop = std::string(store::trimmed(rows.text("CFOP")));
        const char first = cfop.empty() ? ' ' : cfop[0];
        if ((first == '2' && sameState) || (first == '1' && !sameState)) {
            ui::information(f.ui(), kMsgCfopEstado);
            return false;
        }
    }

    return true;
}

void btnImportarClick(TfrmImportacaoXML& f) {
    try {
        if (!verificaImportacao(f)) return;
        startup::TableObject& header = f.workTables.header();
        ensureOpen(header);
        header->first();
        const std::string key = std::string(store::trimmed(header->text("CHAVE")));

        // The archive copy is named after the key: refuse a key that cannot name a file before
        // anything is sent.
        const fs::path target = fileNamedAfterKey(archiveFolder(f), key);

        // 13. A failure of the confirmation ends the command here, the tables still filled.
        try {
            // The confirmation runs only after every check above has passed.
            btnManifDestinatarioClick(f);
        } catch (const std::exception& e) {
            ui::error(f.ui(), e.what());
            return;
        }

        // 14.
        archiveCopy(f, target, chosenPath(f));
        // 15. The hand-off: the ERP posts the work tables once the program has ended.
        f.importConfirmed = true;
        const bool closed = f.close();
        if (!closed) {
            // A refused close takes the flag back, so a later close does not hand the tables off.
            f.importConfirmed = false;
            return;
        }
        // 16.
        removeDownloadedFile(f);
    } catch (const InvalidKeyError& e) {
        ui::information(f.ui(), std::string("Importação XML não realizada!\r\r") + e.what());
    } catch (const std::exception& e) {
        ui::error(f.ui(), e.what());
    }
}

void attachImportCheckHandlers(TfrmImportacaoXML& f) {
    f.onClick(TfrmImportacaoXML::kBtnImportar, [&f] { btnImportarClick(f); });
}

}  // namespace entry_import
