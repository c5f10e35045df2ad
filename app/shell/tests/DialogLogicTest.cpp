// The rules of the settings dialogs and the preparation scan's progress, without widgets.
#include <gtest/gtest.h>

#include <cstring>

#include "app/shell/DialogLogic.h"
#include "app/shell/Preparation.h"
#include "definitions/XmlFile.h"
#include "platform/AppFolder.h"
#include "platform/Profile.h"
#include "platform/ScriptedUi.h"
#include "platform/TempFolder.h"

namespace {

TEST(GridHeightRules, RatioIsParsedBoundedAndFormattedInTheCLocale) {
    const std::pair<const char*, bool> texts[] = {
        {"1.5", true},  {"0.1", true},  {"5.0", true}, {" 2 ", true},  {"0", false},   {"-1", false},
        {"abc", false}, {"5.1", false}, {"", false},   {"1,5", false}, {"1.5x", false}};
    for (const auto& [text, ok] : texts) {
        // The ratio starts at 7.0 so that each rejected text can be seen to leave the output
        // variable untouched, not merely to return 0.
        float ratio = 7.0f;
        // ParseFontRatio returns 1 for an accepted text and 0 otherwise; the table shows
        // surrounding blanks are accepted, while a comma, trailing characters, zero, negatives and
        // anything above 5.0 are refused.
        EXPECT_EQ(ParseFontRatio(text, ratio), ok ? 1 : 0) << text;
        if (!ok) {
            EXPECT_EQ(ratio, 7.0f) << text;
        }
    }
    float ratio = 0;
    // 1.26 parses within range and FormatFontRatio rounds it to one decimal, so the dialog shows
    // and stores "1.3".
    ParseFontRatio("1.26", ratio);
    EXPECT_EQ(FormatFontRatio(ratio), "1.3");

    // Spinning moves by 0.1 and clamps at both ends: down from 0.1 stays 0.1, up from 5.0 stays
    // 5.0.
    EXPECT_EQ(FormatFontRatio(SpinFontRatio(0.1f, false)), "0.1");
    EXPECT_EQ(FormatFontRatio(SpinFontRatio(0.1f, true)), "0.2");
    EXPECT_EQ(FormatFontRatio(SpinFontRatio(1.0f, false)), "0.9");
    EXPECT_EQ(FormatFontRatio(SpinFontRatio(5.0f, true)), "5.0");
    float r = 0.1f;
    // Nine steps of 0.1 up from 0.1 must still format as "1.0", so float error that builds up over
    // repeated steps must not show in the text.
    for (int i = 0; i < 9; ++i) r = SpinFontRatio(r, true);
    EXPECT_EQ(FormatFontRatio(r), "1.0");
    EXPECT_EQ(FormatFontRatio(1.0f), "1.0");
}

TEST(PortDlgRules, StatusAndTypedNames) {
    // The count decides singular or plural, and zero boards keeps its own fixed sentence.
    EXPECT_EQ(PortStatusText(0), "No detect communication board.");
    EXPECT_EQ(PortStatusText(1), "Detected 1 communication board.");
    EXPECT_EQ(PortStatusText(3), "Detected 3 communication boards.");
    std::string port;
    // An empty name and a name not starting with COM are told apart, so the dialog can give each
    // its own message.
    EXPECT_EQ(CheckTypedPort("", port), TYPED_PORT_EMPTY);
    EXPECT_EQ(CheckTypedPort("USB1", port), TYPED_PORT_INVALID);
    EXPECT_EQ(CheckTypedPort("COM12", port), TYPED_PORT_OK);
    EXPECT_EQ(port, "COM12");
    // An accepted name is cut to 9 characters: "COMI2C1234567" comes back as "COMI2C123".
    EXPECT_EQ(CheckTypedPort("COMI2C1234567", port), TYPED_PORT_OK);
    EXPECT_EQ(port, "COMI2C123");  // read with at most 9 characters
}

TEST(ColorSettingRules, OnlyKnownColoursAreWritten) {
    platform::TempFolder folder;
    // The file starts with COLOR_ON=PINK, a colour the dialog does not offer, and COLOR_OFF=GREEN.
    const std::string ini = folder.Write("TVK_RAZA2.ini", "[BIT_COLOR]\nCOLOR_ON=PINK\nCOLOR_OFF=GREEN\n");
    // Only the dialog's six colours have an index, 0 to 5; black (0) is none of them and gives -1.
    EXPECT_EQ(ColorChoiceIndex(0x0000FF), 0);
    EXPECT_EQ(ColorChoiceIndex(0x00FFFF), 5);
    EXPECT_EQ(ColorChoiceIndex(0), -1);
    // PINK read as black: the dialog keeps black for ON and does not write that key.
    EXPECT_EQ(SaveBitColors(ini, {0x000000, 0xFF0000, 0xDCDCDC, 0xFFFFFF}), 1);
    // 15 is the size of the buffer the value is read into.
    EXPECT_EQ(platform::GetProfileString(ini, "BIT_COLOR", "COLOR_ON", "", 15), "PINK");
    EXPECT_EQ(platform::GetProfileString(ini, "BIT_COLOR", "COLOR_OFF", "", 15), "BLUE");
    EXPECT_EQ(platform::GetProfileString(ini, "BIT_COLOR", "COLOR_ERROR", "", 15), "GRAY");
    EXPECT_EQ(platform::GetProfileString(ini, "BIT_COLOR", "COLOR_RESERVED", "", 15), "WHITE");
}

TEST(InfoDlgRules, SubVersionZeroOrOneIsShownEmpty) {
    // Value-initialised, so every text field not copied in below reads as an empty string.
    ST_INFO info{};
    std::strcpy(info.Device, "GLX7-N");
    std::strcpy(info.Destination, "Tamber");
    std::strcpy(info.Customer, "KVR");
    std::strcpy(info.Model, "MXQ");
    std::strcpy(info.ver, "1.05");
    // Each pair is the stored sub version and the text the dialog should show for it; only "0" and
    // "1" map to an empty cell.
    const std::pair<const char*, const char*> subs[] = {{"0", ""}, {"1", ""}, {"1A", "1A"}, {"10", "10"}};
    for (const auto& [sub, shown] : subs) {
        std::strcpy(info.sub_ver, sub);
        const auto rows = CurrentInfoRows(info);
        // Six rows in fixed order: Device first, the version fifth and Sub Version last.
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
    // Reversing the text lets the test read back what was stored ("secret" becomes "terces");
    // returning 0 reports success.
    const MailEncrypt reverse = [](const std::string& plain, std::string& out) {
        out.assign(plain.rbegin(), plain.rend());
        return 0;
    };
    // A nonzero return is taken as a failed encryption.
    const MailEncrypt failing = [](const std::string&, std::string&) { return 1; };

    // With no file yet, the defaults give the standard subject and an empty address.
    MAIL_SETTINGS s = ReadMailSettings(ini);
    EXPECT_EQ(s.subject, "Abnormality occurrence in the TVK_RAZA2.");
    EXPECT_EQ(s.address, "");
    EXPECT_EQ(SaveMailSettings(ini, s, reverse), "Mail Address is empty !");
    s.address = "me@example.com";
    EXPECT_EQ(SaveMailSettings(ini, s, reverse), "Password is empty !");
    s.password = "secret";
    // Encryption is tried before the subject is checked, so its failure is reported even though
    // the subject is still valid.
    EXPECT_EQ(SaveMailSettings(ini, s, failing), "Failed to encrypt Password");
    s.subject.clear();
    EXPECT_EQ(SaveMailSettings(ini, s, reverse), "Subject is empty !");
    s.subject = "Alarm";
    EXPECT_EQ(SaveMailSettings(ini, s, reverse), "\"To\" Address is empty !");
    // Every refusal above happened before anything was written, so the file does not exist yet and
    // reads as empty.
    EXPECT_EQ(folder.Read("MailCtrl.ini"), "");  // nothing written by a refused OK

    // A single recipient anywhere in the list satisfies the "To" check; it does not have to be the
    // first.
    s.recipients[6] = "seven@example.com";
    EXPECT_EQ(SaveMailSettings(ini, s, reverse), "");
    EXPECT_EQ(platform::GetProfileString(ini, "MAIL_USER_INFO", "Password", "?", 254), "terces");
    const MAIL_SETTINGS back = ReadMailSettings(ini);
    EXPECT_EQ(back.address, "me@example.com");
    EXPECT_EQ(back.subject, "Alarm");
    for (int n = 0; n < kMailRecipients; ++n)
        EXPECT_EQ(back.recipients[n], n == 6 ? "seven@example.com" : "") << n;
    // The default "missing" would come back only if the key were absent, so empty recipients are
    // written as empty keys too.
    EXPECT_EQ(platform::GetProfileString(ini, "MAIL_SEND_INFO", "Address_1", "missing", 254), "");

    // A file that cannot be written (its folder is a file) is named, and the dialog stays open.
    const std::string nowhere = folder.Write("file", "") + "/MailCtrl.ini";
    // The message names the path it could not write and ends with kMailNotSaved.
    EXPECT_EQ(SaveMailSettings(nowhere, s, reverse),
              "File [" + nowhere + "] can't be written." + kMailNotSaved);
}

TEST(PreparationRules, PercentAndLabel) {
    // A total of zero gives 0 rather than dividing by zero.
    EXPECT_EQ(PreparationPercent(0, 0), 0);
    EXPECT_EQ(PreparationPercent(5, 0), 0);
    EXPECT_EQ(PreparationPercent(5, 10), 50);
    // Progress past the total is capped: 12 of 10 gives 100.
    EXPECT_EQ(PreparationPercent(12, 10), 100);

    platform::TempFolder folder;
    platform::SetAppFolder(folder.Path());
    // The object is created after the application folder is set and destroyed at the end of the
    // test.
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
    // The standard definition is counted apart from SbsBinNum, which stays 0 here.
    XmlFile.SbsBinEntries = 1;  // only the standard definition
    name(XmlFile.SbsBinList[0], "SBS_STD.bin");
    // Step 0 is the standard definition; from step 1 come the memory binaries, then the SBS CSV
    // files, then the memory CSV files, each labelled with its folder.
    const int sbs = 1;
    EXPECT_EQ(PreparationLabel(XmlFile, sbs), "memory\\m0.bin");
    EXPECT_EQ(PreparationLabel(XmlFile, sbs + 1), "memory\\m1.bin");
    EXPECT_EQ(PreparationLabel(XmlFile, sbs + 2), "sbs\\s.csv");
    EXPECT_EQ(PreparationLabel(XmlFile, sbs + 3), "memory\\m.csv");
    // A step past the last file has no label.
    EXPECT_EQ(PreparationLabel(XmlFile, sbs + 4), "");
    EXPECT_EQ(PreparationLabel(XmlFile, 0), "sbs\\SBS_STD.bin");
    DestroyXmlFileObject();
}

}  // namespace
