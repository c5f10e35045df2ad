#pragma once
// Test support of the calibration walks: the user answers every question with the answer of the step that
// runs (Cancel, where a question has no Cancel, as No) and every text shown is recorded. A choice among
// copies of Own data is answered by pick, as a user who knows the unit would (none without it).
#include <functional>
#include <optional>
#include <string>

#include "platform/Ui.h"

namespace calibtest {

class AnsweringUi : public platform::Ui {
  public:
    AnsweringUi() { platform::SetUi(this); }
    ~AnsweringUi() override { platform::SetUi(nullptr); }
    AnsweringUi(const AnsweringUi&) = delete;
    AnsweringUi& operator=(const AnsweringUi&) = delete;
    platform::Answer MessageBox(const std::string& text, const std::string&, platform::Buttons buttons,
                                platform::Icon) override {
        shown += text + "\n";
        if (buttons == platform::Buttons::Ok) return platform::Answer::Ok;
        if (onQuestion) onQuestion(text);
        if (answer == platform::Answer::Cancel && buttons != platform::Buttons::YesNoCancel)
            return platform::Answer::No;
        return answer;
    }
    platform::FileChoice OpenFile(const platform::FileDialog&) override { return {}; }
    platform::FileChoice SaveFile(const platform::FileDialog&) override { return {}; }
    std::string GetFolderName(const std::string&, const std::string&) override { return ""; }
    // A choice among copies: the walk's user takes the one it knows is the unit's (pick), else none.
    std::optional<size_t> Choose(const platform::Choice& choice) override {
        shown += platform::ChoiceText(choice) + "\n";
        return pick ? pick(choice) : std::nullopt;
    }
    std::string ClipboardText() override { return ""; }
    void SetClipboardText(const std::string&) override {}

    platform::Answer answer = platform::Answer::Yes;
    std::string shown;
    // Told every question before it is answered.
    std::function<void(const std::string&)> onQuestion;
    std::function<std::optional<size_t>(const platform::Choice&)> pick;
};

}  // namespace calibtest
