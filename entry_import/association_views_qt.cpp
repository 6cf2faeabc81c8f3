// The Qt windows of the association dialog's searches, registered with the Qt port by their
// models' class names.
#include "entry_import/product_search_view_qt.h"

namespace entry_import {

void registerAssociationViews() {
    ui::QtUiPort::registerView("TfrmPesqItem", [](ui::FormModel& form, ui::QtUiPort& port, QWidget* parent) -> QDialog* {
        return new ProductSearchView(static_cast<TfrmPesqItem&>(form), port, parent);
    });
}

}  // namespace entry_import
