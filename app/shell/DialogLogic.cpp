/*
 * Implements the shell dialogs' decisions as plain functions over strings and numbers. These
 * functions parse, step and format the grid row-height ratio, build the port texts and choose the
 * current port entry, and store bit colour names. They also build the configuration rows and read
 * and write the mail settings through the platform profile calls. They share no state: each works
 * from its arguments and returns a value, text or status for the dialog to show or act on.
 */
#include "app/shell/DialogLogic.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "definitions/XmlFile.h"
#include "platform/Files.h"
#include "platform/Profile.h"

namespace {

// Fixed-size char fields may lack a terminator; strnlen stops at the field size, so a full 4-char
// field "ABCD" yields "ABCD".
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

}  // namespace

// ---- Grid row-height ratio ----

namespace {
// Rounds to the nearest tenth: 1.26 becomes 12.6, then 13, then 1.3.
float RoundRatio(double ratio) { return static_cast<float>(std::round(ratio * 10.0) / 10.0); }
}  // namespace

int ParseFontRatio(std::string_view text, float& ratio) {
    double value = 0.0;
    // Rejected text returns 0 and leaves ratio as it was.
    if (!ReadWholeNumber(text, true, value)) return 0;
    const float rounded = RoundRatio(value);
    // The bounds are checked after rounding, so 0.06 becomes 0.1 and is accepted.
    if (rounded < kFontRatioMin || rounded > kFontRatioMax) return 0;
    ratio = rounded;
    return 1;
}

float SpinFontRatio(float current, bool up) {
    // Rounding first lets a drifted value step from its tenth. The 1e-6 margin matters because
    // 0.1f widened to double is about 0.1000000015, which is not above 0.100001, so 0.1 does not
    // step down.
    double r = RoundRatio(current);
    if (up)
        r = std::min<double>(r + kFontRatioStep, kFontRatioMax);
    else if (r > kFontRatioMin + 1e-6)
        r -= kFontRatioStep;
    // Rounding again removes the float error from the addition, so 0.3 plus 0.1 gives 0.4.
    return std::clamp(RoundRatio(r), kFontRatioMin, kFontRatioMax);
}

std::string FormatFontRatio(float ratio) {
    char text[32];
    auto [end, ec] =
        std::to_chars(text, text + sizeof text, static_cast<double>(ratio), std::chars_format::fixed, 1);
    // A failed conversion shows the neutral ratio "1.0".
    if (ec != std::errc()) return "1.0";
    std::string s(text, end);
    if (s.size() < 3) s.insert(0, 3 - s.size(), ' ');  // the field width of "%3.1f"
    return s;
}

// ---- Port dialog ----

std::string PortStatusText(int count) {
    // Zero or a negative count both mean no board.
    if (count <= 0) return "No detect communication board.";
    char text[64];
    std::snprintf(text, sizeof text,
                  count == 1 ? "Detected %d communication board." : "Detected %d communication boards.",
                  count);
    return text;
}

TYPED_PORT CheckTypedPort(std::string_view text, std::string& port) {
    // Only the first 9 characters are kept and checked: "xCOM3" is OK, while "ABCDEFGHICOM1" is
    // cut to "ABCDEFGHI" and is invalid.
    port = std::string(text.substr(0, 9));
    if (port.empty()) return TYPED_PORT_EMPTY;
    return port.find("COM") != std::string::npos ? TYPED_PORT_OK : TYPED_PORT_INVALID;
}

// Example: with entries {"COM1", "COM16"} and current "COM16 (USB)", "COM1" is followed by '6' and
// is skipped. "COM16" is followed by a space and wins. An exact match returns at once, and empty
// entries never match.
int CurrentPortEntry(const std::vector<std::string>& entries, std::string_view current) {
    if (current.empty()) return -1;
    int best = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& entry = entries[i];
        if (entry == current) return static_cast<int>(i);
        const size_t at = entry.empty() ? std::string_view::npos : current.find(entry);
        if (at == std::string_view::npos) continue;
        const size_t end = at + entry.size();
        if (end < current.size() && current[end] >= '0' && current[end] <= '9') continue;
        // When two entries have equal length, the earlier one stays.
        if (best < 0 || entry.size() > entries[best].size()) best = static_cast<int>(i);
    }
    return best;
}

