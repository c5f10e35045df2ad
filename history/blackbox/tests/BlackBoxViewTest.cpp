// The black-box view on the offscreen platform: the buttons drive the document and the grids show it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "history/blackbox/qt/BlackBoxView.h"
#include "history/blackbox/tests/BbWorld.h"
#include "history/tests/HistoryViewTest.h"
#include "platform/qt/testing/GridFit.h"
#include "platform/qt/testing/Shots.h"

namespace {

template <class T>
T* Find(QWidget& view, const char* name) {
    // Finds a child by object name. When the child is absent it records a test failure naming it
    // and returns null.
    T* w = view.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Saves a screenshot of the view under the given name.
void Shot(QWidget& view, const char* name) { platform::SaveShot(view, QString::fromLatin1(name)); }

TEST(BlackBoxView, ReadShowsHeaderEventsAndLifetime) {
    bbtest::BbWorld w("4.00");
    CBlackBoxView view;
    view.resize(1400, 760);
    Find<QLineEdit>(view, "editDecrypt1")->setText("05");
    Find<QLineEdit>(view, "editDecrypt2")->setText("A0");
    // Clicking the RAM button reads through the document with the codes typed into the two edits.
    Find<QPushButton>(view, "buttonRAM")->click();
    EXPECT_EQ(Find<QLineEdit>(view, "editPPID")->text(), "SIMPPID0001");
    EXPECT_EQ(Find<QLineEdit>(view, "editCheckSum")->text(), "OK");
    auto* events = Find<QTableWidget>(view, "gridEvents");
    EXPECT_EQ(events->rowCount(), 16);
    EXPECT_EQ(events->item(0, 2)->text(), "5\nReserved_5");
    EXPECT_EQ(Find<QTableWidget>(view, "gridLifetime")->item(0, 1)->text(), "4190");
    view.show();
    // Checked after show(), once the grid has been laid out.
    platform::ExpectColumnsFit(*Find<QTableWidget>(view, "gridLifetime"));
    Shot(view, "blackbox-4.00");
}

TEST(BlackBoxView, OldLayoutHidesCodesAndLifetime) {
    bbtest::BbWorld w("1.04");
    CBlackBoxView view;
    view.show();
    // The 1.04 layout has no codes and no lifetime, so the view hides both.
    EXPECT_FALSE(Find<QCheckBox>(view, "checkDecrypt")->isVisible());
    EXPECT_FALSE(Find<QTableWidget>(view, "gridLifetime")->isVisible());
    Find<QPushButton>(view, "buttonDataFlash")->click();
    // The data flash source reports current packet 5, while the RAM source in the document tests
    // reports 3.
    EXPECT_EQ(Find<QLineEdit>(view, "editCurrentPacket")->text(), "5");
}

TEST(BlackBoxView, PasteGoesOnlyToTheFocusedCodeEdit) {
    bbtest::BbWorld w("1.08", bbtest::PrynItems());
    CBlackBoxView view;
    view.show();
    view.activateWindow();
    w.Ui().SetClipboardText("3C");
    auto* second = Find<QLineEdit>(view, "editEncrypt2");
    auto* first = Find<QLineEdit>(view, "editDecrypt1");
    first->setFocus();
    QApplication::processEvents();
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    // The paste event goes straight to the edit that does not have focus, and the edit must ignore
    // it.
    QApplication::sendEvent(second, &paste);  // not focused: left alone
    EXPECT_EQ(second->text(), "");
    // The offscreen platform may not grant focus, so the focused paste is checked only when the
    // first edit really has it.
    if (first->hasFocus()) {
        QApplication::sendEvent(first, &paste);
        EXPECT_EQ(first->text(), "3C");
    }
    Shot(view, "blackbox-definition");
}

}  // namespace

// Test start-up goes through the shared history view runner rather than the gtest default main.
int main(int argc, char** argv) { return historytest::RunViewTests(argc, argv); }
