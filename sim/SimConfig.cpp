/*
 * Reads the simulator option file into SimOptions. A Reader bound to one section suffix fetches
 * each key, parses it and either stores it or records a problem line, in which case the default
 * stays. ReadGauge runs the identity, firmware, area and file readers in that order. Identity
 * comes first because ApplyDestinationDefaults sets the destination command codes that later keys
 * may override, and the default target device and manufacturer names depend on it. The GaugeConfig
 * methods here turn table indices into names, version texts, the version block and the
 * configuration key.
 */
#include "sim/SimConfig.h"

#include <charconv>
#include <cstdio>

#include "platform/AppFolder.h"
#include "platform/Profile.h"
#include "sim/SimGauge.h"
#include "sim/VersionTables.h"

namespace sim {

namespace {

// Passed as the lookup default, so a returned value equal to it means the key is absent rather
// than set to empty text.
constexpr const char* kMissing = "\x01";
// The three bounds are inclusive last addresses, used as range limits for the MEMORY keys.
constexpr long kCodeFlashEnd = kCodeFlashSize - 1;
constexpr long kDataFlashFirst = kDataFlashStart;
constexpr long kDataFlashEnd = kDataFlashStart + kDataFlashSize - 1;
// At most this many characters are read from a key.
constexpr int kMaxChars = 255;

// Only spaces and tabs are stripped; text made only of them gives "".
std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    const size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Whole text as a number: decimal, or hexadecimal with "0x" (or with hex = true).
bool ParseNumber(const std::string& text, long& value, bool hex = false) {
    // A "0x" prefix switches to base 16 only when digits follow it; "0x" alone stays base 10 and
    // fails. With hex = true, "1A" gives 26.
    std::string t = Trim(text);
    int base = hex ? 16 : 10;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        t = t.substr(2);
        base = 16;
    }
    if (t.empty()) return false;
    auto [p, err] = std::from_chars(t.data(), t.data() + t.size(), value, base);
    // The whole text must be consumed, so "12a" fails in base 10. from_chars accepts a leading
    // minus for long, so "-1" parses to -1.
    return err == std::errc() && p == t.data() + t.size();
}

// "20,16,22": the black box's lifetime packet sizes.
bool ParseGroups(const std::string& text, std::vector<int>& groups, long most = 62) {
    std::vector<int> parsed;
    size_t start = 0;
    // The bound start <= size makes a trailing comma or empty text yield an empty piece, which
    // fails. For "20,16,22" the pieces are 20, 16 and 22, after which start becomes 9 and the loop
    // ends.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        long v = 0;
        // The check runs before each push, so a 256th value fails; groups is replaced only when
        // every piece is valid.
        if (!ParseNumber(text.substr(start, comma - start), v) || v < 1 || v > most || parsed.size() == 255)
            return false;
        parsed.push_back(static_cast<int>(v));
        start = comma + 1;
    }
    groups = parsed;
    return true;
}

// Reads one port's gauge: sections GAUGE, MEMORY and FLASH_VALUES, each with the port's suffix
// ("_COM2") for every port but the first.
class Reader {
  public:
    Reader(const std::string& path, SimOptions& options, std::string suffix = "")
        : path_(path), options_(options), suffix_(std::move(suffix)) {}

