// The option files as the tool reads them: the input is written as TVK_RAZA2.ini, zelt2.ini and
// MailCtrl.ini of the application folder (their sections differ, so one text serves all three), the
// application object is built and reads its start options as the shell does, and the mail settings are
// read. Then the profile rules themselves: every key a section lists reads as present, and a write changes
// that one value and nothing else.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/TVK_RAZA2App.h"
#include "app/shell/DialogLogic.h"
#include "app/shell/ShellModel.h"
#include "fuzz/FuzzWorld.h"
#include "platform/Profile.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void CheckAppOptions(const CTVK_RAZA2App& app) {
    Check(app.smbusAddress > 0 && app.smbusAddress <= 0xFF);
    Check(app.waitAfterEscape >= 0 && app.waitAfterEscape <= 9999);
    Check(std::isfinite(app.fontRatio) && app.fontRatio >= 0.1f);
    Check(app.fontName.size() <= 14);
    Check(app.consoleRecordCount >= 0 && app.consoleRecordCount <= 999);
    Check(app.consoleRecords.size() == size_t(app.consoleRecordCount));
    Check(app.aardvark == 0 || app.aardvark == 1);
    Check(app.autoEscape == 0 || app.autoEscape == 1);
    Check(app.easyCalib == 0 || app.easyCalib == 1);
}

// The sections the tool reads, and the first one the text names (whatever it is).
std::vector<std::string> Sections(std::string_view text) {
    std::vector<std::string> sections = {"COMMON",       "OPTIONS",       "BIT_COLOR", "FRAME",
                                         "SELECT",       "UNSEAL",        "serial",    "MAIL_USER_INFO",
                                         "MAIL_SETTING", "MAIL_SEND_INFO"};
    const size_t open = text.find('[');
    const size_t close = text.find(']', open);
    if (open != std::string_view::npos && close != std::string_view::npos) {
        std::string_view name = text.substr(open + 1, close - open - 1);
        const auto blank = [](char c) {
            return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
        };
        while (!name.empty() && blank(name.front())) name.remove_prefix(1);
        while (!name.empty() && blank(name.back())) name.remove_suffix(1);
        sections.emplace_back(name);
    }
    return sections;
}

bool Plain(const std::string& name) { return name.find_first_of("\r\n") == std::string::npos; }

using Values = std::map<std::pair<std::string, std::string>, std::string>;

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// The value of a listed key; a key reads as present when two different defaults do not both come back
// (any text, a default's included, is a value a file may hold).
std::string ReadPresent(const std::string& path, const std::string& section, const std::string& key) {
    const std::string first = platform::GetProfileString(path, section, key, "\x01", 4096);
    const std::string second = platform::GetProfileString(path, section, key, "\x02", 4096);
    Check(!(first == "\x01" && second == "\x02"));
    return first;
}

// Every listed key of every section with its value; names lower-cased and trimmed as the rules match them.
Values ReadAll(const std::string& path, const std::vector<std::string>& sections) {
    Values values;
    for (const std::string& section : sections)
        for (const std::string& key : platform::GetProfileKeys(path, section))
            values[{Lower(section), Lower(key)}] = ReadPresent(path, section, key);
    return values;
}

// A key name the section does not hold yet (names match without case).
std::string NewKeyName(const std::vector<std::string>& keys) {
    std::string name = "FUZZ_NEW_KEY";
    const auto held = [&keys](const std::string& candidate) {
        for (const std::string& key : keys)
            if (Lower(key) == Lower(candidate)) return true;
        return false;
    };
    for (int n = 1; held(name); ++n) name = "FUZZ_NEW_KEY" + std::to_string(n);
    return name;
}

void CheckProfileRules(const std::string& path, std::string_view text) {
    std::vector<std::string> sections = Sections(text);
    const Values before = ReadAll(path, sections);
    // Change the first key of the first section that has one, then add a key to it: every other value
    // stays as it was.
    for (const std::string& section : sections) {
        const std::vector<std::string> keys = platform::GetProfileKeys(path, section);
        if (keys.empty() || !Plain(section) || !Plain(keys.front())) continue;
        if (!platform::WriteProfileString(path, section, keys.front(), "fuzz value")) return;
        Check(platform::GetProfileString(path, section, keys.front(), "", 4096) == "fuzz value");
        const std::string newKey = NewKeyName(keys);
        if (!platform::WriteProfileString(path, section, newKey, "1")) return;
        Check(platform::GetProfileString(path, section, newKey, "", 4096) == "1");
        const Values after = ReadAll(path, sections);
        const std::string changedSection = Lower(section), changedKey = Lower(keys.front());
        for (const auto& [name, value] : before) {
            const auto it = after.find(name);
            Check(it != after.end());
            if (name.second == changedKey && (name.first == changedSection)) continue;
            Check(it->second == value);
        }
        return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::World& world = fuzzing::Quiet();
    const std::string text(fuzzing::Text(data, size));
    for (const char* name : {kIniFileName, kLegacyIniFileName, kMailIniName}) world.folder.Write(name, text);

    CTVK_RAZA2App& app = CreateTheApp();
    app.ReadStartOptions();
    CheckAppOptions(app);
    const int easy = ReadEasyFlashUpdate(app.iniPath);
    Check(easy == 0 || easy == 1);
    const MAIL_SETTINGS mail = ReadMailSettings(world.folder.PathOf(kMailIniName));
    Check(mail.address.size() <= 254 && mail.subject.size() <= 254);
    for (const std::string& r : mail.recipients) Check(r.size() <= 254);
    DestroyTheApp();

    CheckProfileRules(world.folder.PathOf(kIniFileName), text);
    return 0;
}
