#include "app/config/TargetConfig.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "app/TVK_RAZA2App.h"
#include "link/Flash.h"
#include "link/PortSession.h"
#include "platform/AppFolder.h"
#include "platform/Files.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "platform/Ui.h"

namespace {

constexpr const char* kSbsFolder = "configuration/sbs";
constexpr const char* kMemoryFolder = "configuration/memory";
constexpr const char* kSbsStdName = "SBS_STD.bin";
constexpr const char* kCommonSection = "COMMON";
constexpr int kPasswordMax = 31;  // the dialog hands back a 32-byte buffer

// A load holds the interface for a second or two: each step is told as it starts, and the progress ends
// with the operation that began it.
void LoadStep(const std::string& step) { ShellHooks().ShowLoadStep(step); }
void LoadingFile(const std::string& name) { LoadStep("Loading " + name + " ..."); }
struct EndOfLoad {
    EndOfLoad() = default;
    EndOfLoad(const EndOfLoad&) = delete;
    EndOfLoad& operator=(const EndOfLoad&) = delete;
    ~EndOfLoad() { LoadStep(""); }
};

// How a named pair was loaded.
enum SPECIFIC_RESULT {
    SPECIFIC_FAILED,
    SPECIFIC_NAMED,       // the named pair is in the store; the caller makes its record current
    SPECIFIC_RESELECTED,  // the user chose another configuration, which is already current
};

std::string Format(const char* format, const std::string& arg) {
    char text[512];
    std::snprintf(text, sizeof text, format, arg.c_str());
    return text;
}

void Fail(const char* text) {
    platform::Message(text);
    platform::Message(kReselectHint);
}

std::string SbsPathOf(const std::string& name) {
    return platform::JoinPath(theApp.appFolder, std::string(kSbsFolder) + "/" + name);
}
std::string MemoryPathOf(const std::string& name) {
    return platform::JoinPath(theApp.appFolder, std::string(kMemoryFolder) + "/" + name);
}

std::string Option(const char* key, const char* def, int maxChars) {
    return platform::GetProfileString(theApp.iniPath, kCommonSection, key, def, maxChars);
}

bool ValidMemIndex(int index) { return index >= 0 && index < XmlFile.MemBinNum && index < XML_FILE_MAX; }
bool ValidCsvIndex(int index) { return index >= 0 && index < XmlFile.MemCsvNum && index < XML_FILE_MAX; }

int IndexOfName(const XmlFileList& list, int count, const std::string& name) {
    for (int i = 0; i < count && i < XML_FILE_MAX; ++i) {
        if (FieldText(list[i]) == name) return i;
    }
    return -1;
}

// The first memory record whose key contains text (lower-cased both when !caseSensitive). A record whose
// key is the text itself wins, so "..._1.05" finds its own record before "..._1.05_1A".
int FindMemRecord(const std::string& text, bool caseSensitive) {
    const std::string wanted = caseSensitive ? text : platform::LowerText(text);
    int containing = -1;
    for (int i = 0; i < XmlFile.MemBinNum && i < XML_FILE_MAX; ++i) {
        const std::string key = caseSensitive ? MakeConfigKey(XmlFile.MemBinInfo[i])
                                              : platform::LowerText(MakeConfigKey(XmlFile.MemBinInfo[i]));
        if (key == wanted) return i;
        if (containing < 0 && key.find(wanted) != std::string::npos) containing = i;
    }
    return containing;
}

// The memory definition file for a record: the first listed file whose name contains text, the record's
// own file first (the lists are parallel); without one, text itself.
std::string FindMemoryFile(const std::string& text, int ownIndex) {
    if (ValidMemIndex(ownIndex) &&
        FieldText(XmlFile.MemBinList[ownIndex]).find(text) != std::string_view::npos)
        return std::string(FieldText(XmlFile.MemBinList[ownIndex]));
    for (int i = 0; i < XmlFile.MemBinNum && i < XML_FILE_MAX; ++i) {
        if (FieldText(XmlFile.MemBinList[i]).find(text) != std::string_view::npos)
            return std::string(FieldText(XmlFile.MemBinList[i]));
    }
    return text;
}

std::string g_configPort;  // the port the current configuration was taken on ("" while none is current)

void SetLoadedFiles(const std::string& sbs, const std::string& memory, bool userCsv) {
    g_configPort = Serial.currentPort;
    theApp.sbsFileName = sbs;
    theApp.memoryFileName = memory;
    theApp.sbsPath = SbsPathOf(sbs);
    theApp.memoryPath = MemoryPathOf(memory);
    XmlFile.userCsvFlag = userCsv ? 1 : 0;
    XmlFile.MemBinCur = userCsv ? -1 : IndexOfName(XmlFile.MemBinList, XmlFile.MemBinNum, memory);
    XmlFile.MemCsvCur = userCsv ? IndexOfName(XmlFile.MemCsvList, XmlFile.MemCsvNum, memory) : -1;
}

// The record becomes the current configuration.
void MakeCurrent(const ST_INFO& record, bool acceptPassword) {
    XmlFile.curInfo = record;
    XmlFile.curDest = GetNowDest();
    SetCommonCmd();
    ShellHooks().UpdateDisableFunc();
    if (acceptPassword) theApp.passwordAccepted[XmlFile.curDest] = 1;
}

int ParseSbsStd() {
    LoadingFile(kSbsStdName);
    if (XmlFile.ParseXmlFile_SBS_STD(SbsPathOf(kSbsStdName))) return 1;
    platform::Message(kSbsStdInvalid);
    return 0;
}

// Loads what Target Select chose, from a cleared store.
int LoadSelection(int atStartup) {
    XmlFile.InitXmlParams();
    if (XmlFile.userCsvFlag) return ReadCsvFile(atStartup);
    if (!ParseSbsStd()) return 0;
    return ReadXmlFile(atStartup);
}

SPECIFIC_RESULT LoadSpecific(const std::string& sbs, const std::string& memory, int askPassword,
                             int atStartup) {
    if (askPassword == 1 && !CheckPassword()) return SPECIFIC_FAILED;
    theApp.sbsPath = SbsPathOf(sbs);
    theApp.memoryPath = MemoryPathOf(memory);
    LoadingFile(sbs);
    const bool sbsOk = !sbs.empty() && XmlFile.ParseXmlFile_SBS_Customer(theApp.sbsPath);
    if (sbsOk) LoadingFile(memory);
    const bool memOk = sbsOk && XmlFile.ParseXmlFile_MEM(theApp.memoryPath);
    if (memOk) {
        SetLoadedFiles(sbs, memory, false);
        return SPECIFIC_NAMED;
    }
    platform::Message(sbsOk ? kSpecificMemError : kSpecificSbsError);
    if (XmlFile.MemBinNum == 0 || XmlFile.SbsBinNum <= 1) return SPECIFIC_FAILED;
    platform::Message(kSelectAnother);
    if (!wrapper_XmlSelect()) return SPECIFIC_FAILED;
    return LoadSelection(atStartup) ? SPECIFIC_RESELECTED : SPECIFIC_FAILED;
}

// Loads memory record index, found by keyText, with the SBS definition chosen for it; on success the
// record becomes current (and its destination's password counts as accepted when it was asked).
SPECIFIC_RESULT LoadFoundRecord(int index, const std::string& keyText, int askPassword, int atStartup) {
    XmlFile.selMemIndex = index;
    XmlFile.userCsvFlag = 0;
    std::string sbs;
    GetSbsFileName(index, sbs);  // none: the load fails with the SBS message
    const SPECIFIC_RESULT result = LoadSpecific(sbs, FindMemoryFile(keyText, index), askPassword, atStartup);
    if (result == SPECIFIC_NAMED) MakeCurrent(XmlFile.MemBinInfo[index], askPassword == 1);
    return result;
}

// The end of every successful load of a selected pair.
int Loaded(const ST_INFO& record, const std::string& sbs, const std::string& memory, bool userCsv,
           int atStartup) {
    SetLoadedFiles(sbs, memory, userCsv);
    MakeCurrent(record, true);
    if (!atStartup) SwitchOver();
    return 1;
}

// The version block's memory record: first with the model group, then with the chip's model text.
int FindRecordForGauge(const ST_VERSION_INFO& info, bool readVersion, std::string& keyText) {
    const bool caseSensitive = readVersion;
    keyText = MakeVersionKey(info, info.modelGroup);
    int index = FindMemRecord(keyText, caseSensitive);
    if (index < 0) {
        keyText = MakeVersionKey(info, ChipModelText(info, readVersion));
        index = FindMemRecord(keyText, caseSensitive);
    }
    return index;
}

bool SameAsCurrent(const ST_VERSION_INFO& info) {
    const ST_INFO& cur = XmlFile.curInfo;
    return FieldText(cur.Device) == DeviceName(info) &&
           FieldText(cur.Destination) == pcModel_tbl[info.pcModel] &&
           FieldText(cur.Customer) == packMaker_tbl[info.packMaker] &&
           FieldText(cur.Model) == info.modelGroup &&
           FieldText(cur.ver) == VersionText(info.major, info.minor) &&
           FieldText(cur.sub_ver) == SubVersionText(info.subVersion);
}

// The configuration the next start loads by itself; the user is told when the file does not take it.
void RememberConfig(const std::string& remembered) {
    if (!platform::WriteProfileString(theApp.iniPath, kCommonSection, "CONFIG_SPECIFIC", remembered))
        platform::Message(platform::OptionNotSavedText(theApp.iniPath));
}

// What Target Select may change, so a switch-over the user abandons can put it back.
struct SelectionState {
    int selMemIndex, selCsvIndex, userCsvFlag;
    std::string remembered;

