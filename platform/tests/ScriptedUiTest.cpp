/*
 * Tests ScriptedUi. While it lives, it is installed as CurrentUi, answers Ask, Choose and file
 * dialogs from a queue of scripted expectations in order, and records every box and file request.
 * Script mismatches are reported as non-fatal test failures, caught here with
 * EXPECT_NONFATAL_FAILURE, and the call then gets the refusing answer for its buttons. Further
 * tests cover how ChooseSaveFile completes a typed name with the chosen filter's extension, and
 * what the default interface answers when no script is installed.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "platform/ScriptedUi.h"

namespace platform {
namespace {

TEST(ScriptedUi, RecordsBoxesAndAnswersQuestionsInOrder) {
    ScriptedUi ui;
    // Constructing it makes it the current interface, which the free functions Message and Ask go
    // through.
    EXPECT_EQ(&CurrentUi(), &ui);
    ui.Expect(Answer::Yes, "escape");
    ui.Expect(Answer::Retry, "Write failed", true);

    // Message takes no scripted answer: it is recorded with the application caption and an Ok
    // button, and answered Ok.
    Message("SMBus communication error !");
    // Ask without caption or buttons is recorded with caption Confirmation and a warning icon. It
    // takes the first expected answer because its text contains escape.
    EXPECT_EQ(Ask("Do you escape from FlashUpdate mode ?"), Answer::Yes);
    EXPECT_EQ(Ask("Write failed", "Error", Buttons::RetryCancel, Icon::Error), Answer::Retry);

    auto boxes = ui.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].caption, kAppCaption);
    EXPECT_EQ(boxes[0].buttons, Buttons::Ok);
    EXPECT_EQ(boxes[0].answer, Answer::Ok);
    EXPECT_EQ(boxes[1].caption, "Confirmation");
    EXPECT_EQ(boxes[1].icon, Icon::Warning);
    EXPECT_EQ(boxes[2].icon, Icon::Error);
    EXPECT_TRUE(ui.Shown("communication"));
    // Shown searches the text of every recorded box; LastText is the text of the most recent one.
    EXPECT_EQ(ui.LastText(), "Write failed");
    EXPECT_EQ(ui.PendingAnswers(), 0u);
}

TEST(ScriptedUi, FailsOnScriptErrorsAndAnswersWithTheRefusal) {
    ScriptedUi ui;
    Answer a = Answer::Ok;
    // With nothing expected, the failure is reported and Ask gets No, the refusing answer to a
    // yes/no question.
    EXPECT_NONFATAL_FAILURE(a = Ask("Unasked?"), "unexpected question");
    EXPECT_EQ(a, Answer::No);
    ui.Expect(Answer::Yes, "Erase");
    // The queued answer's text must appear in the question. Write? lacks Erase, so it fails and
    // again gets No.
    EXPECT_NONFATAL_FAILURE(a = Ask("Write?"), "does not match");
    EXPECT_EQ(a, Answer::No);
    ui.Expect(Answer::Yes);
    // Yes is not among OK and Cancel, so the refusal there is Cancel.
    EXPECT_NONFATAL_FAILURE(a = Ask("Go?", "C", Buttons::OkCancel), "not a button");
    EXPECT_EQ(a, Answer::Cancel);
    // A file dialog with nothing queued fails as well.
    EXPECT_NONFATAL_FAILURE(ui.GetOpenFileName("Open", "", {}), "unexpected file choice");
}

// A choice takes its turn among the questions and is answered by a row's text; its rows are in the record.
TEST(ScriptedUi, AnswersChoicesInTheirTurnByARowsText) {
    ScriptedUi ui;
    const Choice choice{.text = "Which one?", .columns = {"Copy"}, .rows = {{"a.bin"}, {"b.bin"}}};
    // Questions and choices share one queue, consumed in order.
    ui.Expect(Answer::Yes, "First");
    ui.ExpectChoice("b.bin", "Which");
    ui.ExpectChoice("");
    EXPECT_EQ(Ask("First?"), Answer::Yes);
    // A choice is answered with the index of the row whose text matches, here 1 for b.bin; an
    // empty text answers nullopt.
    EXPECT_EQ(ui.Choose(choice), std::optional<size_t>(1));
    EXPECT_EQ(ui.Choose(choice), std::nullopt);
    // The record lists each row numbered from 1, with its column's name and text.
    EXPECT_TRUE(ui.Shown("2. Copy: b.bin"));
    ui.ExpectChoice("c.bin");
    // A row text found in no row fails and answers nullopt. A choice with nothing queued fails
    // too.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(ui.Choose(choice), std::nullopt), "no row");
    EXPECT_NONFATAL_FAILURE(ui.Choose(choice), "unexpected choice");
    ui.ExpectChoice("a.bin");
    // A question that meets a queued choice fails and gets the refusal No.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(Ask("Go?"), Answer::No), "where a choice was expected");
}

TEST(ScriptedUi, ComplainsAboutAnswersNeverAskedFor) {
    // The failure comes from the destructor, because a queued answer was never used.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedUi ui;
            ui.Expect(Answer::Yes, "x");
        },
        "never asked for");
    // After destruction the scripted interface is no longer current.
    EXPECT_EQ(dynamic_cast<ScriptedUi*>(&CurrentUi()), nullptr);  // uninstalled
}

TEST(ScriptedUi, AnswersFileChoicesAndClipboardAndWorkerQuestions) {
    ScriptedUi ui;
    // File answers are queued like questions; the empty path answers the second request, the
    // folder choice.
    ui.ExpectFile("/data/a.mot");
    ui.ExpectFile("");
    EXPECT_EQ(CurrentUi().GetOpenFileName("Open", "/data", {{"S-record files", {"*.mot"}}}), "/data/a.mot");
    EXPECT_EQ(CurrentUi().GetFolderName("Folder", "/"), "");
    // Every file request is recorded with its kind.
    ASSERT_EQ(ui.FileRequests().size(), 2u);
    EXPECT_EQ(ui.FileRequests()[1].kind, ScriptedUi::FileKind::Folder);

    CurrentUi().SetClipboardText("0x16");
    EXPECT_EQ(CurrentUi().ClipboardText(), "0x16");

    ui.Expect(Answer::No, "worker");
    Answer fromWorker = Answer::Ok;
    // A question asked on another thread is answered from the same script.
    std::thread([&] { fromWorker = Ask("asked by a worker"); }).join();
    EXPECT_EQ(fromWorker, Answer::No);
}

// A saved name without an extension gets the chosen filter's; the user's own extension stays.
TEST(FileChoice, SavedNameTakesTheChosenFiltersExtension) {
    // Filters 2 and 3 both match everything, and only filter 2 names an extension to add.
    const std::vector<FileFilter> filters = {
        {.description = "Text File(*.txt)", .patterns = {"*.txt"}},
        {.description = "mot File(*.mot)", .patterns = {"*.mot"}},
        {.description = "All File(*.*)", .patterns = {"*.*"}, .extension = "mot"},
        {.description = "All File(*.*)", .patterns = {"*.*"}},
        {.description = "F/W, Data file", .patterns = {"*.mot", "*.srec"}},
    };
    struct Case {
        const char* typed;
        std::optional<size_t> filter;  // none: the preselected one stays
        const char* saved;
        size_t reported;
    };
    // Filter 0 adds .txt. No filter keeps preselected 1, so .mot. Filter 2's own extension gives
    // .mot, and filter 3 adds nothing. Filter 4 takes its first pattern's .mot. An extension the
    // user typed stays. A dot in a folder name is no extension. An empty name stays empty.
    const Case cases[] = {
        {.typed = "/d/params", .filter = 0, .saved = "/d/params.txt", .reported = 0},
        {.typed = "/d/params", .filter = std::nullopt, .saved = "/d/params.mot", .reported = 1},
        {.typed = "/d/params", .filter = 2, .saved = "/d/params.mot", .reported = 2},
        {.typed = "/d/params", .filter = 3, .saved = "/d/params", .reported = 3},
        {.typed = "/d/params", .filter = 4, .saved = "/d/params.mot", .reported = 4},
        {.typed = "/d/params.csv", .filter = 0, .saved = "/d/params.csv", .reported = 0},
        {.typed = "/d.x/params", .filter = 0, .saved = "/d.x/params.txt", .reported = 0},
        {.typed = "", .filter = 0, .saved = "", .reported = 0},
    };
    ScriptedUi ui;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The second argument selects a filter in the dialog; nullopt leaves the preselected one.
        ui.ExpectFile(c.typed, c.filter);
        const FileChoice choice = ChooseSaveFile({.initial = "*.mot", .filters = filters, .preselected = 1});
        EXPECT_EQ(choice.path, c.saved);
        EXPECT_EQ(choice.filter, c.reported);
    }
    // The shorthand preselects the first filter and completes the name the same way.
    ui.ExpectFile("/d/log");
    // GetSaveFileName preselects filter 0, so log gets .csv.
    EXPECT_EQ(CurrentUi().GetSaveFileName("Save As", "/d", {{"Log File(*.csv)", {"*.csv"}}}), "/d/log.csv");
    const auto requests = ui.FileRequests();
    // One request per case plus the shorthand's.
    ASSERT_EQ(requests.size(), std::size(cases) + 1);
    EXPECT_EQ(requests[0].kind, ScriptedUi::FileKind::Save);
    EXPECT_EQ(requests[0].preselected, 1u);
    EXPECT_EQ(requests[0].filters.size(), filters.size());
    EXPECT_EQ(requests.back().preselected, 0u);
    // An open dialog's name stays as picked.
    ui.ExpectFile("/d/params", 0);
    // OpenFile leaves the name as picked, even though filter 0 names .txt.
    EXPECT_EQ(CurrentUi().OpenFile({.filters = filters, .preselected = 1}).path, "/d/params");
    ui.ExpectFile("/d/x", 9);
    // There are only five filters, so selecting filter 9 fails the script.
    EXPECT_NONFATAL_FAILURE(CurrentUi().SaveFile({.filters = filters}), "selects filter 9");
}

TEST(DefaultUi, PrintsAndAnswersWithTheRefusal) {
    // SetUi(nullptr) puts back the default interface. It answers each question with its refusal:
    // No for yes/no, Cancel for retry/cancel, Ok where Ok is the only button, and an empty name
    // for a file.
    SetUi(nullptr);
    EXPECT_EQ(Ask("Overwrite?"), Answer::No);
    EXPECT_EQ(Ask("Retry?", "E", Buttons::RetryCancel), Answer::Cancel);
    EXPECT_EQ(CurrentUi().MessageBox("done", "T", Buttons::Ok, Icon::None), Answer::Ok);
    EXPECT_EQ(CurrentUi().GetSaveFileName("Save", "", {}), "");
}

}  // namespace
}  // namespace platform
