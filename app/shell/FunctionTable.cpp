/*
 * Describes every function of the tool as one constexpr record, and provides lookups over these
 * records. kFunctions is the function table proper, where each record's index must equal its
 * .function because FunctionInfo and FillFunctionTable index by that number. kCommands appends
 * kQ7V, so command and template lookups also find it, while Functions and FunctionInfo do not.
 * Small availability predicates sort the configuration's destination into columns and are shared
 * between records through function pointers; template rules are lambdas returning a template
 * number. A process-wide evaluation flag overrides each function's allowed flag when
 * FillFunctionTable fills the application's table.
 */
#include "app/shell/FunctionTable.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "app/config/TargetConfig.h"
#include "app/shell/ShellIds.h"
#include "platform/Numbers.h"

namespace {

// An exact, case-sensitive match against each listed name.
bool IsOneOf(std::string_view text, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), text) != names.end();
}

// Columns of the availability rules: the destinations with a column of their own, the rest of 0..16, and
// 17 together with every value outside the table.
enum class DestColumn { Common, Dest1, Dest6, Dest11, Other };

// For example, dest 1 gives Dest1, 5 and 16 give Common, and 17, 40 or -3 give Other.
// SHELL_CONFIG's default dest of 17 therefore falls in Other.
DestColumn ColumnOf(const SHELL_CONFIG& c) {
    if (c.dest == 1) return DestColumn::Dest1;
    if (c.dest == 6) return DestColumn::Dest6;
    if (c.dest == 11) return DestColumn::Dest11;
    return c.dest >= 0 && c.dest <= 16 ? DestColumn::Common : DestColumn::Other;
}

// Shared availability rules. Records point at them instead of repeating the column test in each
// record.
bool Always(const SHELL_CONFIG&) { return true; }
bool Never(const SHELL_CONFIG&) { return false; }
// True for every destination from 0 to 16, including 1, 6 and 11.
bool UnlessOther(const SHELL_CONFIG& c) { return ColumnOf(c) != DestColumn::Other; }
bool OnlyDest1(const SHELL_CONFIG& c) { return ColumnOf(c) == DestColumn::Dest1; }
bool OnlyDest6(const SHELL_CONFIG& c) { return ColumnOf(c) == DestColumn::Dest6; }
// Used by Factory Default, and negated by Read from FGIC, so for any configuration exactly one of
// these two is available.
bool SampleDestinations(const SHELL_CONFIG& c) {
    const DestColumn col = ColumnOf(c);
    return col == DestColumn::Dest11 || col == DestColumn::Other;
}
// Demonstration and the assistant: destination 17 and beyond, and 11 except on four devices.
bool DemoDevices(const SHELL_CONFIG& c) {
    // For example, dest 11 with device "GLX7-P" gives false, dest 11 with any unlisted device
    // gives true, and dest 20 gives true whatever the device.
    const DestColumn col = ColumnOf(c);
    return col == DestColumn::Other ||
           (col == DestColumn::Dest11 && !IsOneOf(c.device, {"GLX7-P", "GLX7-U", "GLX7-S", "GLX7-T"}));
}

