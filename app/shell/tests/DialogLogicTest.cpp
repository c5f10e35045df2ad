// The rules of the shared and settings dialogs, the clipboard operation and the preparation scan's
// progress, without widgets.
#include <gtest/gtest.h>

#include <cstring>

#include "app/shell/Clipboard.h"
#include "app/shell/DialogLogic.h"
#include "app/shell/Preparation.h"
#include "definitions/XmlFile.h"
#include "platform/AppFolder.h"
#include "platform/Profile.h"
#include "platform/ScriptedUi.h"
#include "platform/TempFolder.h"

namespace {

struct LimitCase {
    int unit, min, max;
    const char* text;
    int accepted;
};

TEST(LimitDlgRules, AcceptsOnlyCompleteNumbersWithinTheLimits) {
    const LimitCase cases[] = {
        {3, -20, 80, "25.5", 1},      {3, -20, 80, "80.1", 0},  {3, -20, 80, "", 1},
        {3, -20, 80, "-20", 1},       {3, -20, 80, "-20.5", 0}, {3, -20, 80, "80", 1},
        {3, -20, 80, ".5", 1},        {3, -20, 80, "1e1", 0},   {3, -20, 80, "25.5x", 0},
        {3, -20, 80, "abc", 0},       {3, -20, 80, "-", 0},     {3, -20, 80, "1.2.3", 0},
        {1, 0, 4200, "4200", 1},      {1, 0, 4200, "4201", 0},  {1, 0, 4200, "12abc", 0},
        {1, 0, 4200, "abc", 0},       {1, 0, 4200, "0", 1},     {1, 0, 4200, "-1", 0},
        {1, 0, 4200, "1.5", 0},       {1, 0, 4200, " 42 ", 1},  {1, 0, 4200, "+42", 1},
        {2, -5000, 5000, "-5000", 1}, {4, 0, 99, "099", 1},     {1, 0, 4200, "0000000001", 0},
        {9, 0, 100, "5", 0},          {0, 0, 100, "5", 0},      {9, 0, 100, "", 1},
        {2, 0, 10, "99999999999", 0},
    };
    for (const LimitCase& c : cases) {
        const ST_LIMIT_PARAM param{nullptr, c.max, c.min, c.unit};
        EXPECT_EQ(CheckLimitValue(param, c.text), c.accepted)
            << "unit " << c.unit << " [" << c.min << ", " << c.max << "] \"" << c.text << "\"";
    }
}

TEST(LimitDlgRules, RangeTextUnitsAndStoredValue) {
    char buffer[10] = "xxxxxxxxx";
    const ST_LIMIT_PARAM mv{buffer, 4200, 0, 1};
    EXPECT_EQ(LimitRangeText(mv), "Input range is\r\n  0-4200[mV]");
    EXPECT_EQ(LimitRangeText({buffer, 80, -20, 3}), "Input range is\r\n  -20-80[degC]");
    const std::pair<int, const char*> units[] = {{1, "[mV]"}, {2, "[mA]"},  {3, "[degC]"},
                                                 {4, "[mV]"}, {0, "[???]"}, {9, "[???]"}};
    for (const auto& [unit, text] : units) EXPECT_STREQ(LimitUnitText(unit), text);
    StoreLimitValue(mv, "4200");
    EXPECT_STREQ(buffer, "4200");
    StoreLimitValue(mv, "");
    EXPECT_STREQ(buffer, "");
    StoreLimitValue(mv, "123456789012");
    EXPECT_STREQ(buffer, "123456789");
}

TEST(ClipboardCtrl, CopyPasteCut) {
    platform::ScriptedUi ui;
    char field[512] = "";
    EXPECT_EQ(ClipBpardCtrl(CLIPBOARD_PASTE, field), 0);  // nothing on the clipboard
    EXPECT_STREQ(field, "");

    char empty[1] = "";
    EXPECT_EQ(ClipBpardCtrl(CLIPBOARD_COPY, empty), 1);
    EXPECT_EQ(ui.ClipboardText(), "");

    const std::string longText(2000, 'A');
    ui.SetClipboardText(longText);
    std::memset(field, 'z', sizeof field);
    EXPECT_EQ(ClipBpardCtrl(CLIPBOARD_PASTE, field), 1);
    EXPECT_EQ(std::strlen(field), 511u);
    EXPECT_EQ(std::string(field), longText.substr(0, 511));

    char value[] = "0x1234";
    EXPECT_EQ(ClipBpardCtrl(CLIPBOARD_CUT, value), 1);
    EXPECT_EQ(ui.ClipboardText(), "0x1234");
    EXPECT_EQ(ClipBpardCtrl(3, value), 0);
    EXPECT_EQ(ClipBpardCtrl(CLIPBOARD_COPY, nullptr), 0);
}

TEST(GridHeightRules, RatioIsParsedBoundedAndFormattedInTheCLocale) {
    const std::pair<const char*, bool> texts[] = {
        {"1.5", true},  {"0.1", true},  {"5.0", true}, {" 2 ", true},  {"0", false},   {"-1", false},
        {"abc", false}, {"5.1", false}, {"", false},   {"1,5", false}, {"1.5x", false}};
    for (const auto& [text, ok] : texts) {
        float ratio = 7.0f;
        EXPECT_EQ(ParseFontRatio(text, ratio), ok ? 1 : 0) << text;
        if (!ok) {
            EXPECT_EQ(ratio, 7.0f) << text;
        }
    }
    float ratio = 0;
    ParseFontRatio("1.26", ratio);
    EXPECT_EQ(FormatFontRatio(ratio), "1.3");

    EXPECT_EQ(FormatFontRatio(SpinFontRatio(0.1f, false)), "0.1");
    EXPECT_EQ(FormatFontRatio(SpinFontRatio(0.1f, true)), "0.2");
    EXPECT_EQ(FormatFontRatio(SpinFontRatio(1.0f, false)), "0.9");
    EXPECT_EQ(FormatFontRatio(SpinFontRatio(5.0f, true)), "5.0");
    float r = 0.1f;
    for (int i = 0; i < 9; ++i) r = SpinFontRatio(r, true);
    EXPECT_EQ(FormatFontRatio(r), "1.0");
    EXPECT_EQ(FormatFontRatio(1.0f), "1.0");
}

TEST(PortDlgRules, StatusAndTypedNames) {
    EXPECT_EQ(PortStatusText(0), "No detect communication board.");
    EXPECT_EQ(PortStatusText(1), "Detected 1 communication board.");
    EXPECT_EQ(PortStatusText(3), "Detected 3 communication boards.");
    std::string port;
    EXPECT_EQ(CheckTypedPort("", port), TYPED_PORT_EMPTY);
    EXPECT_EQ(CheckTypedPort("USB1", port), TYPED_PORT_INVALID);
    EXPECT_EQ(CheckTypedPort("COM12", port), TYPED_PORT_OK);
    EXPECT_EQ(port, "COM12");
    EXPECT_EQ(CheckTypedPort("COMI2C1234567", port), TYPED_PORT_OK);
    EXPECT_EQ(port, "COMI2C123");  // read with at most 9 characters
}

TEST(ColorSettingRules, OnlyKnownColoursAreWritten) {
    platform::TempFolder folder;
    const std::string ini = folder.Write("TVK_RAZA2.ini", "[BIT_COLOR]\nCOLOR_ON=PINK\nCOLOR_OFF=GREEN\n");
    EXPECT_EQ(ColorChoiceIndex(0x0000FF), 0);
    EXPECT_EQ(ColorChoiceIndex(0x00FFFF), 5);
    EXPECT_EQ(ColorChoiceIndex(0), -1);
    // PINK read as black: the dialog keeps black for ON and does not write that key.
    EXPECT_EQ(SaveBitColors(ini, {0x000000, 0xFF0000, 0xDCDCDC, 0xFFFFFF}), 1);
    EXPECT_EQ(platform::GetProfileString(ini, "BIT_COLOR", "COLOR_ON", "", 15), "PINK");
    EXPECT_EQ(platform::GetProfileString(ini, "BIT_COLOR", "COLOR_OFF", "", 15), "BLUE");
    EXPECT_EQ(platform::GetProfileString(ini, "BIT_COLOR", "COLOR_ERROR", "", 15), "GRAY");
    EXPECT_EQ(platform::GetProfileString(ini, "BIT_COLOR", "COLOR_RESERVED", "", 15), "WHITE");
}

TEST(InfoDlgRules, SubVersionZeroOrOneIsShownEmpty) {
    ST_INFO info{};
    std::strcpy(info.Device, "GLX7-N");
    std::strcpy(info.Destination, "Tamber");
    std::strcpy(info.Customer, "KVR");
    std::strcpy(info.Model, "MXQ");
    std::strcpy(info.ver, "1.05");
    const std::pair<const char*, const char*> subs[] = {{"0", ""}, {"1", ""}, {"1A", "1A"}, {"10", "10"}};
    for (const auto& [sub, shown] : subs) {
        std::strcpy(info.sub_ver, sub);
        const auto rows = CurrentInfoRows(info);
        ASSERT_EQ(rows.size(), 6u);
        EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"Device", "GLX7-N"}));
        EXPECT_EQ(rows[4].second, "1.05");
        EXPECT_EQ(rows[5].first, "Sub Version");
        EXPECT_EQ(rows[5].second, shown);
    }
}

