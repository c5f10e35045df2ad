/*
 * Works out as plain data what the shell shows for one configuration: which functions are enabled,
 * the menu bar, the toolbar buttons, the command prompts and a registry of named context menus.
 * ComputeAvailability gives each function a flag, ApplyAvailability copies it into a function
 * table, and EnabledFlags reads the flags back out. ComputeMenu starts from a fresh copy of
 * ResourceMenu and rebuilds the Window menu. ComputeToolbar and ComputeSampleToolbar trim a
 * toolbar resource's button list. Every builder removes disabled functions as its last step. The
 * context menus live in a mutex-guarded map, and PreLoadState must fill it before ContextMenu can
 * find anything.
 */
#include "app/shell/ShellModel.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <mutex>

#include "app/shell/ShellIds.h"
#include "platform/Profile.h"

namespace {

// Pairs a command id with its prompt in kPrompts, which CommandPrompt searches only after the
// function table has no entry for the command.
struct CommandText {
    int id;
    const char* text;
};
// Prompts of the frame's commands that are no function (the functions' are in the function table).
constexpr CommandText kPrompts[] = {
    {ID_AUTHENTICATION, "Authentication"},
    {ID_XML_SELECT, "Select Configuration"},
    {ID_PORT_SETTING, "COM Port Setting"},
    {ID_CURRENT_INFO, "Information of current configuration"},
    {ID_DISP_BIT, "Display detail of bit parameter."},
    {ID_COLOR_SETTING, "Color Setting"},
    {ID_SELECT_SWITCH, "Select a parameter you want to switch."},
    {ID_EXEC_SWITCH, "Perform parameter switching."},
    {ID_GRID_HEIGHT, "Grid height setting"},
    {ID_MAIL_SETTING, "Mail Setting"},
};

// "contains Sample without being exactly Sample"
bool SampleVariant(const std::string& destination) {
    // For example, "Sample_A" gives true, while "Sample" itself and "Other" give false.
    return destination.find("Sample") != std::string::npos && destination != "Sample";
}

// Q7V/K-Tide is removed in every configuration, except in the evaluation build.
bool Kept(int id) { return id == ID_Q7V_CREATE && EvaluationEdition(); }

// Erase-remove deletes every occurrence of each id, not only the first one. An id that is not
// present leaves the list unchanged, and an id that Kept protects always stays.
void RemoveButtons(std::vector<int>& buttons, std::initializer_list<int> ids) {
    for (int id : ids)
        if (!Kept(id)) buttons.erase(std::remove(buttons.begin(), buttons.end(), id), buttons.end());
}

// Drops the button of each function whose flag is 0. It goes through RemoveButtons, so Kept still
// protects its command here.
void RemoveDisabled(std::vector<int>& buttons, const FunctionFlags& enabled) {
    for (const FUNCTION_INFO& f : Functions())
        if (!enabled[f.function]) RemoveButtons(buttons, {f.command});
}

// The text a command's item has in the menu.
std::string_view MenuText(int command) {
    // CommandInfo gives null for a command that has no function entry, and the text is then empty.
    const FUNCTION_INFO* f = CommandInfo(command);
    return f ? f->menuText : "";
}

// The item owns a copy of the menu text, because MenuText only gives a view of it.
MENU_ITEM FunctionItem(int command) { return {command, std::string(MenuText(command))}; }

// The rebuild inserts a function's item with the function's menu text.
void InsertItem(MENU_BAR& m, int before, int command) { m.InsertBefore(before, command, MenuText(command)); }

// Guards g_contextMenus, which PreLoadState writes and ContextMenu reads.
std::mutex g_contextMutex;
// std::less<> lets ContextMenu look a name up by string_view without building a std::string.
std::map<std::string, std::vector<MENU_ITEM>, std::less<>> g_contextMenus;

}  // namespace