// Designated initializers leave out members that keep FUNCTION_INFO's defaults: allowed 1, no
// frame key, frameDefault "0", and, where .button is omitted, slot -1 (no toolbar button). The
// records must stay in function-number order.
constexpr FUNCTION_INFO kFunctions[FUNC_COUNT] = {
    {
        .function = FUNC_SBDC,
        .command = ID_SMBCOM_CREATE,
        .createHandler = "OnSmbcomCreate",
        .name = "Smart Battery Data Communication",
        .menuText = "Smart Battery Data Communication",
        .prompt = "Smart Battery Data Communication",
        .button = {.slot = 0, .activeResource = 129, .label = "SBDC", .hue = 210},
        .templates = {{{.number = TPL_SBDC,
                        .resource = 130,
                        .docType = "SMBus Communication",
                        .document = "CSbdcDoc",
                        .view = "CSbdcView"}}},
        .chooseTemplate = [](const SHELL_CONFIG&, int) { return int(TPL_SBDC); },
        .available = &Always,
        .frameKey = "SMBCOM",  // the key SMBCOM opens the logger
        .frameDefault = "1",
    },
    {
        .function = FUNC_SBDC_DETAIL,
        .command = ID_SMBCOM_DETAIL_CREATE,
        .createHandler = "OnSmbcomDetailCreate",
        .allowed = 0,
        .name = "SBDC Detail",
        .menuText = "SBDC Detail",
        .prompt = "Smart Battery Data Communication Detail",
        .button = {.slot = 1, .activeResource = 130, .label = "DTL", .hue = 200},
        .templates = {{{.number = TPL_SBDC_DETAIL,
                        .resource = 321,
                        .docType = "SBDC Detail",
                        .document = "CSbdcDetailDoc",
                        .view = "CSbdcDetailView"}}},
        .chooseTemplate = [](const SHELL_CONFIG&, int) { return int(TPL_SBDC_DETAIL); },
        .available = &Never,
    },
    {
        .function = FUNC_MEMORY,
        .command = ID_MEM_CREATE,
        .createHandler = "OnMemCreate",
        .name = "Memory Access",
        .menuText = "Memory Access",
        .prompt = "Memory Access",
        .button = {.slot = 2, .activeResource = 131, .label = "MEM", .hue = 120},
        .templates = {{
            {.number = TPL_MEM,
             .resource = 322,
             .docType = "Memory Access",
             .document = "CMemDoc",
             .view = "CMemView"},
            {.number = TPL_MEM_Q7V,
             .resource = 322,
             .docType = "Memory Access",
             .document = "CMemQ7VDoc",
             .view = "CMemQ7VView"},
            {.number = TPL_MEM_EXT,
             .resource = 322,
             .docType = "Memory Access",
             .document = "CMemExtDoc",
             .view = "CMemExtView"},
        }},
        .chooseTemplate =
            [](const SHELL_CONFIG& c, int) {
                // userCsv is tested first. With userCsv 1, the result is TPL_MEM_EXT whatever q7v
                // is; with userCsv 0 and q7v 1, it is TPL_MEM_Q7V. Any other q7v, such as 2, gives
                // TPL_MEM.
                return int(c.userCsv ? TPL_MEM_EXT : c.q7v == 1 ? TPL_MEM_Q7V : TPL_MEM);
            },
        .available = &Always,
    },
    {
        .function = FUNC_INIT_CALIB,
        .command = ID_INITCALIB_CREATE,
        .createHandler = "OnInitCalibCreate",
        .name = "Initial Calibration",
        .menuText = "Initial Calibration",
        .prompt = "Initial Calibration",
        .button = {.slot = 4, .activeResource = 133, .label = "CAL", .hue = 30},
        // Templates 6 to 9 are registered, but no rule chooses them.
        .templates = {{
            {.number = TPL_INITCALIB_ADVANCED,
             .resource = 327,
             .docType = "Initial Calibration",
             .document = "CInitCalibDoc",
             .view = "CInitCalibAdvancedView"},
            {.number = TPL_INITCALIB90_ADVANCED,
             .resource = 327,
             .docType = "Initial Calibration",
             .document = "CInitCalib90StdDoc",
             .view = "CInitCalib90AdvancedView"},
            {.number = TPL_INITCALIB_EASY2,
             .resource = 327,
             .docType = "Initial Calibration",
             .document = "CInitCalibDoc",
             .view = "CInitCalibEasyView2"},
            {.number = TPL_INITCALIB90_EASY2,
             .resource = 327,
             .docType = "Initial Calibration",
             .document = "CInitCalib90StdDoc",
             .view = "CInitCalib90EasyView2"},
            {.number = TPL_INITCALIB_SAMPLE,
             .resource = 327,
             .docType = "Initial Calibration",
             .document = "CInitCalibDoc",
             .view = "CInitCalibSampleView"},
            {.number = TPL_INITCALIB90_SAMPLE,
             .resource = 327,
             .docType = "Initial Calibration",
             .document = "CInitCalib90Doc",
             .view = "CInitCalib90SampleView"},
            {.number = TPL_INITCALIB90_SAMPLE2,
             .resource = 327,
             .docType = "Initial Calibration",
             .document = "CInitCalib90Doc",
             .view = "CInitCalib90SampleView2"},
        }},
        .chooseTemplate =
            [](const SHELL_CONFIG& c, int) {
                // A non-zero fixedGenreNum wins over the device test below.
                if (c.fixedGenreNum != 0) return int(TPL_INITCALIB90_SAMPLE2);
                // Any of the four listed devices gives the 90 sample template; every other device,
                // including an empty one, gives TPL_INITCALIB_SAMPLE.
                return int(IsOneOf(c.device, {"GLX7-M", "GLX7-N", "GLX7-U", "GLX7-T"})
                               ? TPL_INITCALIB90_SAMPLE
                               : TPL_INITCALIB_SAMPLE);
            },
        .available = &Always,
        .offForUserCsv = true,
        .frameKey = "INITCALIB",
    },
    {
        .function = FUNC_FLASH_UPDATE,
        .command = ID_FLASHUPDATE_CREATE,
        .createHandler = "OnFlashUpdateCreate",
        .name = "Flash Update",
        .menuText = "Flash Update",
        .prompt = "Flash Update",
        .button = {.slot = 5, .activeResource = 134, .label = "FLS", .hue = 0},
        .templates = {{
            {.number = TPL_FLASHUPDATE,
             .resource = 323,
             .docType = "Flash Update",
             .document = "CFlashUpdateDoc",
             .view = "CFlashUpdateView"},
            {.number = TPL_FLASHUPDATE_EASY,
             .resource = 323,
             .docType = "Flash Update",
             .document = "CFlashUpdateEasyDoc",
             .view = "CFlashUpdateEasyView"},
        }},
        .chooseTemplate =
            [](const SHELL_CONFIG&, int easyFlashUpdate) {
                // The choice depends only on the caller's easyFlashUpdate flag: any non-zero value
                // gives the easy template, and the configuration plays no part.
                return int(easyFlashUpdate ? TPL_FLASHUPDATE_EASY : TPL_FLASHUPDATE);
            },
        .available = &Always,
    },
    {
        .function = FUNC_SMBUS_COMMAND,
        .command = ID_SMBUSCOMMAND_CREATE,
        .createHandler = "OnSmbusCommandCreate",
        .name = "SMBus Command",
        .menuText = "SMBus Command",
        .prompt = "SMBus Command",
        .button = {.slot = 6, .activeResource = 135, .label = "CMD", .hue = 260},
        .templates = {{{.number = TPL_SMBUSCOMMAND,
                        .resource = 326,
                        .docType = "SMBus Command",
                        .document = "CSmbusCom2Doc",
                        .view = "CSmbusCom2View"}}},
        .chooseTemplate = [](const SHELL_CONFIG&, int) { return int(TPL_SMBUSCOMMAND); },
        .available = &Always,
        .frameKey = "SBDC",  // the key SBDC opens the command console
    },
    {
        .function = FUNC_RMA,
        .command = ID_RMA_CREATE,
        .createHandler = "OnRmaCreate",
        .name = "RMA",
        .menuText = "RMA",
        .prompt = "RMA",
        .button = {.slot = 7, .activeResource = 136, .label = "RMA", .hue = 330},
        .templates = {{
            {.number = TPL_RMA, .resource = 324, .docType = "RMA", .document = "CRmaDoc", .view = "CRmaView"},
            {.number = TPL_RMA_NEW,
             .resource = 324,
             .docType = "RMA",
             .document = "CRmaNewDoc",
             .view = "CRmaNewView"},
        }},
        .chooseTemplate = [](const SHELL_CONFIG& c, int) { return int(c.rmaNew ? TPL_RMA_NEW : TPL_RMA); },
        .available = &UnlessOther,
        .frameKey = "RMA",
    },
    {
        .function = FUNC_SEAL,
        .command = ID_SEAL_CREATE,
        .createHandler = "OnSealCreate",
        .name = "Sealing",
        .menuText = "Sealing",
        .prompt = "Seal",
        .button = {.slot = 8, .activeResource = 137, .label = "SEAL", .hue = 280},
        .templates = {{{.number = TPL_SEAL,
                        .resource = 325,
                        .docType = "Sealing",
                        .document = "CSealDoc",
                        .view = "CSealView"}}},
        .chooseTemplate = [](const SHELL_CONFIG&, int) { return int(TPL_SEAL); },
        .available = &UnlessOther,
    },
    {
        .function = FUNC_OPERATION_STATUS,
        .command = ID_OPERATIONSTATUS_CREATE,
        .createHandler = "OnOperationStatusCreate",
        .name = "OperationStatus",
        .menuText = "OperationStatus",
        .prompt = "Operation Status",
        .templates = {{{.number = TPL_OPERATIONSTATUS,
                        .resource = 330,
                        .docType = "OperationStatus",
                        .document = "COperationStatusDoc",
                        .view = "COperationStatusView"}}},
        .chooseTemplate = [](const SHELL_CONFIG&, int) { return int(TPL_OPERATIONSTATUS); },
        .available = &Always,
    },
    {
        .function = FUNC_BLACK_BOX,
        .command = ID_BB_CREATE,
        .createHandler = "OnBbCreate",
        .name = "BlackBox",
        .menuText = "BlackBox",
        .prompt = "BlackBox",
        .button = {.slot = 9, .activeResource = 138, .label = "BB", .hue = 0},
        .templates = {{{.number = TPL_BLACKBOX,
                        .resource = 356,
                        .docType = "BlackBox",
                        .document = "CBlackBoxDoc",
                        .view = "CBlackBoxView"}}},
        .chooseTemplate = [](const SHELL_CONFIG&, int) { return int(TPL_BLACKBOX); },
        .available = &OnlyDest6,
    },
    {
        .function = FUNC_SENTRY3,
        .command = ID_SENTRY3_CREATE,
        .createHandler = "OnSentry3Create",
        .name = "Sentry3",
        .menuText = "Sentry3",
        .prompt = "Sentry3",
        .button = {.slot = 10, .activeResource = 139, .label = "S3", .hue = 180},
        .templates = {{
            {.number = TPL_SENTRY3,
             .resource = 358,
             .docType = "Sentry3",
             .document = "CSentry3Doc",
             .view = "CSentry3View"},
            {.number = TPL_SENTRY3_2,
             .resource = 358,
             .docType = "Sentry3",
             .document = "CSentry3_2Doc",
             .view = "CSentry3_2View"},
            {.number = TPL_SENTRY3_CONFIG,
             .resource = 358,
             .docType = "Sentry3",
             .document = "CSentry3_ConfigDoc",
             .view = "CSentry3_ConfigView"},
        }},
        .chooseTemplate =
            [](const SHELL_CONFIG& c, int) {
                // Version text below 3.00, for example "2.5", gives the first template. From 3.00
                // up, a memory definition with analytics tables gives the config template, and one
                // without gives TPL_SENTRY3_2.
                if (platform::ParseDouble(c.version) < 3.00) return int(TPL_SENTRY3);
                return int(c.sentryTableNum != 0 ? TPL_SENTRY3_CONFIG : TPL_SENTRY3_2);
            },
        .available = &OnlyDest6,
    },
    {
        .function = FUNC_PF_LOG,
        .command = ID_PFLOG_CREATE,
        .createHandler = "OnPfLogCreate",
        .name = "PF log",
        .menuText = "PF Log",
        .prompt = "PF Log",
        .button = {.slot = 11, .activeResource = 140, .label = "PF", .hue = 340},
        .templates = {{{.number = TPL_PFLOG,
                        .resource = 359,
                        .docType = "PF Log",
                        .document = "CPfLogDoc",
                        .view = "CPfLogView"}}},
        .chooseTemplate = [](const SHELL_CONFIG&, int) { return int(TPL_PFLOG); },
        .available = &OnlyDest1,
    },
    {
        .function = FUNC_FW_UPDATE,
        .command = ID_FWUPDATE_CREATE,
        .createHandler = "OnFwUpdateCreate",
        .name = "FW Update",
        .menuText = "FW Update",
        .prompt = "FW Update",
        .button = {.slot = 12, .activeResource = 141, .label = "FW", .hue = 15},
        .templates = {{{.number = TPL_FWUPDATE,
                        .resource = 360,
                        .docType = "FW Update",
                        .document = "CFwUpdateDoc",
                        .view = "CFwUpdateView"}}},
        .chooseTemplate = [](const SHELL_CONFIG&, int) { return int(TPL_FWUPDATE); },
        .available = &OnlyDest1,
    },
    {
        .function = FUNC_BMR,
        .command = ID_BMR_CREATE,
        .createHandler = "OnBMRCreate",
        .name = "BMR",
        .menuText = "BMR",
        .prompt = "Battery Management Record",
        .button = {.slot = 13, .activeResource = 142, .label = "BMR", .hue = 160},
        .templates = {{{.number = TPL_BMR,
                        .resource = 392,
                        .docType = "BMR",
                        .document = "CBMRDoc",
                        .view = "CBMRView"}}},
        .chooseTemplate = [](const SHELL_CONFIG&, int) { return int(TPL_BMR); },
        .available = [](const SHELL_CONFIG& c) { return c.kzf != 0; },
    },
    {
        .function = FUNC_LIFETIME,
        .command = ID_LIFETIME_CREATE,
        .createHandler = "OnLifeTimeCreate",
        .name = "LifeTime",
        .menuText = "LifeTime",
        .templates = {{{.number = TPL_LIFETIME,
                        .resource = 329,
                        .docType = "LifeTime",
                        .document = "CLifeTimeDoc",
                        .view = "CLifeTimeView"}}},
        .chooseTemplate = [](const SHELL_CONFIG&, int) { return int(TPL_LIFETIME); },
        .available = [](const SHELL_CONFIG& c) { return c.dest == 2; },
    },
    {
        .function = FUNC_LIFETIME_EXTENSION,
        .command = ID_LFEX_CREATE,
        .createHandler = "OnLfexCreate",
        .name = "Lifetime extension data",
        .menuText = "Lifetime Extension data",
        .prompt = "Lifetime extension data",
        .button = {.slot = 16, .activeResource = 145, .label = "LFEX", .hue = 190},
        .templates = {{{.number = TPL_LIFETIMEEX,
                        .resource = 483,
                        .docType = "Lifetime extension data",
                        .document = "CLifetimeExDoc",
                        .view = "CLifetimeExView"}}},
        .chooseTemplate = [](const SHELL_CONFIG&, int) { return int(TPL_LIFETIMEEX); },
        .available = [](const SHELL_CONFIG& c) { return c.lifetimeExt != 0; },
    },
    {
        .function = FUNC_DEMONSTRATION,
        .command = ID_DEMO90_CREATE,
        .createHandler = "OnDemo90Create",
        .allowed = 0,
        .name = "Demonstration",
        .menuText = "Demonstration",
        .prompt = "Demonstration",
        .button = {.slot = 14, .activeResource = 143, .label = "DEMO", .hue = 50},
        .templates = {{{.number = TPL_DEMO90,
                        .resource = 432,
                        .docType = "Demo",
                        .document = "CDemo90Doc",
                        .view = "CDemo90View"}}},
        .chooseTemplate = [](const SHELL_CONFIG&, int) { return int(TPL_DEMO90); },
        .available = &DemoDevices,
        .offForUserCsv = true,
    },
    {
        .function = FUNC_ASSISTANT,
        .command = ID_EVERYMAN_CREATE,
        .createHandler = "OnEverymanCreate",
        .allowed = 0,
        .name = "Parameter configuration assistant",
        .menuText = "Parameter configuration assistant",
        .prompt = "Parameter configuration assistant",
        .button = {.slot = 15, .activeResource = 144, .label = "PCA", .hue = 140},
        .templates = {{{.number = TPL_EVERYMAN,
                        .resource = 435,
                        .docType = "Parameter configuration assistant",
                        .document = "CEverymanDoc",
                        .view = "CEverymanView"}}},
        .chooseTemplate = [](const SHELL_CONFIG&, int) { return int(TPL_EVERYMAN); },
        .available = &DemoDevices,
        .offForUserCsv = true,
    },
    {
        .function = FUNC_FACTORY_DEFAULT,
        .command = ID_FD_CREATE,
        .createHandler = "OnFdCreate",
        .name = "Factory Default",
        .menuText = "Reset to the factory default",
        .prompt = "Reset to the factory default",
        .button = {.slot = 18, .activeResource = 146, .label = "FD", .hue = 300},
        .templates = {{{.number = TPL_FACTORYDEFAULT,
                        .resource = 492,
                        .docType = "Factory Default",
                        .document = "CFactoryDefaultDoc",
                        .view = "CFactoryDefaultView"}}},
        .chooseTemplate = [](const SHELL_CONFIG&, int) { return int(TPL_FACTORYDEFAULT); },
        .available = &SampleDestinations,
        .offForUserCsv = true,
    },
    {
        .function = FUNC_READ_VERSION,
        .command = ID_READ_VERSION,
        .createHandler = "OnReadVersion",
        .name = "Read from FGIC",
        .menuText = "Read from FGIC",  // in the Configuration menu
        .prompt = "Check Configuration",
        .button = {.slot = 17, .label = "VER", .hue = 230},
        .available = [](const SHELL_CONFIG& c) { return !SampleDestinations(c); },
        .run = &OnReadVersion,
    },
};