TEST(MailSettingRules, ChecksInOrderAndWritesEverything) {
    platform::TempFolder folder;
    const std::string ini = folder.PathOf("MailCtrl.ini");
    const MailEncrypt reverse = [](const std::string& plain, std::string& out) {
        out.assign(plain.rbegin(), plain.rend());
        return 0;
    };
    const MailEncrypt failing = [](const std::string&, std::string&) { return 1; };

    MAIL_SETTINGS s = ReadMailSettings(ini);
    EXPECT_EQ(s.subject, "Abnormality occurrence in the TVK_RAZA2.");
    EXPECT_EQ(s.address, "");
    EXPECT_EQ(SaveMailSettings(ini, s, reverse), "Mail Address is empty !");
    s.address = "me@example.com";
    EXPECT_EQ(SaveMailSettings(ini, s, reverse), "Password is empty !");
    s.password = "secret";
    EXPECT_EQ(SaveMailSettings(ini, s, failing), "Failed to encrypt Password");
    s.subject.clear();
    EXPECT_EQ(SaveMailSettings(ini, s, reverse), "Subject is empty !");
    s.subject = "Alarm";
    EXPECT_EQ(SaveMailSettings(ini, s, reverse), "\"To\" Address is empty !");
    EXPECT_EQ(folder.Read("MailCtrl.ini"), "");  // nothing written by a refused OK

    s.recipients[6] = "seven@example.com";
    EXPECT_EQ(SaveMailSettings(ini, s, reverse), "");
    EXPECT_EQ(platform::GetProfileString(ini, "MAIL_USER_INFO", "Password", "?", 254), "terces");
    const MAIL_SETTINGS back = ReadMailSettings(ini);
    EXPECT_EQ(back.address, "me@example.com");
    EXPECT_EQ(back.subject, "Alarm");
    for (int n = 0; n < kMailRecipients; ++n)
        EXPECT_EQ(back.recipients[n], n == 6 ? "seven@example.com" : "") << n;
    EXPECT_EQ(platform::GetProfileString(ini, "MAIL_SEND_INFO", "Address_1", "missing", 254), "");
}

