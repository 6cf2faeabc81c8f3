#include "portal/pagina_da_nfe.h"

#include "nfe/nfe_document.h"

namespace portal {

std::string paginaDaNFe(const std::filesystem::path& nfeXml) {
    const nfe::Invoice invoice = nfe::readInvoiceFile(nfeXml);
    return "<html><body>\n<span>Chave de acesso</span><span>" + invoice.id.text().substr(3) + "</span>\n</body></html>\n";
}

}  // namespace portal
