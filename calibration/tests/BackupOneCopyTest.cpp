// A question that offers one copy of Own data says no more than the tool knows. Where the gauge's Own area
// reads erased (or is written in part) against the copy, only its identity and port tie it to the copy, and
// units made from one image share both: every such question says the gauge may be that unit, names the
// words that tell units apart (the copy's Unit Serial Number, as the choice among copies does) and where to
// check them. Only a gauge that holds the copy's unit data is said to be that unit.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

#include "calibration/EasyEngine.h"
#include "calibration/Sample2Engine.h"
#include "calibration/tests/EasyWorld.h"
#include "platform/Crc32.h"
#include "platform/Files.h"

namespace {

using namespace calibtest;
using platform::Answer;

// A backup file of version 2, which names no port: the Own data of pack A, pending.
void WritePortlessFile(const CalibWorld& world, const std::vector<uint8_t>& own) {
    std::vector<uint8_t> b = {'T', 'V', 'K', 'O', 'W', 'N', 'B', 'K'};
    auto put = [&b](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    put(2, 4);           // version
    put(1, 4);           // pending
    put(1600000000, 8);  // taken
    std::string device = world.gauge->Config().DeviceName();
    device.resize(32, '\0');
    b.insert(b.end(), device.begin(), device.end());
    put(0x0123, 4);                                      // serial number
    put(uint32_t((2024 - 1980) << 9 | 3 << 5 | 15), 4);  // manufacture date
    put(kOwnStart, 4);
    put(own.size(), 4);
    b.insert(b.end(), own.begin(), own.end());
    put(platform::Crc32(b.data(), b.size()), 4);
    platform::WriteWholeFile(FilePath(world), std::string(b.begin(), b.end()));
}

// Which copy is offered alone: a set-aside file on its port, the backup file found on its port, the backup
// the form keeps, or a version 2 file, which names no port, found on another unit alike in identity.
enum class Offer { Aside, Found, Kept, Portless };

// Leads the form to the question about the copy: Ready (then the tool killed and started again, and the
// question of the form opened then answered so that the file is kept, or set aside and offered by Ready), or
// Ready twice, or the copy written by hand.
template <class Engine>
void AskAbout(CalibWorld& world, Offer offer, const std::function<std::unique_ptr<Engine>()>& open,
              const std::function<void()>& define) {
    using Op = typename Engine::Op;
    define();
    if (offer == Offer::Portless) {
        world.AddUnits();
        WritePortlessFile(world, UnitOwn());
        CalibWorld::SwitchPort(kPortC);
        world.GaugeOn(kPortC)->LoadFlash(kOwnStart, kErased);
        world.ui.Expect(Answer::Cancel, kFoundQuestion);
        open();
        return;
    }
    std::unique_ptr<Engine> e = open();
    ASSERT_EQ(e->Run(Op::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    if (offer == Offer::Kept) {
        world.ui.Expect(Answer::Yes, "Do you use them again");
        EXPECT_EQ(e->Run(Op::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
        return;
    }
    e.reset();  // killed
    world.Restart();
    define();
    world.ui.Expect(offer == Offer::Found ? Answer::Cancel : Answer::No, kFoundQuestion);
    e = open();
    if (offer == Offer::Found) return;
    world.ui.Expect(Answer::No, "set aside earlier");
    EXPECT_EQ(e->Run(Op::Ready), -1);
}

struct ONE_COPY {
    const char* name;
    Offer offer;
    // On the easy ten-cell form, which blanks only the calibration parameters, the gauge still holds the
    // unit data; the form with Own-data backup erases the whole area.
    bool held;
};

const ONE_COPY kOneCopy[] = {
    {.name = "AsideOnItsPort", .offer = Offer::Aside, .held = false},
    {.name = "FoundOnItsPort", .offer = Offer::Found, .held = false},
    {.name = "KeptAtReady", .offer = Offer::Kept, .held = false},
    {.name = "WithoutPort", .offer = Offer::Portless, .held = false},
    {.name = "HeldFound", .offer = Offer::Found, .held = true},
    {.name = "HeldKept", .offer = Offer::Kept, .held = true},
};

void PrintTo(const ONE_COPY& c, std::ostream* os) { *os << c.name; }

class OneCopyMayBe : public ::testing::TestWithParam<ONE_COPY> {};

TEST_P(OneCopyMayBe, AQuestionSaysTheGaugeIsTheUnitOnlyWhereItHoldsTheUnitsData) {
    const ONE_COPY& c = GetParam();
    CalibWorld world(c.held ? kEasyIni : kIni);
    if (c.held)
        AskAbout<CEasyEngine>(
            world, c.offer,
            [] {
                auto e = std::make_unique<CEasyEngine>(EasyFamily::TenCell);
                e->OnInitialUpdate();
                return e;
            },
            [&world] { DefineEasy(world, false, "GLX7-N", {.series = 10}); });
    else
        AskAbout<CSample2Engine>(
            world, c.offer,
            [] {
                auto e = std::make_unique<CSample2Engine>();
                e->OnInitialUpdate();
                return e;
            },
            [] {});
    const char* asked = c.offer == Offer::Aside  ? "set aside earlier"
                        : c.offer == Offer::Kept ? "Do you use them again"
                                                 : kFoundQuestion;
    std::string question;
    for (const platform::ScriptedUi::Box& box : world.ui.Boxes())
        if (box.buttons != platform::Buttons::Ok && box.text.find(asked) != std::string::npos)
            question = box.text;
    ASSERT_FALSE(question.empty()) << world.ui.LastText();
    if (c.held) {
        EXPECT_NE(question.find(") is that unit: its Own area holds this unit's Own data"), std::string::npos)
            << question;
        EXPECT_EQ(question.find("may be that unit"), std::string::npos) << question;
        return;
    }
    EXPECT_NE(question.find(") may be that unit: its Own area reads erased"), std::string::npos) << question;
    EXPECT_NE(question.find("the copy holds Serial Number 0x1234 (the unit's label shows its Unit Serial "
                            "Number)"),
              std::string::npos)
        << question;
    EXPECT_NE(question.find("made from one image"), std::string::npos) << question;
    EXPECT_EQ(question.find("is that unit"), std::string::npos) << question;
}

INSTANTIATE_TEST_SUITE_P(BackupUnits, OneCopyMayBe, ::testing::ValuesIn(kOneCopy),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
