#pragma once
// Command, resource and pane ids of the shell, and the texts that go with them. The ids are the ones the
// tool's functions and option files have always used, so they stay numeric.

#include "app/AppNames.h"

// Commands of the functions (the function table's command ids) and the other commands of the frame.
enum COMMAND_ID : int {
    ID_SMBCOM_CREATE = 32771,         // Smart Battery Data Communication
    ID_MEM_CREATE = 32772,            // Memory Access
    ID_FLASHUPDATE_CREATE = 32774,    // Flash Update
    ID_FWUPDATE_CREATE = 32775,       // FW Update
    ID_AUTHENTICATION = 32776,        // never offered, only removed
    ID_SMBUSCOMMAND_CREATE = 32777,   // SMBus Command
    ID_RMA_CREATE = 32778,            // RMA
    ID_PFLOG_CREATE = 32779,          // PF log
    ID_XML_SELECT = 32782,            // Configuration - Select
    ID_PORT_SETTING = 32783,          // Setting - Port
    ID_SMBCOM_DETAIL_CREATE = 32784,  // SBDC Detail
    ID_INITCALIB_CREATE = 32789,      // Initial Calibration
    ID_SEAL_CREATE = 32811,           // Sealing
    ID_CURRENT_INFO = 32852,          // Help - Current Information
    ID_LIFETIME_CREATE = 32853,       // LifeTime
    ID_DISP_BIT = 32855,              // context menu: Disp Bit condition
    ID_OPERATIONSTATUS_CREATE = 32856,
    ID_READ_VERSION = 32875,  // Configuration - Read from FGIC
    ID_BB_CREATE = 32904,     // BlackBox
    ID_SENTRY3_CREATE = 32946,
    ID_Q7V_CREATE = 32964,  // Q7V/K-Tide: in the resources, removed everywhere
    ID_DEMO90_CREATE = 33020,
    ID_EVERYMAN_CREATE = 33040,  // Parameter configuration assistant
    ID_LFEX_CREATE = 33061,      // Lifetime extension data
    ID_BMR_CREATE = 33082,
    ID_FD_CREATE = 33083,  // Factory Default
    ID_COLOR_SETTING = 33123,
    ID_SELECT_SWITCH = 33145,  // context menu: Select switch parameter
    ID_EXEC_SWITCH = 33147,    // context menu: Execute switch parameter
    ID_GRID_HEIGHT = 33148,
    ID_MAIL_SETTING = 33190,
    ID_APP_ABOUT = 57664,
    ID_WINDOW_CASCADE = 57650,
    ID_WINDOW_TILE_HORZ = 57651,
    ID_WINDOW_TILE_VERT = 57652,
    ID_WINDOW_MANAGER = 131,  // the window list dialog
    ID_VIEW_CUSTOMIZE = 126,  // the toolbar customisation dialog
};

// Resources.
enum RESOURCE_ID : int {
    IDR_MAINFRAME = 128,      // main menu, accelerators, toolbar with no active button
    IDR_TOOLBAR_FIRST = 129,  // 129..146: the toolbar with one function's button drawn active
    IDR_TOOLBAR_LAST = 146,
    IDR_POPUP_MEMORY = 119,    // context menu of the memory views
    IDS_POPUP_MEMORY = 306,    // the name it is registered under
    ID_INDICATOR_FILES = 126,  // status pane of the loaded definition file names
};

// Document templates in their registration order (the number is the template's index everywhere).
enum TEMPLATE_NO : int {
    TPL_SBDC = 1,
    TPL_SBDC_DETAIL,
    TPL_MEM,
    TPL_MEM_Q7V,
    TPL_MEM_EXT,
    TPL_INITCALIB_ADVANCED,
    TPL_INITCALIB90_ADVANCED,
    TPL_INITCALIB_EASY2,
    TPL_INITCALIB90_EASY2,
    TPL_INITCALIB_SAMPLE,
    TPL_INITCALIB90_SAMPLE,
    TPL_FLASHUPDATE,
    TPL_FLASHUPDATE_EASY,
    TPL_FWUPDATE,
    TPL_SMBUSCOMMAND,
    TPL_RMA,
    TPL_RMA_NEW,
    TPL_PFLOG,
    TPL_SEAL,
    TPL_LIFETIME,
    TPL_OPERATIONSTATUS,
    TPL_BLACKBOX,
    TPL_SENTRY3,
    TPL_SENTRY3_2,
    TPL_SENTRY3_CONFIG,
    TPL_Q7V,
    TPL_BMR,
    TPL_INITCALIB90_SAMPLE2,
    TPL_DEMO90,
    TPL_EVERYMAN,
    TPL_LIFETIMEEX,
    TPL_FACTORYDEFAULT,
    TPL_NONE = 0,  // a function that opens no window (Read from FGIC)
};
inline constexpr int kTemplateCount = TPL_FACTORYDEFAULT;

// Title of the main frame: the name and the version joined by a blank.
using app::kAppTitleName;
using app::kAppTitleVersion;
inline constexpr const char* kAppTitle = "TVK_RAZA2 for Sample Ror6.31";
// Text of the customise button that ends every toolbar the user creates.
inline constexpr const char* kCustomizeText = "Customize...";

using app::kMakerName;

inline constexpr const char* kCalibrationCloseQuestion =
    "Initial Calibration Value has been erased.\nFinally you must press the Finish button.\n\nDo you close "
    "this dialog ? ";
