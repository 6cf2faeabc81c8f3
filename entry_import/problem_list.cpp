/*
 * Builds the problem list's model: a read-only memo holding the text and two buttons whose clicks
 * go to btn1Click and eBitBtn21Click. report() pairs the fixed title with today's date and the
 * memo's current text. mostraRetorno builds one and shows it modally.
 */
#include "entry_import/problem_list.h"

#include "store/date.h"

namespace entry_import {

TfrmRetorno::TfrmRetorno(ui::UiPort& ui, std::string text) : ui::FormModel(ui, "TfrmRetorno", kCaption) {
    ui::Control& memo = addControl(kText, ui::ControlKind::Memo);
    memo.readOnly = true;
    memo.text = std::move(text);
    addControl(kBtn1, ui::ControlKind::Button, "&Visualizar");
    addControl(kEBitBtn21, ui::ControlKind::Button, "&Fechar");
    onClick(kBtn1, [this] { btn1Click(); });
    onClick(kEBitBtn21, [this] { eBitBtn21Click(); });
}

ProblemReport TfrmRetorno::report() const {
    return {kReportTitle, "Data: " + store::Date::today().toDmy(), text(kText)};
}

void TfrmRetorno::btn1Click() {
    if (preview) preview(report());
}

void TfrmRetorno::eBitBtn21Click() { close(); }

void TfrmRetorno::formKeyDown(ui::Key& key) {
    if (key != ui::Key::Esc) return;
    // Setting the key to None marks Esc as handled, so nothing else acts on it once the window
    // closes.
    key = ui::Key::None;
    close();
}

void mostraRetorno(ui::UiPort& ui, std::string text) {
    TfrmRetorno form(ui, std::move(text));
    ui.showModal(form);
}

}  // namespace entry_import
