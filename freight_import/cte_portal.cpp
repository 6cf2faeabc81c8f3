// The portal button of the CT-e screen: the NF-e fetched from the national portal becomes a new
// CT-e as a file chosen with "&XML" does (the portal windows are closed before the read).
#include "entry_import/manifestation_nfe.h"
#include "freight_import/cte_screen_actions.h"
#include "freight_import/cte_screen_model.h"
#include "portal/importacao_site_model.h"

namespace freight_import {

void btnImpSITEClick(TfrmImportacaoNFeCTe& f) {
    portal::DestinoImportacao destino;
    destino.cte = true;
    destino.importa = [&f](const std::string& file, const std::string&) {
        f.sArquivo = file;
        struct Clear {
            std::string& file;
            ~Clear() { file.clear(); }  // a later "&XML" chooses its file again
        } clear{f.sArquivo};
        btnArquivoXMLClick(f);
    };
    destino.certificado = [&f] { return entry_import::portalCertificate(f.dm.companyDirectory(), f.ui()); };
    portal::TfrmImportacaoSITE site(f.ui(), f.dm.locations.programFolder, std::move(destino));
    f.ui().showModal(site);
}

void attachCtePortalHandlers(TfrmImportacaoNFeCTe& f) {
    f.onClick(Cte::kBtnImpSITE, [&f] { btnImpSITEClick(f); });
}

}  // namespace freight_import
