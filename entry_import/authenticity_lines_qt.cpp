/*
 * Creates one bold, word-wrapped label per authenticity line, green for the authentic line and
 * amber for findings, binds it to the form control of that name and adds it to the layout.
 */
#include "entry_import/authenticity_lines_qt.h"

#include <QBoxLayout>
#include <QLabel>

#include "entry_import/authenticity_check.h"
#include "ui/form_binder_qt.h"

namespace entry_import {

void addAuthenticityLabels(ui::FormBinder& binder, QBoxLayout& layout, QWidget* owner) {
    for (const auto& [name, colour] : {std::pair{kAuthenticLine, "#1b7f2a"}, std::pair{kFindingsLine, "#b36b00"}}) {
        auto* line = new QLabel(owner);
        line->setWordWrap(true);
        line->setStyleSheet(QString("color: %1; font-weight: bold;").arg(colour));
        binder.bind(name, line);
        layout.addWidget(line);
    }
}

}  // namespace entry_import
