#pragma once
// Test support of the calibration walks: the user answers every question with the answer of the step that
// runs (Cancel, where a question has no Cancel, as No) and every text shown is recorded. A question whether
// the gauge is a unit back under another port name is answered truly when the walk says which unit it is.
#include <cstring>
#include <functional>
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
        // Whether the gauge is a unit back under another port name the user knows: never Yes when it is not.
        if (const size_t at = text.find(kMovedMarker);
            at != std::string::npos && sameUnit && !sameUnit(text.substr(at + std::strlen(kMovedMarker))))
            return platform::Answer::No;
        if (answer == platform::Answer::Cancel && buttons != platform::Buttons::YesNoCancel)
            return platform::Answer::No;
        return answer;
    }
    platform::FileChoice OpenFile(const platform::FileDialog&) override { return {}; }
    platform::FileChoice SaveFile(const platform::FileDialog&) override { return {}; }
    std::string GetFolderName(const std::string&, const std::string&) override { return ""; }
    std::string ClipboardText() override { return ""; }
    void SetClipboardText(const std::string&) override {}

    platform::Answer answer = platform::Answer::Yes;
    std::string shown;
    // "COM1 before, COM14 now)...": whether the gauge now on the second port is the unit that was on the
    // first.
    std::function<bool(const std::string&)> sameUnit;
    static constexpr const char* kMovedMarker = "back under another port name (";
};

}  // namespace calibtest
