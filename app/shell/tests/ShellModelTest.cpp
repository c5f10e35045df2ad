// Availability, Window menu, toolbar and template choice for the configurations the tool meets.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/shell/ShellIds.h"
#include "app/shell/ShellModel.h"
#include "app/shell/testing/Edition.h"
#include "platform/TempFolder.h"

namespace {

// Each call builds a fresh value-initialised table and fills it, so no test sees flags changed by
// another test or by an earlier ApplyAvailability call.
std::array<FunctionEntry, FUNC_COUNT> DefaultTable() {
    std::array<FunctionEntry, FUNC_COUNT> table{};
    FillFunctionTable(table);
    return table;
}

// Runs the whole availability pipeline on a default table (fill, compute from the config, apply,
// read the enabled flags). The result depends on the edition in force, so callers set a
// CScopedEdition first.
FunctionFlags EnabledFor(const SHELL_CONFIG& config) {
    auto table = DefaultTable();
    ApplyAvailability(table, ComputeAvailability(config));
    return EnabledFlags(table);
}

// Turns the flag array into the ascending set of enabled function indices, so a failed comparison
// prints the indices rather than a row of flags.
std::set<int> EnabledSet(const FunctionFlags& flags) {
    std::set<int> set;
    for (int f = 0; f < FUNC_COUNT; ++f)
        if (flags[f]) set.insert(f);
    return set;
}

// Every configuration the tests build starts on device "GLX7-N" unless a test overrides it; the
// other fields keep their SHELL_CONFIG defaults.
SHELL_CONFIG Config(int dest, std::string destination = "", int genre = 0) {
    SHELL_CONFIG c;
    c.dest = dest;
    c.destination = std::move(destination);
    c.fixedGenreNum = genre;
    c.device = "GLX7-N";
    return c;
}

// Destination 1, "Tamber", genre 3, with the two flags chosen by the caller. With kzf alone the
// expected set gains functions 11, 12 and 13; also setting lifetimeExt adds function 15 and item
// 33061.
SHELL_CONFIG Tamber(int kzf, int lfex) {
    SHELL_CONFIG c = Config(1, "Tamber", 3);
    c.kzf = kzf;
    c.lifetimeExt = lfex;
    return c;
}

// The sample configuration with userCsv set. Compared with plain "Sample", the expected set loses
// functions 3 and 18 and the menu keeps only four items.
SHELL_CONFIG UserCsv() {
    SHELL_CONFIG c = Config(11, "Sample", 2);
    c.userCsv = 1;
    return c;
}

// The expected set is a std::set, so order does not matter there, while the menu and toolbar are
// vectors and must match in order.
struct Offer {
    std::set<int> enabled;        // functions
    std::vector<int> windowMenu;  // function items of the Window menu, in order
    std::vector<int> toolbar;     // buttons of toolbar 128, in order
};

// What a configuration offers in the default edition and in the evaluation edition, which allows every
// function and keeps Q7V/K-Tide (32964).
struct Case {
    const char* name;
    SHELL_CONFIG config;
    Offer standard;
    Offer evaluation;
};

// Cases are rebuilt on each call, so each edition pass in the loop below gets its own copies.
std::vector<Case> Cases() {
    SHELL_CONFIG pryn = Config(6, "Pryn", 3);
    SHELL_CONFIG wisp = Config(2, "Wisp", 3);
    SHELL_CONFIG corvane = Config(0, "Corvane", 3);
    // The chained assignment sets both kzf and lifetimeExt to 1.
    corvane.kzf = corvane.lifetimeExt = 1;
    SHELL_CONFIG other = Config(17, "Elsewhere", 2);
    // Compared with "Elsewhere", genre 2, the enabled set is the same but 32772 drops out of the
    // Window menu.
    SHELL_CONFIG otherNoGenre = Config(17, "", 0);
    SHELL_CONFIG sample = Config(11, "Sample", 2);
    SHELL_CONFIG sampleVariant = Config(11, "Sample-B", 2);
    return {
        {"destination 1 with KZF",
         Tamber(1, 0),
         {{0, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 19},
          {32771, 32772, 32789, 32774, 32775, 32777, 32778, 33082, 32779, 32811, 32856},
          {32771, 32772, 32789, 32774, 32777, 32778, 32811, 32779, 32775, 33082, 32875}},
         {{0, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 19},
          {32771, 32772, 32789, 32774, 32775, 32777, 32778, 33082, 32779, 32811, 32856, 32964},
          {32771, 32772, 32964, 32789, 32774, 32777, 32778, 32811, 32779, 32775, 33082, 32875}}},
        {"destination 1 with both flags",
         Tamber(1, 1),
         {{0, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 15, 19},
          {32771, 32772, 32789, 32774, 32775, 32777, 32778, 33082, 33061, 32779, 32811, 32856},
          {32771, 32772, 32789, 32774, 32777, 32778, 32811, 32779, 32775, 33082, 33061, 32875}},
         {{0, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 15, 19},
          {32771, 32772, 32789, 32774, 32775, 32777, 32778, 33082, 33061, 32779, 32811, 32856, 32964},
          {32771, 32772, 32964, 32789, 32774, 32777, 32778, 32811, 32779, 32775, 33082, 33061, 32875}}},
        {"destination 6",
         pryn,
         {{0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 19},
          {32771, 32772, 32789, 32774, 32777, 32778, 32946, 32904, 32811, 32856},
          {32771, 32772, 32789, 32774, 32777, 32778, 32811, 32904, 32946, 32875}},
         {{0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 19},
          {32771, 32772, 32789, 32774, 32777, 32778, 32946, 32904, 32811, 32856, 32964},
          {32771, 32772, 32964, 32789, 32774, 32777, 32778, 32811, 32904, 32946, 32875}}},
        {"destination 2",
         wisp,
         {{0, 2, 3, 4, 5, 6, 7, 8, 14, 19},
          {32771, 32772, 32789, 32774, 32777, 32778, 32853, 32811, 32856},
          {32771, 32772, 32789, 32774, 32777, 32778, 32811, 32875}},
         {{0, 2, 3, 4, 5, 6, 7, 8, 14, 19},
          {32771, 32772, 32789, 32774, 32777, 32778, 32853, 32811, 32856, 32964},
          {32771, 32772, 32964, 32789, 32774, 32777, 32778, 32811, 32875}}},
        {"destination 0 with both flags",
         corvane,
         {{0, 2, 3, 4, 5, 6, 7, 8, 13, 15, 19},
          {32771, 32772, 32789, 32774, 32777, 32778, 33082, 33061, 32811, 32856},
          {32771, 32772, 32789, 32774, 32777, 32778, 32811, 33082, 33061, 32875}},
         {{0, 2, 3, 4, 5, 6, 7, 8, 13, 15, 19},
          {32771, 32772, 32789, 32774, 32777, 32778, 33082, 33061, 32811, 32856, 32964},
          {32771, 32772, 32964, 32789, 32774, 32777, 32778, 32811, 33082, 33061, 32875}}},
        // The evaluation edition offers the Demonstration and the assistant where the destination allows
        // them; the assistant's item only for a Destination that is exactly "Sample".
        {"sample destination",
         sample,
         {{0, 2, 3, 4, 5, 6, 7, 8, 18},
          {32771, 32772, 32789, 32774, 32777, 33083},
          {32771, 32772, 32789, 32774, 32777, 33083}},
         {{0, 2, 3, 4, 5, 6, 7, 8, 16, 17, 18},
          {32771, 32772, 32789, 33020, 32774, 32777, 33040, 33083, 32964},
          {32771, 32772, 32964, 32789, 32774, 32777, 33020, 33040, 33083}}},
        {"sample variant destination",
         sampleVariant,
         {{0, 2, 3, 4, 5, 6, 7, 8, 18},
          {32771, 32772, 32789, 32774, 32777, 33083},
          {32771, 32772, 32789, 32774, 32777, 33083}},
         {{0, 2, 3, 4, 5, 6, 7, 8, 16, 17, 18},
          {32771, 32772, 32789, 33020, 32774, 32777, 33083, 32964},
          {32771, 32772, 32964, 32789, 32774, 32777, 33020, 33083}}},
        {"user CSV configuration",
         UserCsv(),
         {{0, 2, 4, 5, 6, 7, 8}, {32771, 32772, 32774, 32777}, {32771, 32772, 32774, 32777}},
         {{0, 2, 4, 5, 6, 7, 8}, {32771, 32772, 32774, 32777, 32964}, {32771, 32772, 32964, 32774, 32777}}},
        // The menu keeps Memory Access and the factory default, the toolbar removes both.
        {"destination 17",
         other,
         {{0, 2, 3, 4, 5, 8, 18}, {32771, 32772, 32777, 33083}, {32771, 32777}},
         {{0, 2, 3, 4, 5, 8, 16, 17, 18}, {32771, 32772, 33020, 32777, 33083, 32964}, {32771, 32964, 32777}}},
        {"destination 17 without Fixed categories",
         otherNoGenre,
         {{0, 2, 3, 4, 5, 8, 18}, {32771, 32777, 33083}, {32771, 32777}},
         {{0, 2, 3, 4, 5, 8, 16, 17, 18}, {32771, 32777, 33083, 32964}, {32771, 32964, 32777}}},
    };
}

// The edition is the outer loop, so every case runs once in the default edition and once in the
// evaluation edition, with the matching Offer picked for each pass.
TEST(ShellRules, AvailabilityMenuAndToolbarPerConfiguration) {
    for (bool evaluation : {false, true}) {
        // The edition is held only for one pass of the outer loop, so the second pass starts from
        // the evaluation setting alone.
        const CScopedEdition edition(evaluation);
        for (const Case& c : Cases()) {
            // Labels any failure with the case name and the edition, because one loop covers
            // twenty checks of each kind.
            SCOPED_TRACE(std::string(c.name) + (evaluation ? ", evaluation edition" : ""));
            const Offer& offer = evaluation ? c.evaluation : c.standard;
            const FunctionFlags enabled = EnabledFor(c.config);
            EXPECT_EQ(EnabledSet(enabled), offer.enabled);
            // WindowFunctionItems keeps only the function items, so entries such as
            // ID_WINDOW_CASCADE do not enter the comparison.
            EXPECT_EQ(WindowFunctionItems(ComputeMenu(c.config, enabled)), offer.windowMenu);
            EXPECT_EQ(ComputeToolbar(IDR_MAINFRAME, c.config, enabled), offer.toolbar);
        }
    }
}

// One table is reused across two ApplyAvailability calls to show that availability only narrows
// what the table allows. It is recomputed from the configuration each time, and functions whose
// allowed flag is unset stay disabled.
TEST(ShellRules, FunctionsNotAllowedKeepTheirFlag) {
    const CScopedEdition edition(false);
    auto table = DefaultTable();
    table[FUNC_DEMONSTRATION].allowed = 1;  // an edition that offers the demonstration
    SHELL_CONFIG c = Config(11, "Sample", 2);
    c.device = "GLX7-U";
    ApplyAvailability(table, ComputeAvailability(c));
    EXPECT_EQ(table[FUNC_DEMONSTRATION].enabled, 0);  // not for this device
    // Switching back to a permitted device re-enables the demonstration on the same table, so an
    // earlier disable is not sticky.
    c.device = "GLX7-N";
    ApplyAvailability(table, ComputeAvailability(c));
    EXPECT_EQ(table[FUNC_DEMONSTRATION].enabled, 1);
    EXPECT_EQ(table[FUNC_ASSISTANT].enabled, 0);  // still not allowed
    EXPECT_EQ(table[FUNC_SBDC_DETAIL].enabled, 0);
}

TEST(ShellRules, OtherMenusFollowTheConfigurationAndOptions) {
    // With kzf and lifetimeExt both 0, this gives the baseline menus that the option changes below
    // are compared with.
    SHELL_CONFIG c = Tamber(0, 0);
    MENU_BAR m = ComputeMenu(c, EnabledFor(c));
    EXPECT_EQ(m.Ids(kConfigurationMenu), (std::vector<int>{ID_XML_SELECT, ID_READ_VERSION}));
    EXPECT_EQ(m.Ids(kSettingMenu), (std::vector<int>{ID_PORT_SETTING, ID_COLOR_SETTING, ID_GRID_HEIGHT}));
    EXPECT_FALSE(m.popups[kHelpMenu].greyed);

    // With mail present, ID_PORT_SETTING leaves the Setting menu and ID_MAIL_SETTING is appended
    // last. Setting aardvark is expected to grey the popup at index 3.
    c.mailPresent = 1;
    c.aardvark = 1;
    // The flags are recomputed because the configuration changed; reusing the old flags would test
    // a state the shell never builds.
    m = ComputeMenu(c, EnabledFor(c));
    EXPECT_EQ(m.Ids(kSettingMenu), (std::vector<int>{ID_COLOR_SETTING, ID_GRID_HEIGHT, ID_MAIL_SETTING}));
    EXPECT_TRUE(m.popups[3].greyed);

    // Read from FGIC is gone for a sample configuration and back after switching to one that offers it.
    SHELL_CONFIG sample = Config(11, "Sample", 2);
    // Find returns nullptr for an id that is absent from every popup.
    EXPECT_EQ(ComputeMenu(sample, EnabledFor(sample)).Find(ID_READ_VERSION), nullptr);
    SHELL_CONFIG tamber = Tamber(0, 0);
    EXPECT_NE(ComputeMenu(tamber, EnabledFor(tamber)).Find(ID_READ_VERSION), nullptr);
}

TEST(ShellRules, MenuTextsOfTheRebuiltWindowMenu) {
    // Both flags are set so that 33061 appears; only the lifetimeExt cases list it in the Window
    // menu.
    SHELL_CONFIG c = Tamber(1, 1);
    const MENU_BAR m = ComputeMenu(c, EnabledFor(c));
    // Each item is dereferenced without a null check, so all four ids must be in this
    // configuration's menu.
    EXPECT_EQ(m.Find(32771)->text, "Smart Battery Data Communication");
    EXPECT_EQ(m.Find(32856)->text, "OperationStatus");
    EXPECT_EQ(m.Find(33061)->text, "Lifetime Extension data");
    EXPECT_EQ(m.Find(32779)->text, "PF Log");
    // The rebuilt function items do not displace the fixed entries: ID_WINDOW_CASCADE stays first
    // and ID_WINDOW_MANAGER stays last.
    const std::vector<int> window = m.Ids(kWindowMenu);
    EXPECT_EQ(window.front(), ID_WINDOW_CASCADE);
    EXPECT_EQ(window.back(), ID_WINDOW_MANAGER);
}

TEST(ShellRules, ToolbarResourcesAndTheActiveButton) {
    // The array order defines the numbering: the i-th command maps to IDR_TOOLBAR_FIRST + i and
    // back again. For example, 32772 is at index 2, so it pairs with IDR_TOOLBAR_FIRST + 2.
    const int commands[] = {32771, 32784, 32772, 32964, 32789, 32774, 32777, 32778, 32811,
                            32904, 32946, 32779, 32775, 33082, 33020, 33040, 33061, 33083};
    int resource = IDR_TOOLBAR_FIRST;
    for (int command : commands) {
        EXPECT_EQ(ToolbarResourceOf(command), resource) << command;
        EXPECT_EQ(ActiveCommandOf(resource), command);
        ++resource;
    }
    EXPECT_EQ(ToolbarResourceOf(32856), IDR_MAINFRAME);  // OperationStatus has no button
    // Commands outside the table fall back to IDR_MAINFRAME, and that resource has no active
    // command (0).
    EXPECT_EQ(ToolbarResourceOf(32875), IDR_MAINFRAME);
    EXPECT_EQ(ActiveCommandOf(IDR_MAINFRAME), 0);

    // The default edition is fixed here because ComputeToolbar below depends on it; the mapping
    // checks above do not use it.
    const CScopedEdition edition(false);
    // Factory Default's toolbar has BlackBox left of Sealing; every other keeps the order of 128.
    const std::vector<int> plain = ToolbarResourceButtons(IDR_MAINFRAME);
    // The loop stops before IDR_TOOLBAR_LAST, which is the one resource expected to reorder. It is
    // checked through ComputeToolbar below.
    for (int r = IDR_TOOLBAR_FIRST; r < IDR_TOOLBAR_LAST; ++r) EXPECT_EQ(ToolbarResourceButtons(r), plain);
    SHELL_CONFIG pryn = Config(6, "Pryn", 3);
    const std::vector<int> fd = ComputeToolbar(IDR_TOOLBAR_LAST, pryn, EnabledFor(pryn));
    // Compared with Pryn's toolbar 128 (…, 32778, 32811, 32904, 32946, 32875), 32904 moves two
    // places left, ahead of 32811, and the rest keep their order.
    EXPECT_EQ(fd, (std::vector<int>{32771, 32772, 32789, 32774, 32777, 32778, 32904, 32811, 32946, 32875}));
}

TEST(ShellRules, InitialToolbarBeforeAnyConfiguration) {
    const CScopedEdition edition(false);
    SHELL_CONFIG empty;  // destination 17, nothing loaded
    // These are the raw flags of the default table, with no configuration applied, as they stand
    // before anything is loaded.
    const FunctionFlags startFlags = EnabledFlags(DefaultTable());
    EXPECT_EQ(ComputeSampleToolbar(empty, startFlags), (std::vector<int>{32771, 32789, 32774, 32777}));
    SHELL_CONFIG variant = Config(17, "My Sample", 4);
    auto flags = startFlags;
    // The assistant and demonstration flags are forced on to stand for an edition that enables
    // them. Together with the changed configuration, the toolbar gains 32772, 33020 and 33083 over
    // the empty case.
    flags[FUNC_ASSISTANT] = 1;
    flags[FUNC_DEMONSTRATION] = 1;
    EXPECT_EQ(ComputeSampleToolbar(variant, flags),
              (std::vector<int>{32771, 32772, 32789, 32774, 32777, 33020, 33083}));
}

// easyFu is passed to ChooseTemplate as its third argument; expected is the template number that
// TemplateInfo looks up.
struct TemplateCase {
    const char* name;
    int function;
    SHELL_CONFIG config;
    int easyFu;
    int expected;
};

TEST(ShellRules, TemplateChoice) {
    // Genre 0 is the base, so the lambdas and copies below each differ from it in one setting, and
    // each expected template comes from that one change.
    SHELL_CONFIG plain = Config(1, "Tamber", 0);
    SHELL_CONFIG q7v = plain;
    q7v.q7v = 1;
    SHELL_CONFIG csv = UserCsv();
    // Setting userCsv together with q7v gives template 5, not q7v's 4, so the user CSV setting
    // decides when both are set.
    csv.q7v = 1;
    SHELL_CONFIG categories = plain;
    categories.fixedGenreNum = 4;
    auto device = [&](const char* name) {
        SHELL_CONFIG c = plain;
        c.device = name;
        return c;
    };
    // Sentry3 cases vary version and table count together: "2.99" gives 23 even with 3 tables,
    // while "3.00" gives 24 with 0 tables and 25 with 3.
    auto version = [&](const char* ver, int tables) {
        SHELL_CONFIG c = plain;
        c.version = ver;
        c.sentryTableNum = tables;
        return c;
    };
    SHELL_CONFIG rmaNew = plain;
    rmaNew.rmaNew = 1;
    const TemplateCase cases[] = {
        {"memory", FUNC_MEMORY, plain, 0, 3},
        {"memory with Q7V", FUNC_MEMORY, q7v, 0, 4},
        {"memory of a user CSV configuration", FUNC_MEMORY, csv, 0, 5},
        {"calibration with Fixed categories", FUNC_INIT_CALIB, categories, 0, 28},
        {"calibration GLX7-N", FUNC_INIT_CALIB, device("GLX7-N"), 0, 11},
        {"calibration GLX7-T", FUNC_INIT_CALIB, device("GLX7-T"), 0, 11},
        {"calibration GLX7-A", FUNC_INIT_CALIB, device("GLX7-A"), 0, 10},
        {"calibration GLX7-Mx", FUNC_INIT_CALIB, device("GLX7-Mx"), 0, 10},
        {"Sentry3 2.99", FUNC_SENTRY3, version("2.99", 3), 0, 23},
        {"Sentry3 3.00", FUNC_SENTRY3, version("3.00", 0), 0, 24},
        {"Sentry3 3.00 with tables", FUNC_SENTRY3, version("3.00", 3), 0, 25},
        {"flash update", FUNC_FLASH_UPDATE, plain, 0, 12},
        {"flash update EASY_FU", FUNC_FLASH_UPDATE, plain, 1, 13},
        {"RMA", FUNC_RMA, plain, 0, 16},
        {"RMA new", FUNC_RMA, rmaNew, 0, 17},
        {"logger", FUNC_SBDC, plain, 0, 1},
        {"factory default", FUNC_FACTORY_DEFAULT, plain, 0, 32},
        {"read from FGIC", FUNC_READ_VERSION, plain, 0, 0},
    };
    for (const TemplateCase& c : cases)
        EXPECT_EQ(ChooseTemplate(c.function, c.config, c.easyFu), c.expected) << c.name;
    EXPECT_STREQ(TemplateInfo(5).view, "CMemExtView");
    EXPECT_STREQ(TemplateInfo(13).docType, "Flash Update");
    EXPECT_STREQ(TemplateInfo(29).docType, "Demo");
    // A template number outside the table yields an entry whose resource is 0.
    EXPECT_EQ(TemplateInfo(99).resource, 0);
}

TEST(ShellRules, EasyFlashUpdateOption) {
    // The ini file lives in a temporary folder, so a missing file can be tested first and then
    // rewritten for each value.
    platform::TempFolder folder;
    const std::string ini = folder.PathOf("TVK_RAZA2.ini");
    EXPECT_EQ(ReadEasyFlashUpdate(ini), 0);  // missing file: default "0"
    // Expected parsing: "0" and "0x1" give 0, while "1", "2" and an empty value give 1.
    const std::pair<const char*, int> values[] = {{"0", 0}, {"1", 1}, {"2", 1}, {"", 1}, {"0x1", 0}};
    for (const auto& [value, expected] : values) {
        // The whole file is rewritten each pass, with EASY_FU under [OPTIONS], so each read sees
        // only the current value.
        folder.Write("TVK_RAZA2.ini", std::string("[OPTIONS]\nEASY_FU=") + value + "\n");
        EXPECT_EQ(ReadEasyFlashUpdate(ini), expected) << value;
    }
}

TEST(ShellRules, StatusPaneAndContextMenu) {
    EXPECT_EQ(StatusPaneText("a.bin", "b.bin"), "a.bin / b.bin");
    // The separator is kept even when both names are empty.
    EXPECT_EQ(StatusPaneText("", ""), " / ");
    // PreLoadState runs before the context menu lookup, which the test then expects to find.
    PreLoadState();
    const auto* menu = ContextMenu(MemoryContextMenuName());
    // ASSERT stops the test before the size check and indexing if the menu is missing.
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->size(), 3u);
    EXPECT_EQ((*menu)[0].id, ID_DISP_BIT);
    EXPECT_EQ((*menu)[2].text, "Execute switch parameter");
    // An unknown menu name gives nullptr rather than an empty menu.
    EXPECT_EQ(ContextMenu("nothing"), nullptr);
}

}  // namespace

