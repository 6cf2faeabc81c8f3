#pragma once
// The import screen's handlers run their action guarded: a failure is shown in an error box and
// the screen stays as it was, instead of the exception leaving the handler.
#include <exception>

#include "entry_import/import_screen_model.h"
#include "ui/ui_port.h"

namespace entry_import {

template <class Action>
void guarded(TfrmImportacaoXML& f, Action action) {
    try {
        action();
    } catch (const std::exception& e) {
        ui::error(f.ui(), e.what());
    }
}

}  // namespace entry_import
