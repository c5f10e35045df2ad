// The memory view on the offscreen platform against the simulated gauge: reading, switching area, display
// mode and radix, a refused entry, search and compare marks, and the bit-detail dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <cstdlib>

#include "memory/qt/BitDetailDlg.h"
#include "memory/qt/MemView.h"
#include "memory/tests/MemWorld.h"

using namespace memtest;

namespace {

// Looks a child up by its object name and reports a missing one as a non-fatal failure, so it can
// still return null.
template <class T>
T* Find(QWidget& view, const QString& name) {
    T* w = view.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
}

// Buttons are found by the object name "button" followed by the control id. A disabled button
// fails the test here, and the click is left out. Because ASSERT_TRUE in a void helper only
// returns from the helper, the calling test carries on after that failure.
void Click(QWidget& view, int id) {
    auto* b = Find<QPushButton>(view, QString("button%1").arg(id));
    ASSERT_TRUE(b->isEnabled()) << id;
    b->click();
}

// The widget item of a parameter's cell in the shown display mode (column 0 the name, 1 the value); never
// null, so a missing cell fails the test instead of crashing it.
QTableWidgetItem* ItemOf(CMemView& view, int area, const char* name, int column, int nth = 0) {
    const ST_MEM_PARAM_INFO& p = Param(view, area, name, nth);
    const ST_GRID_CELL_POS& pos = view.dispMode == DISP_MODE_ADDRESS ? p.addressPos : p.genrePos;
    // Stored positions count rows from 1, hence row - 1. The name sits at pos.col and the value in
    // the next column. For example, a value at row 3, column 2 is item(2, 3). A position in any
    // other grid yields no item.
    QTableWidgetItem* item = pos.grid == GRID_LEFT || pos.grid == GRID_RIGHT
                                 ? view.Grid(pos.grid)->item(pos.row - 1, pos.col + column)
                                 : nullptr;
    if (item != nullptr) return item;
    ADD_FAILURE() << "no cell for " << name;
    // One shared static item stands in for every missing cell, so its text is reset on each use.
    static QTableWidgetItem missing;
    missing.setText("<no cell>");
    return &missing;
}

QTableWidgetItem* ValueItem(CMemView& view, int area, const char* name, int nth = 0) {
    return ItemOf(view, area, name, 1, nth);
}
QTableWidgetItem* NameItem(CMemView& view, int area, const char* name) { return ItemOf(view, area, name, 0); }

// Saves a picture of a widget into the folder TVK_GRAB_DIR names (nothing without it), to look at.
void Grab(QWidget& widget, const char* name) {
    // Without TVK_GRAB_DIR in the environment the widget is never grabbed, so the pictures cost
    // nothing in ordinary runs.
    if (const char* dir = std::getenv("TVK_GRAB_DIR"))
        widget.grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

// Unpacks a colour stored with red in the low byte, green in the next and blue in the third, so
// 0x0000FFFF gives red 255, green 255 and blue 0. This lets the cells' QColor backgrounds be
// compared with the view's packed colour constants.
QColor Qc(uint32_t c) { return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); }

void SelectTab(CMemView& view, const QString& text) {
    QTabBar* tabs = view.Tabs();
    // Selects the first tab whose text matches exactly. A duplicate label further along is never
    // reached.
    for (int t = 0; t < tabs->count(); ++t)
        if (tabs->tabText(t) == text) {
            tabs->setCurrentIndex(t);
            return;
        }
    ADD_FAILURE() << "no tab " << text.toStdString();
}

class MemViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The flash images are loaded after the sample definition, so every view built by a test
        // reads these bytes.
        world.LoadSample();
        std::vector<uint8_t> fixed = Pattern(0x200, 5);
        world.gauge->LoadFlash(0xD800, fixed);
        world.gauge->LoadFlash(0xF1800, Pattern(0x400, 6));
    }
    MemWorld world;
};

