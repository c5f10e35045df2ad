// The assistant view offscreen: it opens every page, reads the gauge into them, takes a value through the
// input dialog, calculates a thermistor table; a picture of each page goes to TVK_SHOTS_DIR when set.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "assistant/qt/EguiPageWidgets.h"
#include "assistant/qt/EverymanView.h"
#include "assistant/tests/EverymanWorld.h"
#include "platform/qt/testing/Shots.h"

namespace {

using egui_test::World;

// Converts the name to a QString for platform::SaveShot, so callers can build names by std::string
// concatenation, as "assistant_page" + std::to_string(page) does below.
void Shot(QWidget& w, const std::string& name) {
    platform::SaveShot(w, QString::fromStdString(name));
}

TEST(EverymanView, OpensEveryPageAndReads) {
    World w;
    CEverymanView view;
    view.resize(980, 620);
    view.show();
    auto* tabs = view.findChild<QTabWidget*>(QStringLiteral("tabs"));
    ASSERT_NE(tabs, nullptr);
    // The view has one tab per page, and index 10 is expected to be the Pack Specification page.
    ASSERT_EQ(tabs->count(), EGUI_PAGE_COUNT);
    EXPECT_EQ(tabs->tabText(10), QStringLiteral("Pack Specification"));
    // Write stays disabled until a read has filled the pages.
    EXPECT_FALSE(view.findChild<QPushButton*>(QStringLiteral("btnWrite"))->isEnabled());

    view.findChild<QPushButton*>(QStringLiteral("btnRead"))->click();
    // The click starts the read on the engine's worker. WaitForWorker blocks until it ends, and
    // processEvents then delivers the queued updates, so the button state and field texts below
    // are those after the read.
    view.Engine().WaitForWorker();
    QApplication::processEvents();
    EXPECT_TRUE(view.findChild<QPushButton*>(QStringLiteral("btnWrite"))->isEnabled());
    EXPECT_EQ(view.findChild<QLineEdit*>(QStringLiteral("edit2001"))->text(), QStringLiteral("6000"));
    for (const char* note : {"When BMIC detects Charge over current 1, 2", "- Transit Over charge current mode",
                             "- Set OCC ALARM (Bit4 of BatteryStatus (0x16))",
                             "When BMIC detects Discharge over current 1,2", "- Transit Over discharge current mode",
                             "- Set ODC ALARM (Bit5 of BatteryStatus (0x16))"}) {
        // Each note must match one label's whole text exactly; a label that only contains the note
        // does not count.
        const auto labels = view.findChildren<QLabel*>();
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                                [&](QLabel* l) { return l->text() == QString::fromUtf8(note); }))
            << note;
    }
    for (int page = 0; page < EGUI_PAGE_COUNT; ++page) {
        // Each page is made current and events are processed before the shot, so the picture shows
        // that page laid out and painted.
        tabs->setCurrentIndex(page);
        QApplication::processEvents();
        Shot(view, "assistant_page" + std::to_string(page));
    }

    // A click on a field opens the input dialog; "FF" is refused, "fe" accepted.
    tabs->setCurrentIndex(EGUI_PAGE_PACK_SPEC);
    auto* address = view.findChild<QLineEdit*>(QStringLiteral("edit2081"));
    ASSERT_NE(address, nullptr);
    int tries = 0;
    // A zero-delay timer fires only once an event loop runs. The press below opens the dialog
    // modally, so this lambda runs inside the dialog's own loop, and sendEvent returns only after
    // the dialog has closed.
    QTimer::singleShot(0, [&] {
        auto* dlg = dynamic_cast<CEguiLimitDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        Shot(*dlg, "assistant_input");
        auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("limitEdit"));
        edit->setText(QStringLiteral("FF"));
        dlg->OnBnClickedButtonLimitOK();
        ++tries;
        // A refused value leaves the dialog open for another try.
        EXPECT_TRUE(dlg->isVisible());
        edit->setText(QStringLiteral("fe"));
        dlg->OnBnClickedButtonLimitOK();
    });
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(address, &press);
    // tries is 1 only if the lambda ran before sendEvent returned, which shows the dialog was
    // modal.
    EXPECT_EQ(tries, 1);
    EXPECT_EQ(address->text(), QStringLiteral("fe"));
    // The refusal is reported through the scripted user: the out-of-range text, then the
    // parameter's name and the refused value in quotes.
    EXPECT_EQ(w.mem.ui.Texts().back(), std::string(kEguiOutOfRange) + "\n - SMBus Slave Address: \"FF\" (out of range)");

    // The thermistor page calculates its table.
    tabs->setCurrentIndex(EGUI_PAGE_TEMP_CELL);
    auto* page = view.findChild<QWidget*>(QStringLiteral("page2"));
    page->findChild<QComboBox*>(QStringLiteral("mode"))->setCurrentIndex(SETTING_PATTERN_LINEAR);
    const char* inputs[] = {"calcB", "calcT0", "calcR0", "calcTmin", "calcTmax"};
    const char* values[] = {"3435", "2982", "1000", "2332", "3432"};
    for (int i = 0; i < 5; ++i) {
        auto* e = page->findChild<QLineEdit*>(QString::fromUtf8(inputs[i]));
        e->setText(QString::fromUtf8(values[i]));
        // setText does not emit textEdited, which Qt sends only for user edits, so the signal is
        // emitted by hand to make the page take each value as if it were typed.
        emit e->textEdited(e->text());
    }
    page->findChild<QPushButton*>(QStringLiteral("btnCalc"))->click();
    auto* grid = page->findChild<QTableWidget*>(QStringLiteral("grid"));
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("24797"));
    // The last cell of row 1 equals the calcTmax input, 3432.
    EXPECT_EQ(grid->item(1, 7)->text(), QStringLiteral("3432"));
    QApplication::processEvents();
    Shot(view, "assistant_calc");
}