    static SelectionState Take() {
        return {XmlFile.selMemIndex, XmlFile.selCsvIndex, XmlFile.userCsvFlag,
                Option("CONFIG_SPECIFIC", "0", 127)};
    }
    void Restore() const {
        XmlFile.selMemIndex = selMemIndex;
        XmlFile.selCsvIndex = selCsvIndex;
        XmlFile.userCsvFlag = userCsvFlag;
        if (Option("CONFIG_SPECIFIC", "0", 127) != remembered) RememberConfig(remembered);
    }
};

int g_clearOuts = 0;  // ClearOut runs: a refused load has cleared out on purpose, nothing is put back

// The current record's destination, command codes and functions, and the shell showing them.
void ShowCurrentConfig() {
    XmlFile.curDest = GetNowDest();
    SetCommonCmd();
    CShellHooks& shell = ShellHooks();
    shell.UpdateDisableFunc();
    shell.UpdateMenu();
    shell.UpdateExecButton();
    shell.SetToCurrentInfoForSb();
}

// Nothing is current: no record, no file names, the empty configuration's functions, menu and toolbar.
void DropCurrentConfig() {
    g_configPort.clear();
    std::memset(&XmlFile.curInfo, 0, sizeof XmlFile.curInfo);
    theApp.sbsFileName.clear();
    theApp.memoryFileName.clear();
    theApp.sbsPath.clear();
    theApp.memoryPath.clear();
    XmlFile.userCsvFlag = 0;
    XmlFile.MemBinCur = -1;
    XmlFile.MemCsvCur = -1;
    ShowCurrentConfig();
}

// The configuration in use before a load replaces it. A load clears the store's tables first, so one that
// fails part-way would leave pieces of the refused pair under the old record and file names; Restore
// parses the old pair again instead (or, should that fail too, leaves nothing current).
class PreviousConfig {
  public:
    PreviousConfig()
        : info_(XmlFile.curInfo),
          userCsv_(XmlFile.userCsvFlag != 0),
          sbs_(theApp.sbsFileName),
          memory_(theApp.memoryFileName),
          clearOuts_(g_clearOuts) {}

