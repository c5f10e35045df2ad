#pragma once
// The functions of the tool, one entry each: its command, texts, toolbar button, document templates, the
// rule that chooses its template, its availability and what it opens at start. The menus, the toolbar, the
// create handlers and the view lookup all read this table; adding a function is one entry here (plus its
// ids in ShellIds.h and, once it has a view, the view's line in ViewTable.cpp).
#include <array>
#include <span>
#include <string>

#include "app/TVK_RAZA2App.h"

// The loaded configuration as far as the shell's rules look at it.
struct SHELL_CONFIG {
    int dest = 17;            // DEST_NAME
    int kzf = 0;              // KZF flag of the current record
    int lifetimeExt = 0;      // lifetime-extension flag
    int q7v = 0;              // Q7V flag
    int userCsv = 0;          // the configuration comes from the user CSV list
    std::string device;       // current Device
    std::string destination;  // current Destination text
    std::string version;      // current ver
    int fixedGenreNum = 0;    // category count of the Fixed area
    int rmaNew = 0;           // the memory definition marks its RMA area as new
    int sentryTableNum = 0;   // analytics tables of the memory definition
    int aardvark = 0;         // AARDVARK of zelt2.ini
    int mailPresent = 0;      // the mail library is loaded with all its functions
};

struct TEMPLATE_INFO {
    int number = 0;             // registration order (TEMPLATE_NO); 0 marks an unused slot
    int resource = 0;           // menu and document string resource
    const char* docType = "";   // second field of the document string: the window's title
    const char* document = "";  // document class
    const char* view = "";      // view class: the view table finds its factory under this name
};

// A function opens one of at most this many templates (Initial Calibration has the most).
inline constexpr size_t kMaxFunctionTemplates = 7;

struct TOOLBAR_BUTTON {
    int slot = -1;           // place in toolbar 128 (0 = leftmost); -1: no button
    int activeResource = 0;  // toolbar resource that draws this button active; 0: none
    const char* label = "";  // artwork: the text on the button
    int hue = 0;             // artwork: the button's colour
};

// The template a function opens for the configuration; easyFlashUpdate is EASY_FU as read at the command.
using TemplateRule = int (*)(const SHELL_CONFIG& config, int easyFlashUpdate);
// The value the availability rules give the function for the configuration.
using AvailabilityRule = bool (*)(const SHELL_CONFIG& config);
// A command that opens no window.
using CommandAction = void (*)();

inline constexpr int kNotInFunctionTable = -1;

struct FUNCTION_INFO {
    int function = kNotInFunctionTable;  // index in the function table (AppFunction)
    int command = 0;                     // command id
    // The create handler's name: one handler (CMainFrame::OnFunctionCreate) serves every entry, so the
    // name only identifies the entry in messages and tests.
    const char* createHandler = "";
    int allowed = 1;                     // 0: this edition never offers it
    const char* name = "";               // the function table's Window menu text
    const char* menuText = "";           // the text the Window menu rebuild gives its item
    const char* prompt = "";             // status-bar prompt and tooltip of the command
    TOOLBAR_BUTTON button{};
    std::array<TEMPLATE_INFO, kMaxFunctionTemplates> templates{};
    TemplateRule chooseTemplate = nullptr;  // null: the function opens no window (see run)
    AvailabilityRule available = nullptr;
    bool offForUserCsv = false;  // unavailable for a configuration of the user CSV list
    const char* frameKey = "";   // key of section FRAME that opens it at start ("" none)
    const char* frameDefault = "0";
    CommandAction run = nullptr;  // the command of a function without a window
};

// The function table in its order (index = AppFunction).
std::span<const FUNCTION_INFO> Functions();
// Every command the table describes: the functions, then the commands outside the function table that
// open a window of their own (Q7V/K-Tide).
std::span<const FUNCTION_INFO> FunctionCommands();
// The entry of a function (index), or null.
const FUNCTION_INFO* FunctionInfo(int function);
// The entry whose command id this is, or null.
const FUNCTION_INFO* CommandInfo(int command);

// Menu text of a function in the function table.
const char* FunctionName(int function);
// Function of a command id, or -1.
int FunctionOfCommand(int command);

// Templates 1..kTemplateCount in registration order; an empty record for any other number.
const TEMPLATE_INFO& TemplateInfo(int templateNo);
// The function (or command entry) whose templates hold this one, or null.
const FUNCTION_INFO* TemplateOwner(int templateNo);

// The template a function opens for the configuration; 0 when the function opens none (Read from FGIC).
int ChooseTemplate(int function, const SHELL_CONFIG& config, int easyFlashUpdate);

// Command id, allowed flag and (from it) enabled flag of every function, as the application starts.
void FillFunctionTable(std::array<FunctionEntry, FUNC_COUNT>& table);

// The evaluation build (CMake option TVK_EVALUATION) allows the functions this edition holds back and
// keeps the Q7V/K-Tide command, so a person can open their views; the default build keeps the edition's
// flags. Tests switch it at run time.
bool EvaluationEdition();
void SetEvaluationEdition(bool on);
