#pragma once
// The user as a test script: every box is recorded in order; questions (boxes with buttons other than
// a lone OK) are answered from a queue and fail the test when nothing was queued for them; plain OK boxes
// are answered OK. File choices answer from their own queue, each with the filter the user leaves selected
// (the preselected one unless the script picks another). The clipboard is a string.
// Constructing one installs it (SetUi); destroying it uninstalls it and fails the test for any answer that
// was queued but never asked for. Safe to use from worker threads.
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Ui.h"

namespace platform {

class ScriptedUi : public Ui {
  public:
    struct Box {
        std::string text;
        std::string caption;
        Buttons buttons;
        Icon icon;
        Answer answer;
        bool choice = false;               // a choice (ChoiceText), answered Ok with a row taken
        std::optional<size_t> taken = {};  // the row a choice took
    };
    enum class FileKind { Open, Save, Folder };
    struct FileRequest {
        FileKind kind;
        std::string title;
        std::string initial;
        std::vector<FileFilter> filters = {};
        size_t preselected = 0;
    };

    ScriptedUi();
    ~ScriptedUi() override;
    ScriptedUi(const ScriptedUi&) = delete;
    ScriptedUi& operator=(const ScriptedUi&) = delete;

    // Queues the answer to the next question. With text, the question must contain it (exact: equal it).
    void Expect(Answer answer, const std::string& text = "", bool exact = false);
    // Queues the answer to the next choice, among the questions: the first row that holds row is taken, none
    // when row is "" (or no row holds it, which fails the test). With text, the choice's text or one of its
    // rows must hold it.
    void ExpectChoice(const std::string& row, const std::string& text = "");
    // Queues the answer of the next file choice of any kind; "" answers as a cancelled dialog. filter: the
    // index of the filter the user selects; without it the preselected one stays.
    void ExpectFile(const std::string& path, std::optional<size_t> filter = std::nullopt);
    // The same for a dialog that takes several files.
    void ExpectFiles(const std::vector<std::string>& paths, std::optional<size_t> filter = std::nullopt);

    std::vector<Box> Boxes() const;
    std::vector<std::string> Texts() const;  // texts of all boxes, in order
    std::string LastText() const;            // "" when no box was shown
    bool Shown(const std::string& substring) const;
    std::vector<FileRequest> FileRequests() const;
    size_t PendingAnswers() const;
    void ClearRecord();  // forgets the boxes and file requests shown so far (queues stay)

    Answer MessageBox(const std::string& text, const std::string& caption, Buttons buttons,
                      Icon icon) override;
    FileChoice OpenFile(const FileDialog& dialog) override;
    FileChoice SaveFile(const FileDialog& dialog) override;
    std::string GetFolderName(const std::string& title, const std::string& initial) override;
    std::string ClipboardText() override;
    void SetClipboardText(const std::string& text) override;
    std::optional<size_t> Choose(const Choice& choice) override;

  private:
    struct Expected {
        Answer answer;
        std::string text;
        bool exact;
        std::optional<std::string> row = {};  // a choice: the row to take
    };
    struct ExpectedFile {
        std::vector<std::string> paths;
        std::optional<size_t> filter;
    };
    FileChoice NextFile(FileKind kind, const FileDialog& dialog);

    mutable std::mutex mutex_;
    std::deque<Expected> answers_;
    std::deque<ExpectedFile> files_;
    std::vector<Box> boxes_;
    std::vector<FileRequest> fileRequests_;
    std::string clipboard_;
};

const char* ToString(Answer answer);
const char* ToString(Buttons buttons);

}  // namespace platform
