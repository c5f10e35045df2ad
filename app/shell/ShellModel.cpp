#include "app/shell/ShellModel.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <mutex>

#include "app/shell/ShellIds.h"
#include "platform/Numbers.h"
#include "platform/Profile.h"

namespace {

constexpr TEMPLATE_INFO kTemplates[kTemplateCount + 1] = {
    {0, "", "", ""},
    {130, "SMBus Communication", "CSbdcDoc", "CSbdcView"},
    {321, "SBDC Detail", "CSbdcDetailDoc", "CSbdcDetailView"},
    {322, "Memory Access", "CMemDoc", "CMemView"},
    {322, "Memory Access", "CMemQ7VDoc", "CMemQ7VView"},
    {322, "Memory Access", "CMemExtDoc", "CMemExtView"},
    {327, "Initial Calibration", "CInitCalibDoc", "CInitCalibAdvancedView"},
    {327, "Initial Calibration", "CInitCalib90StdDoc", "CInitCalib90AdvancedView"},
    {327, "Initial Calibration", "CInitCalibDoc", "CInitCalibEasyView2"},
    {327, "Initial Calibration", "CInitCalib90StdDoc", "CInitCalib90EasyView2"},
    {327, "Initial Calibration", "CInitCalibDoc", "CInitCalibSampleView"},
    {327, "Initial Calibration", "CInitCalib90Doc", "CInitCalib90SampleView"},
    {323, "Flash Update", "CFlashUpdateDoc", "CFlashUpdateView"},
    {323, "Flash Update", "CFlashUpdateEasyDoc", "CFlashUpdateEasyView"},
    {360, "FW Update", "CFwUpdateDoc", "CFwUpdateView"},
    {326, "SMBus Command", "CSmbusCom2Doc", "CSmbusCom2View"},
    {324, "RMA", "CRmaDoc", "CRmaView"},
    {324, "RMA", "CRmaNewDoc", "CRmaNewView"},
    {359, "PF Log", "CPfLogDoc", "CPfLogView"},
    {325, "Sealing", "CSealDoc", "CSealView"},
    {329, "LifeTime", "CLifeTimeDoc", "CLifeTimeView"},
    {330, "OperationStatus", "COperationStatusDoc", "COperationStatusView"},
    {356, "BlackBox", "CBlackBoxDoc", "CBlackBoxView"},
    {358, "Sentry3", "CSentry3Doc", "CSentry3View"},
    {358, "Sentry3", "CSentry3_2Doc", "CSentry3_2View"},
    {358, "Sentry3", "CSentry3_ConfigDoc", "CSentry3_ConfigView"},
    {391, "Q7V/K-Tide", "CQ7VDoc", "CQ7VView"},
    {392, "BMR", "CBMRDoc", "CBMRView"},
    {327, "Initial Calibration", "CInitCalib90Doc", "CInitCalib90SampleView2"},
    {432, "Demo", "CDemo90Doc", "CDemo90View"},
    {435, "Parameter configuration assistant", "CEverymanDoc", "CEverymanView"},
    {483, "Lifetime extension data", "CLifetimeExDoc", "CLifetimeExView"},
    {492, "Factory Default", "CFactoryDefaultDoc", "CFactoryDefaultView"},
};

constexpr const char* kFunctionNames[FUNC_COUNT] = {
    "Smart Battery Data Communication",
    "SBDC Detail",
    "Memory Access",
    "Initial Calibration",
    "Flash Update",
    "SMBus Command",
    "RMA",
    "Sealing",
    "OperationStatus",
    "BlackBox",
    "Sentry3",
    "PF log",
    "FW Update",
    "BMR",
    "LifeTime",
    "Lifetime extension data",
    "Demonstration",
    "Parameter configuration assistant",
    "Factory Default",
    "Read from FGIC",
};

// Texts of the Window menu items as the rebuild inserts them.
constexpr const char* kSbdcText = "Smart Battery Data Communication";
constexpr const char* kOperationStatusText = "OperationStatus";

struct CommandText {
    int id;
    const char* text;
};
constexpr CommandText kPrompts[] = {
    {32771, "Smart Battery Data Communication"},
    {32772, "Memory Access"},
    {32774, "Flash Update"},
    {32775, "FW Update"},
    {32776, "Authentication"},
    {32777, "SMBus Command"},
    {32778, "RMA"},
    {32779, "PF Log"},
    {32782, "Select Configuration"},
    {32783, "COM Port Setting"},
    {32784, "Smart Battery Data Communication Detail"},
    {32789, "Initial Calibration"},
    {32811, "Seal"},
    {32852, "Information of current configuration"},
    {32855, "Display detail of bit parameter."},
    {32856, "Operation Status"},
    {32875, "Check Configuration"},
    {32904, "BlackBox"},
    {32946, "Sentry3"},
    {32964, "Q7V/K-Tide"},
    {33020, "Demonstration"},
    {33040, "Parameter configuration assistant"},
    {33061, "Lifetime extension data"},
    {33082, "Battery Management Record"},
    {33083, "Reset to the factory default"},
    {33123, "Color Setting"},
    {33145, "Select a parameter you want to switch."},
    {33147, "Perform parameter switching."},
    {33148, "Grid height setting"},
    {33190, "Mail Setting"},
};

bool IsOneOf(std::string_view text, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), text) != names.end();
}

