#include "startup/cte_stand_in.h"

namespace startup {

CteStandIn::CteStandIn(ui::UiPort& ui) : ui::FormModel(ui, "TfrmImportacaoNFeCTe", kCaption) {
    addControl("btnFechar", ui::ControlKind::Button, "&Fechar");
    onClick("btnFechar", [this] { close(); });
}

void CteStandIn::formKeyDown(ui::Key& key) {
    if (key != ui::Key::Esc) return;
    key = ui::Key::None;
    close();
}

}  // namespace startup
