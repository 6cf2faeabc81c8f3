#pragma once
// The two authenticity lines of a screen that reads NF-e files, as labels under its file:
// green when the file is authentic, amber with what failed otherwise.
class QBoxLayout;
class QWidget;

namespace ui {
class FormBinder;
}

namespace entry_import {

void addAuthenticityLabels(ui::FormBinder& binder, QBoxLayout& layout, QWidget* owner);

}  // namespace entry_import