// "contains Sample without being exactly Sample"
bool SampleVariant(const std::string& destination) {
    return destination.find("Sample") != std::string::npos && destination != "Sample";
}

void RemoveButtons(std::vector<int>& buttons, std::initializer_list<int> ids) {
    for (int id : ids) buttons.erase(std::remove(buttons.begin(), buttons.end(), id), buttons.end());
}

void RemoveDisabled(std::vector<int>& buttons, const FunctionFlags& enabled) {
    for (int f = 0; f < FUNC_COUNT; ++f)
        if (!enabled[f]) RemoveButtons(buttons, {kFunctionDefaults[f].commandId});
}

// Toolbar 128: the order every toolbar resource keeps (146 swaps BlackBox and Sealing).
constexpr int kToolbarOrder[] = {32771, 32784, 32772, 32964, 32789, 32774, 32777, 32778, 32811, 32904,
                                 32946, 32779, 32775, 33082, 33020, 33040, 33061, 32875, 33083};
// Active command of the toolbar resources 129..146.
constexpr int kActiveCommands[] = {32771, 32784, 32772, 32964, 32789, 32774, 32777, 32778, 32811,
                                   32904, 32946, 32779, 32775, 33082, 33020, 33040, 33061, 33083};
static_assert(std::size(kActiveCommands) == IDR_TOOLBAR_LAST - IDR_TOOLBAR_FIRST + 1);

std::mutex g_contextMutex;
std::map<std::string, std::vector<MENU_ITEM>, std::less<>> g_contextMenus;

}  // namespace

const char* CommandPrompt(int command) {
    for (const CommandText& p : kPrompts)
        if (p.id == command) return p.text;
    return "";
}

const TEMPLATE_INFO& TemplateInfo(int templateNo) {
    return kTemplates[templateNo >= 1 && templateNo <= kTemplateCount ? templateNo : 0];
}

const char* FunctionName(int function) {
    return function >= 0 && function < FUNC_COUNT ? kFunctionNames[function] : "";
}

int FunctionOfCommand(int command) {
    for (int f = 0; f < FUNC_COUNT; ++f)
        if (kFunctionDefaults[f].commandId == command) return f;
    return -1;
}

int ReadEasyFlashUpdate(const std::string& iniPath) {
    return platform::GetProfileString(iniPath, "OPTIONS", "EASY_FU", "0", 1).starts_with('0') ? 0 : 1;
}

int ChooseTemplate(int function, const SHELL_CONFIG& c, int easyFlashUpdate) {
    switch (function) {
        case FUNC_SBDC:
            return 1;
        case FUNC_SBDC_DETAIL:
            return 2;
        case FUNC_MEMORY:
            return c.userCsv ? 5 : c.q7v == 1 ? 4 : 3;
        case FUNC_INIT_CALIB:
            if (c.fixedGenreNum != 0) return 28;
            return IsOneOf(c.device, {"GLX7-M", "GLX7-N", "GLX7-U", "GLX7-T"}) ? 11 : 10;
        case FUNC_FLASH_UPDATE:
            return easyFlashUpdate ? 13 : 12;
        case FUNC_SMBUS_COMMAND:
            return 15;
        case FUNC_RMA:
            return c.rmaNew ? 17 : 16;
        case FUNC_SEAL:
            return 19;
        case FUNC_OPERATION_STATUS:
            return 21;
        case FUNC_BLACK_BOX:
            return 22;
        case FUNC_SENTRY3:
            if (platform::ParseDouble(c.version) < 3.00) return 23;
            return c.sentryTableNum != 0 ? 25 : 24;
        case FUNC_PF_LOG:
            return 18;
        case FUNC_FW_UPDATE:
            return 14;
        case FUNC_BMR:
            return 27;
        case FUNC_LIFETIME:
            return 20;
        case FUNC_LIFETIME_EXTENSION:
            return 31;
        case FUNC_DEMONSTRATION:
            return 29;
        case FUNC_ASSISTANT:
            return 30;
        case FUNC_FACTORY_DEFAULT:
            return 32;
        default:
            return 0;
    }
}

