#pragma once
// The one door to the user for everything below the views: message boxes, file choices, clipboard.
// The Qt application installs a real implementation; tests install ScriptedUi, which records every text
// and answers from a queue.
#include <string>
#include <vector>

namespace platform {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class Icon { None, Information, Warning, Error, Question };
enum class Answer { Ok, Cancel, Yes, No, Retry };

struct FileFilter {
    std::string description;            // "S-record files"
    std::vector<std::string> patterns;  // {"*.mot", "*.srec"}
};

class Ui {
public:
    virtual ~Ui() = default;
    // A modal message box. May be called from any thread; the answer is returned to the caller.
    virtual Answer MessageBox(const std::string& text, const std::string& caption, Buttons buttons, Icon icon) = 0;
    // File choices: empty string when cancelled. initial: starting folder or file name.
    virtual std::string GetOpenFileName(const std::string& title, const std::string& initial,
                                        const std::vector<FileFilter>& filters) = 0;
    virtual std::string GetSaveFileName(const std::string& title, const std::string& initial,
                                        const std::vector<FileFilter>& filters) = 0;
    virtual std::string GetFolderName(const std::string& title, const std::string& initial) = 0;
    virtual std::string ClipboardText() = 0;
    virtual void SetClipboardText(const std::string& text) = 0;
};

// The installed implementation. With none installed, boxes go to stderr and are answered as cancelled.
Ui& CurrentUi();
void SetUi(Ui* ui);  // nullptr restores the default

// The answer of a box that changes nothing: Ok for a lone OK button, No for Yes/No, otherwise Cancel.
Answer Refusal(Buttons buttons);

// Caption of the tool's plain boxes (the application title).
inline constexpr const char* kAppCaption = "TVK_RAZA2";

// Shorthands for the tool's plain boxes: a plain "OK" box with the application's caption.
void Message(const std::string& text);
Answer Ask(const std::string& text, const std::string& caption = "Confirmation",
           Buttons buttons = Buttons::YesNo, Icon icon = Icon::Warning);

}  // namespace platform
