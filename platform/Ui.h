#pragma once
// The one door to the user for everything below the views: message boxes, file choices, clipboard.
// The Qt application installs a real implementation; tests install ScriptedUi, which records every text
// and answers from a queue.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class Icon { None, Information, Warning, Error, Question };
enum class Answer { Ok, Cancel, Yes, No, Retry };

struct FileFilter {
    std::string description;            // as the dialog lists it: "Text File(*.txt)"
    std::vector<std::string> patterns;  // {"*.txt"}
    // What a name saved under this filter without an extension gets, without the dot. Empty: the first
    // pattern's when it names one ("*.txt" gives "txt", "*.*" nothing).
    std::string extension = {};
};

// A file dialog as its caller sets it up.
struct FileDialog {
    std::string title = {};
    std::string initial = {};  // starting folder or file name
    std::vector<FileFilter> filters = {};
    size_t preselected = 0;  // index of the filter shown first
    bool multiple = false;   // an open dialog that takes several existing files
};

// What the user chose: the path ("" when cancelled) and the index of the filter in effect.
struct FileChoice {
    std::string path;
    size_t filter = 0;
    std::vector<std::string> paths = {};  // every chosen file, path first ("" cancelled: none)
};

// A choice of one row of a table, or of none, under a text: where the tool cannot know which of several
// things is meant, the user sees every candidate with what tells them apart.
struct Choice {
    std::string text;
    std::string caption = "Confirmation";
    std::vector<std::string> columns;            // the headings
    std::vector<std::vector<std::string>> rows;  // a cell per column
    std::string take = "OK";                     // the button that takes the selected row
    std::string none = "None";                   // the button that takes none
};

// The choice as plain text, a line a row ("heading: cell; heading: cell"): what a box without a table shows,
// and what a record of the boxes holds.
std::string ChoiceText(const Choice& choice);

class Ui {
  public:
    virtual ~Ui() = default;
    // A modal message box. May be called from any thread; the answer is returned to the caller.
    virtual Answer MessageBox(const std::string& text, const std::string& caption, Buttons buttons,
                              Icon icon) = 0;
    // File dialogs: the name as the user picked or typed it, and the filter selected then.
    virtual FileChoice OpenFile(const FileDialog& dialog) = 0;
    virtual FileChoice SaveFile(const FileDialog& dialog) = 0;
    virtual std::string GetFolderName(const std::string& title, const std::string& initial) = 0;
    virtual std::string ClipboardText() = 0;
    virtual void SetClipboardText(const std::string& text) = 0;
    // The row the user takes, none when it takes none. A door without a table shows the choice as a plain
    // box and takes none, the answer that changes nothing.
    virtual std::optional<size_t> Choose(const Choice& choice);

    // The path alone, with the first filter preselected; "" when cancelled. A saved name without an
    // extension gets the chosen filter's (ChooseSaveFile).
    std::string GetOpenFileName(const std::string& title, const std::string& initial,
                                const std::vector<FileFilter>& filters);
    std::string GetSaveFileName(const std::string& title, const std::string& initial,
                                const std::vector<FileFilter>& filters);
};

// The save dialog of the installed Ui; a name without an extension gets the chosen filter's.
FileChoice ChooseSaveFile(const FileDialog& dialog);
// Filters in the "Text File(*.txt)|*.txt|...|All File(*.*)|*.*||" form; a pattern part may list several
// patterns separated by ';' ("*.mot; *.fix").
std::vector<FileFilter> ParseFilters(const std::string& text);
// path with the filter's extension when its file name has none (no '.' after the last '/').
std::string WithFilterExtension(const std::string& path, const FileFilter& filter);

// The installed implementation. With none installed, boxes go to stderr and are answered as cancelled.
Ui& CurrentUi();
void SetUi(Ui* ui);  // nullptr restores the default

// The installed Ui's clipboard text as a paste takes it: up to its first zero, at most maxBytes bytes and
// only whole UTF-8 characters.
std::string PastedText(size_t maxBytes);

// The answer of a box that changes nothing: Ok for a lone OK button, No for Yes/No, otherwise Cancel.
Answer Refusal(Buttons buttons);

// Whether a path, with room more characters the caller adds to it, is one the tool's file boxes cannot hold
// (260 characters or more, as kPathTooLong says): characters, not bytes, so a name in any script has the
// same room as one in ASCII.
bool PathTooLong(std::string_view path, size_t room = 0);

// What a file choice says of a path the tool's file boxes cannot hold.
inline constexpr const char* kPathTooLong =
    "There are files with file names longer than 260 characters. Please rearrange them so that the full path "
    "is within 260 characters.";

// Caption of the tool's plain boxes (the application title).
inline constexpr const char* kAppCaption = "TVK_RAZA2";

// Shorthands for the tool's plain boxes: a plain "OK" box with the application's caption.
void Message(const std::string& text);
Answer Ask(const std::string& text, const std::string& caption = "Confirmation",
           Buttons buttons = Buttons::YesNo, Icon icon = Icon::Warning);

}  // namespace platform