FunctionFlags ComputeAvailability(const SHELL_CONFIG& c) {
    // Columns of the availability rules: the destinations with their own column, the rest of 0..16, and
    // 17 with every value outside the table.
    enum Column { Common, Dest1, Dest6, Dest11, Other };
    const Column col = c.dest == 1                   ? Dest1
                       : c.dest == 6                 ? Dest6
                       : c.dest == 11                ? Dest11
                       : c.dest >= 0 && c.dest <= 16 ? Common
                                                     : Other;
    FunctionFlags v{};
    for (int f : {FUNC_SBDC, FUNC_MEMORY, FUNC_INIT_CALIB, FUNC_FLASH_UPDATE, FUNC_SMBUS_COMMAND,
                  FUNC_OPERATION_STATUS})
        v[f] = 1;
    v[FUNC_SBDC_DETAIL] = 0;
    v[FUNC_RMA] = v[FUNC_SEAL] = col != Other;
    v[FUNC_BLACK_BOX] = v[FUNC_SENTRY3] = col == Dest6;
    v[FUNC_PF_LOG] = v[FUNC_FW_UPDATE] = col == Dest1;
    v[FUNC_BMR] = c.kzf;
    v[FUNC_LIFETIME] = c.dest == 2;
    v[FUNC_LIFETIME_EXTENSION] = c.lifetimeExt;
    const int demo =
        col == Other || (col == Dest11 && !IsOneOf(c.device, {"GLX7-P", "GLX7-U", "GLX7-S", "GLX7-T"}));
    v[FUNC_DEMONSTRATION] = v[FUNC_ASSISTANT] = demo;
    v[FUNC_FACTORY_DEFAULT] = col == Dest11 || col == Other;
    v[FUNC_READ_VERSION] = col != Dest11 && col != Other;
    if (c.userCsv)
        for (int f : {FUNC_INIT_CALIB, FUNC_DEMONSTRATION, FUNC_ASSISTANT, FUNC_FACTORY_DEFAULT}) v[f] = 0;
    return v;
}

void ApplyAvailability(std::array<FunctionEntry, FUNC_COUNT>& table, const FunctionFlags& computed) {
    for (int f = 0; f < FUNC_COUNT; ++f)
        if (table[f].allowed == 1) table[f].enabled = computed[f];
}

FunctionFlags EnabledFlags(const std::array<FunctionEntry, FUNC_COUNT>& table) {
    FunctionFlags flags{};
    for (int f = 0; f < FUNC_COUNT; ++f) flags[f] = table[f].enabled;
    return flags;
}

// ---- Menu bar ----

const MENU_ITEM* MENU_BAR::Find(int id) const {
    for (const MENU_POPUP& p : popups)
        for (const MENU_ITEM& item : p.items)
            if (item.id == id && id != 0) return &item;
    return nullptr;
}

bool MENU_BAR::Remove(int id) {
    for (MENU_POPUP& p : popups)
        for (auto it = p.items.begin(); it != p.items.end(); ++it)
            if (it->id == id && id != 0) {
                p.items.erase(it);
                return true;
            }
    return false;
}

bool MENU_BAR::InsertBefore(int before, int id, std::string_view text) {
    for (MENU_POPUP& p : popups)
        for (auto it = p.items.begin(); it != p.items.end(); ++it)
            if (it->id == before && before != 0) {
                p.items.insert(it, MENU_ITEM{id, std::string(text)});
                return true;
            }
    return false;
}

std::vector<int> MENU_BAR::Ids(size_t popup) const {
    std::vector<int> ids;
    if (popup < popups.size())
        for (const MENU_ITEM& item : popups[popup].items)
            if (item.id != 0) ids.push_back(item.id);
    return ids;
}