// The menu and toolbar resources hold Q7V/K-Tide, but it is no function: every configuration removes it.
constexpr FUNCTION_INFO kQ7V = {
    .command = ID_Q7V_CREATE,
    .createHandler = "OnQ7VCreate",
    .name = "Q7V/K-Tide",
    .menuText = "Q7V/K-Tide",
    .prompt = "Q7V/K-Tide",
    .button = {.slot = 3, .activeResource = 132, .label = "Q7V", .hue = 100},
    .templates = {{{.number = TPL_Q7V,
                    .resource = 391,
                    .docType = "Q7V/K-Tide",
                    .document = "CQ7VDoc",
                    .view = "CQ7VView"}}},
    .chooseTemplate = [](const SHELL_CONFIG&, int) { return int(TPL_Q7V); },
    .available = &Never,
};

// Built in a constexpr lambda, so kFunctions stays the only copy of the function records. kQ7V
// takes the last index, FUNC_COUNT.
constexpr std::array<FUNCTION_INFO, FUNC_COUNT + 1> kCommands = [] {
    std::array<FUNCTION_INFO, FUNC_COUNT + 1> all{};
    std::copy(std::begin(kFunctions), std::end(kFunctions), all.begin());
    all[FUNC_COUNT] = kQ7V;
    return all;
}();

