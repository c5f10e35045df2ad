/*
 * Sends every box, file dialog and clipboard call to the Ui installed with SetUi, or to a
 * process-wide StderrUi when none is installed. The free helpers (Message, Ask, PastedText,
 * ChooseSaveFile) all go through CurrentUi. Save dialogs pass their choice through Completed,
 * which gives a bare name the chosen filter's extension; open dialogs do not.
 */
#include "platform/Ui.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "platform/Text.h"

namespace platform {
namespace {

// With no user interface installed (a command-line run, a test that forgot ScriptedUi) nothing may hang
// on a box: it is printed and answered with the answer that changes nothing.
class StderrUi : public Ui {
  public:
    // The box never waits: OkCancel or YesNoCancel gives Cancel, and YesNo gives No.
    Answer MessageBox(const std::string& text, const std::string& caption, Buttons buttons, Icon) override {
        std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
        return Refusal(buttons);
    }
    // A default FileChoice has an empty path and no paths, which reads as a cancelled dialog.
    FileChoice OpenFile(const FileDialog&) override { return {}; }
    FileChoice SaveFile(const FileDialog&) override { return {}; }
    std::string GetFolderName(const std::string&, const std::string&) override { return {}; }
    // The clipboard lives only in memory; the mutex keeps calls from several threads from racing
    // on it.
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

// Release in SetUi and acquire in CurrentUi make an installed Ui's construction visible to any
// thread that then loads the pointer.
std::atomic<Ui*> g_ui{nullptr};

}  // namespace

namespace {

// A filter index outside dialog.filters, as in a dialog with no filters, leaves the path as
// chosen.
FileChoice Completed(FileChoice choice, const FileDialog& dialog) {
    if (choice.filter < dialog.filters.size())
        choice.path = WithFilterExtension(choice.path, dialog.filters[choice.filter]);
    return choice;
}

}  // namespace

// Cells past the last heading appear without one. For example, text "Which?", columns
// {"Name","Size"} and rows {{"a","1"}} give "Which?\n1. Name: a; Size: 1".
std::string ChoiceText(const Choice& choice) {
    std::string text = choice.text;
    for (size_t r = 0; r < choice.rows.size(); ++r) {
        text += "\n" + std::to_string(r + 1) + ".";
        for (size_t c = 0; c < choice.rows[r].size(); ++c)
            text += (c == 0 ? " " : "; ") +
                    (c < choice.columns.size() ? choice.columns[c] + ": " : std::string()) +
                    choice.rows[r][c];
    }
    return text;
}

// The box's answer is ignored: a plain OK box cannot take a row.
std::optional<size_t> Ui::Choose(const Choice& choice) {
    MessageBox(ChoiceText(choice), choice.caption, Buttons::Ok, Icon::Warning);
    return std::nullopt;
}

std::string Ui::GetOpenFileName(const std::string& title, const std::string& initial,
                                const std::vector<FileFilter>& filters) {
    return OpenFile({.title = title, .initial = initial, .filters = filters}).path;
}

std::string Ui::GetSaveFileName(const std::string& title, const std::string& initial,
                                const std::vector<FileFilter>& filters) {
    const FileDialog dialog{.title = title, .initial = initial, .filters = filters};
    return Completed(SaveFile(dialog), dialog).path;
}

FileChoice ChooseSaveFile(const FileDialog& dialog) {
    return Completed(CurrentUi().SaveFile(dialog), dialog);
}

// The text "A|*.a; *.b|B|*.*||" gives A with {"*.a","*.b"} and B with {"*.*"}. Parsing stops at
// the doubled bar, or at a piece without its second bar, which is dropped.
std::vector<FileFilter> ParseFilters(const std::string& text) {
    std::vector<FileFilter> out;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t bar1 = text.find('|', pos);
        if (bar1 == std::string::npos) break;
        const size_t bar2 = text.find('|', bar1 + 1);
        if (bar2 == std::string::npos) break;
        FileFilter f{.description = text.substr(pos, bar1 - pos), .patterns = {}};
        const std::string patterns = text.substr(bar1 + 1, bar2 - bar1 - 1);
        size_t p = 0;
        // Using <= visits the part after the last ';'. Parts that are blank after trimming are
        // skipped.
        while (p <= patterns.size()) {
            const size_t semi = std::min(patterns.find(';', p), patterns.size());
            std::string one = patterns.substr(p, semi - p);
            one.erase(0, one.find_first_not_of(' '));
            one.erase(one.find_last_not_of(' ') + 1);
            if (!one.empty()) f.patterns.push_back(one);
            p = semi + 1;
        }
        out.push_back(std::move(f));
        pos = bar2 + 1;
        if (pos < text.size() && text[pos] == '|') break;
    }
    return out;
}

// Each UTF-8 character counts once: "é" is two bytes but one character. A 250-character path with
// room 10 reaches 260 and is too long.
bool PathTooLong(std::string_view path, size_t room) {
    // A UTF-8 character is its first byte: the continuation bytes (10xxxxxx) add none.
    const size_t characters = size_t(std::count_if(
        path.begin(), path.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    return characters + room >= 260;
}

std::string PastedText(size_t maxBytes) {
    const std::string clip = CurrentUi().ClipboardText();
    // The view built from c_str stops at the first zero byte: "ab\0cd" pastes as "ab".
    return CutText(std::string_view(clip.c_str()), maxBytes);
}

std::string WithFilterExtension(const std::string& path, const FileFilter& filter) {
    const size_t slash = path.find_last_of('/');
    const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    // A path ending in '/' and a name with any dot, such as "a.b", are both returned unchanged.
    if (name.empty() || name.find('.') != std::string_view::npos) return path;
    std::string extension = filter.extension;
    // "*.txt" names one; "*.*", "*" and "*.t?t" do not.
    if (extension.empty() && !filter.patterns.empty() && filter.patterns[0].rfind("*.", 0) == 0 &&
        filter.patterns[0].find_first_of("*?[", 2) == std::string::npos)
        extension = filter.patterns[0].substr(2);
    return extension.empty() ? path : path + "." + extension;
}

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