    void Restore() const {
        if (g_clearOuts != clearOuts_) return;  // a refused password cleared out: that stands
        XmlFile.InitXmlParams();
        int ok = 0;
        if (memory_.empty())  // nothing was current: the standard definition alone, as after start
            ok = XmlFile.ParseXmlFile_SBS_STD(SbsPathOf(kSbsStdName));
        else if (userCsv_)
            ok = XmlFile.ParseCsvFile_SBS(SbsPathOf(sbs_)) && XmlFile.ParseCsvFile_MEM(MemoryPathOf(memory_));
        else
            ok = XmlFile.ParseXmlFile_SBS_STD(SbsPathOf(kSbsStdName)) &&
                 XmlFile.ParseXmlFile_SBS_Customer(SbsPathOf(sbs_)) &&
                 XmlFile.ParseXmlFile_MEM(MemoryPathOf(memory_));
        if (!ok || memory_.empty()) {
            DropCurrentConfig();
            return;
        }
        SetLoadedFiles(sbs_, memory_, userCsv_);
        XmlFile.curInfo = info_;
        ShowCurrentConfig();
    }

  private:
    ST_INFO info_;
    bool userCsv_;
    std::string sbs_, memory_;
    int clearOuts_;
};

// A switch-over the user abandoned keeps the configuration, so the open functions keep its port too: a
// port chosen for the switch would show the old configuration on another gauge.
void KeepConfigPort() {
    if (g_configPort.empty() || g_configPort == Serial.currentPort) return;
    std::snprintf(Serial.currentPort, sizeof Serial.currentPort, "%s", g_configPort.c_str());
    platform::Message(Format(kPortSetBack, g_configPort));
}

// After the lists were rebuilt, the indices of the current entries point into the new lists.
// The version block for a question to the user: its progress ends before the question is asked.
int ReadVersionForUser(ST_VERSION_INFO& info) {
    const EndOfLoad end;
    return GetVersionInfo(info);
}

void RefindCurrentEntries() {
    const bool csv = XmlFile.userCsvFlag != 0;
    XmlFile.MemBinCur = csv ? -1 : IndexOfName(XmlFile.MemBinList, XmlFile.MemBinNum, theApp.memoryFileName);
    XmlFile.MemCsvCur = csv ? IndexOfName(XmlFile.MemCsvList, XmlFile.MemCsvNum, theApp.memoryFileName) : -1;
    XmlFile.selMemIndex = XmlFile.MemBinCur;
    XmlFile.selCsvIndex = XmlFile.MemCsvCur;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------

int GetVersionInfo(ST_VERSION_INFO& info) {
    LoadStep("Reading the version block of the gauge ...");
    // The recognition runs no stop-logging guard.
    std::optional<CPortSession> session = Flash.NormalFirmwarePrologue({.question = kEscapeForRecognition,
                                                                        .escapeFailure = kCommunicationError,
                                                                        .waitAfterEscape = true,
                                                                        .stopLoggingGuard = false,
                                                                        .portFailure = kCheckComPort,
                                                                        .modeFailure = kCommunicationError});
    if (!session) return 0;
    const std::optional<std::vector<uint8_t>> block =
        session->ReadBlock(theApp.smbusAddress, VERSION_BLOCK_CMD);
    session->Close();
    if (!block) {
        platform::Message(kCommunicationError);
        return 0;
    }
    const int length = static_cast<int>(block->size());
    switch (DecodeVersionBlock(block->data(), length, info)) {
        case VERSION_BLOCK_OK:
            return 1;
        case VERSION_BLOCK_SHORT: {
            char text[256];
            std::snprintf(text, sizeof text, kVersionBlockShort, length);
            platform::Message(text);
            return 0;
        }
        default:
            platform::Message(kFixedDataInvalid);
            return 0;
    }
}

int GetNowDest() { return DestFromText(FieldText(XmlFile.curInfo.Destination)); }

int GetSpecifiedDest() {
    if (!ValidMemIndex(XmlFile.selMemIndex)) return DEST_OTHER;
    return DestFromText(FieldText(XmlFile.MemBinInfo[XmlFile.selMemIndex].Destination));
}

int GetSbsFileName(int memIndex, std::string& sbsFileName) {
    if (!ValidMemIndex(memIndex)) return 0;
    const int count = std::min(XmlFile.SbsBinEntries, XML_FILE_MAX);
    const int found =
        ChooseSbsRecord(XmlFile.SbsBinInfo.CopyOut(count).data(), count, XmlFile.MemBinInfo[memIndex]);
    if (found < 0) return 0;
    sbsFileName = FieldText(XmlFile.SbsBinList[found]);
    return 1;
}

int GetSbsFileName_CSV(int csvIndex, std::string& sbsFileName) {
    if (!ValidCsvIndex(csvIndex)) return 0;
    const ST_CSV_INFO& mem = XmlFile.MemCsvInfo[csvIndex];
    for (int i = 0; i < XmlFile.SbsCsvNum && i < XML_FILE_MAX; ++i) {
        const ST_CSV_INFO& sbs = XmlFile.SbsCsvInfo[i];
        if (FieldText(sbs.Device) == FieldText(mem.Device) &&
            FieldText(sbs.Version) == FieldText(mem.Version) &&
            FieldText(sbs.SubVersion) == FieldText(mem.SubVersion)) {
            sbsFileName = FieldText(XmlFile.SbsCsvList[i]);
            return 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// The destination rule. Which destinations a record may be loaded for by hand or from the remembered
// configuration is decided here and only here; automatic recognition and "Read from FGIC" never ask it.
// Today every record is accepted. A refusal must show its own message before returning 0; the callers
// then clear out.
int DestinationRuleAccepts(const ST_INFO& record) {
    (void)record;
    return 1;
}

int CheckPassword() {
    if (!ValidMemIndex(XmlFile.selMemIndex)) return 1;
    const ST_INFO& record = XmlFile.MemBinInfo[XmlFile.selMemIndex];
    const std::string_view pass = FieldText(record.Pass);
    const int dest = GetSpecifiedDest();
    if (pass.empty() || theApp.passwordAccepted[dest]) return 1;
    std::string typed;
    const bool confirmed = ShellHooks().RunPassword(typed);
    if (typed.size() > static_cast<size_t>(kPasswordMax)) typed.resize(kPasswordMax);
    if (confirmed && typed == pass) return 1;
    platform::Message(kPasswordInvalid);
    ClearOut();
    return 0;
}

// ---------------------------------------------------------------------------------------------------------

int ReadXmlFile(int atStartup) {
    const int sel = XmlFile.selMemIndex;
    if (!ValidMemIndex(sel)) {
        platform::Message(kNoConfigFile);
        return 0;
    }
    const ST_INFO record = XmlFile.MemBinInfo[sel];
    if (!DestinationRuleAccepts(record)) {
        ClearOut();
        return 0;
    }
    if (!CheckPassword()) return 0;
    const std::string memory = FindMemoryFile(MakeConfigKey(record), sel);
    std::string sbs;
    if (!GetSbsFileName(sel, sbs)) {
        Fail(kNoSbsForSelection);
        return 0;
    }
    LoadingFile(sbs);
    if (!XmlFile.ParseXmlFile_SBS_Customer(SbsPathOf(sbs))) {
        Fail(kSbsFilesError);
        return 0;
    }
    LoadingFile(memory);
    if (!XmlFile.ParseXmlFile_MEM(MemoryPathOf(memory))) {
        Fail(kMemoryFilesError);
        return 0;
    }
    return Loaded(record, sbs, memory, false, atStartup);
}

int ReadCsvFile(int atStartup) {
    const int sel = XmlFile.selCsvIndex;
    if (!ValidCsvIndex(sel)) {
        platform::Message(kNoConfigFile);
        return 0;
    }
    const ST_CSV_INFO csv = XmlFile.MemCsvInfo[sel];
    const std::string memory = UserCsvMemFileName(csv);
    std::string sbs;
    if (!GetSbsFileName_CSV(sel, sbs)) {
        Fail(kNoSbsForSelection);
        return 0;
    }
    LoadingFile(sbs);
    if (!XmlFile.ParseCsvFile_SBS(SbsPathOf(sbs))) {
        Fail(Format(kCsvSbsError, sbs).c_str());
        return 0;
    }
    LoadingFile(memory);
    if (!XmlFile.ParseCsvFile_MEM(MemoryPathOf(memory))) {
        Fail(Format(kCsvMemError, memory).c_str());
        return 0;
    }
    ST_INFO record{};
    SetFieldText(record.Device, FieldText(csv.Device));
    SetFieldText(record.ver, FieldText(csv.Version));
    SetFieldText(record.sub_ver, FieldText(csv.SubVersion));
    SetFieldText(record.Customer, "Customer");
    SetFieldText(record.Destination, "Sample");
    SetFieldText(record.Model, "Model");
    record.endBlockNo = 0x3F;
    return Loaded(record, sbs, memory, true, atStartup);
}

int ReadSpecificXmlFile(const std::string& sbsFileName, const std::string& memoryFileName, int askPassword) {
    const EndOfLoad end;
    return LoadSpecific(sbsFileName, memoryFileName, askPassword, 1) != SPECIFIC_FAILED;
}

// ---------------------------------------------------------------------------------------------------------

int LoadRememberedConfig() {
    const std::string remembered = Option("CONFIG_SPECIFIC", "0", 127);
    if (remembered.find(".csv") != std::string::npos) {
        XmlFile.userCsvFlag = 1;
        for (int i = 0; i < XmlFile.MemCsvNum && i < XML_FILE_MAX; ++i) {
            if (UserCsvMemFileName(XmlFile.MemCsvInfo[i]).find(remembered) != std::string::npos) {
                XmlFile.selCsvIndex = i;
                return ReadCsvFile(1);
            }
        }
        platform::Message(kNoMatchingConfig);
        return 0;
    }
    XmlFile.userCsvFlag = 0;
    const int index = FindMemRecord(remembered, false);
    if (index < 0) {
        platform::Message(kNoMatchingConfig);
        return 0;
    }
    if (!DestinationRuleAccepts(XmlFile.MemBinInfo[index])) {
        ClearOut();
        return 0;
    }
    return LoadFoundRecord(index, remembered, 1, 1) != SPECIFIC_FAILED;
}

int AutoRecognizeConfig() {
    ST_VERSION_INFO info;
    if (!GetVersionInfo(info)) return 0;
    std::string key;
    const int index = FindRecordForGauge(info, false, key);
    if (index < 0) {
        platform::Message(kNoFilesForIc);
        return 0;
    }
    return LoadFoundRecord(index, key, 0, 1) != SPECIFIC_FAILED;
}

int wrapper_XmlSelect(int unused) {
    (void)unused;
    if (XmlFile.MemBinNum == 0 && XmlFile.MemCsvNum == 0) {
        platform::Message(kNoMemoryConfig);
        return 0;
    }
    return ShellHooks().RunTargetSelect() ? 1 : 0;
}

void OnXmlSelect() {
    if (Option("CONFIG_SELECT_LOAD", "0", 1).starts_with('1')) {
        // The preparation scan clears the user CSV flag; the current configuration is still what it was.
        const int userCsv = XmlFile.userCsvFlag;
        XmlFile.CreateXmlList();
        ShellHooks().RunPreparation();
        XmlFile.userCsvFlag = userCsv;
        RefindCurrentEntries();
    }
    const SelectionState before = SelectionState::Take();
    const PreviousConfig previous;
    const EndOfLoad end;
    if (wrapper_XmlSelect()) {
        if (!ShellHooks().CloseOpenedDocument()) {
            before.Restore();
            KeepConfigPort();
        } else {
            XmlFile.InitXmlParams();
            if (XmlFile.userCsvFlag) {
                if (!ReadCsvFile(0)) previous.Restore();
            } else if (!ParseSbsStd()) {
                // The standard definition is gone: no configuration can stand on it any more.
                DropCurrentConfig();
                return;
            } else if (!ReadXmlFile(0)) {
                previous.Restore();
            }
        }
    }
    ShellHooks().UpdateExecButton();
    ShellHooks().SetToCurrentInfoForSb();
}

void OnReadVersion() {
    ST_VERSION_INFO info;
    if (!ReadVersionForUser(info)) return;
    if (SameAsCurrent(info)) {
        platform::CurrentUi().MessageBox(kSettingCorrect, platform::kAppCaption, platform::Buttons::Ok,
                                         platform::Icon::Information);
        return;
    }
    if (platform::Ask(kSettingNotCorrect) != platform::Answer::Yes) return;
    std::string key;
    const int index = FindRecordForGauge(info, true, key);
    if (index < 0) {
        platform::Message(kNoMatchingConfig);
        return;
    }
    if (!ShellHooks().CloseOpenedDocument()) {
        KeepConfigPort();
        return;
    }
    const PreviousConfig previous;
    const EndOfLoad end;
    XmlFile.InitXmlParams();
    XmlFile.selMemIndex = index;
    if (!ParseSbsStd()) {
        DropCurrentConfig();
        return;
    }
    // A re-selection offered after a failed load switches over by itself.
    switch (LoadFoundRecord(index, key, 0, 0)) {
        case SPECIFIC_NAMED:
            SwitchOver();
            break;
        case SPECIFIC_FAILED:
            previous.Restore();
            break;
        case SPECIFIC_RESELECTED:
            break;
    }
}

FIRST_CONFIG_RESULT SelectConfigAtStartup() {
    if (XmlFile.MemBinNum == 0 && XmlFile.MemCsvNum == 0) {
        platform::Message(kNoMemoryConfig);
        return FIRST_CONFIG_FAILED;
    }
    if (XmlFile.SbsBinNum == 0) {
        platform::Message(kNoSbsConfig);
        return FIRST_CONFIG_FAILED;
    }
    platform::CurrentUi().MessageBox(kSelectTargetPrompt, kSelectCaption, platform::Buttons::Ok,
                                     platform::Icon::None);
    if (!wrapper_XmlSelect()) return FIRST_CONFIG_FAILED;
    XmlFile.InitXmlParams();
    if (XmlFile.userCsvFlag) return ReadCsvFile(1) ? FIRST_CONFIG_LOADED : FIRST_CONFIG_FAILED;
    if (!ParseSbsStd()) return FIRST_CONFIG_FATAL;
    return ReadXmlFile(1) ? FIRST_CONFIG_LOADED : FIRST_CONFIG_FAILED;
}

namespace {

FIRST_CONFIG_RESULT ChooseFirstConfiguration() {
    if (!Option("AUTO_CONFIG_LOAD", "0", 1).starts_with('0'))
        return AutoRecognizeConfig() ? FIRST_CONFIG_LOADED : FIRST_CONFIG_FAILED;
    // An empty CONFIG_SPECIFIC remembers nothing (it would otherwise match every configuration).
    const std::string remembered = Option("CONFIG_SPECIFIC", "0", 127);
    if (!remembered.empty() && !remembered.starts_with('0'))
        return LoadRememberedConfig() ? FIRST_CONFIG_LOADED : FIRST_CONFIG_FAILED;
    return SelectConfigAtStartup();
}

}  // namespace

FIRST_CONFIG_RESULT FirstConfiguration() {
    // A failed first load leaves the store as start-up had it, not holding half of the refused pair.
    const PreviousConfig previous;
    const EndOfLoad end;
    const FIRST_CONFIG_RESULT result = ChooseFirstConfiguration();
    if (result == FIRST_CONFIG_FAILED) previous.Restore();
    return result;
}

// ---------------------------------------------------------------------------------------------------------

void SwitchOver() {
    CShellHooks& shell = ShellHooks();
    shell.UpdateMenu();
    shell.UpdateExecButton();
    shell.SetToCurrentInfoForSb();
    shell.CloseOpenedDocument();  // the callers closed them before loading; nothing is left to keep
    LoadStep("Opening the first window ...");
    shell.OpenFirstEnabledFunction();
}

void ClearOut() {
    ++g_clearOuts;
    ShellHooks().CloseOpenedDocument();
    XmlFile.InitXmlParams();
    DropCurrentConfig();
}

int ApplyTargetSelection(int memRow, int csvRow, bool alwaysSelect) {
    std::string remembered;
    if (ValidMemIndex(memRow)) {
        XmlFile.selMemIndex = memRow;
        XmlFile.userCsvFlag = 0;
        remembered = RememberedConfigText(FieldText(XmlFile.MemBinList[memRow]), false);
    } else if (ValidCsvIndex(csvRow)) {
        XmlFile.selCsvIndex = csvRow;
        XmlFile.userCsvFlag = 1;
        remembered = RememberedConfigText(UserCsvMemFileName(XmlFile.MemCsvInfo[csvRow]), true);
    } else {
        return 0;
    }
    if (alwaysSelect) RememberConfig(remembered);
    return 1;
}
