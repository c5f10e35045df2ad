#pragma once
// What the simulated gauge is (identity, command codes, keys, timing) and the option file it comes from
// (docs/simulator.md).
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// A value the normal firmware answers from the Fixed area, as a real gauge takes it from its flash
// ([FLASH_VALUES]); erased bytes there leave the built-in value.
struct FlashValue {
    const char* key;   // option key
    uint8_t command;   // the SBS word that answers it
    int offset;        // in the Fixed area; -1: always the built-in value
    int bytes;         // 1 or 2, little-endian
    int yearBase = 0;  // a date whose year counts from this year (the SBS word counts from 1980)
};
// Where the shipped sample definition keeps them.
std::vector<FlashValue> DefaultFlashValues();

struct GaugeConfig {
    int deviceIndex = 6;       // 0..14; 15 with an extended device
    int extDeviceIndex = -1;   // 0..8 when deviceIndex is 15
    int packMakerIndex = 1;    // 0..11
    int pcModelIndex = 1;      // 0..19
    uint8_t versionMajor = 1;  // version text "%X.%02X" of (major, minor)
    uint8_t versionMinor = 5;
    uint16_t subVersion = 0x1A;   // 0 none; 0..0xFEFF
    uint8_t smbusAddress = 0x16;  // normal firmware, 8-bit form
    uint8_t operationStatusCmd = 0x41;
    uint16_t operationStatus = 0x0000;
    uint8_t sealCmd = 0x50;
    uint16_t unsealKey1 = 0x0414;
    uint16_t unsealKey2 = 0x3672;
    bool sealed = true;
    bool dualBank = true;
    int activeBank = 0;
    uint16_t bootVersion = 0x0102;
    std::vector<uint8_t> deviceInfo = {0x76, 0x0A};
    std::string targetDevice = "GLX7-N";
    std::string manufacturerName = "KVR";
    std::string deviceChemistry = "LION";
    int eraseBlockMs = 25;
    std::string stateFile;     // full path of the session state; empty: nothing is kept
    std::string initialImage;  // full path of the S-record image a fresh gauge starts with; empty: erased

    // Maker commands whose codes differ by destination (ApplyDestinationDefaults).
    uint8_t extraFuncCmd = 0x40;  // ExtraFunction: the current-unit query
    uint8_t pfCmd = 0x51;         // PFStatus word
    // Status registers: 32 bits each; word reads give the low half, block reads all four bytes.
    uint32_t pfStatus = 0;      // PfCmd word, block 0x53
    uint32_t safetyStatus = 0;  // 0x51
    uint32_t gaugeAlert = 0;    // block 0x37 when alertBlocks
    bool alertBlocks = false;   // block 0x37 is GaugeAlert (4 bytes) instead of the FirmwareBuild text
    bool current10mA = false;   // Current and AverageCurrent in 10 mA; the current-unit query answers 1
    // The boot firmware is not left while a firmware area that was erased or programmed is not whole (as a
    // real gauge); off for tests of the flash engine that program sparse images.
    bool startsOnlyWholeFirmware = true;

    // Where the normal firmware's memory reads find the areas.
    uint32_t fixedStart = 0xD800;       // 0xE0 and 0x53 (start value 0x1000)
    uint32_t flexibleStart = 0xF1000;   // 0xE1
    uint32_t flexibleSize = 0x400;      // two banks of half this size
    uint32_t flexibleIndexSize = 2;     // index bytes at the start of each bank, 0xA0 for a written record
    uint32_t flexibleRecordSize = 255;  // one record, after the bank's index (0x53 with start value 0)
    uint32_t ownStart = 0xF1800;        // 0xE2
    std::vector<FlashValue> flashValues = DefaultFlashValues();
    // Black box: byte counts of the lifetime packets a memory definition places (empty: the fixed layouts).
    std::vector<int> blackBoxGroups;
    // Sentry analytics: byte counts of the tables a memory definition describes (empty: the fixed tables of
    // the version's generation).
    std::vector<int> sentryTables;

    // The destination's command codes and firmware traits, chosen by the PC model's name: Tamber reports
    // PFStatus at 0x51, JOT has ExtraFunction 0x60 and OperationStatus 0x61, a Nolt gauge has 128 KB of
    // code flash (Fixed at 0x1E000) and the 4-byte alert registers; every other one 0x40, 0x41 and 0x52.
    void ApplyDestinationDefaults();

    std::string DeviceName() const;  // from the device tables
    std::string PackMakerName() const;
    std::string PcModelName() const;
    std::string VersionText() const;     // "1.05"
    std::string SubVersionText() const;  // "1A", "" for none
    // The 7 bytes of block 0xF0.
    std::vector<uint8_t> VersionBlock() const;
    // Device_Customer_Destination_Model_ver[_sub_ver], the key a matching configuration carries.
    std::string ConfigurationKey() const;
};

// One port of the simulated board and the gauge behind it.
struct SimPort {
    std::string name;  // "COM1", "COM2", ...
    GaugeConfig gauge;
};

struct SimOptions {
    bool simulated = true;              // [BOARD] SIMULATED
    int clockKHz = 400;                 // [BOARD] CLOCK_KHZ: the board's default bus clock
    GaugeConfig gauge;                  // the first port's gauge (sections GAUGE, MEMORY, FLASH_VALUES)
    std::vector<SimPort> ports;         // COM1 first, then every port with a GAUGE_COM<n> section
    std::vector<std::string> problems;  // option values that were not usable (their defaults were kept)
};

constexpr const char* kSimOptionFile = "TVK_RAZA2_sim.ini";
constexpr const char* kDefaultStateFile = "TVK_RAZA2_sim.state";
constexpr const char* kFirstPort = "COM1";
constexpr int kMaxPorts = 16;  // the link keeps at most sixteen port names from its board searches

// The state file a port's gauge keeps when its section names none: TVK_RAZA2_sim.state for COM1,
// TVK_RAZA2_sim_COM<n>.state for the others.
std::string StateFileOf(const std::string& port);

// Reads the option file; a missing file or key gives the default. Port COM<n> (n = 2..16) reads its gauge
// from sections GAUGE_COM<n>, MEMORY_COM<n> and FLASH_VALUES_COM<n>, with the built-in defaults for what
// they leave out. Relative STATE_FILE and INITIAL_IMAGE names are taken in appFolder.
SimOptions LoadSimOptions(const std::string& iniPath, const std::string& appFolder);

}  // namespace sim