    // The raw value, or nothing when the key is missing.
    bool Get(const char* section, const char* key, std::string& value) {
        // The suffix is appended to the section, so "GAUGE" on port COM2 reads section
        // "GAUGE_COM2".
        const std::string raw =
            platform::GetProfileString(path_, section + suffix_, key, kMissing, kMaxChars);
        if (raw == kMissing) return false;
        value = Trim(raw);
        return true;
    }
    void Problem(const char* key, const std::string& value, const char* expected) {
        // A suffix "_COM2" gives a problem prefix of "[COM2] ", and the first port's problems get
        // none.
        const std::string where = suffix_.empty() ? "" : "[" + suffix_.substr(1) + "] ";
        options_.problems.push_back(where + key + "=" + value + ": " + expected);
    }
    template <class T>
    void Number(const char* section, const char* key, T& out, long lo, long hi, bool hex = false) {
        std::string text;
        if (!Get(section, key, text)) return;
        long v = 0;
        if (ParseNumber(text, v, hex) && v >= lo && v <= hi) {
            out = static_cast<T>(v);
        } else {
            char expected[64];
            std::snprintf(expected, sizeof expected, "a number from %ld to %ld", lo, hi);
            Problem(key, text, expected);
        }
    }
    void Flag(const char* section, const char* key, bool& out) {
        // The flag is seeded with its current value, so a missing or bad key keeps the default.
        int v = out ? 1 : 0;
        Number(section, key, v, 0, 1);
        out = v != 0;
    }
    // A table entry by name (first match) or by index.
    void Entry(const char* key, std::span<const char* const> names, int count, int& out) {
        std::string text;
        if (!Get("GAUGE", key, text)) return;
        // Only the first count names are searched. A name match is tried before the text is read
        // as an index.
        long v = IndexOf(names.first(static_cast<size_t>(count)), text);
        if (v >= 0 || (ParseNumber(text, v) && v >= 0 && v < count))
            out = static_cast<int>(v);
        else
            Problem(key, text, "a name of the version-block table or its index");
    }

  private:
    std::string path_;
    SimOptions& options_;
    std::string suffix_;
};

// Blanks are dropped first, so "76 0A" gives {0x76, 0x0A}. An odd digit count or more than 64
// digits (32 bytes) fails, and out is replaced only on success.
bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& out) {
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != '\t') digits += c;
    if (digits.size() % 2 != 0 || digits.size() > 64) return false;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < digits.size(); i += 2) {
        long v = 0;
        if (!ParseNumber(digits.substr(i, 2), v, true)) return false;
        bytes.push_back(static_cast<uint8_t>(v));
    }
    out = bytes;
    return true;
}

}  // namespace

std::string GaugeConfig::DeviceName() const {
    // An extended device whose extended index lies outside its table falls through and gives "".
    if (deviceIndex == kExtendedDevice && extDeviceIndex >= 0 &&
        extDeviceIndex < static_cast<int>(ExtendedDeviceNames().size()))
        return ExtendedDeviceNames()[static_cast<size_t>(extDeviceIndex)];
    if (deviceIndex >= 0 && deviceIndex < kExtendedDevice)
        return DeviceNames()[static_cast<size_t>(deviceIndex)];
    return "";
}

std::string GaugeConfig::PackMakerName() const {
    const auto names = PackMakerNames();
    return packMakerIndex >= 0 && packMakerIndex < static_cast<int>(names.size())
               ? names[static_cast<size_t>(packMakerIndex)]
               : "";
}

std::string GaugeConfig::PcModelName() const {
    const auto names = PcModelNames();
    return pcModelIndex >= 0 && pcModelIndex < static_cast<int>(names.size())
               ? names[static_cast<size_t>(pcModelIndex)]
               : "";
}

std::string GaugeConfig::VersionText() const {
    char text[16];
    // Major 1 and minor 5 give "1.05"; major 0x1A gives "1A.05".
    std::snprintf(text, sizeof text, "%X.%02X", versionMajor, versionMinor);
    return text;
}

std::string GaugeConfig::SubVersionText() const {
    char text[16] = "";
    // The width follows the highest non-zero nibble group, so there are no leading zeros: 0x1A
    // gives "1A", 0x123 gives "123", 0x1234 gives "1234", and 0 gives "".
    if (subVersion & 0xF000)
        std::snprintf(text, sizeof text, "%04X", subVersion);
    else if (subVersion & 0x0F00)
        std::snprintf(text, sizeof text, "%03X", subVersion);
    else if (subVersion != 0)
        std::snprintf(text, sizeof text, "%X", subVersion);
    return text;
}

