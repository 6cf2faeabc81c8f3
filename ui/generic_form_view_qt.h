#pragma once
// A plain window for a model that has no view of its own: one row per control, in tab order.
#include <QDialog>

#include "ui/form_binder_qt.h"

namespace ui {

class GenericFormView : public QDialog {
public:
    GenericFormView(FormModel& model, QtUiPort& port, QWidget* parent = nullptr);
    FormBinder& binder() { return *binder_; }

private:
    FormBinder* binder_ = nullptr;
};

}  // namespace ui
