// Writing data read from one unit onto another of the same model: every editor looks at the unit on the
// port before it erases anything, and when it is not the unit the area was read from (another port since
// the read, another serial number or manufacture date) asks, naming both; No writes nothing, Yes writes.
// A unit that cannot be told is refused. The same unit on the same port writes as it always did.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "memory/tests/MemWorld.h"

namespace {

using namespace memtest;

constexpr const char* kNolt = "GLX7-K_Hollicor_Nolt_None_3.00#MEM.xml";
constexpr const char* kUserCsv = "GLX7-M_User_Sample_1.02_3_mem.csv";

// A pattern for an area, its bit-named parameters cleared so that no reserved bit asks.
std::vector<uint8_t> AreaPattern(CMemEditor& e, int area, uint8_t seed) {
    const MEM_DOC_AREA& a = e.Area(area);
    std::vector<uint8_t> bytes = Pattern(size_t(a.size), seed);
    for (const ST_MEM_PARAM_INFO& p : a.params)
        if (p.bitNamesFlag) std::fill_n(bytes.begin() + a.OffsetOf(p), p.size, uint8_t(0));
    return bytes;
}

struct AreaCase {
    const char* name;
    const MEM_VARIANT* variant;
    const char* sample;  // nullptr: the Tamber sample of the memory view
    int area;
};

const AreaCase kAreas[] = {
    {.name = "Fixed", .variant = &MemVariant3(), .sample = nullptr, .area = DISP_VIEW_FIXED},
    {.name = "Flexible", .variant = &MemVariant3(), .sample = nullptr, .area = DISP_VIEW_FLEXIBLE},
    {.name = "Own", .variant = &MemVariant3(), .sample = nullptr, .area = DISP_VIEW_OWN},
    {.name = "FourAreaFixed", .variant = &MemVariantQ7V(), .sample = kNolt, .area = 0},
    {.name = "FourAreaOwn", .variant = &MemVariantQ7V(), .sample = kNolt, .area = 2},
    {.name = "FourAreaQ7V", .variant = &MemVariantQ7V(), .sample = kNolt, .area = 3},
    {.name = "UserCsvOwn", .variant = &MemVariantExt(), .sample = kUserCsv, .area = 1},
    {.name = "UserCsvExtra", .variant = &MemVariantExt(), .sample = kUserCsv, .area = 2},
    {.name = "SingleAreaQ7V", .variant = &MemVariantQ7VOnly(), .sample = kNolt, .area = 0},
};

// Unit A on COM1 and unit B on COM2 hold other bytes in the area; the editor read it from A.
class MemUnit : public ::testing::TestWithParam<AreaCase> {
  protected:
    void SetUp() override {
        const AreaCase& c = GetParam();
        if (c.sample != nullptr)
            world.LoadSample(c.sample);
        else
            world.LoadSample();
        editor = std::make_unique<Editor>(*c.variant);
        CMemEditor& e = **editor;
        const MEM_DOC_AREA& a = e.Area(c.area);
        start = uint32_t(a.start);
        size = size_t(a.size);
        units.a.LoadFlash(start, AreaPattern(e, c.area, 3));
        units.b.LoadFlash(start, AreaPattern(e, c.area, 5));
        e.OnAreaButton(c.area);
        e.OnBnClickedButtonReadMcu();
        ASSERT_EQ(e.lastExitCode, THREAD_EXIT_SUCCESS) << world.ui.LastText();
        world.ui.ClearRecord();
    }
    // The area's own questions, answered Yes.
    void ExpectAreaQuestions() {
        CMemEditor& e = **editor;
        const MEM_AREA_DESC& desc = *e.Area(e.shownArea).desc;
        world.ui.Expect(platform::Answer::Yes, MemFormat(e.doc.variant->writeQuestion, desc.name));
        if (desc.calibration) world.ui.Expect(platform::Answer::Yes, kCalibrationQuestion);
    }
    // The question about the unit: its text.
    std::string UnitQuestion() const {
        for (const platform::ScriptedUi::Box& box : world.ui.Boxes())
            if (box.text.find(kUnitQuestion) != std::string::npos) return box.text;
        return "";
    }

