// "&Site Receita": the NF-e fetched from the national portal by its access key, read as if the
// person had chosen its file (the key the portal was asked for becomes ChaveRFB).
#include "entry_import/import_screen_actions.h"
#include "entry_import/import_screen_handlers.h"
#include "entry_import/import_screen_model.h"
#include "entry_import/manifestation_nfe.h"
#include "portal/importacao_site_model.h"

namespace entry_import {

void btnImpSITEClick(TfrmImportacaoXML& f) {
    portal::DestinoImportacao destino;
    destino.importa = [&f](const std::string& file, const std::string& key) {
        f.ChaveRFB = key;
        carregaArquivoSite(f, file);
    };
    destino.certificado = [&f] { return portalCertificate(f.dm.companyDirectory(), f.ui()); };
    portal::TfrmImportacaoSITE site(f.ui(), f.dm.locations.programFolder, std::move(destino));
    f.ui().showModal(site);
}

void attachPortalHandlers(TfrmImportacaoXML& f) {
    f.onClick(TfrmImportacaoXML::kBtnImpSITE, [&f] { btnImpSITEClick(f); });
}

}  // namespace entry_import