TEST_F(MemViewTest, ReadSwitchAreaModeAndRadix) {
    CMemView view;
    view.resize(1600, 900);
    view.show();
    EXPECT_EQ(view.Tabs()->tabText(0), "Version");
    // The read leaves button1033 enabled, which it is not before.
    EXPECT_FALSE(Find<QPushButton>(view, "button1033")->isEnabled());
    Click(view, IDC_BTN_READ_MCU);
    EXPECT_TRUE(Find<QPushButton>(view, "button1033")->isEnabled());
    SelectTab(view, "Pack Specification");
    QTableWidgetItem* dc = ValueItem(view, DISP_VIEW_FIXED, "Design Capacity");
    // The raw value comes straight from the view's bytes, so the decimal and hexadecimal texts can
    // each be checked against the same number.
    const uint32_t raw =
        MemValue(view.ParamBytes(DISP_VIEW_FIXED, Param(view, DISP_VIEW_FIXED, "Design Capacity")), 2);
    EXPECT_EQ(dc->text().toStdString(), std::to_string(raw));
    Grab(view, "memory-category");

    view.RadixBox()->setCurrentIndex(RADIX_HEX);
    EXPECT_EQ(ValueItem(view, DISP_VIEW_FIXED, "Design Capacity")->text().toStdString(),
              MemFormat("%X", raw));

    // The address view merges all categories into one "Address" tab, and its first row starts at
    // the image loaded at 0xD800. The value still keeps the hexadecimal radix chosen before the
    // switch.
    Click(view, IDC_BTN_ADDRESS);
    EXPECT_EQ(view.Tabs()->count(), 1);
    EXPECT_EQ(view.Tabs()->tabText(0), "Address");
    EXPECT_EQ(view.Grid(GRID_LEFT)->horizontalHeaderItem(0)->text(), "Address");
    EXPECT_EQ(view.Grid(GRID_LEFT)->item(0, 0)->text(), "0x0000D800");
    EXPECT_EQ(ValueItem(view, DISP_VIEW_FIXED, "Design Capacity")->text().toStdString(),
              MemFormat("%X", raw));

    Click(view, 1029);  // Calib data
    EXPECT_EQ(view.shownArea, DISP_VIEW_OWN);
    EXPECT_FALSE(Find<QPushButton>(view, "button1029")->isEnabled());
    // Only the area that was read has values. Switching to an unread area shows empty cells rather
    // than stale or zero values.
    EXPECT_EQ(ValueItem(view, DISP_VIEW_OWN, "Cell1 Voltage Gain")->text(), "") << "Own was not read";
    Click(view, 1028);
    Grab(view, "memory-address");
    Click(view, IDC_BTN_GENRE);
    EXPECT_EQ(view.Tabs()->tabText(0), "Version");
}

TEST_F(MemViewTest, ReadFlexibleShowsTheRecordTabs) {
    // The image is 0x400 bytes of 0xFF with two 0xA0 bytes in front. The first 255-byte record
    // starts at offset 2 and the second at offset 257 (2 + 255).
    std::vector<uint8_t> flex(0x400, 0xFF);
    flex[0] = flex[1] = 0xA0;
    const auto r1 = Pattern(255, 1), r2 = Pattern(255, 2);
    std::copy(r1.begin(), r1.end(), flex.begin() + 2);
    std::copy(r2.begin(), r2.end(), flex.begin() + 2 + 255);
    world.gauge->LoadFlash(0xF1000, flex);
    CMemView view;
    view.resize(1600, 900);
    view.show();
    Click(view, 1030);
    EXPECT_EQ(view.Tabs()->tabText(0), "Flexible Data");
    Click(view, IDC_BTN_READ_MCU);
    ASSERT_EQ(view.Tabs()->count(), 2);
    // Reading adds one tab after the "Flexible Data" tab: the later record, labelled "2(Latest)",
    // which is also selected. The nth = 1 lookup picks the Cycle Count of that second record, so
    // it must match the start of r2.
    EXPECT_EQ(view.Tabs()->tabText(1), "2(Latest)");
    EXPECT_EQ(view.Tabs()->currentIndex(), 1);
    EXPECT_EQ(ValueItem(view, DISP_VIEW_FLEXIBLE, "Cycle Count", 1)->text().toStdString(),
              std::to_string(MemValue(r2.data(), 2)));
    Grab(view, "memory-flexible");
}