std::vector<uint8_t> GaugeConfig::VersionBlock() const {
    const bool extended = deviceIndex == kExtendedDevice;
    // Byte 3 packs the maker into the high nibble and the device into the low one. The defaults
    // (maker 1, device 6) give 0x16, and subversion 0x1A gives bytes 0x1A, 0xFF.
    return {
        versionMinor,
        versionMajor,
        static_cast<uint8_t>(pcModelIndex),
        static_cast<uint8_t>((packMakerIndex & 0x0F) << 4 | (deviceIndex & 0x0F)),
        static_cast<uint8_t>(subVersion & 0xFF),
        static_cast<uint8_t>(subVersion <= 0xFF ? 0xFF : subVersion >> 8),  // 0xFF: byte 4 alone
        static_cast<uint8_t>(extended ? extDeviceIndex : 0xFF),
    };
}

// The offsets are relative to the Fixed area's start.
std::vector<FlashValue> DefaultFlashValues() {
    return {
        {.key = "SERIES_CELLS", .command = 0x5C, .offset = 0x08, .bytes = 1},  // SeriesCellCount
        {.key = "DESIGN_CAPACITY", .command = 0x18, .offset = 0x0A, .bytes = 2},
        {.key = "DESIGN_VOLTAGE", .command = 0x19, .offset = 0x0C, .bytes = 2},
        {.key = "SPECIFICATION_INFO", .command = 0x1A, .offset = 0x2D, .bytes = 2},
        {.key = "MANUFACTURE_DATE", .command = 0x1B, .offset = 0x2F, .bytes = 2, .yearBase = 2000},
        {.key = "SERIAL_NUMBER", .command = 0x1C, .offset = 0x31, .bytes = 2},
    };
}

// Overwrites the four codes, fixedStart and alertBlocks unconditionally; keys read after this call
// can still override them.
void GaugeConfig::ApplyDestinationDefaults() {
    const std::string model = PcModelName();
    extraFuncCmd = model == "JOT" ? 0x60 : 0x40;
    operationStatusCmd = model == "JOT" ? 0x61 : 0x41;
    pfCmd = model == "Tamber" ? 0x51 : 0x52;
    fixedStart = model == "Nolt" ? 0x1E000 : 0xD800;
    alertBlocks = model == "Nolt";
}

std::string GaugeConfig::ConfigurationKey() const {
    std::string key = DeviceName() + "_" + PackMakerName() + "_" + PcModelName() + "_" +
                      ModelGroup(pcModelIndex) + "_" + VersionText();
    // Subversion 0x1A appends "_1A" after the version text.
    if (subVersion != 0) key += "_" + SubVersionText();
    return key;
}

