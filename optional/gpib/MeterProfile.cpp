/*
 * Builds the command templates of one meter and fills them in. DefaultProfile gives the built-in
 * SCPI commands, ReadProfile lays a section of the options file over them, and Expand puts the
 * {func}, {n} and {ch} placeholders of one template in place before it is sent. ErrorCode takes
 * the number out of an error-queue answer.
 */
#include "optional/gpib/MeterProfile.h"

#include <charconv>

#include "platform/Profile.h"

namespace ktx {
namespace {

constexpr int kMaxCommand = 254;

// Replaces every occurrence. The search resumes after the inserted value, so a value that itself
// contains name is not expanded again.
void Replace(std::string& text, const std::string& name, const std::string& value) {
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
}

}  // namespace

METER_PROFILE DefaultProfile(int channels) {
    METER_PROFILE p{.channels = channels == 2 ? 2 : 1,
                    .open = "*RST;*CLS",
                    .clear = "*CLS",
                    .channel = "(@{n})",
                    .function = "CONF:{func}",
                    .range = "{func}:RANG:AUTO ON",
                    .read = "READ?",
                    .error = "SYST:ERR?"};
    if (p.channels == 2) {
        p.function = "CONF:{func} {ch}";
        p.range = "{func}:RANG:AUTO ON,{ch}";
        p.read = "READ? {ch}";
    }
    return p;
}

METER_PROFILE ReadProfile(const std::string& path, int n, bool twoChannelDefault) {
    const std::string key = std::to_string(n);
    const std::string section =
        platform::GetProfileString(path, "INSTRUMENTS", "PROFILE_" + key, "", kMaxCommand);
    // A count under INSTRUMENTS comes first. A 0 there means the profile section's CHANNELS is
    // read, and any result other than 1 or 2 falls back to twoChannelDefault.
    int channels = platform::GetProfileInt(path, "INSTRUMENTS", "CHANNELS_" + key, "0", 3, 10);
    if (channels == 0 && !section.empty())
        channels = platform::GetProfileInt(path, section, "CHANNELS", "0", 3, 10);
    if (channels != 1 && channels != 2) channels = twoChannelDefault ? 2 : 1;
    METER_PROFILE p = DefaultProfile(channels);
    if (section.empty()) return p;
    // Each key falls back to the field's current default, so a missing key keeps the built-in
    // command and a key present but empty clears it.
    auto take = [&](const char* name, std::string& field) {
        field = platform::GetProfileString(path, section, name, field, kMaxCommand);
    };
    take("OPEN", p.open);
    take("CLEAR", p.clear);
    take("CHANNEL", p.channel);
    take("FUNCTION", p.function);
    take("RANGE", p.range);
    take("READ", p.read);
    take("ERROR", p.error);
    return p;
}

// Example: channel list "(@{n})", pattern "READ? {ch}" and channel 1 give "READ? (@2)". A function
// outside 0..3 leaves {func} as it stands.
std::string Expand(const METER_PROFILE& profile, const std::string& pattern, int channel, int function) {
    std::string text = pattern;
    std::string list = profile.channel;
    Replace(list, "{n}", std::to_string(channel + 1));
    Replace(text, "{ch}", list);
    Replace(text, "{n}", std::to_string(channel + 1));
    if (function >= 0 && function < 4) Replace(text, "{func}", kScpiFunctions[function]);
    return text;
}

bool ErrorCode(const std::string& answer, int& code) {
    std::string_view text(answer);
    while (!text.empty() && (text.front() == ' ' || text.front() == '+')) text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), code);
    return ec == std::errc() && (end == text.data() + text.size() || *end == ',');
}

}  // namespace ktx