    MemWorld world;
    TwoUnits units{world};
    std::unique_ptr<Editor> editor;
    uint32_t start = 0;
    size_t size = 0;
};

TEST_P(MemUnit, AnotherUnitIsNamedAndNoWritesNothing) {
    CMemEditor& e = **editor;
    const MEM_AREA_DESC& desc = *e.Area(e.shownArea).desc;
    const std::vector<uint8_t> before = units.b.ReadFlash(start, size);
    TwoUnits::SwitchTo("COM2");
    units.b.ClearLog();
    ExpectAreaQuestions();
    world.ui.Expect(platform::Answer::No, kUnitQuestion);
    e.OnBnClickedButtonWriteMcu();
    const std::string question = UnitQuestion();
    EXPECT_NE(question.find(std::string("The ") + desc.name +
                            " data were read from the unit on COM1, not from "
                            "the one on COM2:"),
              std::string::npos)
        << question;
    EXPECT_NE(question.find(std::string("read from:    ") + TwoUnits::kA), std::string::npos) << question;
    EXPECT_NE(question.find(std::string("on the port:  ") + TwoUnits::kB), std::string::npos) << question;
    // The calibration data are named where the area holds them.
    EXPECT_EQ(question.find("calibration data") != std::string::npos, desc.calibration) << question;
    EXPECT_EQ(units.b.ReadFlash(start, size), before);
    EXPECT_EQ(TwoUnits::FlashChanges(units.b), 0) << "nothing erased, nothing written";
    EXPECT_EQ(e.lastExitCode, -1);
    EXPECT_FALSE(Serial.Leased());
    EXPECT_FALSE(world.board->IsOpen());
}

TEST_P(MemUnit, AnotherUnitTakesTheDataWhenTheUserSaysYes) {
    CMemEditor& e = **editor;
    TwoUnits::SwitchTo("COM2");
    ExpectAreaQuestions();
    world.ui.Expect(platform::Answer::Yes, kUnitQuestion);
    e.OnBnClickedButtonWriteMcu();
    ASSERT_EQ(e.lastExitCode, THREAD_EXIT_SUCCESS) << world.ui.LastText();
    const std::vector<uint8_t> image = AreaBytes(e, e.shownArea);  // with its reserved fill
    const size_t written = size_t(e.writePlan.length);  // up to the SUM word where the area has one
    const std::vector<uint8_t> flash = units.b.ReadFlash(start, written);
    EXPECT_TRUE(std::equal(flash.begin(), flash.end(), image.begin()));
    // Writing the same data to that unit once more asks again: they are still another unit's.
    ExpectAreaQuestions();
    world.ui.Expect(platform::Answer::No, kUnitQuestion);
    e.OnBnClickedButtonWriteMcu();
}

TEST_P(MemUnit, TheSameUnitOnTheSamePortWritesWithoutAsking) {
    CMemEditor& e = **editor;
    units.a.ClearLog();
    ExpectAreaQuestions();
    e.OnBnClickedButtonWriteMcu();
    ASSERT_EQ(e.lastExitCode, THREAD_EXIT_SUCCESS) << world.ui.LastText();
    EXPECT_EQ(UnitQuestion(), "");
    EXPECT_GT(TwoUnits::FlashChanges(units.a), 0);
}

INSTANTIATE_TEST_SUITE_P(Editors, MemUnit, ::testing::ValuesIn(kAreas),
                         [](const ::testing::TestParamInfo<AreaCase>& info) {
                             return std::string(info.param.name);
                         });

// The memory view's Fixed area, for what the port and the gauge may have done since the read.
class MemUnitFixed : public ::testing::Test {
  protected:
    void SetUp() override {
        world.LoadSample();
        editor = std::make_unique<Editor>();
        e = editor->e.get();
        units.a.LoadFlash(0xD800, AreaPattern(*e, DISP_VIEW_FIXED, 3));
    }
    void Read() {
        e->OnBnClickedButtonReadMcu();
        ASSERT_EQ(e->lastExitCode, THREAD_EXIT_SUCCESS) << world.ui.LastText();
    }
    // Write answered Yes to the area's question and, where one is asked, answer to the unit's.
    void Write(std::optional<platform::Answer> unitAnswer) {
        world.ui.ClearRecord();
        units.a.ClearLog();
        world.ui.Expect(platform::Answer::Yes, "Do you write Fixed data?");
        if (unitAnswer) world.ui.Expect(*unitAnswer, kUnitQuestion);
        e->OnBnClickedButtonWriteMcu();
    }
    std::string LastQuestion() const { return world.ui.Boxes().empty() ? "" : world.ui.Boxes().back().text; }

