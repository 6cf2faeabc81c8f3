#include "entry_import/association_model.h"

namespace entry_import {

void btnCadastrarProdutoClick(TfrmAssociaCod& f) { (void)f; }

}  // namespace entry_import