// The evaluation build lets a person open the views the edition holds back; the default build never does.
TEST(ShellRules, OnlyTheEvaluationBuildOffersTheHeldBackViews) {
    // Destination 17 with "Sample", genre 3, on device GLX7-A is the configuration whose held-back
    // functions differ by edition.
    SHELL_CONFIG sample = Config(17, "Sample", 3);
    sample.device = "GLX7-A";
    for (bool evaluation : {false, true}) {
        const CScopedEdition edition(evaluation);
        const FunctionFlags flags = EnabledFor(sample);
        // The flag is compared directly with the loop's bool, so it must be exactly 1 in the
        // evaluation pass and 0 in the default pass.
        EXPECT_EQ(flags[FUNC_DEMONSTRATION], evaluation) << evaluation;
        EXPECT_EQ(flags[FUNC_ASSISTANT], evaluation) << evaluation;
        EXPECT_EQ(ComputeMenu(sample, flags).Find(ID_Q7V_CREATE) != nullptr, evaluation) << evaluation;
        const std::vector<int> bar = ComputeSampleToolbar(sample, flags);
        // ID_Q7V_CREATE must appear exactly once in the evaluation pass, not merely be present.
        EXPECT_EQ(std::count(bar.begin(), bar.end(), int(ID_Q7V_CREATE)), evaluation ? 1 : 0) << evaluation;
        // Tamber's flags are recomputed inside the loop so that they follow the edition of the
        // current pass.
        const SHELL_CONFIG tamber = Tamber(0, 0);
        const std::vector<int> tb = ComputeToolbar(IDR_MAINFRAME, tamber, EnabledFor(tamber));
        EXPECT_EQ(std::count(tb.begin(), tb.end(), int(ID_Q7V_CREATE)), evaluation ? 1 : 0) << evaluation;
    }
}