TEST_F(MemViewTest, ARefusedEntryTurnsYellowAndBlocksTheSwitch) {
    CMemView view;
    view.resize(1600, 900);
    view.show();
    Click(view, IDC_BTN_READ_MCU);
    SelectTab(view, "Pack Specification");
    // Typing into the cell is enough. The entry is checked only when the view tries to leave the
    // area, and the refusal reports the text, the parameter and the reason.
    ValueItem(view, DISP_VIEW_FIXED, "Design Capacity")->setText("70000");
    Click(view, 1029);
    EXPECT_EQ(view.shownArea, DISP_VIEW_FIXED);
    EXPECT_EQ(world.ui.LastText(),
              std::string(kInputError) + "\n - Design Capacity: \"70000\" (out of range)");
    EXPECT_EQ(ValueItem(view, DISP_VIEW_FIXED, "Design Capacity")->background().color(), Qc(MEM_CLR_REFUSED));
    Grab(view, "memory-refused");
    // The tab does not change either.
    const int tab = view.Tabs()->currentIndex();
    // Changing the tab runs the same check, so the bar snaps back to the tab holding the refused
    // cell.
    view.Tabs()->setCurrentIndex(0);
    EXPECT_EQ(view.Tabs()->currentIndex(), tab);
    // A value that fits clears the refusal, and the same area button then switches as usual.
    ValueItem(view, DISP_VIEW_FIXED, "Design Capacity")->setText("4400");
    Click(view, 1029);
    EXPECT_EQ(view.shownArea, DISP_VIEW_OWN);
}

// A character typed into a string is its one byte, or the text is refused by name: never a '?' in its place.
TEST_F(MemViewTest, ATypedStringKeepsItsCharactersOrIsRefused) {
    CMemView view;
    view.show();
    Click(view, IDC_BTN_READ_MCU);
    SelectTab(view, "Pack Specification");
    const ST_MEM_PARAM_INFO& p = Param(view, DISP_VIEW_FIXED, "Device Name");
    const uint8_t* bytes = view.ParamBytes(DISP_VIEW_FIXED, p);
    // The bytes are copied before the edit, so a refused entry can be shown to leave the image
    // untouched.
    const std::vector<uint8_t> before(bytes, bytes + p.size);
    const QString japanese = QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC");
    ValueItem(view, DISP_VIEW_FIXED, "Device Name")->setText(japanese);
    Click(view, 1029);
    EXPECT_EQ(view.shownArea, DISP_VIEW_FIXED);
    // The message names the first character that cannot be held, with its code point, besides
    // quoting the whole text.
    EXPECT_EQ(world.ui.LastText(),
              std::string(kInputError) + "\n - Device Name: \"" + japanese.toStdString() +
                  "\" (a character the parameter cannot hold: \"\xE6\x97\xA5\" (U+65E5))");
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + p.size), before);

    ValueItem(view, DISP_VIEW_FIXED, "Device Name")->setText(QString::fromUtf8(" Caf\xC3\xA9 "));
    Click(view, 1029);
    ASSERT_EQ(view.shownArea, DISP_VIEW_OWN) << world.ui.LastText();
    // This twelve-entry vector is the whole parameter. The accented letter is stored as the single
    // byte 0xE9, both spaces are kept, and the rest is zero-filled.
    const std::vector<uint8_t> cafe = {' ', 'C', 'a', 'f', 0xE9, ' ', 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + p.size), cafe);
    Click(view, 1028);
    SelectTab(view, "Pack Specification");
    // Reading the bytes back into the grid gives the same text, spaces and accent included.
    EXPECT_EQ(ValueItem(view, DISP_VIEW_FIXED, "Device Name")->text(), QString::fromUtf8(" Caf\xC3\xA9 "));
}

