#include "platform/ScriptedUi.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Whether a queued answer is one of the box's buttons; a Yes queued for an OkCancel box is
// rejected.
bool Offers(Buttons buttons, Answer answer) {
    switch (buttons) {
        case Buttons::Ok:
            return answer == Answer::Ok;
        case Buttons::OkCancel:
            return answer == Answer::Ok || answer == Answer::Cancel;
        case Buttons::YesNo:
            return answer == Answer::Yes || answer == Answer::No;
        case Buttons::YesNoCancel:
            return answer == Answer::Yes || answer == Answer::No || answer == Answer::Cancel;
        case Buttons::RetryCancel:
            return answer == Answer::Retry || answer == Answer::Cancel;
    }
    return false;
}

}  // namespace

const char* ToString(Answer answer) {
    switch (answer) {
        case Answer::Ok:
            return "Ok";
        case Answer::Cancel:
            return "Cancel";
        case Answer::Yes:
            return "Yes";
        case Answer::No:
            return "No";
        case Answer::Retry:
            return "Retry";
    }
    return "?";
}

const char* ToString(Buttons buttons) {
    switch (buttons) {
        case Buttons::Ok:
            return "Ok";
        case Buttons::OkCancel:
            return "OkCancel";
        case Buttons::YesNo:
            return "YesNo";
        case Buttons::YesNoCancel:
            return "YesNoCancel";
        case Buttons::RetryCancel:
            return "RetryCancel";
    }
    return "?";
}

ScriptedUi::ScriptedUi() { SetUi(this); }

// Anything still queued means the code asked fewer questions than the test scripted, and each
// leftover is reported with its expected text when one was given.
ScriptedUi::~ScriptedUi() {
    SetUi(nullptr);
    for (const Expected& e : answers_)
        ADD_FAILURE() << "queued "
                      << (e.row ? "choice of \"" + *e.row + "\""
                                : std::string("answer ") + ToString(e.answer))
                      << " was never asked for"
                      << (e.text.empty() ? "" : " (expected text \"" + e.text + "\")");
    for (const ExpectedFile& f : files_)
        ADD_FAILURE() << "queued file choice \"" << (f.paths.empty() ? "" : f.paths[0])
                      << "\" was never asked for";
}

void ScriptedUi::Expect(Answer answer, const std::string& text, bool exact) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back({answer, text, exact});
}

// An empty path queues a cancelled dialog, so NextFile returns an empty path.
void ScriptedUi::ExpectFile(const std::string& path, std::optional<size_t> filter) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_.push_back({path.empty() ? std::vector<std::string>{} : std::vector<std::string>{path}, filter});
}

void ScriptedUi::ExpectFiles(const std::vector<std::string>& paths, std::optional<size_t> filter) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_.push_back({paths, filter});
}

void ScriptedUi::ExpectChoice(const std::string& row, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A choice shares the answers queue and is marked by row; the Ok answer is a placeholder that
    // Choose ignores.
    answers_.push_back({.answer = Answer::Ok, .text = text, .exact = false, .row = row});
}

std::optional<size_t> ScriptedUi::Choose(const Choice& choice) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string text = ChoiceText(choice);
    std::optional<size_t> taken;
    if (answers_.empty() || !answers_.front().row) {
        ADD_FAILURE() << "unexpected choice: \"" << text << "\"";
        // A queued question in front of a choice is used up anyway, so the expectations after it
        // stay in step.
        if (!answers_.empty()) answers_.pop_front();
    } else {
        const Expected e = answers_.front();
        answers_.pop_front();
        // The expected text is matched as a substring of the whole choice text; an empty one
        // matches anything.
        if (!e.text.empty() && text.find(e.text) == std::string::npos)
            ADD_FAILURE() << "choice \"" << text << "\" does not match the expected \"" << e.text << "\"";
        // The first row with a cell containing the queued text is taken: rows {"A1","x"} and
        // {"B2"} with row "B" give 1. An empty row text takes none, which the caller sees as a
        // cancel.
        for (size_t r = 0; r < choice.rows.size() && !e.row->empty() && !taken; ++r)
            for (const std::string& cell : choice.rows[r])
                if (cell.find(*e.row) != std::string::npos) taken = r;
        if (!e.row->empty() && !taken)
            ADD_FAILURE() << "no row of the choice \"" << text << "\" holds \"" << *e.row << "\"";
    }
    // Every choice is recorded as an OkCancel question box, answered Ok only when a row was taken.
    boxes_.push_back({.text = text,
                      .caption = choice.caption,
                      .buttons = Buttons::OkCancel,
                      .icon = Icon::Question,
                      .answer = taken ? Answer::Ok : Answer::Cancel,
                      .choice = true,
                      .taken = taken});
    return taken;
}

