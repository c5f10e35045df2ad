/*
 * Drives the Target Select and Input Password dialogs offscreen with simulated mouse and key
 * events. TargetSelectDialog builds the test world with CONFIG_SPECIFIC=0, shows the dialog and
 * finds its widgets by object name. Its tests then click, double-click or press keys and check the
 * indices XmlFile keeps, plus what the dialog wrote to CONFIG_SPECIFIC. PasswordDialog checks the
 * hidden echo, the byte limit and the clipboard rules on its own, without the world. main creates
 * the QApplication before any test runs, because every widget needs it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "app/TVK_RAZA2App.h"
#include "app/config/qt/PassDlg.h"
#include "app/config/qt/XmlSelUserDlg.h"
#include "app/config/tests/ConfigWorld.h"
#include "platform/Files.h"
#include "tests/support/UnwritableFolder.h"

namespace {

class TargetSelectDialog : public ConfigWorld {
  protected:
    void SetUp() override {
        ConfigWorld::SetUp();
        // With CONFIG_SPECIFIC=0 stored up front, Option returns "0" unless the dialog saves a
        // choice.
        Start("[COMMON]\nCONFIG_SPECIFIC=0\n");
        dialog = std::make_unique<CXmlSelUserDlg>();
        dialog->show();
        targets = dialog->findChild<QTableWidget*>("targetList");
        users = dialog->findChild<QTableWidget*>("userList");
        always = dialog->findChild<QCheckBox*>("alwaysSelect");
        ok = dialog->findChild<QPushButton*>("okButton");
        cancel = dialog->findChild<QPushButton*>("cancelButton");
        // Fails the test at once if any object name is not found, so later code never uses a null
        // widget.
        ASSERT_TRUE(targets && users && always && ok && cancel);
    }
    void TearDown() override {
        // The dialog is destroyed before the world tears down the objects it reads.
        dialog.reset();
        ConfigWorld::TearDown();
    }
    // Clicks the centre of the row's first cell in viewport coordinates, because mouse events land
    // on the viewport and not on the table itself.
    void Click(QTableWidget* list, int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 0)).center());
    }
    QString Header(QTableWidget* list) { return list->horizontalHeaderItem(0)->text(); }

    std::unique_ptr<CXmlSelUserDlg> dialog;
    QTableWidget* targets = nullptr;
    QTableWidget* users = nullptr;
    QCheckBox* always = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};

TEST_F(TargetSelectDialog, ListsEveryDefinitionWithTheFirstRowSelected) {
    EXPECT_EQ(dialog->windowTitle(), "Target Select");
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(Header(targets), "Select Target");
    EXPECT_EQ(Header(users), "Made by User");
    // One target row per scanned memory definition and one user row per CSV definition.
    ASSERT_EQ(targets->rowCount(), XmlFile.MemBinNum);
    ASSERT_EQ(users->rowCount(), 1);
    const int tamber = MemIndex(kTamberKey);
    // The row text orders its fields as device, destination, customer, model, version,
    // sub-version.
    EXPECT_EQ(targets->item(tamber, 0)->text(), "GLX7-N Tamber KVR MXQ 1.05 1A");
    EXPECT_EQ(users->item(0, 0)->text(), "GLX7-N 1.05 1A");
    EXPECT_TRUE(targets->item(0, 0)->isSelected());
    EXPECT_EQ(targets->currentRow(), 0);
    EXPECT_EQ(always->text(), "Always select");
}

TEST_F(TargetSelectDialog, EnterConfirmsTheSelectedRow) {
    const int kite = MemIndex(kKiteKey);
    Click(targets, kite);
    QTest::keyClick(targets, Qt::Key_Return);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(XmlFile.selMemIndex, kite);
    EXPECT_EQ(XmlFile.userCsvFlag, 0);
    // The box was left unticked, so the choice is used but not stored.
    EXPECT_EQ(Option("CONFIG_SPECIFIC"), "0");  // not ticked: nothing remembered
}

TEST_F(TargetSelectDialog, UserRowTakesTheOnlySelectionAndIsRemembered) {
    Click(users, 0);
    EXPECT_TRUE(targets->selectedItems().isEmpty());
    always->setChecked(true);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(XmlFile.selCsvIndex, 0);
    EXPECT_EQ(XmlFile.userCsvFlag, 1);
    // A remembered user row is stored by its CSV memory file name and not by a key.
    EXPECT_EQ(Option("CONFIG_SPECIFIC"), kUserCsvMem);
    Click(targets, 1);
    EXPECT_TRUE(users->selectedItems().isEmpty());
}

TEST_F(TargetSelectDialog, DoubleClickConfirmsAndRemembersTheFileName) {
    const int wisp = MemIndex(kWisp201Key);
    always->setChecked(true);
    const QPoint at = targets->visualRect(targets->model()->index(wisp, 0)).center();
    // The single click selects the row first, so the double click then accepts that row.
    QTest::mouseClick(targets->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(targets->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(XmlFile.selMemIndex, wisp);
    EXPECT_EQ(Option("CONFIG_SPECIFIC"), kWisp201Key);
}

TEST_F(TargetSelectDialog, EscapeAndCloseDoNothingCancelEnds) {
    const int before = XmlFile.selMemIndex;
    // Escape and close() leave the dialog open; only the Cancel button ends it, as Rejected, with
    // selMemIndex unchanged.
    QTest::keyClick(targets, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    dialog->close();
    EXPECT_TRUE(dialog->isVisible());
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(XmlFile.selMemIndex, before);
}

TEST_F(TargetSelectDialog, NothingSelectedCountsAsCancel) {
    // OK with an empty selection is treated as Cancel, and the ticked box then stores nothing.
    targets->clearSelection();
    always->setChecked(true);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(Option("CONFIG_SPECIFIC"), "0");
}

TEST_F(TargetSelectDialog, AnAlwaysSelectTheOptionFileDoesNotTakeIsToldOnce) {
    const int wisp = MemIndex(kWisp201Key);
    Click(targets, wisp);
    always->setChecked(true);
    ui->ClearRecord();
    {
        // The folder is unwritable only inside this block, so the save fails during the click and
        // Option reads the file afterwards.
        UnwritableFolder folder(dir.Path());
        QTest::mouseClick(ok, Qt::LeftButton);
    }
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(XmlFile.selMemIndex, wisp);  // this run takes the choice all the same
    EXPECT_EQ(Option("CONFIG_SPECIFIC"), "0");
    // Exactly one message, naming the option file's path.
    ASSERT_EQ(ui->Texts().size(), 1u);
    EXPECT_EQ(ui->LastText(), platform::OptionNotSavedText(theApp.iniPath));
}

class PasswordDialog : public ::testing::Test {
  protected:
    // Declared before the dialog, so it is built first and destroyed last.
    platform::ScriptedUi ui;
    CPassDlg dialog;
    QLineEdit* edit = nullptr;
    void SetUp() override {
        dialog.show();
        edit = dialog.findChild<QLineEdit*>("passwordEdit");
        ASSERT_NE(edit, nullptr);
    }
};

TEST_F(PasswordDialog, HidesAndCutsTheTypedText) {
    EXPECT_EQ(dialog.windowTitle(), "Input Password");
    // The field says what it is for (a window manager may not show the caption).
    auto* prompt = dialog.findChild<QLabel*>("promptLabel");
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->text(), "Input Password");
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_EQ(prompt->buddy(), edit);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    // 40 characters are typed, and Password returns only the first 31.
    QTest::keyClicks(edit, QString(40, 'a'));
    EXPECT_EQ(dialog.Password(), std::string(31, 'a'));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(PasswordDialog, PastesButNeverCopies) {
    ui.SetClipboardText("s3cret");
    // Pasting works, but copy and cut leave both the clipboard and the field unchanged.
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(dialog.Password(), "s3cret");
    ui.SetClipboardText("untouched");
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(ui.ClipboardText(), "untouched");
    EXPECT_EQ(dialog.Password(), "s3cret");  // Ctrl+X removed nothing
}

TEST_F(PasswordDialog, MultiByteTextIsNotCutInsideACharacter) {
    // 31 two-byte characters make 62 bytes. Cutting at 31 bytes would split the 16th character, so
    // the result is 15 whole characters, 30 bytes.
    edit->setText(QString::fromUtf8("\xC3\xA9").repeated(31));  // 31 characters, 62 bytes
    const std::string pass = dialog.Password();
    EXPECT_EQ(pass.size(), 30u);
    std::string fifteen;
    for (int i = 0; i < 15; ++i) fifteen += "\xC3\xA9";
    EXPECT_EQ(pass, fifteen);
}

}  // namespace

int main(int argc, char** argv) {
    // Uses the offscreen platform so no display is needed, but keeps any platform already named in
    // the environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
