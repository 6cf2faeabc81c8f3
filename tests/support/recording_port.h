/*
 * Stands in for the ui port in tests: every message and question is kept in boxes in call order,
 * questions take answers from the front of answers, and file or folder choices, lookups and focus
 * do nothing.
 */
#pragma once
// A ui port for tests: records every box and question, answers questions from a queue.
#include <deque>
#include <string>
#include <vector>

#include "ui/form_model.h"
#include "ui/ui_port.h"

namespace fixture {

class RecordingPort : public ui::UiPort {
public:
    struct Box {
        std::string kind;  // information, warning, error, question
        std::string title;
        std::string text;
    };
    std::vector<Box> boxes;
    std::deque<bool> answers;  // next questions' answers
    std::string themeApplied;

    void message(ui::MessageKind kind, std::string_view title, std::string_view text) override {
        boxes.push_back({std::string(ui::messageKindName(kind)), std::string(title), std::string(text)});
    }
    bool question(std::string_view title, std::string_view text) override {
        boxes.push_back({"question", std::string(title), std::string(text)});
        // With no answer queued, a question answers false, so an unexpected question takes the
        // negative path.
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    std::optional<std::string> chooseFile(std::string_view, std::string_view, std::string_view) override {
        return std::nullopt;
    }
    std::optional<std::string> chooseFolder(std::string_view, std::string_view) override { return std::nullopt; }
    bool runLookup(ui::LookupSession&) override { return false; }
    void setFocus(std::string_view) override {}
    // The form is shown directly instead of in a modal window.
    void showModal(ui::FormModel& form) override { form.show(); }
    void applyTheme(std::string_view name) override { themeApplied = std::string(name); }
    // Returns the last name applyTheme received, empty before any.
    std::string theme() const override { return themeApplied; }
};

}  // namespace fixture