// Every page draws its own texts, each whole inside the picture, at the smallest size and the usual one.
TEST(EverymanView, PicturesDrawTheirTextsWhole) {
    struct Case {
        int page;
        std::vector<const char*> texts;
    };
    const std::vector<Case> cases = {
        {EGUI_PAGE_TEMP_CELL, {"T[0.1K]", "Temp(L)", "Temp(H)", "R[10ohm]"}},
        {EGUI_PAGE_TEMP_CELL_2ND, {"T[0.1K]", "Temp(L)", "Temp(H)", "R[10ohm]"}},
        {EGUI_PAGE_CAP, {"RSOC[%]", "0[%]", "100[%]", "Voltage[mV]"}},
        {EGUI_PAGE_BT_CHG, {"Discharge Stop Voltage"}},
        {EGUI_PAGE_VOLTAGE, {"Charging Voltage", "Current RSOC to 0%", "Turn off D-FET", "Force shut down"}},
    };
    for (const QSize size : {QSize(260, 200), QSize(300, 220)})
        for (const Case& c : cases) {
            // TextsOf gives each text a page's picture draws, with its box, for a given size and
            // without a widget.
            const std::vector<DrawnText> drawn = CEguiDrawing::TextsOf(c.page, size);
            const QRectF inside(0, 0, size.width(), size.height());
            for (const char* text : c.texts) {
                const auto it = std::find_if(drawn.begin(), drawn.end(),
                                             [&](const DrawnText& d) { return d.text == QString::fromUtf8(text); });
                // A missing text ends the whole test here, so the remaining cases and sizes are
                // not checked.
                ASSERT_NE(it, drawn.end()) << c.page << " " << text;
                EXPECT_TRUE(inside.contains(it->box)) << c.page << " " << text << " at " << size.width();
            }
        }
}

}  // namespace

int main(int argc, char** argv) {
    // The QApplication must exist before any widget is created in a test.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