    MemWorld world;
    TwoUnits units{world};
    std::unique_ptr<Editor> editor;
    CMemEditor* e = nullptr;
};

// A unit put on the port starts its normal firmware and tells who it is.
TEST_F(MemUnitFixed, AnotherUnitOnTheSamePortIsNamed) {
    Read();
    units.a.SetMode(sim::Mode::Normal);
    TwoUnits::Tell(units.a, TwoUnits::kSerialB, TwoUnits::kDateB);
    Write(platform::Answer::No);
    EXPECT_EQ(
        LastQuestion(),
        std::string("The unit on COM1 is not the one the Fixed data were read from:\n  read from:    ") +
            TwoUnits::kA +
            "\n  on the port:  COM1, GLX7-N, serial number 0x0B22, manufacture date 2024-07-08\nWriting puts "
            "the data of the unit they were read from on the unit on COM1.\nDo you write them ?");
    EXPECT_EQ(TwoUnits::FlashChanges(units.a), 0);
    // The same unit started again tells the same: the usual write.
    TwoUnits::Tell(units.a, TwoUnits::kSerialA, TwoUnits::kDateA);
    Write(std::nullopt);
    EXPECT_EQ(e->lastExitCode, THREAD_EXIT_SUCCESS) << world.ui.LastText();
}

TEST_F(MemUnitFixed, TheSameUnitOnAnotherPortIsAskedFor) {
    world.board->AddPort("COM3", world.board->SharedGauge());
    Read();
    units.a.SetMode(sim::Mode::Normal);  // started again, so that it tells who it is
    TwoUnits::SwitchTo("COM3");
    Write(platform::Answer::No);
    EXPECT_EQ(
        LastQuestion(),
        std::string("The Fixed data were read from the unit on COM1, not from the one on COM3:\n  read "
                    "from:    ") +
            TwoUnits::kA +
            "\n  on the port:  COM3, GLX7-N, serial number 0x0A11, manufacture date 2023-05-06\nWriting puts "
            "the data of the unit they were read from on the unit on COM3.\nDo you write them ?");
    EXPECT_EQ(TwoUnits::FlashChanges(units.a), 0);
}

// A unit that cannot be told is never taken for the one read: nothing is erased, and the box says why and
// which area was left as it was.
TEST_F(MemUnitFixed, AUnitThatCannotBeToldIsRefused) {
    struct Case {
        const char* what;
        std::function<void(sim::CSimGauge&)> make;  // on the unit read
        const char* text;
    };
    const Case cases[] = {
        {"no serial number",
         [](sim::CSimGauge& a) {
             a.SetMode(sim::Mode::Normal);
             a.InjectFault(sim::Fault::FailCommand(0x1C, -1, LINK_ERR_NACK, sim::Mode::Normal));
         },
         "The gauge on COM1 did not answer when asked which unit it is.\nNothing was written to the Fixed "
         "data "
         "area."},
        {"a manufacture date answered once",
         [](sim::CSimGauge& a) {
             a.SetMode(sim::Mode::Normal);
             a.InjectFault(sim::Fault::FailCommand(0x1B, 1, LINK_ERR_NACK, sim::Mode::Normal));
         },
         "Which unit is on COM1 could not be read: its manufacture date did not answer twice alike.\nNothing "
         "was written to the Fixed data area."},
        {"a DeviceName cut short once",
         [](sim::CSimGauge& a) {
             a.SetMode(sim::Mode::Normal);
             a.InjectFault(sim::Fault::ShortBlockOn(0x21, 1, 1));
         },
         "Which unit is on COM1 could not be read: its DeviceName did not answer twice alike.\nNothing was "
         "written to the Fixed data area."},
        {"no gauge on the port", [](sim::CSimGauge&) { TwoUnits::SwitchTo("COM7"); },
         "Which unit is on the port could not be read.\nNothing was written to the Fixed data area."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Read();
        c.make(units.a);
        Write(std::nullopt);
        EXPECT_EQ(world.ui.LastText(), c.text);
        EXPECT_EQ(TwoUnits::FlashChanges(units.a), 0);
        EXPECT_EQ(e->lastExitCode, -1);
        EXPECT_FALSE(Serial.Leased());
        units.a.ClearFaults();
        units.a.SetMode(sim::Mode::Normal);
        TwoUnits::SwitchTo("COM1");
    }
}

// Read while the gauge ran its boot firmware, which tells no serial number: the same port and the boot
// firmware still running is the unit read; started again, it tells an identity nothing can be compared with.
TEST_F(MemUnitFixed, AReadInTheBootFirmwareTellsNoUnit) {
    units.a.SetMode(sim::Mode::Boot);
    Read();
    Write(std::nullopt);
    EXPECT_EQ(e->lastExitCode, THREAD_EXIT_SUCCESS) << world.ui.LastText();
    units.a.SetMode(sim::Mode::Normal);
    Write(platform::Answer::No);
    EXPECT_EQ(
        LastQuestion().rfind("Whether the unit on COM1 is the one the Fixed data were read from is not "
                             "known:\n  read from:    COM1, in its boot firmware, which does not tell its "
                             "serial number or manufacture date\n  on the port:  " +
                                 std::string(TwoUnits::kA),
                             0),
        0u)
        << LastQuestion();
    EXPECT_EQ(TwoUnits::FlashChanges(units.a), 0);
}

// A read that finds the gauge in the boot firmware an earlier read on the same port left it in follows that
// unit: started again, it must tell the same identity.
TEST_F(MemUnitFixed, AReadInTheBootFirmwareFollowsTheUnitLeftThere) {
    Read();
    Read();
    units.a.SetMode(sim::Mode::Normal);
    Write(std::nullopt);
    EXPECT_EQ(e->lastExitCode, THREAD_EXIT_SUCCESS) << world.ui.LastText();
    units.a.SetMode(sim::Mode::Normal);
    TwoUnits::Tell(units.a, TwoUnits::kSerialB, TwoUnits::kDateB);
    Write(platform::Answer::No);
    EXPECT_EQ(LastQuestion().rfind("The unit on COM1 is not the one the Fixed data were read from:", 0), 0u)
        << LastQuestion();
    EXPECT_EQ(TwoUnits::FlashChanges(units.a), 0);
}

// An image that came from a file was read from no unit: a file that gave the whole area writes anywhere
// without a word; a parameter file leaves the rest of the area the unit's, which keeps it.
TEST_F(MemUnitFixed, AnImportKeepsTheUnitOnlyWhereItLeftItsBytes) {
    Read();
    const std::string mot = world.dir.PathOf("fixed.mot"), txt = world.dir.PathOf("fixed.txt");
    ASSERT_EQ(e->ExportTo(mot, 3), 1) << world.ui.LastText();
    ASSERT_EQ(e->ExportTo(txt, 3), 1) << world.ui.LastText();
    TwoUnits::SwitchTo("COM2");
    ASSERT_EQ(e->ImportFrom(txt), 1) << world.ui.LastText();
    units.b.ClearLog();
    Write(platform::Answer::No);
    EXPECT_EQ(TwoUnits::FlashChanges(units.b), 0);
    ASSERT_EQ(e->ImportFrom(mot), 1) << world.ui.LastText();
    Write(std::nullopt);
    EXPECT_EQ(e->lastExitCode, THREAD_EXIT_SUCCESS) << world.ui.LastText();
    EXPECT_GT(TwoUnits::FlashChanges(units.b), 0);
}

// A write of the Fixed area gives the unit the serial number and manufacture date the data hold: where the
// gauge runs its normal firmware after the write, the unit is read again, so that writing once more to it is
// no write to another unit.
TEST(MemUnitOwnWrite, TheUnitsNewSerialNumberIsStillTheUnit) {
    std::string ini = kDefaultIni;
    ini.replace(ini.find("AUTO_ESCAPE=0"), 13, "AUTO_ESCAPE=1");
    MemWorld world(ini);
    world.LoadSample();
    world.gauge->LoadFlash(0, std::vector<uint8_t>(0xD800, 0x5A));  // a whole firmware that starts
    Editor e;
    world.gauge->LoadFlash(0xD800, AreaPattern(*e, DISP_VIEW_FIXED, 3));
    e->OnBnClickedButtonReadMcu();
    ASSERT_EQ(e->lastExitCode, THREAD_EXIT_SUCCESS) << world.ui.LastText();
    const ST_MEM_PARAM_INFO& serial = Param(*e, DISP_VIEW_FIXED, "Serial Number");
    const uint32_t before = MemValue(world.gauge->ReadFlash(uint32_t(serial.address), 2).data(), 2);
    MemStoreValue(e->image.data() + e->ParamImageOffset(DISP_VIEW_FIXED, serial), 2, before ^ 0x5555);
    e->ShowValues();
    for (int write = 0; write < 2; ++write) {
        SCOPED_TRACE(write);
        world.ui.Expect(platform::Answer::Yes, "Do you write Fixed data?");
        e->OnBnClickedButtonWriteMcu();
        ASSERT_EQ(e->lastExitCode, THREAD_EXIT_SUCCESS) << world.ui.LastText();
        EXPECT_EQ(MemValue(world.gauge->ReadFlash(uint32_t(serial.address), 2).data(), 2), before ^ 0x5555);
    }
    EXPECT_FALSE(world.ui.Shown(kUnitQuestion));
}

// Compared with another unit's data as the base: the image holds that unit's bytes now.
TEST_F(MemUnitFixed, TheCompareBaseMovesTheImageToTheUnitItWasReadFrom) {
    Read();
    TwoUnits::SwitchTo("COM2");
    units.b.LoadFlash(0xD800, AreaPattern(*e, DISP_VIEW_FIXED, 5));
    e->Ctrl(IDC_CHECK_COMPARE_BASE).checked = 1;
    e->OnBnClickedButtonCompare();
    ASSERT_EQ(AreaBytes(*e, DISP_VIEW_FIXED), units.b.ReadFlash(0xD800, 0x200));
    units.b.ClearLog();
    world.ui.ClearRecord();
    world.ui.Expect(platform::Answer::Yes, "Do you write Fixed data?");
    e->OnBnClickedButtonWriteMcu();
    EXPECT_EQ(e->lastExitCode, THREAD_EXIT_SUCCESS) << world.ui.LastText();
    TwoUnits::SwitchTo("COM1");
    Write(platform::Answer::No);
    EXPECT_EQ(TwoUnits::FlashChanges(units.a), 0);
}

}  // namespace
