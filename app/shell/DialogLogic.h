#pragma once
// What the shell's own dialogs decide, without their widgets: the grid row-height ratio, the port dialog's
// texts, the bit colours, the current-configuration rows and the mail settings. The limited value entry
// the views share is in app/widgets (included here for the shell's callers).
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/OptionalLibraries.h"
#include "app/widgets/LimitValue.h"

// ---- Grid row-height ratio ----

// Beyond these a grid row vanishes or fills the screen.
inline constexpr float kFontRatioMin = 0.1f;
inline constexpr float kFontRatioMax = 5.0f;
inline constexpr float kFontRatioStep = 0.1f;

inline constexpr const char* kFontRatioInvalid = "Input a ratio from 0.1 to 5.0.";
// A complete decimal number within the bounds, rounded to one decimal; 0 (ratio unchanged) otherwise.
int ParseFontRatio(std::string_view text, float& ratio);
// The spin control: up adds 0.1 up to the maximum; down subtracts 0.1 only while above 0.1.
float SpinFontRatio(float current, bool up);
// "%3.1f" in the C locale.
std::string FormatFontRatio(float ratio);

// ---- Port dialog ----

// "No detect communication board.", "Detected 1 communication board.", "Detected %d communication boards.".
std::string PortStatusText(int count);
enum TYPED_PORT { TYPED_PORT_EMPTY, TYPED_PORT_INVALID, TYPED_PORT_OK };
// The typed port name is read with at most 9 characters; valid names contain "COM".
TYPED_PORT CheckTypedPort(std::string_view text, std::string& port);
// The entry the dialog opens on: the one equal to the current port's name, else the longest one the name
// contains where no digit follows it ("COM1" names no part of "COM16"); -1 when none is the current port,
// so that OK never moves the tool to another unit.
int CurrentPortEntry(const std::vector<std::string>& entries, std::string_view current);

// ---- Bit colours ----

struct ST_COLOR_PARAM {
    uint32_t ON, OFF, ERROR, RESERVED;
};
struct COLOR_CHOICE {
    const char* name;
    uint32_t color;
};
inline constexpr std::array<COLOR_CHOICE, 6> kColorChoices{{{"RED", 0x0000FF},
                                                            {"GREEN", 0x00FF00},
                                                            {"WHITE", 0xFFFFFF},
                                                            {"GRAY", 0xDCDCDC},
                                                            {"BLUE", 0xFF0000},
                                                            {"YELLOW", 0x00FFFF}}};
// Index of the choice with that colour, -1 for any other colour.
int ColorChoiceIndex(uint32_t color);
// Writes the names of the four colours into section BIT_COLOR; a colour that is none of the six is not
// written. 1 when every write that was due succeeded.
int SaveBitColors(const std::string& iniPath, const ST_COLOR_PARAM& colors);

// ---- Current configuration ----

struct ST_INFO;
// Rows "Device", "Destination", "Customer", "Model", "Version", "Sub Version" with their values; a
// sub-version of exactly "0" or "1" is shown empty.
std::vector<std::pair<std::string, std::string>> CurrentInfoRows(const ST_INFO& info);

// ---- Mail settings ----

inline constexpr int kMailRecipients = 10;  // kMailIniName, kDefaultMailSubject: app/OptionalLibraries.h

struct MAIL_SETTINGS {
    std::string address;   // sender
    std::string password;  // as typed (never stored)
    std::string subject;
    std::array<std::string, kMailRecipients> recipients;
};

inline constexpr const char* kMailNotSaved = "\nThe mail settings are not saved: press OK again or Cancel.";

MAIL_SETTINGS ReadMailSettings(const std::string& mailIniPath);  // password stays empty
// The library's password encryption: plain in, enciphered out; 0 success.
using MailEncrypt = std::function<int(const std::string& plain, std::string& enciphered)>;
// Checks the settings in the dialog's order and writes them with the enciphered password. "" when written,
// else the message to show: after a refused check nothing is written; a file that cannot be written is named
// (kMailNotSaved), and its keys may then be saved in part.
std::string SaveMailSettings(const std::string& mailIniPath, const MAIL_SETTINGS& settings,
                             const MailEncrypt& encrypt);
