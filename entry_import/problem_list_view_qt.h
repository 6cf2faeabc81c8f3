#pragma once
// The problem list's window and its printed report: the text in a read-only box with both
// scroll bars, "Visualizar" opening Qt's print preview of the report (A4, 10 mm margins, the
// two header lines on every page, the text flowing over as many pages as it needs, and a
// "save as PDF" action in the preview), "Fechar" and Esc closing it.
#include <QDialog>

#include "entry_import/problem_list.h"

class QPrinter;

namespace ui {
class FormBinder;
class QtUiPort;
}  // namespace ui

namespace entry_import {

class ProblemListView : public QDialog {
public:
    ProblemListView(TfrmRetorno& model, ui::QtUiPort& port, QWidget* parent = nullptr);
    ui::FormBinder& binder() { return *binder_; }

private:
    ui::FormBinder* binder_ = nullptr;
};

// Lays the report out on the printer's pages (A4, 10 mm margins are set by the caller) and
// prints it; returns the number of pages.
int printProblemReport(const ProblemReport& report, QPrinter& printer);
// The printer the preview uses: A4 portrait, 10 mm margins.
void setUpReportPrinter(QPrinter& printer);
// The preview dialog, modal.
void previewProblemReport(const ProblemReport& report, QWidget* parent);

void registerProblemListView();

}  // namespace entry_import