namespace {

void ReadIdentity(Reader& r, GaugeConfig& g) {
    std::string text;
    if (r.Get("GAUGE", "DEVICE", text)) {
        long v = -1;
        // The lookup order is plain names, then extended names, then a plain index; an extended
        // device can be given only by name.
        const int plain = IndexOf(DeviceNames().first(kExtendedDevice), text);
        const int extended = IndexOf(ExtendedDeviceNames(), text);
        if (plain >= 0) {
            g.deviceIndex = plain;
        } else if (extended >= 0) {
            g.deviceIndex = kExtendedDevice;
            g.extDeviceIndex = extended;
        } else if (ParseNumber(text, v) && v >= 0 && v < kExtendedDevice) {
            g.deviceIndex = static_cast<int>(v);
        } else {
            r.Problem("DEVICE", text, "a device name of the version-block tables or an index 0..14");
        }
    }
    r.Entry("PACK_MAKER", PackMakerNames(), static_cast<int>(PackMakerNames().size()), g.packMakerIndex);
    r.Entry("PC_MODEL", PcModelNames(), static_cast<int>(PcModelNames().size()), g.pcModelIndex);
    if (r.Get("GAUGE", "VERSION", text)) {
        const size_t dot = text.find('.');
        long major = -1, minor = -1;
        // Both halves are hexadecimal, so "1.05" and "1.5" both give minor 5, and each must fit in
        // a byte.
        if (dot != std::string::npos && ParseNumber(text.substr(0, dot), major, true) &&
            ParseNumber(text.substr(dot + 1), minor, true) && major >= 0 && major <= 0xFF && minor >= 0 &&
            minor <= 0xFF) {
            g.versionMajor = static_cast<uint8_t>(major);
            g.versionMinor = static_cast<uint8_t>(minor);
        } else {
            r.Problem("VERSION", text, "\"major.minor\" in hexadecimal, e.g. 1.05");
        }
    }
    // Runs last in identity, after the PC model is known.
    g.ApplyDestinationDefaults();
}

void ReadFirmware(Reader& r, GaugeConfig& g) {
    std::string text;
    // Read as hexadecimal even without "0x".
    r.Number("GAUGE", "SUB_VERSION", g.subVersion, 0, 0xFEFF, true);
    r.Number("GAUGE", "SMBUS_ADDRESS", g.smbusAddress, 0, 0xFE);
    // Bit 0 is cleared, so 0x17 becomes 0x16.
    g.smbusAddress &= 0xFE;
    r.Number("GAUGE", "OPERATION_STATUS_CMD", g.operationStatusCmd, 0, 0xFF);
    r.Number("GAUGE", "OPERATION_STATUS", g.operationStatus, 0, 0xFFFF);
    r.Number("GAUGE", "SEAL_CMD", g.sealCmd, 0, 0xFF);
    r.Number("GAUGE", "UNSEAL_KEY1", g.unsealKey1, 0, 0xFFFF);
    r.Number("GAUGE", "UNSEAL_KEY2", g.unsealKey2, 0, 0xFFFF);
    r.Flag("GAUGE", "SEALED", g.sealed);
    r.Flag("GAUGE", "DUAL_BANK", g.dualBank);
    r.Number("GAUGE", "ACTIVE_BANK", g.activeBank, 0, 1);
    r.Number("GAUGE", "BOOT_VERSION", g.bootVersion, 0, 0xFFFF);
    if (r.Get("GAUGE", "DEVICE_INFO", text) && !ParseHexBytes(text, g.deviceInfo))
        r.Problem("DEVICE_INFO", text, "hexadecimal bytes, at most 32");
    if (r.Get("GAUGE", "BB_GROUPS", text) && !ParseGroups(text, g.blackBoxGroups))
        r.Problem("BB_GROUPS", text, "byte counts from 1 to 62 separated by commas, at most 255");
    // The limit is 255 * 29 = 7395 bytes per table.
    if (r.Get("GAUGE", "SENTRY_TABLES", text) && !ParseGroups(text, g.sentryTables, 255 * 29))
        r.Problem("SENTRY_TABLES", text, "byte counts from 1 to 7395 separated by commas, at most 255");
    // Taken from the identity just read, so this must run after ReadIdentity.
    g.targetDevice = g.DeviceName();
    if (r.Get("GAUGE", "TARGET_DEVICE", text)) g.targetDevice = text.substr(0, 32);
    // A maker index with no name gives "Pack".
    g.manufacturerName = g.PackMakerName().empty() ? "Pack" : g.PackMakerName();
    if (r.Get("GAUGE", "MANUFACTURER_NAME", text)) g.manufacturerName = text.substr(0, 32);
    if (r.Get("GAUGE", "DEVICE_CHEMISTRY", text)) g.deviceChemistry = text.substr(0, 32);
    r.Number("GAUGE", "ERASE_BLOCK_MS", g.eraseBlockMs, 0, 10000);
    r.Number("GAUGE", "EXTRA_FUNC_CMD", g.extraFuncCmd, 0, 0xFF);
    r.Number("GAUGE", "PF_CMD", g.pfCmd, 0, 0xFF);
    r.Number("GAUGE", "PF_STATUS", g.pfStatus, 0, 0xFFFFFFFFL);
    r.Number("GAUGE", "SAFETY_STATUS", g.safetyStatus, 0, 0xFFFFFFFFL);
    r.Number("GAUGE", "GAUGE_ALERT", g.gaugeAlert, 0, 0xFFFFFFFFL);
    r.Flag("GAUGE", "ALERT_BLOCKS", g.alertBlocks);
    r.Flag("GAUGE", "CURRENT_UNIT_10MA", g.current10mA);
}

void ReadAreas(Reader& r, GaugeConfig& g) {
    // Areas inside the flash: code flash for Fixed, data flash for the others.
    r.Number("MEMORY", "FIXED_START", g.fixedStart, 0, kCodeFlashEnd);
    r.Number("MEMORY", "FLEXIBLE_START", g.flexibleStart, kDataFlashFirst, kDataFlashEnd);
    r.Number("MEMORY", "FLEXIBLE_SIZE", g.flexibleSize, 2, kDataFlashEnd - kDataFlashFirst + 1);
    r.Number("MEMORY", "FLEXIBLE_INDEX_SIZE", g.flexibleIndexSize, 1, 0x100);
    r.Number("MEMORY", "FLEXIBLE_RECORD_SIZE", g.flexibleRecordSize, 1, 0x800);
    r.Number("MEMORY", "OWN_START", g.ownStart, kDataFlashFirst, kDataFlashEnd);
    // Only the offset is configurable; the command and size stay built in, and -1 makes the value
    // always built in.
    for (FlashValue& v : g.flashValues) r.Number("FLASH_VALUES", v.key, v.offset, -1, 0xFFFF);
}

// Files named relative to the application folder.
void ReadFiles(Reader& r, GaugeConfig& g, const std::string& appFolder, const std::string& defaultState) {
    const auto inFolder = [&](const std::string& name) {
        // An empty name stays empty and a name starting with '/' is kept as given; anything else
        // is joined to appFolder.
        return name.empty() || name[0] == '/' ? name : platform::JoinPath(appFolder, name);
    };
    std::string state = defaultState;
    // A missing key keeps the port's default state file, while a key set to empty text leaves the
    // path empty.
    r.Get("GAUGE", "STATE_FILE", state);
    g.stateFile = inFolder(state);
    std::string image;
    r.Get("GAUGE", "INITIAL_IMAGE", image);
    g.initialImage = inFolder(image);
}

// The order matters: identity sets the destination defaults that firmware keys override and the
// names firmware defaults use.
GaugeConfig ReadGauge(Reader& r, const std::string& appFolder, const std::string& defaultState) {
    GaugeConfig g;
    ReadIdentity(r, g);
    ReadFirmware(r, g);
    ReadAreas(r, g);
    ReadFiles(r, g, appFolder, defaultState);
    return g;
}

}  // namespace