// TemplateInfo returns a reference, so a miss needs a static record to point to; its number of 0
// marks it unused.
constexpr TEMPLATE_INFO kNoTemplate{};

}  // namespace

// Functions exposes kFunctions only, while FunctionCommands also includes kQ7V.
std::span<const FUNCTION_INFO> Functions() { return kFunctions; }
std::span<const FUNCTION_INFO> FunctionCommands() { return kCommands; }

const FUNCTION_INFO* FunctionInfo(int function) {
    // Direct indexing, valid only while each record sits at the index of its .function.
    return function >= 0 && function < FUNC_COUNT ? &kFunctions[function] : nullptr;
}

// A linear scan over kCommands; the first match wins, and command 0 always gives null. kQ7V is
// found here, but its function stays kNotInFunctionTable, so FunctionOfCommand returns -1 for it.
const FUNCTION_INFO* CommandInfo(int command) {
    for (const FUNCTION_INFO& f : kCommands)
        if (f.command == command && command != 0) return &f;
    return nullptr;
}

const char* FunctionName(int function) {
    const FUNCTION_INFO* f = FunctionInfo(function);
    // Returns "" rather than null for an unknown function, so callers can use the result as text
    // directly.
    return f ? f->name : "";
}

int FunctionOfCommand(int command) {
    const FUNCTION_INFO* f = CommandInfo(command);
    return f ? f->function : -1;
}