TEST_F(MemViewTest, EscapeAndCloseDoNotEndTheTransferWait) {
    CMemView view;
    view.show();
    bool stayed = false;
    // A zero-delay timer fires only once an event loop runs. Here that is the loop waiting on the
    // read's "progress" dialog, because Click does not return until the transfer ends.
    QTimer::singleShot(0, &view, [&] {
        auto* dialog = view.findChild<QDialog*>("progress");
        ASSERT_NE(dialog, nullptr);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dialog, &escape);
        dialog->close();
        stayed = dialog->isVisible();
    });
    Click(view, IDC_BTN_READ_MCU);
    // The dialog stayed open after both Escape and close, and the read still finished with
    // success.
    EXPECT_TRUE(stayed);
    EXPECT_EQ(view.lastExitCode, THREAD_EXIT_SUCCESS);
    EXPECT_EQ(view.readFlag[DISP_VIEW_FIXED], 1);
    EXPECT_TRUE(Find<QPushButton>(view, "button1033")->isEnabled());
}

TEST_F(MemViewTest, SearchHighlightsTheName) {
    CMemView view;
    view.show();
    // The search text is lower case while the names are mixed case, so a match here shows the
    // search ignores case. Top jumps to the first hit even when it lies in another area.
    view.SearchBox()->setEditText("voltage reference");
    Click(view, IDC_BTN_TOP);
    EXPECT_EQ(view.shownArea, DISP_VIEW_OWN);
    EXPECT_EQ(NameItem(view, DISP_VIEW_OWN, "Cell Voltage Reference Low")->background().color(),
              Qc(MEM_CLR_SEARCH));
    // Next moves to the following hit, marking that name in the same colour.
    Click(view, IDC_BTN_NEXT);
    EXPECT_EQ(NameItem(view, DISP_VIEW_OWN, "Cell Voltage Reference High")->background().color(),
              Qc(MEM_CLR_SEARCH));
    Click(view, IDC_BTN_CLR);
    EXPECT_FALSE(Find<QPushButton>(view, "button1052")->isEnabled());
}

TEST_F(MemViewTest, CompareMarksCellsAndTabs) {
    CMemView view;
    view.show();
    Click(view, IDC_BTN_READ_MCU);
    SelectTab(view, "Pack Specification");
    const ST_MEM_PARAM_INFO& dc = Param(view, DISP_VIEW_FIXED, "Design Capacity");
    // Overwriting the gauge's bytes after the read makes exactly this parameter differ between the
    // view and the device.
    world.gauge->LoadFlash(uint32_t(dc.address), std::vector<uint8_t>{0x11, 0x11});
    Click(view, IDC_BTN_ANOTHER);
    EXPECT_EQ(world.ui.LastText(), kCompareFinish);
    EXPECT_EQ(ValueItem(view, DISP_VIEW_FIXED, "Design Capacity")->background().color(), Qc(MEM_CLR_COMPARE));
    // A tab holding a difference gets a trailing '*'.
    EXPECT_EQ(view.Tabs()->tabText(view.Tabs()->currentIndex()), "Pack Specification*");
    EXPECT_FALSE(Find<QPushButton>(view, "button1034")->isEnabled());
}

// A definition's texts are UTF-8: the dialog shows the parameter's and the bits' names as the grid does.
TEST_F(MemViewTest, BitDetailDialog) {
    ST_BIT_INFO info;
    // The dialog writes into this buffer in place, so its size must hold the edited text.
    char value[32] = "0003";
    info.value = value;
    info.name = "Control Flag für 日本";
    info.wide = 1;
    const char* names[5] = {"Übertemp", "温度", "bit", "bit", "bit"};
    for (int i = 0; i < 16; ++i)
        std::snprintf(info.bitNames[i], sizeof info.bitNames[i], "%s", i < 5 ? names[i] : "-");
    CBitDetail dialog(info);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle().toStdString(), info.name);
    EXPECT_EQ(dialog.BitCell(0)->text().toStdString(), names[0]);
    EXPECT_EQ(dialog.BitCell(1)->text().toStdString(), names[1]);
    EXPECT_EQ(dialog.BitCell(15)->text(), "-");
    // The value starts as 0x0003, with bits 0 and 1 set. Selecting bit 1 clears it (0x0001) and
    // bit 4 sets it (0x0011). Bit 9, named "-", stays as it was, so the saved text is "0011".
    dialog.BitSel(1);
    dialog.BitSel(4);
    dialog.BitSel(9);  // reserved
    Grab(dialog, "memory-bitdetail");
    dialog.SaveButton()->click();
    EXPECT_STREQ(value, "0011");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The Q7V and user-CSV editors in the same view, and the memory view of a definition whose Fixed area has