const char* CommandPrompt(int command) {
    // The function table wins, so a command listed both there and in kPrompts gets the function's
    // prompt.
    if (const FUNCTION_INFO* f = CommandInfo(command)) return f->prompt;
    for (const CommandText& p : kPrompts)
        if (p.id == command) return p.text;
    return "";
}

int ReadEasyFlashUpdate(const std::string& iniPath) {
    // Only the first character decides the result: "0" or "0x" gives 0, and "1" gives 1.
    return platform::GetProfileString(iniPath, "OPTIONS", "EASY_FU", "0", 1).starts_with('0') ? 0 : 1;
}

FunctionFlags ComputeAvailability(const SHELL_CONFIG& c) {
    FunctionFlags v{};
    for (const FUNCTION_INFO& f : Functions())
        v[f.function] = f.available(c) && !(c.userCsv && f.offForUserCsv) ? 1 : 0;
    return v;
}

void ApplyAvailability(std::array<FunctionEntry, FUNC_COUNT>& table, const FunctionFlags& computed) {
    // Only entries with allowed == 1 are overwritten; any other entry keeps its current enabled
    // value.
    for (int f = 0; f < FUNC_COUNT; ++f)
        if (table[f].allowed == 1) table[f].enabled = computed[f];
}

FunctionFlags EnabledFlags(const std::array<FunctionEntry, FUNC_COUNT>& table) {
    FunctionFlags flags{};
    // Index f of the flags is the function id f, the same indexing that ComputeAvailability and
    // RemoveDisabled use.
    for (int f = 0; f < FUNC_COUNT; ++f) flags[f] = table[f].enabled;
    return flags;
}

// ---- Menu bar ----

const MENU_ITEM* MENU_BAR::Find(int id) const {
    // Searches the popups in order and returns the first match. Id 0 never matches, so a separator
    // can never be found.
    for (const MENU_POPUP& p : popups)
        for (const MENU_ITEM& item : p.items)
            if (item.id == id && id != 0) return &item;
    return nullptr;
}

bool MENU_BAR::Remove(int id) {
    for (MENU_POPUP& p : popups)
        for (auto it = p.items.begin(); it != p.items.end(); ++it)
            if (it->id == id && id != 0) {
                // Returning right after the erase avoids stepping the invalidated iterator, and it
                // also means only the first match is removed.
                p.items.erase(it);
                return true;
            }
    return false;
}

bool MENU_BAR::InsertBefore(int before, int id, std::string_view text) {
    for (MENU_POPUP& p : popups)
        for (auto it = p.items.begin(); it != p.items.end(); ++it)
            if (it->id == before && before != 0) {
                // The new item goes into the same popup as the anchor item and takes its place.
                // Everything from the anchor onward moves one position down.
                p.items.insert(it, MENU_ITEM{id, std::string(text)});
                return true;
            }
    return false;
}

std::vector<int> MENU_BAR::Ids(size_t popup) const {
    std::vector<int> ids;
    // A popup index past the end gives an empty list rather than failing.
    if (popup < popups.size())
        for (const MENU_ITEM& item : popups[popup].items)
            if (item.id != 0) ids.push_back(item.id);
    return ids;
}

