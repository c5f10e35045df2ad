/*
 * Builds the fixture for the configuration-selection tests. SetUp points the application folder at
 * a temporary directory and creates the scripted UI, the virtual clock and the recording shell. It
 * then writes a key file, enciphered SBS and memory definitions, and user CSV files. Start writes
 * the two option files, creates the app and the serial, flash and XML-file objects over a
 * simulated board, and scans the folder as start-up does, leaving no configuration current.
 * TearDown destroys those objects only when Start built them. FakeShell::RunPreparation repeats
 * the preparation dialog's rescan.
 */
#include "app/config/LinkHandOff.h"
#include "app/config/tests/ConfigWorld.h"

#include <algorithm>
#include <cstring>

#include "app/TVK_RAZA2App.h"
#include "definitions/Cipher.h"
#include "definitions/XmlFile.h"
#include "link/Flash.h"
#include "link/Serial.h"
#include "platform/AppFolder.h"
#include "platform/Profile.h"

// Counts matches anywhere in the recorded sequence, so it gives 0 for a hook that was never called
// and 2 for one called twice in any order.
int FakeShell::Count(const std::string& call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

// Records the call before scanning, so tests that check calls.front() see it first even when a
// scan fails.
bool FakeShell::RunPreparation() {
    calls.push_back("RunPreparation");
    XmlFile.userCsvFlag = 0;  // the dialog clears it on opening
    // Both scans run before their results are combined, so a failed binary scan still lets the CSV
    // list be rebuilt; the result is true only when both return nonzero.
    const int bin = XmlFile.ParseXmlFile_Information();
    const int csv = XmlFile.ParseCsvFile_Information();
    return bin && csv;
}

namespace {

// Key material of these tests only (not the shipped one).
constexpr const char* kTestKeyFile =
    "; test keys\n"
    "[tvkcrypt]\n"
    "Key0=5C2E91A07B3D48F6E1029DC4B7A3F0586D19E2C4A7B05F31\n"
    "Key1=A4F0193C5E7D2B8601C9E3F7D24A6B85103E7FC2D9B468A1\n"
    "IV=3B8E0D7A91C4F256\n";

// Fields follow TestConfig: device, customer, destination, model, ver, subVer, pass. Each record
// matches the key constant of the same name in the header, for example kTamber and kTamberKey.
constexpr TestConfig kTamber{"GLX7-N", "KVR", "Tamber", "MXQ", "1.05", "1A", kTamberPass};
constexpr TestConfig kWisp200{"GLX7-L", "KVR", "Wisp", "None", "2.00", "", kWispPass};
constexpr TestConfig kWisp201{"GLX7-L", "KVR", "Wisp", "None", "2.01", "", kWispPass};
constexpr TestConfig kMica{"GLX7-M", "KVR", "Corvane", "Mica", "1.10", "", ""};
// The empty device makes this the SBS definition written under a name without a device.
// GetSbsFileName falls back to it for Mica, whose memory definition has no SBS of its own.
constexpr TestConfig kMicaAnyDeviceSbs{"", "KVR", "Corvane", "Mica", "1.00", "", ""};
constexpr TestConfig kNolt{"GLX7-Q", "KVR", "Nolt", "None", "1.00", "", ""};
constexpr TestConfig kKite{"GLX7-K", "KVR", "Corvane", "Kite", "1.00", "", ""};

// Quotes each field as an XML attribute value; an empty field gives an empty value, so kWisp200
// yields sub_ver="" and Pass="wisp!".
std::string InfoAttributes(const TestConfig& c) {
    return std::string("Device=\"") + c.device + "\" ver=\"" + c.ver + "\" sub_ver=\"" + c.subVer +
           "\" Customer=\"" + c.customer + "\" Destination=\"" + c.destination + "\" Model=\"" + c.model +
           "\" Pass=\"" + c.pass + "\"";
}

}  // namespace

// The folder is switched before anything reads it, because WriteDefinitions and the later option
// files are written relative to it. The FakeShell constructor registers itself as the shell hooks.
void ConfigWorld::SetUp() {
    previousFolder_ = platform::AppFolder();
    platform::SetAppFolder(dir.Path());
    ui = std::make_unique<platform::ScriptedUi>();
    clock = std::make_unique<platform::ScopedVirtualClock>();
    shell = std::make_unique<FakeShell>();
    WriteDefinitions();
}

// The process-wide objects are torn down in reverse order of creation and only once Start got that
// far. The board goes after them because the serial object was given its raw pointer. Resetting
// the shell runs its checks that no queued answer was left unused.
void ConfigWorld::TearDown() {
    if (built_) {
        DestroyXmlFileObject();
        DestroyFlashObject();
        DestroySerialObject();
        DestroyTheApp();
    }
    board.reset();
    shell.reset();
    clock.reset();
    ui.reset();
    platform::SetAppFolder(previousFolder_);
}

// Reads the key file that WriteDefinitions wrote first and enciphers with key index 0, then stores
// the hex text followed by CRLF. A failing ASSERT returns from this function only, and the caller
// goes on.
void ConfigWorld::WriteEnciphered(const std::string& relative, const std::string& plain) {
    definitions::CipherKeys keys;
    std::string err, hex;
    ASSERT_TRUE(definitions::LoadKeyFile(dir.PathOf("configuration/tvkcrypt.key"), keys, err)) << err;
    definitions::Cipher cipher;
    ASSERT_TRUE(cipher.Encipher(plain, keys, 0, hex, err)) << err;
    dir.Write(relative, hex + "\r\n");
}

// One Info element with SealCmd 50 and one Code entry for command 09. A load of this definition
// sets Serial.SealCmd to 0x50.
void ConfigWorld::WriteSbs(const std::string& fileName, const TestConfig& c) {
    WriteEnciphered(
        "configuration/sbs/" + fileName,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SBS>\n  <Info num=\"1\" " + InfoAttributes(c) +
            " SealCmd=\"50\"/>\n  <Code cmd=\"09\" Name=\"Voltage\" Unit=\"mV\" Unit2=\"\" Base=\"Dec\" "
            "Access=\"Read Word\"/>\n</SBS>\n");
}

// One Fixed area with a single parameter, so every memory definition loaded from these files gives
// MemParamNum 1.
void ConfigWorld::WriteMem(const std::string& fileName, const TestConfig& c) {
    WriteEnciphered(
        "configuration/memory/" + fileName,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MEM>\n  <Info " + InfoAttributes(c) +
            "/>\n  <Fixed start=\"1E000\" end=\"1E001\">\n    <Param Name=\"Design Capacity\" Byte=\"2\" "
            "Disp=\"u_number\" Unit=\"mAh\" Default_v=\"4400\" Genre=\"Capacity\"/>\n  </Fixed>\n</MEM>\n");
}

// The key file must come first, because every enciphered write reads it back.
void ConfigWorld::WriteDefinitions() {
    dir.Write("configuration/tvkcrypt.key", kTestKeyFile);
    WriteSbs("SBS_STD.bin", {"", "STD", "Corvane", "None", "1.00", "", ""});
    WriteSbs(std::string(kTamberKey) + "#SBS.bin", kTamber);
    WriteMem(std::string(kTamberKey) + "#MEM.bin", kTamber);
    WriteSbs(std::string(kWisp200Key) + "#SBS.bin", kWisp200);
    WriteMem(std::string(kWisp200Key) + "#MEM.bin", kWisp200);
    // Wisp 2.01 gets no SBS of its own, so the SBS lookup has to fall back to the 2.00 file.
    WriteMem(std::string(kWisp201Key) + "#MEM.bin", kWisp201);
    WriteSbs("KVR_Corvane_Mica#SBS.bin", kMicaAnyDeviceSbs);
    WriteMem(std::string(kMicaKey) + "#MEM.bin", kMica);
    WriteMem(std::string(kNoltKey) + "#MEM.bin", kNolt);  // no SBS definition fits it
    WriteSbs(std::string(kKiteKey) + "#SBS.bin", kKite);
    WriteMem(std::string(kKiteKey) + "#MEM.bin", kKite);
    // These two CSV files form the single user-made row for GLX7-N 1.05 1A.
    dir.Write("configuration/sbs/GLX7-N_user_sbs.csv",
              "Device,GLX7-N\nVersion,1.05\nSubVersion,1A\nCode,09,Voltage,mV,,Dec,Read Word\n");
    dir.Write(std::string("configuration/memory/") + kUserCsvMem,
              "Device,GLX7-N\nVersion,1.05\nSubVersion,1A\nArea,Fixed,1E000,1E001\n"
              "Param,Design Capacity,2,u_number,mAh,4400,Capacity\n");
}

// The option files are written before CreateTheApp and ReadStartOptions, which read them. The
// simulated-board file always starts with an empty STATE_FILE, and the test's lines are appended
// after it.
void ConfigWorld::Start(const std::string& ini, const std::string& simIni) {
    dir.Write(kIniFileName, ini);
    dir.Write("TVK_RAZA2_sim.ini", "[GAUGE]\nSTATE_FILE=\n" + simIni);
    CreateTheApp();
    theApp.ReadStartOptions();
    board = sim::InstallSimulatedBoard(dir.Path());
    ASSERT_TRUE(board);
    // Receives the board's raw pointer and the link settings that the app just read from the
    // options.
    CreateSerialObject(board.get(), LinkSettingsOf(theApp));
    CreateFlashObject();
    CreateXmlFileObject();
    built_ = true;
    // Scans in start-up order: the standard SBS, the list of definitions, then the binary and CSV
    // information.
    ASSERT_EQ(XmlFile.ParseXmlFile_SBS_STD(dir.PathOf("configuration/sbs/SBS_STD.bin")), 1);
    ASSERT_EQ(XmlFile.CreateXmlList(), 1);
    ASSERT_EQ(XmlFile.ParseXmlFile_Information(), 1);
    ASSERT_EQ(XmlFile.ParseCsvFile_Information(), 1);
    // Zeroes the current record so that no configuration is current (CurrentKey gives "____"), and
    // curDest is derived from that empty state. The record is cleared so that messages from
    // start-up do not count in the tests.
    std::memset(&XmlFile.curInfo, 0, sizeof XmlFile.curInfo);
    XmlFile.curDest = GetNowDest();
    ui->ClearRecord();
}

// Linear search by key over the scanned memory records. On a miss it adds a non-fatal failure and
// returns -1, which the caller passes on unchanged.
int ConfigWorld::MemIndex(const std::string& key) const {
    for (int i = 0; i < XmlFile.MemBinNum; ++i) {
        if (MakeConfigKey(XmlFile.MemBinInfo[i]) == key) return i;
    }
    ADD_FAILURE() << "no memory record " << key;
    return -1;
}

std::string ConfigWorld::CurrentKey() const { return MakeConfigKey(XmlFile.curInfo); }

std::string ConfigWorld::Option(const char* key) const {
    // The "<absent>" default tells a missing key apart from a stored "0" or an empty value; 127
    // bounds the text read.
    return platform::GetProfileString(dir.PathOf(kIniFileName), "COMMON", key, "<absent>", 127);
}