std::string StateFileOf(const std::string& port) {
    // "COM3" gives "TVK_RAZA2_sim_COM3.state".
    return port == kFirstPort ? kDefaultStateFile : std::string("TVK_RAZA2_sim_") + port + ".state";
}

SimOptions LoadSimOptions(const std::string& iniPath, const std::string& appFolder) {
    SimOptions o;
    Reader board(iniPath, o);
    board.Flag("BOARD", "SIMULATED", o.simulated);
    board.Number("BOARD", "CLOCK_KHZ", o.clockKHz, 10, 1000);
    // The first port's gauge is stored twice, as o.gauge and as ports[0].
    o.gauge = ReadGauge(board, appFolder, StateFileOf(kFirstPort));
    o.ports.push_back({.name = kFirstPort, .gauge = o.gauge});
    // Further gauges: one port each, in port order, for every GAUGE_COM<n> section that holds a key.
    for (int n = 2; n <= kMaxPorts; ++n) {
        const std::string port = "COM" + std::to_string(n);
        if (platform::GetProfileKeys(iniPath, "GAUGE_" + port).empty()) continue;
        Reader r(iniPath, o, "_" + port);
        o.ports.push_back({.name = port, .gauge = ReadGauge(r, appFolder, StateFileOf(port))});
    }
    return o;
}

}  // namespace sim
