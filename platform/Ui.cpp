#include "platform/Ui.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace platform {
namespace {

// With no user interface installed (a command-line run, a test that forgot ScriptedUi) nothing may hang
// on a box: it is printed and answered with the answer that changes nothing.
class StderrUi : public Ui {
  public:
    Answer MessageBox(const std::string& text, const std::string& caption, Buttons buttons, Icon) override {
        std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
        return Refusal(buttons);
    }
    std::string GetOpenFileName(const std::string&, const std::string&,
                                const std::vector<FileFilter>&) override {
        return {};
    }
    std::string GetSaveFileName(const std::string&, const std::string&,
                                const std::vector<FileFilter>&) override {
        return {};
    }
    std::string GetFolderName(const std::string&, const std::string&) override { return {}; }
    std::string ClipboardText() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return clipboard_;
    }
    void SetClipboardText(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        clipboard_ = text;
    }

  private:
    std::mutex mutex_;
    std::string clipboard_;
};

StderrUi& DefaultUi() {
    static StderrUi ui;
    return ui;
}

std::atomic<Ui*> g_ui{nullptr};

}  // namespace

Answer Refusal(Buttons buttons) {
    switch (buttons) {
        case Buttons::Ok:
            return Answer::Ok;
        case Buttons::YesNo:
            return Answer::No;
        default:
            return Answer::Cancel;
    }
}

Ui& CurrentUi() {
    Ui* ui = g_ui.load(std::memory_order_acquire);
    return ui ? *ui : DefaultUi();
}

void SetUi(Ui* ui) { g_ui.store(ui, std::memory_order_release); }

void Message(const std::string& text) { CurrentUi().MessageBox(text, kAppCaption, Buttons::Ok, Icon::None); }

Answer Ask(const std::string& text, const std::string& caption, Buttons buttons, Icon icon) {
    return CurrentUi().MessageBox(text, caption, buttons, icon);
}

}  // namespace platform
