// The update views offscreen: the form's controls, a write through its buttons, and a picture of each.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "platform/qt/testing/Shots.h"
#include "update/qt/FlashUpdateView.h"
#include "update/qt/UpdateViews.h"
#include "update/tests/UpdateWorld.h"

namespace {

void Shoot(QWidget& w, const char* name) { platform::SaveShot(w, QString::fromLatin1(name)); }

TEST(FlashUpdateView, WriteButtonProgramsTheCheckedArea) {
    updtest::UpdateWorld w;
    w.Write("fw.mot", {{0, 0x200}});
    CFlashUpdateView view;
    view.resize(900, 360);
    view.show();
    view.Engine().folder = w.dir.Path();
    auto* files = view.findChild<QLineEdit*>("files");
    ASSERT_NE(files, nullptr);
    EXPECT_TRUE(view.findChild<QRadioButton*>("area1")->isChecked());
    EXPECT_FALSE(view.findChild<QRadioButton*>("area0")->isVisible());
    files->setText("fw.mot");
    QTest::mouseClick(view.findChild<QPushButton*>("write"), Qt::LeftButton);
    EXPECT_FALSE(view.findChild<QPushButton*>("write")->isEnabled());  // while the run goes on
    // The view's timer runs in real time, the pauses on the virtual clock.
    for (int i = 0; i < 200 && view.Engine().Busy(); ++i) {
        platform::Sleep(100);
        QTest::qWait(110);
    }
    EXPECT_EQ(view.findChild<QLabel*>("result")->text(), QString("Completed."));
    EXPECT_TRUE(view.findChild<QPushButton*>("write")->isEnabled());
    EXPECT_TRUE(w.Holds({{0, 0x200}}));
    Shoot(view, "FlashUpdateView");
}

// The three Browse buttons choose through the installed Ui and fill their boxes.
TEST(FlashUpdateView, BrowseButtonsFillTheirBoxes) {
    updtest::UpdateWorld w;
    w.Write("fixed.mot", {{0xD800, 0x100}});
    CFlashUpdateView view;
    view.show();
    view.findChild<QRadioButton*>("area4")->click();  // Calibration data
    w.ui.ExpectFiles({w.dir.PathOf("own"), w.dir.PathOf("more.own")}, 1);
    QTest::mouseClick(view.findChild<QPushButton*>("browse"), Qt::LeftButton);
    EXPECT_EQ(view.findChild<QLineEdit*>("files")->text(), QString("own.own,more.own"));
    ASSERT_EQ(w.ui.FileRequests().size(), 1u);
    EXPECT_EQ(w.ui.FileRequests()[0].filters[0].description, "Calibration data(*.mot)");
    w.ui.ExpectFiles({w.dir.PathOf("fixed.mot")});
    QTest::mouseClick(view.findChild<QPushButton*>("checksumBrowse"), Qt::LeftButton);
    EXPECT_EQ(view.findChild<QLineEdit*>("checksumFiles")->text(), QString("fixed.mot"));
    EXPECT_TRUE(view.findChild<QLineEdit*>("checksumResult")->text().startsWith("0x"));
    w.ui.ExpectFiles({w.dir.PathOf("fixed.mot"), w.dir.PathOf("b")});
    QTest::mouseClick(view.findChild<QPushButton*>("encryptBrowse"), Qt::LeftButton);
    EXPECT_EQ(view.findChild<QLineEdit*>("encryptFiles")->text(), QString("fixed.mot,b.mot"));
    EXPECT_EQ(view.Engine().encryptFolder, w.dir.Path());
}

// A folder and a file whose names hold any character: the box shows the name as chosen, and the Write
// opens that very file from the folder it came from.
TEST(FlashUpdateView, BrowsedNameOfAnyCharacterIsTheFileWritten) {
    updtest::UpdateWorld w;
    const std::string name = "fw é日本.mot";
    const std::string path = w.Write("jörg é 日本/" + name, {{0, 0x200}});
    CFlashUpdateView view;
    view.show();
    w.ui.ExpectFiles({path});
    QTest::mouseClick(view.findChild<QPushButton*>("browse"), Qt::LeftButton);
    EXPECT_EQ(view.findChild<QLineEdit*>("files")->text().toStdString(), name);
    EXPECT_EQ(view.Engine().folder, w.dir.PathOf("jörg é 日本"));
    QTest::mouseClick(view.findChild<QPushButton*>("write"), Qt::LeftButton);
    view.Engine().RunToEnd();
    EXPECT_EQ(view.Engine().fileText, name);
    EXPECT_EQ(view.findChild<QLabel*>("result")->text().toStdString(), "Completed.") << w.ui.LastText();
    EXPECT_TRUE(w.Holds({{0, 0x200}}));
}

// The form's other boxes that show chosen names: each shows the names as chosen, and a box the form reads
// back hands its button the same names.
struct ChosenNameCase {
    const char* browse;  // the Browse button
    const char* box;     // the box that shows the names
    const char* run;     // the button that takes the box back, nullptr for none
    const char* result;  // what the form shows afterwards in run's result box (nullptr: none)
};

TEST(FlashUpdateView, ChosenNamesOfAnyCharacterGoThroughEveryBox) {
    const ChosenNameCase cases[] = {
        {.browse = "checksumBrowse", .box = "checksumFiles", .run = nullptr, .result = nullptr},
        {.browse = "encryptBrowse",
         .box = "encryptFiles",
         .run = "encrypt",
         .result = "Succeeded to make encrypted file."},
    };
    for (const ChosenNameCase& c : cases) {
        SCOPED_TRACE(c.box);
        updtest::UpdateWorld w;
        const std::string first = w.Write("Données 日本/fixé.mot", {{0xD800, 0x100}});
        const std::string second = w.Write("Données 日本/日本語.mot", {{0xD900, 0x100}});
        CFlashUpdateView view;
        view.show();
        w.ui.ExpectFiles({first, second});
        QTest::mouseClick(view.findChild<QPushButton*>(c.browse), Qt::LeftButton);
        EXPECT_EQ(view.findChild<QLineEdit*>(c.box)->text().toStdString(), "fixé.mot,日本語.mot");
        if (c.run == nullptr) continue;
        QTest::mouseClick(view.findChild<QPushButton*>(c.run), Qt::LeftButton);
        EXPECT_EQ(view.findChild<QLabel*>("result")->text().toStdString(), c.result) << w.ui.LastText();
    }
}

TEST(FactoryDefaultView, OffersTheDeviceCellsAndResets) {
    updtest::UpdateWorld w;
    updtest::UseTamberDefinition();
    w.Write("DefaultFile/GLX7-N_tamber_default.mot", {{0, 0x200}, {0xD800, 0x200}, {0xF1800, 0x40}});
    std::unique_ptr<QWidget> view(CreateFactoryDefaultView(nullptr));
    view->resize(620, 420);
    view->show();
    EXPECT_FALSE(view->findChild<QRadioButton*>("cell2")->isVisible());
    EXPECT_TRUE(view->findChild<QRadioButton*>("cell10")->isChecked());
    QTest::mouseClick(view->findChild<QRadioButton*>("cell6"), Qt::LeftButton);
    QTest::mouseClick(view->findChild<QPushButton*>("exec"), Qt::LeftButton);
    for (int i = 0; i < 200 && !view->findChild<QPushButton*>("exec")->isEnabled(); ++i) {
        platform::Sleep(100);
        QTest::qWait(110);
    }
    EXPECT_EQ(view->findChild<QLabel*>("status")->text(), QString("Complete !"));
    EXPECT_EQ(w.gauge->ReadFlash(0xD808, 1), std::vector<uint8_t>{6});
    Shoot(*view, "FactoryDefaultView");
}

TEST(FlashUpdateEasyView, UpdateProgramsTheFolder) {
    updtest::UpdateWorld w;
    updtest::UseTamberDefinition();
    w.Write("UpdateFiles/fw.mot", {{0, 0x200}});
    w.Write("UpdateFiles/own.mot", {{0xF1800, 0x40}});
    std::unique_ptr<QWidget> view(CreateFlashUpdateEasyView(nullptr));
    view->resize(620, 360);
    view->show();
    EXPECT_EQ(view->objectName().toStdString(), "CFlashUpdateEasyView");
    EXPECT_TRUE(view->findChild<QLabel*>("instruction")->text().contains("\"UpdateFiles\""));
    EXPECT_EQ(view->findChild<QLabel*>("status")->text(), QString("Wait operation..."));
    auto* exec = view->findChild<QPushButton*>("exec");
    EXPECT_EQ(exec->text(), QString("Update"));
    QTest::mouseClick(exec, Qt::LeftButton);
    EXPECT_FALSE(exec->isEnabled());
    for (int i = 0; i < 200 && !exec->isEnabled(); ++i) {
        platform::Sleep(100);
        QTest::qWait(110);
    }
    EXPECT_EQ(view->findChild<QLabel*>("status")->text(), QString("Complete !"));
    EXPECT_TRUE(view->findChild<QLineEdit*>("info0")->text().startsWith("0x"));
    EXPECT_TRUE(w.Holds({{0, 0x200}, {0xF1800, 0x40}}));
    Shoot(*view, "FlashUpdateEasyView");
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