MENU_BAR ResourceMenu() {
    MENU_BAR m;
    // The popups are in the order given by kWindowMenu, kConfigurationMenu, kSettingMenu and
    // kHelpMenu. The function items of the Window menu take their text from the function table;
    // items with id 0 are separators.
    m.popups = {
        {"Window(&W)",
         {{ID_WINDOW_CASCADE, "&Cascade"},
          {ID_WINDOW_TILE_HORZ, "Tile &Holizontal"},
          {ID_WINDOW_TILE_VERT, "Tile &Vertical"},
          {0, ""},
          FunctionItem(32771),
          FunctionItem(32784),
          FunctionItem(32772),
          FunctionItem(32789),
          FunctionItem(32774),
          FunctionItem(32775),
          FunctionItem(32777),
          FunctionItem(32778),
          FunctionItem(32964),
          FunctionItem(32779),
          FunctionItem(32811),
          FunctionItem(32856),
          {32776, "Authentication"},
          {0, ""},
          {ID_WINDOW_MANAGER, "&Windows..."}},
         false},
        {"Configuration", {{ID_XML_SELECT, "Select"}, FunctionItem(ID_READ_VERSION)}, false},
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
    // Strips the Window menu's function items, apart from any item Kept protects. 32771 is left in
    // place so it can serve as the first anchor.
    for (int id : {32784, 32772, 32789, 32774, 32775, 32777, 32778, 32853, 32779, 32811,
                   32856, 32904, 32946, 32964, 33082, 33020, 33040, 33061, 32776, 33083})
        if (!Kept(id)) m.Remove(id);
    InsertItem(m, 32771, 32856);
    // 32856 now holds the anchor's position, and 32771 is removed so that reinserting it further
    // down does not create a duplicate.
    m.Remove(32771);
    if (c.aardvark) {
        m.Remove(ID_PORT_SETTING);
        // popups[3] is the Help popup (kHelpMenu).
        m.popups[3].greyed = true;
    }
    // Each insert goes before the previous one, which builds the list backwards. The result is
    // 32771, 32772, 32789, 32774, 32777, 32778, 32811, 33083, 32856.
    InsertItem(m, 32856, 33083);
    InsertItem(m, 33083, 32811);
    InsertItem(m, 32811, 32778);
    InsertItem(m, 32778, 32777);
    InsertItem(m, 32777, 32774);
    InsertItem(m, 32774, 32789);
    InsertItem(m, 32789, 32772);
    InsertItem(m, 32772, 32771);
    // This lands between 32778 and 32811. When both flags are set, the next insert also goes
    // before 32811, giving 33082, 33061, 32811.
    if (c.kzf == 1) InsertItem(m, 32811, 33082);
    if (c.lifetimeExt == 1) InsertItem(m, 32811, 33061);
    switch (c.dest) {
        case 1:
            InsertItem(m, 32777, 32775);
            InsertItem(m, 32811, 32779);
            break;
        case 2:
            InsertItem(m, 32811, 32853);
            break;
        case 6:
            InsertItem(m, 32811, 32904);
            // The second insert goes before the first, so the order is 32946, 32904, 32811.
            InsertItem(m, 32904, 32946);
            break;
        case 11:
        case 17:
            // With fixedGenreNum 0, item 32772 is dropped. Otherwise 33020 is added, and 33040 is
            // added only when the destination is exactly "Sample".
            if (c.fixedGenreNum == 0) {
                m.Remove(32772);
            } else {
                InsertItem(m, 32774, 33020);
                if (c.destination == "Sample") InsertItem(m, 33083, 33040);
            }
            // Removing an id that is not present just returns false, so these removals hold
            // whichever items the steps above added.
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
    // Disabled functions are removed last, so no rule above can put one of their items back.
    for (const FUNCTION_INFO& f : Functions())
        if (!enabled[f.function]) m.Remove(f.command);
    return m;
}

std::vector<int> WindowFunctionItems(const MENU_BAR& menu) {
    std::vector<int> ids;
    // Ids already leaves out separators, so only the fixed window commands need filtering here.
    for (int id : menu.Ids(kWindowMenu))
        if (id != ID_WINDOW_CASCADE && id != ID_WINDOW_TILE_HORZ && id != ID_WINDOW_TILE_VERT &&
            id != ID_WINDOW_MANAGER)
            ids.push_back(id);
    return ids;
}

// ---- Toolbar ----

int ActiveCommandOf(int resource) {
    // Resources outside the toolbar range give 0 without scanning. Otherwise the first function
    // whose active resource matches wins.
    if (resource < IDR_TOOLBAR_FIRST || resource > IDR_TOOLBAR_LAST) return 0;
    for (const FUNCTION_INFO& f : FunctionCommands())
        if (f.button.activeResource == resource) return f.command;
    return 0;
}

int ToolbarResourceOf(int command) {
    const FUNCTION_INFO* f = CommandInfo(command);
    // A command with no function entry, or whose activeResource is 0, falls back to the plain
    // toolbar.
    return f && f->button.activeResource != 0 ? f->button.activeResource : int(IDR_MAINFRAME);
}

std::vector<int> ToolbarResourceButtons(int resource) {
    // Toolbar 128 holds the buttons in the order of their slots; every other resource keeps that order,
    // except that 146 swaps BlackBox and Sealing.
    std::vector<const FUNCTION_INFO*> placed;
    for (const FUNCTION_INFO& f : FunctionCommands())
        if (f.button.slot >= 0) placed.push_back(&f);
    std::sort(placed.begin(), placed.end(),
              [](const FUNCTION_INFO* a, const FUNCTION_INFO* b) { return a->button.slot < b->button.slot; });
    std::vector<int> buttons;
    for (const FUNCTION_INFO* f : placed) buttons.push_back(f->command);
    if (resource == IDR_TOOLBAR_LAST) {
        auto seal = std::find(buttons.begin(), buttons.end(), ID_SEAL_CREATE);
        auto bb = std::find(buttons.begin(), buttons.end(), ID_BB_CREATE);
        std::iter_swap(seal, bb);
    }
    return buttons;
}

// Starts from the resource's own buttons, always drops 32964 (unless Kept protects it), and gates
// 33082 and 33061 on their flags. It then trims by destination number and removes disabled
// functions last.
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
            // Unlike ComputeMenu, which adds 33040 only for exactly "Sample", this drops 33040 for
            // any name that contains Sample but differs from it.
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

// Always trims toolbar 128, using the same fixed removal set as destinations 11 and 17 but with no
// destination-17 step.
std::vector<int> ComputeSampleToolbar(const SHELL_CONFIG& c, const FunctionFlags& enabled) {
    std::vector<int> b = ToolbarResourceButtons(IDR_MAINFRAME);
    // The shorter lists passed to RemoveButtons below still remove the fixed-genre and Sample
    // buttons, and the disabled-function removal comes last.
    RemoveButtons(b, {32784, 32778, 32811, 32904, 32946, 32779, 32775, 32875, 32964, 33082, 33061});
    if (c.fixedGenreNum == 0) RemoveButtons(b, {32772, 33020, 33040, 33083});
    if (SampleVariant(c.destination)) RemoveButtons(b, {33040});
    RemoveDisabled(b, enabled);
    return b;
}

// ---- Status bar and context menus ----

std::string StatusPaneText(std::string_view sbsFileName, std::string_view memoryFileName) {
    // For example, "a.bin" and "m.bin" give "a.bin / m.bin".
    std::string text(sbsFileName);
    text += " / ";
    text += memoryFileName;
    return text;
}

const char* MemoryContextMenuName() { return "Memory parameter"; }

void PreLoadState() {
    std::lock_guard<std::mutex> lock(g_contextMutex);
    // Assigning replaces the whole entry, so calling this more than once never duplicates items.
    g_contextMenus[MemoryContextMenuName()] = {{ID_DISP_BIT, "Disp Bit condition"},
                                               {ID_SELECT_SWITCH, "Select switch parameter"},
                                               {ID_EXEC_SWITCH, "Execute switch parameter"}};
}

// The result points into the map entry for the name. It is null when the name is unknown, for
// example before PreLoadState has run.
const std::vector<MENU_ITEM>* ContextMenu(std::string_view name) {
    std::lock_guard<std::mutex> lock(g_contextMutex);
    auto it = g_contextMenus.find(name);
    return it == g_contextMenus.end() ? nullptr : &it->second;
}
