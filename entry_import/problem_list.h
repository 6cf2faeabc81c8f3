#pragma once
// The problem list TfrmRetorno: a modal window that shows a text the import found (the items
// whose PIS/COFINS base differs) in a read-only box, with a button that previews it as a
// printed report and a close button; Esc closes it too.
//
// Controls (prefixes: mem... a text box of several lines, btn.../eBitBtn... a button):
//           memRetorno  the text (read-only, both scroll bars)
//           btn1        "&Visualizar": print preview of the report
//           eBitBtn21   "&Fechar"
#include <functional>
#include <string>
#include <string_view>

#include "ui/form_model.h"

namespace entry_import {

// What the printed report shows: two header lines on every page and the text flowing below.
struct ProblemReport {
    std::string title;     // "Inconsistências Importação XML"
    std::string dateLine;  // "Data: " + today
    std::string text;
};

class TfrmRetorno : public ui::FormModel {
public:
    static constexpr const char* kCaption = "KV Importação XML";
    static constexpr const char* kText = "memRetorno";
    static constexpr const char* kBtn1 = "btn1";
    static constexpr const char* kEBitBtn21 = "eBitBtn21";
    static constexpr const char* kReportTitle = "Inconsistências Importação XML";

    TfrmRetorno(ui::UiPort& ui, std::string text);

    ProblemReport report() const;
    void btn1Click();
    void eBitBtn21Click();

    // The window that shows the preview (set by the Qt view; without one the button does nothing).
    std::function<void(const ProblemReport&)> preview;

protected:
    void formKeyDown(ui::Key& key) override;
};

// Shows the list modally over the import screen.
void mostraRetorno(ui::UiPort& ui, std::string text);

}  // namespace entry_import
