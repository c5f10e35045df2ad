// The console and demonstration views on the offscreen platform against the simulated gauge; each saves a
// picture of itself when TVK_SHOTS_DIR names a folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <cstdlib>

#include "monitor/qt/Demo90View.h"
#include "monitor/qt/SmbusCom2View.h"
#include "monitor/tests/MonitorWorld.h"
#include "platform/qt/testing/Shots.h"

using namespace monitortest;

namespace {

template <class T>
T* Find(QWidget& view, const char* name) {
    // Looks a child up by object name and reports the name when it is missing.
    T* w = view.findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

void Shot(QWidget& view, const char* name) { platform::SaveShot(view, QString::fromUtf8(name)); }

TEST(ConsoleViewTest, SingleOperationsAndTheTableRunFromTheWindow) {
    MonitorWorld world;
    world.LoadSample();
    // 0x0BB8 is 3000 in decimal, so the Read Word answer can be checked in both radixes.
    world.gauge->SetWord(0x92, 0x0BB8);
    CSmbusCom2View view;
    view.show();
    Find<QLineEdit>(view, "editRwCmd")->setText("92");
    Find<QPushButton>(view, "buttonReadWord")->click();
    // The edit shows lowercase hex, while the grid further down shows "0BB8".
    EXPECT_EQ(Find<QLineEdit>(view, "editRwData")->text(), "0bb8");
    Find<QRadioButton>(view, "radioRwDec")->click();
    EXPECT_EQ(Find<QLineEdit>(view, "editRwData")->text(), "3000");

    // setPlainText fires textChanged, which fills the hex box from the text.
    Find<QPlainTextEdit>(view, "editWbString")->setPlainText("Ab");
    EXPECT_EQ(Find<QPlainTextEdit>(view, "editWbHex")->toPlainText(), "41 62 ");

    auto* grid = Find<QTableWidget>(view, "gridConti");
    ASSERT_EQ(grid->rowCount(), 15);
    // Row 0 reads command 0x92. Row 1's command is not a number, so it fails before anything is
    // sent and turns red. Row 2 is unticked and keeps "-".
    grid->item(0, 0)->setCheckState(Qt::Checked);
    grid->item(0, 1)->setText("92");
    grid->item(1, 0)->setCheckState(Qt::Checked);
    grid->item(1, 1)->setText("zz");
    Find<QPushButton>(view, "buttonExec")->click();
    EXPECT_EQ(grid->item(0, 3)->text(), "0BB8");
    EXPECT_EQ(grid->item(0, 5)->text(), "Success");
    EXPECT_EQ(grid->item(1, 5)->text(), "Failure (not sent: CMD \"zz\": not a number)");
    EXPECT_EQ(grid->item(1, 5)->foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(grid->item(2, 5)->text(), "-");
    Shot(view, "console");
    // No message box came up during the run.
    EXPECT_TRUE(world.ui.Texts().empty());
}

TEST(DemoViewTest, ReadsOnceAndPeriodicallyAndShowsThePack) {
    MonitorWorld world;
    world.LoadSample();
    world.gauge->SetWord(0x0A, 1200);
    world.gauge->SetWord(0x46, 0x0002);
    CDemo90View view;
    view.show();
    Find<QPushButton>(view, "buttonGetData")->click();
    // The current shows the 1200 set at 0x0A.
    EXPECT_EQ(Find<QLineEdit>(view, "editCurrent")->text(), "1200");
    auto* grid = Find<QTableWidget>(view, "gridCells");
    EXPECT_EQ(grid->item(1, 2)->text(), "On");
    EXPECT_EQ(view.Engine().Display().animation, DemoAnimation::Charging);
    Find<QPushButton>(view, "buttonStart")->click();
    // Start disables its own button and starts the read timer. The ticks below are driven by
    // calling OnTimer directly.
    EXPECT_FALSE(Find<QPushButton>(view, "buttonStart")->isEnabled());
    EXPECT_TRUE(Find<QTimer>(view, "timerRead")->isActive());
    for (int i = 0; i < 3; ++i) view.Engine().OnTimer(0);
    Shot(view, "demonstration");
    Find<QPushButton>(view, "buttonStop")->click();
    EXPECT_FALSE(Find<QTimer>(view, "timerRead")->isActive());
    EXPECT_TRUE(world.ui.Texts().empty());
}

// A table file saved in Latin-1 loads into the window as the text it holds: the grid shows it, Exec sends
// its characters' codes and Save writes it back in UTF-8, never the replacement character.
TEST(ConsoleViewTest, ATableSavedInLatin1ShowsSendsAndSavesItsText) {
    MonitorWorld world;
    world.LoadSample();
    CSmbusCom2View view;
    view.show();
    const std::string path =
        world.dir.Write("latin1.csv", ",CMD,Protocol,Data,Radix\n\n,98,WriteBlock,caf\xE9,Dec/Char\n");
    world.ui.ExpectFile(path);
    Find<QPushButton>(view, "buttonLoad")->click();
    auto* grid = Find<QTableWidget>(view, "gridConti");
    EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("caf\u00E9"));
    Find<QPushButton>(view, "buttonExec")->click();
    EXPECT_EQ(grid->item(0, 5)->text(), "Success");
    // The gauge receives the character code 0xE9 as a single byte.
    EXPECT_EQ(world.gauge->LastEntry().sent, (std::vector<uint8_t>{'c', 'a', 'f', 0xE9}));
    world.ui.ExpectFile(world.dir.PathOf("saved.csv"));
    Find<QPushButton>(view, "buttonSave")->click();
    const std::string saved = world.Read(world.dir.PathOf("saved.csv"));
    // The saved row holds the é as its UTF-8 bytes C3 A9.
    EXPECT_NE(saved.find(",98,WriteBlock,caf\xC3\xA9,Dec/Char\n"), std::string::npos) << saved;
    EXPECT_TRUE(world.ui.Texts().empty()) << world.ui.LastText();
}

// The result line under the four operations comes and goes without moving the log controls.
TEST(ConsoleViewTest, TheResultLineKeepsItsRow) {
    MonitorWorld world;
    world.LoadSample();
    CSmbusCom2View view;
    // The view is resized and events are processed so the layout has settled before any positions
    // are measured.
    view.resize(1000, 700);
    view.show();
    QApplication::processEvents();
    auto* msg = Find<QLabel>(view, "labelMsg");
    auto* log = Find<QCheckBox>(view, "checkLogSingle");
    ASSERT_FALSE(msg->isVisible());
    const int hiddenY = log->mapTo(&view, QPoint()).y();
    msg->setText(QStringLiteral("Write Word Succeeded !!"));
    msg->show();
    QApplication::processEvents();
    // The log box does not move when the line shows, and the line ends above it.
    EXPECT_EQ(log->mapTo(&view, QPoint()).y(), hiddenY);
    EXPECT_LT(msg->mapTo(&view, QPoint()).y() + msg->height(), hiddenY + 1);
}

// Lit arrow segments of one picture, counted at their centres.
int LitSegments(const QImage& image, int x) {
    int lit = 0;
    // Samples five segments 16 pixels apart, 5 pixels into each, on row 100, against the lit
    // colour. For x = 30 the samples fall at 35, 51, 67, 83 and 99.
    for (int i = 0; i < 5; ++i)
        if (image.pixelColor(x + i * 16 + 5, 100) == QColor(230, 120, 20)) ++lit;
    return lit;
}

// Charging fills the first arrow picture and then the second: both phase counters are drawn.
TEST(DemoViewTest, BothArrowPicturesShowTheirPhase) {
    MonitorWorld world;
    world.LoadSample();
    world.gauge->SetWord(0x0A, 1200);
    CDemo90View view;
    view.show();
    Find<QPushButton>(view, "buttonGetData")->click();
    // Runs at most 20 ticks, stopping once the second phase counter reaches 2.
    for (int i = 0; i < 20 && view.Engine().Display().phase2 < 2; ++i) view.Engine().OnTimer(0);
    const DEMO_DISPLAY& d = view.Engine().Display();
    ASSERT_EQ(d.animation, DemoAnimation::Charging);
    QWidget* picture = view.findChild<QWidget*>(QStringLiteral("picturePack"));
    ASSERT_NE(picture, nullptr);
    const QImage image = picture->grab().toImage();
    // The two arrow pictures start at x = 30 and x = 250.
    EXPECT_EQ(LitSegments(image, 30), d.phase1);
    EXPECT_EQ(LitSegments(image, 250), d.phase2);
}

}  // namespace

int main(int argc, char** argv) {
    // The overwrite flag 0 keeps any platform already set in the environment. It has to be set
    // before QApplication is built.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
