// The function table holds together: every command reaches its own entry, every template belongs to
// exactly one function, each rule chooses only its own templates, and the toolbar keeps its fixed order.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "app/shell/FunctionTable.h"
#include "app/shell/ShellIds.h"
#include "app/shell/ShellModel.h"
#include "app/shell/testing/Edition.h"

namespace {

// Configurations that drive every branch of the template rules.
std::vector<SHELL_CONFIG> RuleConfigurations() {
    // Six fields with two values each give 64 configurations.
    std::vector<SHELL_CONFIG> configs;
    for (int q7v : {0, 1})
        for (int userCsv : {0, 1})
            for (int genre : {0, 3})
                for (const char* device : {"GLX7-A", "GLX7-N"})
                    for (const char* version : {"2.99", "3.00"})
                        for (int tables : {0, 2}) {
                            SHELL_CONFIG c;
                            c.q7v = q7v;
                            c.userCsv = userCsv;
                            c.fixedGenreNum = genre;
                            c.device = device;
                            c.version = version;
                            c.sentryTableNum = tables;
                            // rmaNew is tied to the table count, so no configuration has one
                            // without the other.
                            c.rmaNew = tables != 0;
                            configs.push_back(c);
                        }
    return configs;
}

TEST(FunctionTable, EveryCommandReachesItsOwnEntry) {
    // Functions() holds exactly the FUNC_COUNT function entries; FunctionCommands() may hold more.
    ASSERT_EQ(Functions().size(), size_t(FUNC_COUNT));
    std::set<int> commands;
    std::set<std::string> handlers;
    for (size_t i = 0; i < FunctionCommands().size(); ++i) {
        const FUNCTION_INFO& f = FunctionCommands()[i];
        SCOPED_TRACE(f.name);
        // set::insert reports false in .second when the id was already there, which marks a
        // duplicate.
        EXPECT_TRUE(commands.insert(f.command).second) << "command id twice: " << f.command;
        // Comparing addresses shows CommandInfo finds the table entry itself for each command.
        EXPECT_EQ(CommandInfo(f.command), &f);
        // The first FUNC_COUNT commands are the functions in index order; the rest are commands
        // with no place in the function table.
        if (i < size_t(FUNC_COUNT)) {
            EXPECT_EQ(f.function, int(i));  // the index the create handlers and flags use
            EXPECT_EQ(FunctionOfCommand(f.command), int(i));
            // ASSERT ends the test here, since later code expects every function to have its
            // availability check.
            ASSERT_NE(f.available, nullptr);
        } else {
            EXPECT_EQ(f.function, kNotInFunctionTable);
            EXPECT_EQ(FunctionOfCommand(f.command), -1);
        }
        EXPECT_NE(*f.name, '\0');
        EXPECT_NE(*f.menuText, '\0');
        // Two commands sharing a create handler would have one of them open the other's window.
        EXPECT_TRUE(handlers.insert(f.createHandler).second) << "create handler twice: " << f.createHandler;
        // A command either opens a window or runs, never both, never neither.
        EXPECT_NE(f.chooseTemplate == nullptr, f.run == nullptr);
    }
    // The frame's other commands are no function.
    for (int id : {ID_XML_SELECT, ID_PORT_SETTING, ID_COLOR_SETTING, ID_GRID_HEIGHT, ID_MAIL_SETTING,
                   ID_CURRENT_INFO, ID_APP_ABOUT, ID_AUTHENTICATION, ID_WINDOW_MANAGER, ID_VIEW_CUSTOMIZE})
        EXPECT_EQ(CommandInfo(id), nullptr) << id;
    // Id 0 is no command.
    EXPECT_EQ(CommandInfo(0), nullptr);
}

TEST(FunctionTable, EveryTemplateBelongsToOneFunctionAndRulesChooseOnlyTheirOwn) {
    std::map<int, const FUNCTION_INFO*> owner;
    for (const FUNCTION_INFO& f : FunctionCommands())
        for (const TEMPLATE_INFO& t : f.templates) {
            // Template number 0 marks an unused slot and belongs to no function.
            if (t.number == 0) continue;
            EXPECT_TRUE(owner.emplace(t.number, &f).second) << "template twice: " << t.number;
            EXPECT_NE(*t.docType, '\0');
            EXPECT_NE(*t.view, '\0');
        }
    // With this count, 1 as the smallest number and kTemplateCount as the largest, the numbers run
    // from 1 to kTemplateCount with no gaps.
    ASSERT_EQ(owner.size(), size_t(kTemplateCount));
    EXPECT_EQ(owner.begin()->first, 1);
    EXPECT_EQ(owner.rbegin()->first, kTemplateCount);
    for (const auto& [number, f] : owner) EXPECT_EQ(TemplateOwner(number), f);

    // Each function that opens a window is asked for its template under all 64 configurations, in
    // both easy modes, and must name only its own templates.
    for (const FUNCTION_INFO& f : FunctionCommands()) {
        if (!f.chooseTemplate) continue;
        for (const SHELL_CONFIG& c : RuleConfigurations())
            for (int easy : {0, 1}) {
                const int chosen = f.chooseTemplate(c, easy);
                EXPECT_EQ(TemplateOwner(chosen), &f) << f.name << " chose template " << chosen;
            }
    }
}

TEST(FunctionTable, ToolbarKeepsItsFixedOrderAndActiveResources) {
    // The main toolbar resource must list these 19 command ids in exactly this order.
    const std::vector<int> fixed = {32771, 32784, 32772, 32964, 32789, 32774, 32777, 32778, 32811, 32904,
                                    32946, 32779, 32775, 33082, 33020, 33040, 33061, 32875, 33083};
    EXPECT_EQ(ToolbarResourceButtons(IDR_MAINFRAME), fixed);
    std::set<int> resources;
    for (const FUNCTION_INFO& f : FunctionCommands()) {
        // An active resource of 0 means the function has no toolbar of its own.
        if (f.button.activeResource == 0) continue;
        EXPECT_TRUE(resources.insert(f.button.activeResource).second) << f.name;
        EXPECT_GE(f.button.slot, 0) << "an active button needs a place: " << f.name;
        EXPECT_EQ(ActiveCommandOf(f.button.activeResource), f.command);
    }
    // Together with the first and last values below, this count shows the active resources fill
    // the range from IDR_TOOLBAR_FIRST to IDR_TOOLBAR_LAST with no gaps and no repeats.
    EXPECT_EQ(resources.size(), size_t(IDR_TOOLBAR_LAST - IDR_TOOLBAR_FIRST + 1));
    EXPECT_EQ(*resources.begin(), int(IDR_TOOLBAR_FIRST));
    EXPECT_EQ(*resources.rbegin(), int(IDR_TOOLBAR_LAST));
}

TEST(FunctionTable, ApplicationStateStartsFromTheTable) {
    // The evaluation edition allows every function, the three this edition holds back too.
    for (bool evaluation : {false, true}) {
        SCOPED_TRACE(evaluation ? "evaluation edition" : "default edition");
        // The edition is switched only for this loop pass and restored when the scope ends.
        const CScopedEdition edition(evaluation);
        // Value-initialised, so an entry FillFunctionTable skipped would show as zero.
        std::array<FunctionEntry, FUNC_COUNT> table{};
        FillFunctionTable(table);
        for (const FUNCTION_INFO& f : Functions()) {
            const int allowed = evaluation ? 1 : f.allowed;
            EXPECT_EQ(table[f.function].commandId, f.command);
            EXPECT_EQ(table[f.function].allowed, allowed);
            // Each function starts enabled exactly when it is allowed.
            EXPECT_EQ(table[f.function].enabled, allowed);
        }
        for (int heldBack : {FUNC_SBDC_DETAIL, FUNC_DEMONSTRATION, FUNC_ASSISTANT})
            EXPECT_EQ(table[heldBack].allowed, evaluation ? 1 : 0) << heldBack;
        // The table's command id is taken from the function entry, checked here for one function
        // by name.
        EXPECT_EQ(table[FUNC_READ_VERSION].commandId, ID_READ_VERSION);
    }

    // Section FRAME opens the logger, the calibration, the console and RMA, in this order.
    std::vector<std::pair<std::string, int>> keys;
    // Functions with an empty frameKey are not opened from section FRAME; the rest keep the
    // table's order.
    for (const FUNCTION_INFO& f : Functions())
        if (*f.frameKey != '\0') keys.emplace_back(f.frameKey, f.function);
    // The key names do not match the function names: SMBCOM opens FUNC_SBDC and SBDC opens
    // FUNC_SMBUS_COMMAND.
    const std::vector<std::pair<std::string, int>> expected = {{"SMBCOM", FUNC_SBDC},
                                                               {"INITCALIB", FUNC_INIT_CALIB},
                                                               {"SBDC", FUNC_SMBUS_COMMAND},
                                                               {"RMA", FUNC_RMA}};
    EXPECT_EQ(keys, expected);
}

}  // namespace
