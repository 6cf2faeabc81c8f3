#pragma once
// The window of the CT-e mode until the CT-e screen exists: its caption and a close button;
// Esc and the close button end the program.
#include "ui/form_model.h"

namespace startup {

class CteStandIn : public ui::FormModel {
public:
    static constexpr const char* kCaption = "Importação XML NF-e/CT-e";
    explicit CteStandIn(ui::UiPort& ui);

protected:
    void formKeyDown(ui::Key& key) override;
};

}  // namespace startup