TEST(PreparationRules, PercentAndLabel) {
    EXPECT_EQ(PreparationPercent(0, 0), 0);
    EXPECT_EQ(PreparationPercent(5, 0), 0);
    EXPECT_EQ(PreparationPercent(5, 10), 50);
    EXPECT_EQ(PreparationPercent(12, 10), 100);

    platform::TempFolder folder;
    platform::SetAppFolder(folder.Path());
    CreateXmlFileObject();
    auto name = [](char(&slot)[XML_FILE_NAME_LEN], const char* text) { std::strcpy(slot, text); };
    XmlFile.SbsBinNum = 0;
    XmlFile.MemBinNum = 2;
    XmlFile.SbsCsvNum = 1;
    XmlFile.MemCsvNum = 1;
    name(XmlFile.MemBinList[0], "m0.bin");
    name(XmlFile.MemBinList[1], "m1.bin");
    name(XmlFile.SbsCsvList[0], "s.csv");
    name(XmlFile.MemCsvList[0], "m.csv");
    XmlFile.SbsBinEntries = 1;  // only the standard definition
    name(XmlFile.SbsBinList[0], "SBS_STD.bin");
    const int sbs = 1;
    EXPECT_EQ(PreparationLabel(XmlFile, sbs), "memory\\m0.bin");
    EXPECT_EQ(PreparationLabel(XmlFile, sbs + 1), "memory\\m1.bin");
    EXPECT_EQ(PreparationLabel(XmlFile, sbs + 2), "sbs\\s.csv");
    EXPECT_EQ(PreparationLabel(XmlFile, sbs + 3), "memory\\m.csv");
    EXPECT_EQ(PreparationLabel(XmlFile, sbs + 4), "");
    EXPECT_EQ(PreparationLabel(XmlFile, 0), "sbs\\SBS_STD.bin");
    DestroyXmlFileObject();
}

}  // namespace