// ---- Bit colours ----

int ColorChoiceIndex(uint32_t color) {
    // Linear search in which the first choice with that colour wins.
    for (size_t i = 0; i < kColorChoices.size(); ++i)
        if (kColorChoices[i].color == color) return static_cast<int>(i);
    return -1;
}

int SaveBitColors(const std::string& iniPath, const ST_COLOR_PARAM& colors) {
    const std::pair<const char*, uint32_t> keys[] = {{"COLOR_ON", colors.ON},
                                                     {"COLOR_OFF", colors.OFF},
                                                     {"COLOR_ERROR", colors.ERROR},
                                                     {"COLOR_RESERVED", colors.RESERVED}};
    int ok = 1;
    for (const auto& [key, color] : keys) {
        const int index = ColorChoiceIndex(color);
        // An unlisted colour is skipped without clearing ok, and every key is tried even after a
        // write fails.
        if (index >= 0 && !platform::WriteProfileString(iniPath, "BIT_COLOR", key, kColorChoices[index].name))
            ok = 0;
    }
    return ok;
}

// ---- Current configuration ----

std::vector<std::pair<std::string, std::string>> CurrentInfoRows(const ST_INFO& info) {
    std::string subVersion = Field(info.sub_ver, sizeof info.sub_ver);
    // A sub-version of "0" or "1" is blanked, while "10" or "01" is kept.
    if (subVersion == "0" || subVersion == "1") subVersion.clear();
    return {{"Device", Field(info.Device, sizeof info.Device)},
            {"Destination", Field(info.Destination, sizeof info.Destination)},
            {"Customer", Field(info.Customer, sizeof info.Customer)},
            {"Model", Field(info.Model, sizeof info.Model)},
            {"Version", Field(info.ver, sizeof info.ver)},
            {"Sub Version", subVersion}};
}

// ---- Mail settings ----

namespace {
// Passed to each read as its length limit.
constexpr int kMailValueChars = 254;
std::string RecipientKey(int n) { return "Address_" + std::to_string(n); }
}  // namespace

MAIL_SETTINGS ReadMailSettings(const std::string& path) {
    using platform::GetProfileString;
    MAIL_SETTINGS s;
    s.address = GetProfileString(path, "MAIL_USER_INFO", "Address", "", kMailValueChars);
    // The subject falls back to the default when the key is absent.
    s.subject = GetProfileString(path, "MAIL_SETTING", "Subject", kDefaultMailSubject, kMailValueChars);
    // Keys Address_1 to Address_10 fill recipients[0] to recipients[9].
    for (int n = 1; n <= kMailRecipients; ++n)
        s.recipients[n - 1] = GetProfileString(path, "MAIL_SEND_INFO", RecipientKey(n), "", kMailValueChars);
    return s;
}

std::string SaveMailSettings(const std::string& path, const MAIL_SETTINGS& s, const MailEncrypt& encrypt) {
    if (s.address.empty()) return "Mail Address is empty !";
    if (s.password.empty()) return "Password is empty !";
    std::string enciphered;
    // A missing encrypt function counts as a failed encryption.
    if (!encrypt || encrypt(s.password, enciphered) != 0) return "Failed to encrypt Password";
    if (s.subject.empty()) return "Subject is empty !";
    // At least one recipient is required; empty ones among them are still written as empty values.
    if (std::all_of(s.recipients.begin(), s.recipients.end(), [](const std::string& r) { return r.empty(); }))
        return "\"To\" Address is empty !";
    std::vector<std::array<std::string, 3>> keys = {{"MAIL_USER_INFO", "Address", s.address},
                                                    {"MAIL_USER_INFO", "Password", enciphered},
                                                    {"MAIL_SETTING", "Subject", s.subject}};
    // The writes run in key order and stop at the first failure, so keys written before it stay
    // saved.
    for (int n = 1; n <= kMailRecipients; ++n)
        keys.push_back({"MAIL_SEND_INFO", RecipientKey(n), s.recipients[n - 1]});
    // The dialog stays open with what the user typed, so OK can be pressed again once the file takes it.
    for (const auto& [section, key, value] : keys)
        if (!platform::WriteProfileString(path, section, key, value))
            return platform::FileNotWrittenText(path) + kMailNotSaved;
    // The empty string signals that every key was written.
    return "";
}