MENU_BAR ResourceMenu() {
    MENU_BAR m;
    m.popups = {
        {"Window(&W)",
         {{ID_WINDOW_CASCADE, "&Cascade"},
          {ID_WINDOW_TILE_HORZ, "Tile &Holizontal"},
          {ID_WINDOW_TILE_VERT, "Tile &Vertical"},
          {0, ""},
          {32771, kSbdcText},
          {32784, "SBDC Detail"},
          {32772, "Memory Access"},
          {32789, "Initial Calibration"},
          {32774, "Flash Update"},
          {32775, "FW Update"},
          {32777, "SMBus Command"},
          {32778, "RMA"},
          {32964, "Q7V/K-Tide"},
          {32779, "PF Log"},
          {32811, "Sealing"},
          {32856, kOperationStatusText},
          {32776, "Authentication"},
          {0, ""},
          {ID_WINDOW_MANAGER, "&Windows..."}},
         false},
        {"Configuration", {{ID_XML_SELECT, "Select"}, {ID_READ_VERSION, "Read from FGIC"}}, false},
        {"Setting",
         {{ID_PORT_SETTING, "Port"},
          {ID_COLOR_SETTING, "Color"},
          {ID_GRID_HEIGHT, "Grid Height"},
          {ID_MAIL_SETTING, "Mail"}},
         false},
        {"Help(&H)",
         {{ID_APP_ABOUT, "Version Information TVK_RAZA2(&A)..."}, {ID_CURRENT_INFO, "Current Information"}},
         false},
    };
    return m;
}

MENU_BAR ComputeMenu(const SHELL_CONFIG& c, const FunctionFlags& enabled) {
    // Built from the resource each time, so an item one configuration removed (Read from FGIC for a
    // sample configuration) comes back for the next one that offers it.
    MENU_BAR m = ResourceMenu();
    for (int id : {32784, 32772, 32789, 32774, 32775, 32777, 32778, 32853, 32779, 32811,
                   32856, 32904, 32946, 32964, 33082, 33020, 33040, 33061, 32776, 33083})
        m.Remove(id);
    m.InsertBefore(32771, 32856, kOperationStatusText);
    m.Remove(32771);
    if (c.aardvark) {
        m.Remove(ID_PORT_SETTING);
        m.popups[3].greyed = true;
    }
    m.InsertBefore(32856, 33083, "Reset to the factory default");
    m.InsertBefore(33083, 32811, "Sealing");
    m.InsertBefore(32811, 32778, "RMA");
    m.InsertBefore(32778, 32777, "SMBus Command");
    m.InsertBefore(32777, 32774, "Flash Update");
    m.InsertBefore(32774, 32789, "Initial Calibration");
    m.InsertBefore(32789, 32772, "Memory Access");
    m.InsertBefore(32772, 32771, kSbdcText);
    if (c.kzf == 1) m.InsertBefore(32811, 33082, "BMR");
    if (c.lifetimeExt == 1) m.InsertBefore(32811, 33061, "Lifetime Extension data");
    switch (c.dest) {
        case 1:
            m.InsertBefore(32777, 32775, "FW Update");
            m.InsertBefore(32811, 32779, "PF Log");
            break;
        case 2:
            m.InsertBefore(32811, 32853, "LifeTime");
            break;
        case 6:
            m.InsertBefore(32811, 32904, "BlackBox");
            m.InsertBefore(32904, 32946, "Sentry3");
            break;
        case 11:
        case 17:
            if (c.fixedGenreNum == 0) {
                m.Remove(32772);
            } else {
                m.InsertBefore(32774, 33020, "Demonstration");
                if (c.destination == "Sample")
                    m.InsertBefore(33083, 33040, "Parameter configuration assistant");
            }
            m.Remove(32875);
            if (c.userCsv)
                for (int id : {32789, 33020, 33040, 33083}) m.Remove(id);
            for (int id : {32775, 32778, 32853, 32779, 32811, 32856}) m.Remove(id);
            if (c.dest == 17)
                for (int id : {32774, 32789}) m.Remove(id);
            break;
        default:
            break;
    }
    if (!c.mailPresent) m.Remove(ID_MAIL_SETTING);
    for (int f = 0; f < FUNC_COUNT; ++f)
        if (!enabled[f]) m.Remove(kFunctionDefaults[f].commandId);
    return m;
}