Answer ScriptedUi::MessageBox(const std::string& text, const std::string& caption, Buttons buttons,
                              Icon icon) {
    std::lock_guard<std::mutex> lock(mutex_);
    Answer answer = Answer::Ok;
    // A plain Ok box uses nothing from the queue and is only recorded, so information boxes need
    // no script.
    if (buttons != Buttons::Ok) {
        // A wrong script gets the refusal, so the code under test does no harm.
        answer = Refusal(buttons);
        if (answers_.empty()) {
            ADD_FAILURE() << "unexpected question (" << ToString(buttons) << ", caption \"" << caption
                          << "\"): \"" << text << "\"";
        } else if (answers_.front().row) {
            ADD_FAILURE() << "question \"" << text << "\" where a choice was expected";
            answers_.pop_front();
        } else {
            Expected e = answers_.front();
            answers_.pop_front();
            // An exact expectation must equal the text, any other is a substring: "Save" matches
            // "Save changes?" only when not exact.
            bool matches =
                e.text.empty() || (e.exact ? text == e.text : text.find(e.text) != std::string::npos);
            // The queued answer replaces the refusal only when both the text and the buttons
            // match.
            if (!matches)
                ADD_FAILURE() << "question \"" << text << "\" does not match the expected \"" << e.text
                              << "\"";
            else if (!Offers(buttons, e.answer))
                ADD_FAILURE() << "queued answer " << ToString(e.answer) << " is not a button of "
                              << ToString(buttons) << " question \"" << text << "\"";
            else
                answer = e.answer;
        }
    }
    // Recorded whether or not the script matched, so a test can inspect every box shown.
    boxes_.push_back({.text = text, .caption = caption, .buttons = buttons, .icon = icon, .answer = answer});
    return answer;
}

FileChoice ScriptedUi::NextFile(FileKind kind, const FileDialog& dialog) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Every dialog is logged before the queue is consulted, unexpected ones included.
    fileRequests_.push_back({kind, dialog.title, dialog.initial, dialog.filters, dialog.preselected});
    if (files_.empty()) {
        ADD_FAILURE() << "unexpected file choice \"" << dialog.title << "\"";
        // With nothing queued the dialog reads as cancelled: an empty path and the dialog's
        // preselected filter.
        return {.path = {}, .filter = dialog.preselected};
    }
    const ExpectedFile f = files_.front();
    files_.pop_front();
    // A queued filter overrides the preselected one; an index out of range is reported but still
    // returned.
    const size_t filter = f.filter.value_or(dialog.preselected);
    const std::string path = f.paths.empty() ? std::string() : f.paths[0];
    if (f.filter && *f.filter >= dialog.filters.size())
        ADD_FAILURE() << "file choice \"" << path << "\" selects filter " << *f.filter << " of "
                      << dialog.filters.size();
    // Several files given to a single-file dialog are reported, yet all of them are still
    // returned.
    if (f.paths.size() > 1 && !dialog.multiple)
        ADD_FAILURE() << "several files chosen in a dialog that takes one: \"" << path << "\"";
    // path is the first of the chosen files and paths holds all of them.
    return {.path = path, .filter = filter, .paths = f.paths};
}

FileChoice ScriptedUi::OpenFile(const FileDialog& dialog) { return NextFile(FileKind::Open, dialog); }

FileChoice ScriptedUi::SaveFile(const FileDialog& dialog) { return NextFile(FileKind::Save, dialog); }

std::string ScriptedUi::GetFolderName(const std::string& title, const std::string& initial) {
    // A folder picker is scripted with ExpectFile like any other dialog, and only its path is
    // used.
    return NextFile(FileKind::Folder, {.title = title, .initial = initial}).path;
}

std::string ScriptedUi::ClipboardText() {
    std::lock_guard<std::mutex> lock(mutex_);
    return clipboard_;
}

void ScriptedUi::SetClipboardText(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    clipboard_ = text;
}

std::vector<ScriptedUi::Box> ScriptedUi::Boxes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}

std::vector<std::string> ScriptedUi::Texts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> texts;
    for (const Box& b : boxes_) texts.push_back(b.text);
    return texts;
}

std::string ScriptedUi::LastText() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_.empty() ? std::string() : boxes_.back().text;
}

bool ScriptedUi::Shown(const std::string& substring) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Box& b : boxes_)
        if (b.text.find(substring) != std::string::npos) return true;
    return false;
}

std::vector<ScriptedUi::FileRequest> ScriptedUi::FileRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fileRequests_;
}

// Counts queued answers and choices only; queued file choices are not included.
size_t ScriptedUi::PendingAnswers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answers_.size();
}

// Clears what was shown but not the queued expectations, so those still pending fail when the
// object is destroyed.
void ScriptedUi::ClearRecord() {
    std::lock_guard<std::mutex> lock(mutex_);
    boxes_.clear();
    fileRequests_.clear();
}

}  // namespace platform