// no categories: every area reads, shows its first category and its address view.
struct VariantViewCase {
    const char* sample;
    QWidget* (*make)(QWidget*);
    const char* objectName;
    int areas;
    const char* shot;
};

TEST(MemVariantViewTest, EveryAreaReadsAndShows) {
    const VariantViewCase cases[] = {
        {"GLX7-K_Hollicor_Nolt_None_3.00#MEM.xml", &CreateMemQ7VView, "memQ7VView", 4, "memory-q7v"},
        {"GLX7-M_User_Sample_1.02_3_mem.csv", &CreateMemExtView, "memExtView", 4, "memory-ext"},
        // A Fixed area without categories (the pack whose calibration is the ten-cell step-by-step form).
        {"GLX7-T_UmbraSTD_Kerf_None_1.00#MEM.xml", &CreateMemView, "memView", 3, "memory-no-categories"},
    };
    for (const VariantViewCase& c : cases) {
        SCOPED_TRACE(c.sample);
        MemWorld world;
        world.LoadSample(c.sample);
        std::unique_ptr<QWidget> widget(c.make(nullptr));
        auto& view = *static_cast<CMemView*>(widget.get());
        EXPECT_EQ(view.objectName(), c.objectName);
        view.resize(1600, 900);
        view.show();
        ASSERT_EQ(view.AreaCount(), c.areas);
        // Areas are visited from the last to the first. Areas with no size, or with at most one
        // parameter, are skipped.
        for (int a = c.areas - 1; a >= 0; --a) {
            SCOPED_TRACE(a);
            if (view.Area(a).size <= 0 || view.Area(a).params.size() <= 1) continue;
            Click(view, view.Area(a).desc->buttonId);
            EXPECT_EQ(view.shownArea, a);
            EXPECT_FALSE(
                Find<QPushButton>(view, QString("button%1").arg(view.Area(a).desc->buttonId))->isEnabled());
            Click(view, IDC_BTN_READ_MCU);
            EXPECT_EQ(view.lastExitCode, THREAD_EXIT_SUCCESS) << world.ui.LastText();
            // An area without categories has no tab: its values show in the address view only.
            const std::vector<int> tab = view.ParamsOfGenre(a, view.GenreOfTab(a, view.curTab));
            // A tab is missing only when the area has no categories, and the flexible area is the
            // exception.
            EXPECT_EQ(tab.empty(), view.Area(a).genreNum == 0 && a != DISP_VIEW_FLEXIBLE);
            auto* tabs = view.findChild<QTabBar*>("tabs");
            ASSERT_NE(tabs, nullptr);
            EXPECT_EQ(tabs->isVisible(), !tab.empty());
            EXPECT_EQ(tabs->count() == 0, tab.empty());
            for (int t = 0; t < tabs->count(); ++t) EXPECT_FALSE(tabs->tabText(t).isEmpty()) << t;
            // Without a tab, the area's first parameter is used, and its value is checked in the
            // address view only.
            const ST_MEM_PARAM_INFO& first = view.Area(a).params[size_t(tab.empty() ? 0 : tab.front())];
            if (!tab.empty()) {
                EXPECT_NE(ValueItem(view, a, first.name)->text(), "") << first.name;
            }
            if (a == 3) Grab(view, c.shot);
            Click(view, IDC_BTN_ADDRESS);
            // The address view's first row shows the area's start as eight hexadecimal digits.
            EXPECT_EQ(view.Grid(GRID_LEFT)->item(0, 0)->text().toStdString(),
                      MemFormat("0x%08X", unsigned(view.Area(a).start)));
            EXPECT_NE(ValueItem(view, a, first.name)->text(), "") << first.name;
            Click(view, IDC_BTN_GENRE);
        }
    }
}

