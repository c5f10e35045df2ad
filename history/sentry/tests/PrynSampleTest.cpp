// The shipped Pryn samples as the functions see them: the 3.02 definition's black-box items fit their
// packets and its Sentry tables are shown; 2.07 and 3.04 choose the fixed layouts and generations.
#include <gtest/gtest.h>

#include "history/blackbox/BlackBoxDoc.h"
#include "history/sentry/tests/SentryWorld.h"
#include "tests/support/TestFolders.h"

namespace {

void LoadSample(const char* version) {
    const std::string xml = monitortest::ReadText(
        std::string(testfolders::SourceDir()) +
        "/resources/config/configuration/memory/GLX7-L_Tessivar_Pryn_Lumen_" + version + "#MEM.xml");
    ASSERT_FALSE(xml.empty());
    ASSERT_EQ(XmlFile.ParseMemXmlText(xml), 1);
    std::snprintf(XmlFile.curInfo.ver, sizeof XmlFile.curInfo.ver, "%s", version);
}

TEST(PrynSample, DefinitionDrivenBlackBoxAndSentryTables) {
    sim::GaugeConfig config = sentrytest::Config("3.02");
    config.blackBoxGroups = {20, 16, 22};  // as docs/simulator.md gives for this sample
    config.sentryTables = {36, 12, 8};
    monitortest::MonitorWorld world(monitortest::kDefaultIni, config);
    world.LoadSample();
    LoadSample("3.02");
    CBlackBoxDoc bb;
    ASSERT_TRUE(bb.LayoutUsable()) << bb.LayoutProblem();
    EXPECT_EQ(bb.Layout().groupBytes, (std::vector<int>{20, 16, 22}));
    EXPECT_EQ(bb.FaultNames()[23], "BBTimeEvent");
    ASSERT_EQ(bb.Read(DUMP_RAM, {.enabled = true, .code1 = "05", .code2 = "A0"}), 1) << world.ui.LastText();
    EXPECT_EQ(bb.Screen(false).lifetimeValues.front(), "4190");  // cell 1's highest voltage, mV

    CSentryDoc sentry(SentryGeneration::Definition);
    ASSERT_TRUE(sentry.TablesUsable()) << sentry.Problem();
    ASSERT_EQ(sentry.Tables().size(), 3u);
    EXPECT_EQ(sentry.Tables()[0].cells[0][1].text, "<10C");
    ASSERT_EQ(sentry.Read(), 1) << world.ui.LastText();
    // Hours below 3.6 V and 10 C: a quarter of the pack history's 1600 hours fall below 3.6 V, half of
    // those below 10 C.
    EXPECT_EQ(sentry.Texts(0)[1][1], "200");
    EXPECT_EQ(sentry.Texts(2)[1][1], "4190");  // max cell voltage, mV
    EXPECT_EQ(sentry.Texts(2)[4][1], "5");     // min temperature, C
}

TEST(PrynSample, FixedLayoutsOfTheOlderSamples) {
    for (const char* version : {"2.07", "3.04"}) {
        SCOPED_TRACE(version);
        monitortest::MonitorWorld world(monitortest::kDefaultIni, sentrytest::Config(version));
        world.LoadSample();
        LoadSample(version);
        CBlackBoxDoc bb;
        EXPECT_TRUE(bb.Layout().v108 && !bb.Layout().byDefinition);
        EXPECT_EQ(XmlFile.SENTRY3_info.table_num, 0);
        CSentryDoc sentry(std::string(version) == "2.07" ? SentryGeneration::First
                                                         : SentryGeneration::Second);
        EXPECT_EQ(sentry.Read(), 1) << world.ui.LastText();
    }
}

}  // namespace