// The lower bound matters because unused template slots hold number 0; without it, 0 would match
// the first record's empty slot. Numbers above kTemplateCount are rejected before scanning.
const FUNCTION_INFO* TemplateOwner(int templateNo) {
    if (templateNo < 1 || templateNo > kTemplateCount) return nullptr;
    for (const FUNCTION_INFO& f : kCommands)
        for (const TEMPLATE_INFO& t : f.templates)
            if (t.number == templateNo) return &f;
    return nullptr;
}

// Finds the owner first, then scans only its templates for the record; any miss returns the shared
// empty record.
const TEMPLATE_INFO& TemplateInfo(int templateNo) {
    if (const FUNCTION_INFO* f = TemplateOwner(templateNo))
        for (const TEMPLATE_INFO& t : f->templates)
            if (t.number == templateNo) return t;
    return kNoTemplate;
}

int ChooseTemplate(int function, const SHELL_CONFIG& config, int easyFlashUpdate) {
    const FUNCTION_INFO* f = FunctionInfo(function);
    // Gives TPL_NONE both for an unknown function and for a record without a template rule, such
    // as Read from FGIC.
    return f && f->chooseTemplate ? f->chooseTemplate(config, easyFlashUpdate) : TPL_NONE;
}

#ifndef TVK_EVALUATION_BUILD
// Builds that do not define the macro take the default edition.
#define TVK_EVALUATION_BUILD 0
#endif

namespace {
// Set from the build macro at start and changeable through SetEvaluationEdition.
bool g_evaluation = TVK_EVALUATION_BUILD != 0;
}

bool EvaluationEdition() { return g_evaluation; }
void SetEvaluationEdition(bool on) { g_evaluation = on; }

// Only kFunctions is copied, so kQ7V gets no slot. The flag is read on every call, so
// SetEvaluationEdition must run before this call to change the result.
void FillFunctionTable(std::array<FunctionEntry, FUNC_COUNT>& table) {
    for (const FUNCTION_INFO& f : kFunctions) {
        const int allowed = EvaluationEdition() ? 1 : f.allowed;
        // enabled and allowed get the same value. For example, Demonstration (allowed 0) gets 0
        // and 0 in the default edition, and 1 and 1 in the evaluation edition.
        table[f.function] = {.commandId = f.command, .enabled = allowed, .allowed = allowed};
    }
}
