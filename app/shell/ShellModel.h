#pragma once
// What the shell offers for a configuration, computed as data from the function table: which functions are
// enabled and the contents of the menu bar and the toolbar. The frame only
// renders these results, so every rule is tested without a window.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/FunctionTable.h"

using FunctionFlags = std::array<int, FUNC_COUNT>;

// EASY_FU of section OPTIONS, read at every Flash Update command: 0 when its first character is '0'.
int ReadEasyFlashUpdate(const std::string& iniPath);

// ---- Availability -------------------------------------------------------------------------------------

// The value the availability rules give each function for the configuration.
FunctionFlags ComputeAvailability(const SHELL_CONFIG& config);
// An allowed function takes the computed value; a function that is not allowed keeps its flag.
void ApplyAvailability(std::array<FunctionEntry, FUNC_COUNT>& table, const FunctionFlags& computed);
FunctionFlags EnabledFlags(const std::array<FunctionEntry, FUNC_COUNT>& table);

// ---- Menu bar -----------------------------------------------------------------------------------------

struct MENU_ITEM {
    int id = 0;  // 0: separator
    std::string text;
};

struct MENU_POPUP {
    std::string title;
    std::vector<MENU_ITEM> items;
    bool greyed = false;
};

struct MENU_BAR {
    std::vector<MENU_POPUP> popups;

    // Items are addressed by command id anywhere in the bar, as the classic menu calls do.
    const MENU_ITEM* Find(int id) const;
    bool Remove(int id);  // the first item with that id; false when there is none
    // Inserts immediately before the item with command before; false (nothing inserted) without it.
    bool InsertBefore(int before, int id, std::string_view text);
    std::vector<int> Ids(size_t popup) const;  // command ids of a popup, separators left out
};

inline constexpr size_t kWindowMenu = 0;
inline constexpr size_t kConfigurationMenu = 1;
inline constexpr size_t kSettingMenu = 2;
inline constexpr size_t kHelpMenu = 3;

// The main menu as the resource holds it.
MENU_BAR ResourceMenu();
// The menu bar after the Window menu was rebuilt for the configuration and enabled flags.
MENU_BAR ComputeMenu(const SHELL_CONFIG& config, const FunctionFlags& enabled);
// The function items of the Window menu (after Cascade, Tile and the separator), in order.
std::vector<int> WindowFunctionItems(const MENU_BAR& menu);

// ---- Toolbar ------------------------------------------------------------------------------------------

// Command whose button a toolbar resource draws active (0 for the plain toolbar 128).
int ActiveCommandOf(int resource);
// Toolbar resource that draws the button of command active (128 for any other command).
int ToolbarResourceOf(int command);
// Buttons of a toolbar resource in order.
std::vector<int> ToolbarResourceButtons(int resource);
// Buttons of the loaded toolbar resource after the rebuild for the configuration and enabled flags.
std::vector<int> ComputeToolbar(int resource, const SHELL_CONFIG& config, const FunctionFlags& enabled);
// The first trimming of toolbar 128 at start-up, before any configuration is loaded.
std::vector<int> ComputeSampleToolbar(const SHELL_CONFIG& config, const FunctionFlags& enabled);

// Status-bar prompt and tooltip of a command; "" for commands without one.
const char* CommandPrompt(int command);

// ---- Status bar and context menus ---------------------------------------------------------------------

// "<SBS file name> / <memory file name>".
std::string StatusPaneText(std::string_view sbsFileName, std::string_view memoryFileName);

// Context menus registered by PreLoadState, by name.
void PreLoadState();
const std::vector<MENU_ITEM>* ContextMenu(std::string_view name);
// Name under which the memory views' context menu (resource 119) is registered.
const char* MemoryContextMenuName();