std::vector<int> WindowFunctionItems(const MENU_BAR& menu) {
    std::vector<int> ids;
    for (int id : menu.Ids(kWindowMenu))
        if (id != ID_WINDOW_CASCADE && id != ID_WINDOW_TILE_HORZ && id != ID_WINDOW_TILE_VERT &&
            id != ID_WINDOW_MANAGER)
            ids.push_back(id);
    return ids;
}

// ---- Toolbar ----

int ActiveCommandOf(int resource) {
    if (resource < IDR_TOOLBAR_FIRST || resource > IDR_TOOLBAR_LAST) return 0;
    return kActiveCommands[resource - IDR_TOOLBAR_FIRST];
}

int ToolbarResourceOf(int command) {
    for (int r = IDR_TOOLBAR_FIRST; r <= IDR_TOOLBAR_LAST; ++r)
        if (kActiveCommands[r - IDR_TOOLBAR_FIRST] == command) return r;
    return IDR_MAINFRAME;
}

std::vector<int> ToolbarResourceButtons(int resource) {
    std::vector<int> buttons(std::begin(kToolbarOrder), std::end(kToolbarOrder));
    if (resource == IDR_TOOLBAR_LAST) {
        auto seal = std::find(buttons.begin(), buttons.end(), ID_SEAL_CREATE);
        auto bb = std::find(buttons.begin(), buttons.end(), ID_BB_CREATE);
        std::iter_swap(seal, bb);
    }
    return buttons;
}

std::vector<int> ComputeToolbar(int resource, const SHELL_CONFIG& c, const FunctionFlags& enabled) {
    std::vector<int> b = ToolbarResourceButtons(resource);
    RemoveButtons(b, {32964});
    if (c.kzf == 0) RemoveButtons(b, {33082});
    if (c.lifetimeExt == 0) RemoveButtons(b, {33061});
    switch (c.dest) {
        case 1:
            RemoveButtons(b, {32904, 32946, 33020, 33040, 33083});
            break;
        case 2:
        case 3:
        case 7:
        case 9:
        case 10:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
            RemoveButtons(b, {32904, 32946, 32779, 32775, 33020, 33040, 33083});
            break;
        case 6:
            RemoveButtons(b, {32779, 32775, 33020, 33040, 33083});
            break;
        case 11:
        case 17:
            RemoveButtons(b, {32784, 32778, 32811, 32904, 32946, 32779, 32775, 32964, 33082, 33061});
            if (SampleVariant(c.destination)) RemoveButtons(b, {33040});
            if (c.dest == 17) RemoveButtons(b, {32774, 32789, 32772, 33020, 33040, 33083});
            RemoveButtons(b, {32875});
            if (c.fixedGenreNum == 0) RemoveButtons(b, {32772, 33020, 33040, 33083});
            break;
        default:  // 0, 4, 5, 8 and any value outside the table
            RemoveButtons(b, {32904, 32946, 32779, 32775, 32776, 33020, 33040, 33083});
            break;
    }
    RemoveDisabled(b, enabled);
    return b;
}

std::vector<int> ComputeSampleToolbar(const SHELL_CONFIG& c, const FunctionFlags& enabled) {
    std::vector<int> b = ToolbarResourceButtons(IDR_MAINFRAME);
    RemoveButtons(b, {32784, 32778, 32811, 32904, 32946, 32779, 32775, 32875, 32964, 33082, 33061});
    if (c.fixedGenreNum == 0) RemoveButtons(b, {32772, 33020, 33040, 33083});
    if (SampleVariant(c.destination)) RemoveButtons(b, {33040});
    RemoveDisabled(b, enabled);
    return b;
}

// ---- Status bar and context menus ----

std::string StatusPaneText(std::string_view sbsFileName, std::string_view memoryFileName) {
    std::string text(sbsFileName);
    text += " / ";
    text += memoryFileName;
    return text;
}

const char* MemoryContextMenuName() { return "Memory parameter"; }

void PreLoadState() {
    std::lock_guard<std::mutex> lock(g_contextMutex);
    g_contextMenus[MemoryContextMenuName()] = {{ID_DISP_BIT, "Disp Bit condition"},
                                               {ID_SELECT_SWITCH, "Select switch parameter"},
                                               {ID_EXEC_SWITCH, "Execute switch parameter"}};
}

const std::vector<MENU_ITEM>* ContextMenu(std::string_view name) {
    std::lock_guard<std::mutex> lock(g_contextMutex);
    auto it = g_contextMenus.find(name);
    return it == g_contextMenus.end() ? nullptr : &it->second;
}