// The stand-alone Q7V/K-Tide editor: one area without area buttons, compare or radix; it reads and shows
// its values, and a refused entry keeps its tab.
TEST(MemQ7VOnlyViewTest, ReadsShowsAndKeepsARefusedTab) {
    MemWorld world;
    world.LoadSample("GLX7-K_Hollicor_Nolt_None_3.00#MEM.xml");
    // The first two bytes are set so the version shows a known value. The rest come from Pattern.
    std::vector<uint8_t> bytes = Pattern(0x400, 4);
    bytes[0] = 0x01;  // Q7V Version 01 00
    bytes[1] = 0x00;
    world.gauge->LoadFlash(0x1F000, bytes);
    std::unique_ptr<QWidget> widget(CreateQ7VView(nullptr));
    auto& view = *static_cast<CMemView*>(widget.get());
    EXPECT_EQ(view.objectName(), "q7vView");
    EXPECT_EQ(view.windowTitle(), "Q7V/K-Tide");
    view.resize(1400, 800);
    view.show();
    // This editor hides the compare button and the radix box and has no export-empty check box,
    // while its clear and import buttons keep their own captions.
    EXPECT_FALSE(Find<QPushButton>(view, QString("button%1").arg(IDC_BTN_COMPARE))->isVisible());
    EXPECT_FALSE(view.RadixBox()->isVisible());
    EXPECT_EQ(view.findChild<QCheckBox*>(QString("check%1").arg(IDC_CHECK_EXPORT_EMPTY)), nullptr);
    EXPECT_EQ(Find<QPushButton>(view, QString("button%1").arg(IDC_BTN_CLR))->text(), "Clear");
    EXPECT_EQ(Find<QPushButton>(view, QString("button%1").arg(IDC_BTN_READ_MOT))->text(), "Import mot file");
    Click(view, IDC_BTN_READ_MCU);
    ASSERT_EQ(view.lastExitCode, THREAD_EXIT_SUCCESS) << world.ui.LastText();
    // Both bytes appear as hexadecimal digits in the order they lie in the image, not as a number.
    EXPECT_EQ(ValueItem(view, 0, "Q7V Version")->text(), "0100") << "Hex bytes in image order";
    Grab(view, "q7v-only");

    const int tab = view.Tabs()->currentIndex();
    ASSERT_GT(view.Tabs()->count(), 1);
    ValueItem(view, 0, "Learning Count")->setText("70000");
    // The refusal here comes from switching tabs, since this editor has no area buttons. Both the
    // tab bar and curTab keep the old tab.
    view.Tabs()->setCurrentIndex(tab == 0 ? 1 : 0);
    EXPECT_EQ(world.ui.LastText(), "Save Input Data Error (SC)\n - Learning Count: \"70000\" (out of range)");
    EXPECT_EQ(view.Tabs()->currentIndex(), tab);
    EXPECT_EQ(view.curTab, tab);
    Grab(view, "q7v-only-refused");
}

// Each editor's group boxes as it names them.
TEST(MemVariantViewTest, DisplayGroupCaption) {
    MemWorld world;
    world.LoadSample("GLX7-M_User_Sample_1.02_3_mem.csv");
    std::unique_ptr<QWidget> ext(CreateMemExtView(nullptr));
    QStringList titles;
    // All group boxes are collected so that a missing caption prints the whole list of titles.
    for (const QGroupBox* g : ext->findChildren<QGroupBox*>()) titles << g->title();
    EXPECT_TRUE(titles.contains("Display Format Switching")) << titles.join("|").toStdString();
    EXPECT_TRUE(titles.contains("Target Area")) << titles.join("|").toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    // The test listing of ctest runs without the test's environment: never look for a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object must exist before any test builds a widget, and it is created before
    // gtest takes its own flags.
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
