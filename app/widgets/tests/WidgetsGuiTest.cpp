// The shared dialogs and field keys on their own, without the application around them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <string>

#include "app/widgets/ColorBar.h"
#include "app/widgets/SharedDialogs.h"
#include "platform/ScriptedUi.h"

namespace {

// One QApplication serves the whole suite, and each test gets a fresh ScriptedUi that records
// messages and holds the clipboard.
class WidgetsGui : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // argc and argv are static because QApplication keeps referring to them while it lives.
        static int argc = 1;
        static char name[] = "tvk_app_widgets_tests";
        static char* argv[] = {name, nullptr};
        // An instance is created only when none exists yet; otherwise app_ stays null.
        if (!QApplication::instance()) app_ = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        // When app_ stayed null, this delete does nothing.
        delete app_;
        app_ = nullptr;
    }

    static inline QApplication* app_ = nullptr;
    platform::ScriptedUi ui_;
};

TEST_F(WidgetsGui, LimitDialogRefusesWhatIsNoNumber) {
    char value[10] = "25";
    // Unit 3 allows fractions within -20..80.
    CLimitDlg dialog({value, 80, -20, 3});
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("edit_value"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text().toStdString(), "25");
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("label_unit"))->text().toStdString(), "[degC]");
    // In the label the CR of the range text is gone and only the LF remains.
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("label_range"))->text().toStdString(),
              "Input range is\n  -20-80[degC]");
    for (const char* bad : {"abc", "80.1", "12abc"}) {
        edit->setText(QString::fromLatin1(bad));
        // The record is cleared so that LastText shows only this round's message.
        ui_.ClearRecord();
        dialog.OnBnClickedButtonLimitOK();
        EXPECT_EQ(ui_.LastText(), "Out of range !!") << bad;
        // result() stays 0 because the dialog was never accepted, and the buffer keeps "25".
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_STREQ(value, "25");
    }
    // -12.5 is in range and may carry a fraction with this unit, so it is stored and the dialog is
    // accepted.
    edit->setText(QStringLiteral("-12.5"));
    dialog.OnBnClickedButtonLimitOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_STREQ(value, "-12.5");
}

// The percentage reads on the bar's colour: light pixels over a full blue bar, dark ones over an empty bar.
TEST_F(WidgetsGui, ColorBarTextReadsOnTheBar) {
    // TextOn picks white on blue and red, and black on yellow.
    EXPECT_EQ(CColorBar::TextOn(QColor(0, 0, 255)), QColor(Qt::white));
    EXPECT_EQ(CColorBar::TextOn(QColor(255, 0, 0)), QColor(Qt::white));
    EXPECT_EQ(CColorBar::TextOn(QColor(255, 255, 0)), QColor(Qt::black));
    CColorBar bar;
    bar.resize(300, 22);
    bar.setRange(0, 100);
    // Pixels of the text, told from the background by their brightness.
    auto textPixels = [&](bool light) {
        const QImage image = bar.grab().toImage();
        int n = 0;
        // Only rows 2 pixels in from the edges and columns 100..199 of the 300-pixel bar are
        // counted.
        for (int y = 2; y < image.height() - 2; ++y)
            for (int x = 100; x < 200; ++x) {
                const int gray = qGray(image.pixel(x, y));
                if (light ? gray > 180 : gray < 100) ++n;
            }
        return n;
    };
    bar.SetBarColor(QColor(0, 0, 255));
    // At 100 the full blue bar lies under the text, so light pixels are expected; at 0 the bar is
    // empty and dark pixels are expected.
    bar.setValue(100);
    EXPECT_GT(textPixels(true), 10);
    bar.setValue(0);
    EXPECT_GT(textPixels(false), 10);
}

TEST_F(WidgetsGui, ClipboardKeysOfAField) {
    QLineEdit field;
    field.setText(QStringLiteral("0x1234"));
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(HandleClipboardKey(&copy, &field));
    EXPECT_EQ(ui_.ClipboardText(), "0x1234");
    QKeyEvent cut(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(HandleClipboardKey(&cut, &field));
    // Cut leaves the field empty.
    EXPECT_TRUE(field.text().isEmpty());
    ui_.SetClipboardText(std::string(2000, '7'));
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(HandleClipboardKey(&paste, &field));
    // A 2000-character clipboard pastes as 511 characters.
    EXPECT_EQ(field.text().size(), 511);
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_V, Qt::NoModifier);
    // Without Control the key is not handled, and the field's own typing takes it.
    EXPECT_FALSE(HandleClipboardKey(&plain, &field));
}

// Copy and paste take the field's text up to their limits in bytes, in whole characters only.
TEST_F(WidgetsGui, ClipboardKeysKeepWholeCharacters) {
    QLineEdit field;
    // U+65E5 takes 3 bytes of UTF-8, so 200 of them need 600 bytes.
    const QString wide(200, QChar(0x65E5));  // 600 bytes of UTF-8
    const QString fits(170, QChar(0x65E5));  // 510 bytes
    field.setText(wide);
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(HandleClipboardKey(&copy, &field));
    // Copy keeps 170 whole characters (510 bytes), since a 171st would need 513.
    EXPECT_EQ(ui_.ClipboardText(), fits.toStdString());
    ui_.SetClipboardText(wide.toStdString());
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(HandleClipboardKey(&paste, &field));
    EXPECT_EQ(field.text().toStdString(), fits.toStdString());
}

}  // namespace
