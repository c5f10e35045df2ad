#pragma once
// The world changing while the tool asks: at the first box whose text holds a given text, an action runs (a
// file deleted, replaced or damaged) before the scripted user answers. Installed for a scope over the
// script, which it passes every box and file choice to.
#include <functional>
#include <string>
#include <utility>

#include "platform/ScriptedUi.h"

class ChangingUi : public platform::Ui {
  public:
    ChangingUi(platform::ScriptedUi& script, std::string at, std::function<void()> change)
        : script_(script), at_(std::move(at)), change_(std::move(change)) {
        platform::SetUi(this);
    }
    ~ChangingUi() override { platform::SetUi(&script_); }
    ChangingUi(const ChangingUi&) = delete;
    ChangingUi& operator=(const ChangingUi&) = delete;

    bool Changed() const { return changed_; }

    platform::Answer MessageBox(const std::string& text, const std::string& caption,
                                platform::Buttons buttons, platform::Icon icon) override {
        if (!changed_ && text.find(at_) != std::string::npos) {
            changed_ = true;
            change_();
        }
        return script_.MessageBox(text, caption, buttons, icon);
    }
    platform::FileChoice OpenFile(const platform::FileDialog& dialog) override {
        return script_.OpenFile(dialog);
    }
    platform::FileChoice SaveFile(const platform::FileDialog& dialog) override {
        return script_.SaveFile(dialog);
    }
    std::string GetFolderName(const std::string& title, const std::string& initial) override {
        return script_.GetFolderName(title, initial);
    }
    std::optional<size_t> Choose(const platform::Choice& choice) override {
        if (!changed_ && platform::ChoiceText(choice).find(at_) != std::string::npos) {
            changed_ = true;
            change_();
        }
        return script_.Choose(choice);
    }
    std::string ClipboardText() override { return script_.ClipboardText(); }
    void SetClipboardText(const std::string& text) override { script_.SetClipboardText(text); }

  private:
    platform::ScriptedUi& script_;
    std::string at_;
    std::function<void()> change_;
    bool changed_ = false;
};
