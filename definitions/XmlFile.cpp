/*
 * Holds the single process-wide CXmlFile, which owns the fixed-size definition tables. The SBS and
 * memory readers decipher a definition file with keys loaded once from the key file, or read a CSV
 * as plain text. They parse it into a stage and commit the stage into the tables only when parsing
 * succeeds. CreateXmlList fills the name lists and counts from the configuration folders.
 * ParseXmlFile_Information and then ParseCsvFile_Information read each listed file's header into
 * the info records, indexing by those counts. Both scans advance the scanListed and scanDone
 * counters, which span the two scans as one run.
 */
#include "definitions/XmlFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "definitions/Stage.h"
#include "platform/AppFolder.h"
#include "platform/Files.h"
#include "platform/ProcessObject.h"
#include "platform/Ui.h"

using namespace definitions;
using platform::ReadWholeFile;

namespace {

// The standard SBS definition; CreateXmlList moves it to the end of the SBS list and leaves it out
// of SbsBinNum when customer files exist.
constexpr char kStdName[] = "SBS_STD.bin";
// Failures beyond this many are counted rather than shown, one by one.
constexpr int kMaxScanMessages = 5;

// Each message ends with " - " and the file name, the form the scans' other messages follow.
std::string CannotRead(const std::string& name) { return "Cannot read the file!\n - " + name; }

std::string CannotDecipher(const std::string& reason, const std::string& name) {
    return "The file cannot be deciphered!\n<" + reason + ">\n - " + name;
}

// Data flash blocks are counted from DATA_FLASH_START and other addresses from 0. So
// DATA_FLASH_START + 2 * FLASH_BLOCK_SIZE falls in block 2.
int BlockOf(int address) {
    return address >= DATA_FLASH_START ? (address - DATA_FLASH_START) / FLASH_BLOCK_SIZE : address / FLASH_BLOCK_SIZE;
}

// Each text goes into its fixed field bounded by that field's size, and the byte size is stored as
// decimal text.
void ToTable(const CXmlFile::MemStage::Param& p, ST_MEM_XML_TBL& t) {
    CopyText(t.Name, sizeof t.Name, p.Name);
    std::snprintf(t.Byte, sizeof t.Byte, "%d", p.byteSize);
    t.Disp = p.Disp;
    CopyText(t.Unit, sizeof t.Unit, p.Unit);
    CopyText(t.Default_v, sizeof t.Default_v, p.Default_v);
    CopyText(t.Genre, sizeof t.Genre, p.Genre);
    t.Extension = p.Extension;
    // Bit names are held only for the parameters that give them.
    for (int b = 0; b < MEM_BIT_NAME_MAX; ++b)
        if (!p.Bit[b].empty()) CopyText(t.Bit[b], sizeof t.Bit[b], p.Bit[b]);
    t.Q23_9 = p.Q23_9;
}

// Mid and long items fill only the name, size, display type and unit. The rest of the row is
// whatever ClearMemTables left.
void ToTable(const CXmlFile::MemStage::Item& it, ST_MEM_XML_TBL& t) {
    CopyText(t.Name, sizeof t.Name, it.Name);
    std::snprintf(t.Byte, sizeof t.Byte, "%d", it.byteSize);
    t.Disp = it.Disp;
    CopyText(t.Unit, sizeof t.Unit, it.Unit);
}

// Shows the failures of a scan in list order; a long run of broken files ends with a count.
void ShowScanFailures(const std::vector<std::string>& errors) {
    // Empty entries are files that succeeded and are skipped. With eight failures, the first five
    // are shown one by one, then "3 more definition files could not be read."
    int shown = 0, more = 0;
    for (const std::string& e : errors) {
        if (e.empty()) continue;
        if (shown < kMaxScanMessages) {
            platform::Message(e);
            ++shown;
        } else {
            ++more;
        }
    }
    if (more > 0) platform::Message(std::to_string(more) + " more definition files could not be read.");
}

// Names of the regular files of folder with extension ext (case-insensitive), sorted.
void ListFolder(const std::string& folder, std::vector<std::string>& bin, std::vector<std::string>& csv) {
    // An error opening or advancing the folder ends the loop without a message, so a missing
    // folder gives empty lists. An entry whose type cannot be read is skipped.
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (!it->is_regular_file(typeEc)) continue;
        std::string name = it->path().filename().string();
        std::string ext(platform::ExtensionOf(name));
        // The cast to unsigned char keeps tolower defined for bytes above 0x7F; only the extension
        // is lowered, so "A.BIN" keeps its name in the bin list.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (ext == "bin") bin.push_back(name);
        if (ext == "csv") csv.push_back(name);
    }
    std::sort(bin.begin(), bin.end());
    std::sort(csv.begin(), csv.end());
}

// Copies names into a list; refuses names that do not fit and more names than the list holds.
int FillList(const std::vector<std::string>& names, XmlFileList& list, int& count,
             const std::string& folder) {
    // A name that is too long clears ok but the loop goes on. Running out of places stops at once,
    // leaving the first XML_FILE_MAX names listed.
    int ok = 1;
    count = 0;
    list.Clear();
    for (const std::string& name : names) {
        // A name must be shorter than XML_FILE_NAME_LEN so the copy leaves room for its
        // terminator.
        if (name.size() >= XML_FILE_NAME_LEN) {
            platform::Message("The file name is too long (at most 259 characters)!\n - " + folder + "/" +
                              name);
            ok = 0;
            continue;
        }
        // The check comes before the copy, so count never passes XML_FILE_MAX.
        if (count >= XML_FILE_MAX) {
            platform::Message("Too many definition files in " + folder +
                              " (at most 1024)!\nOnly the first 1024 are listed.");
            return 0;
        }
        CopyText(list[count++], XML_FILE_NAME_LEN, name);
    }
    return ok;
}

platform::ProcessObject<CXmlFile> g_xmlFileObject;

}  // namespace

// The reference is bound from Get at static initialization; the object's life is managed through
// Construct and Destroy in the functions below.
CXmlFile& XmlFile = g_xmlFileObject.Get();
void CreateXmlFileObject() { g_xmlFileObject.Construct(); }
void DestroyXmlFileObject() { g_xmlFileObject.Destroy(); }
bool XmlFileObjectAlive() { return g_xmlFileObject.Alive(); }

// A cursor of -1 means nothing is selected, the same value CreateXmlList resets to. Committing
// empty stages, the SBS one as customer, puts every table in the state a commit leaves.
CXmlFile::CXmlFile() : ST_XML_FILE_TABLES(), scanListed(0), scanDone(0) {
    MemBinCur = -1;
    MemCsvCur = -1;
    selMemIndex = -1;
    selCsvIndex = -1;
    curDest = 17;
    CommitSbs(SbsStage(), true);
    CommitMem(MemStage());
}

CXmlFile::~CXmlFile() = default;

// ---- Keys and cipher ----

void CXmlFile::SetKeyFile(const std::string& path) {
    // Clearing keysLoaded makes the next EnsureKeys load from the new path.
    std::lock_guard<std::mutex> lock(keyMutex);
    keyFile = path;
    keysLoaded = false;
}

// Keys load once under keyMutex. A failed load shows its message and leaves keysLoaded false, so
// the next call tries again. The caller gets a copy and deciphers without holding the lock.
bool CXmlFile::EnsureKeys(CipherKeys& out) {
    std::lock_guard<std::mutex> lock(keyMutex);
    if (!keysLoaded) {
        std::string err;
        if (!LoadKeyFile(keyFile.empty() ? DefaultKeyFilePath() : keyFile, keys, err)) {
            platform::Message(err);
            return false;
        }
        keysLoaded = true;
    }
    out = keys;
    return true;
}

int CXmlFile::Decript(std::string_view cipherText, EN_DECRYPT_TYPE type, std::string& plainText,
                      std::string* error) {
    // Each thread keeps its own Cipher for this function. EN_DECRYPT_DATA selects mode 1 and every
    // other type mode 0. A failure is reported only through error when one is given, never as a
    // message.
    thread_local Cipher cipher;
    CipherKeys k;
    std::string err;
    plainText.clear();
    if (!EnsureKeys(k)) {
        if (error) *error = "the key file of the cipher cannot be used";
        return 0;
    }
    if (!cipher.Decipher(cipherText, k, type == EN_DECRYPT_DATA ? 1 : 0, plainText, err)) {
        if (error) *error = err;
        return 0;
    }
    return 1;
}

// Always enciphers in mode 1. A failure shows a message, while a key failure has already shown its
// own in EnsureKeys.
int CXmlFile::Encript(std::string_view plainText, std::string& cipherText) {
    thread_local Cipher cipher;
    CipherKeys k;
    std::string err;
    cipherText.clear();
    if (!EnsureKeys(k)) return 0;
    if (!cipher.Encipher(plainText, k, 1, cipherText, err)) {
        platform::Message("The text cannot be enciphered!\n<" + err + ">");
        return 0;
    }
    return 1;
}

// Definition files are read whole and deciphered in mode 0. Each failure shows its message and
// returns 0.
int CXmlFile::ReadPlainDefinition(const std::string& path, std::string& plain) {
    std::string text, err;
    if (!ReadWholeFile(path, text)) {
        platform::Message(CannotRead(path));
        return 0;
    }
    CipherKeys k;
    if (!EnsureKeys(k)) return 0;
    thread_local Cipher cipher;
    if (!cipher.Decipher(text, k, 0, plain, err)) {
        platform::Message(CannotDecipher(err, path));
        return 0;
    }
    return 1;
}

// Reads a stage and commits it; a refused definition shows its message and changes nothing.
template <class Stage, class Read, class Commit>
static int StageAndCommit(Read read, Commit commit) {
    // The definition goes into a fresh stage, so a refused file leaves the committed tables as
    // they were. The commit's result is returned as it stands.
    Stage st;
    std::string err;
    if (!read(st, err)) {
        platform::Message(err);
        return 0;
    }
    return commit(st);
}

// CSV definitions are plain text and skip the cipher.
static int ReadPlainFile(const std::string& path, std::string& text) {
    if (ReadWholeFile(path, text)) return 1;
    platform::Message(CannotRead(path));
    return 0;
}

// ---- SBS definitions ----

int CXmlFile::ParseXmlFile_SBS_STD(const std::string& path) {
    std::string plain;
    // The standard file commits as not customer, so only the SBS command table is replaced.
    return ReadPlainDefinition(path, plain) ? ParseSbsXmlText(plain, false) : 0;
}

int CXmlFile::ParseXmlFile_SBS_Customer(const std::string& path) {
    std::string plain;
    return ReadPlainDefinition(path, plain) ? ParseSbsXmlText(plain, true) : 0;
}

int CXmlFile::ParseCsvFile_SBS(const std::string& path) {
    std::string text;
    return ReadPlainFile(path, text) ? ParseSbsCsvText(text) : 0;
}

int CXmlFile::ParseSbsXmlText(std::string_view xml, bool customer) {
    return StageAndCommit<SbsStage>(
        [&](SbsStage& st, std::string& err) { return StageSbsXml(xml, customer, st, err); },
        [&](const SbsStage& st) { return CommitSbs(st, customer); });
}

int CXmlFile::ParseSbsCsvText(std::string_view csv) {
    return StageAndCommit<SbsStage>([&](SbsStage& st, std::string& err) { return StageSbsCsv(csv, st, err); },
                                    [&](const SbsStage& st) { return CommitSbs(st, true); });
}

// The command table is always replaced. The customer fields change only for a customer definition,
// so a later standard file keeps the customer's modes, failures and bits.
int CXmlFile::CommitSbs(const SbsStage& st, bool customer) {
    SbsCmd.Clear();
    SbsCmdNum = static_cast<int>(st.cmds.size());
    for (int i = 0; i < SbsCmdNum; ++i) SbsCmd[i] = st.cmds[i];
    if (!customer) return 1;
    ExtraFuncCmd = st.ExtraFuncCmd;
    OperationStatusCmd = st.OperationStatusCmd;
    SealCmd = st.SealCmd;
    PfCmd = st.PfCmd;
    // Entries beyond the count are always zero: clearing the used ones clears the table.
    std::fill_n(Mode, ModeNum, ST_STATUS_TEXT{});
    // The old counts are used before the new ones are set, so every entry the previous definition
    // filled is cleared.
    std::fill_n(Failure, FailureNum, ST_STATUS_TEXT{});
    ModeNum = static_cast<int>(st.modes.size());
    std::copy(st.modes.begin(), st.modes.end(), Mode);
    FailureNum = static_cast<int>(st.failures.size());
    std::copy(st.failures.begin(), st.failures.end(), Failure);
    Alert = st.Alert;
    // Both copies take the destination's size, so the stage's arrays must hold at least as many
    // bytes.
    std::memcpy(GaugeBit, st.GaugeBit, sizeof GaugeBit);
    std::memcpy(SafetyBit, st.SafetyBit, sizeof SafetyBit);
    FlashReadFunc = st.FlashReadFunc;
    return 1;
}

// ---- Memory definitions ----

int CXmlFile::ParseXmlFile_MEM(const std::string& path) {
    std::string plain;
    return ReadPlainDefinition(path, plain) ? ParseMemXmlText(plain) : 0;
}

int CXmlFile::ParseCsvFile_MEM(const std::string& path) {
    std::string text;
    return ReadPlainFile(path, text) ? ParseMemCsvText(text) : 0;
}

int CXmlFile::ParseMemXmlText(std::string_view xml) {
    return StageAndCommit<MemStage>([&](MemStage& st, std::string& err) { return StageMemXml(xml, st, err); },
                                    [&](const MemStage& st) {
                                        CommitMem(st);
                                        return 1;
                                    });
}

int CXmlFile::ParseMemCsvText(std::string_view csv) {
    return StageAndCommit<MemStage>([&](MemStage& st, std::string& err) { return StageMemCsv(csv, st, err); },
                                    [&](const MemStage& st) {
                                        CommitMem(st);
                                        return 1;
                                    });
}

// Only the parameter, mid and long tables. InitXmlParams adds the SBS commands to this, and
// ClearMemTables adds the remaining memory tables.
void CXmlFile::ClearParamTables() {
    MemParam.Clear();
    MemParamNum = 0;
    MidTbl.Clear();
    LongTbl.Clear();
    MidNum = LongNum = 0;
}

void CXmlFile::ClearMemTables() {
    ClearParamTables();
    LfexTbl.Clear();
    BbTbl.Clear();
    // As in CommitSbs, the old BbPftNum clears the used entries before the count is zeroed.
    std::fill_n(BbPftTbl, BbPftNum, ST_BB_PFT_TBL{});
    LfexNum = BbNum = BbPftNum = 0;
    SENTRY3_info.Table.Clear();
    SENTRY3_info.table_num = SENTRY3_info.block_num = SENTRY3_info.tableCount = 0;
}

void CXmlFile::CommitMem(const MemStage& st) {
    // Everything is cleared first, so nothing of the previous memory definition survives the
    // commit.
    ClearMemTables();

    FW = st.FW;
    FW.startBlock = FW.start / FLASH_BLOCK_SIZE;
    // Counts every block the range touches, both ends included. A range from block 0 to the last
    // byte of block 2 gives 3.
    FW.blockNum = FW.end / FLASH_BLOCK_SIZE - FW.start / FLASH_BLOCK_SIZE + 1;
    // A negative start_2 means there is no second range, and both of its block fields are -1.
    FW.startBlock_2 = FW.start_2 < 0 ? -1 : FW.start_2 / FLASH_BLOCK_SIZE;
    FW.blockNum_2 = FW.start_2 < 0 ? -1 : FW.end_2 / FLASH_BLOCK_SIZE - FW.start_2 / FLASH_BLOCK_SIZE + 1;

    int next = 0;
    for (int a = 0; a < MEM_AREA_NUM; ++a) {
        const MemStage::Area& src = st.areas[a];
        ST_MEM_AREA_INFO& info = MemArea[a];
        // An absent area gets -1 addresses, blocks and first parameter, and zero counts.
        if (!src.present) {
            info = ST_MEM_AREA_INFO{.present = 0,
                                    .start = -1,
                                    .end = -1,
                                    .size = 0,
                                    .startBlock = -1,
                                    .endBlock = -1,
                                    .firstParam = -1,
                                    .paramNum = 0,
                                    .genreNum = 0};
            continue;
        }
        info.present = 1;
        info.start = src.start;
        info.end = src.end;
        info.size = src.end - src.start + 1;
        info.startBlock = BlockOf(src.start);
        info.endBlock = BlockOf(src.end);
        // The present areas' parameters are packed into MemParam one after another in area order.
        // For example, 3 parameters in area 0, area 1 absent and 2 in area 2 give first parameters
        // 0, -1 and 3.
        info.firstParam = next;
        info.paramNum = static_cast<int>(src.params.size());
        info.genreNum = st.genreNum[a];
        for (const MemStage::Param& p : src.params) ToTable(p, MemParam[next++]);
    }
    MemParamNum = next;
    indexNum = st.indexNum;
    FlexibleNew = st.FlexibleNew;
    RmaNew = st.RmaNew;

    FW_Update = st.FW_Update;
    Adr_Info = st.Adr_Info;
    // A negative checksum end means it was not given. It then takes the firmware end, the fixed
    // area's end (-1 when that area is absent) or the update's second end, so these lines must
    // follow the FW and MemArea setup.
    if (Adr_Info.Calc_SUM_END_ADR_FW < 0) Adr_Info.Calc_SUM_END_ADR_FW = FW.end;
    if (Adr_Info.Calc_SUM_END_ADR_Fixed < 0) Adr_Info.Calc_SUM_END_ADR_Fixed = MemArea[AREA_FIXED].end;
    if (Adr_Info.Calc_SUM_END_ADR_FWUP < 0) Adr_Info.Calc_SUM_END_ADR_FWUP = FW_Update.end_2;

    KZF = st.KZF;
    MidNum = static_cast<int>(st.mid.size());
    for (int i = 0; i < MidNum; ++i) ToTable(st.mid[i], MidTbl[i]);
    LongNum = static_cast<int>(st.lng.size());
    for (int i = 0; i < LongNum; ++i) ToTable(st.lng[i], LongTbl[i]);
    LfexNum = static_cast<int>(st.lfex.size());
    for (int i = 0; i < LfexNum; ++i) LfexTbl[i] = st.lfex[i];
    BbNum = static_cast<int>(st.bb.size());
    for (int i = 0; i < BbNum; ++i) BbTbl[i] = st.bb[i];
    BbPftNum = static_cast<int>(st.pft.size());
    std::copy(st.pft.begin(), st.pft.end(), BbPftTbl);
    // The Sentry tables' counts come from the stage; tableCount is the number of tables actually
    // copied.
    SENTRY3_info.table_num = st.table_num;
    SENTRY3_info.block_num = st.block_num;
    SENTRY3_info.tableCount = static_cast<int>(st.sentryTables.size());
    for (int i = 0; i < SENTRY3_info.tableCount; ++i) SENTRY3_info.Table[i] = st.sentryTables[i];
}

void CXmlFile::InitXmlParams() {
    SbsCmd.Clear();
    SbsCmdNum = 0;
    ClearParamTables();
}

// ---- File lists and information scan ----

int CXmlFile::CreateXmlList() {
    // Both folders are resolved inside the application folder.
    const std::string sbsFolder = platform::PathIn("configuration/sbs");
    const std::string memFolder = platform::PathIn("configuration/memory");
    std::vector<std::string> sbsBin, sbsCsv, memBin, memCsv;
    ListFolder(sbsFolder, sbsBin, sbsCsv);
    ListFolder(memFolder, memBin, memCsv);

    // The standard definition stands after the customer ones and is counted only when it is alone.
    auto stdIt = std::find(sbsBin.begin(), sbsBin.end(), kStdName);
    bool hasStd = stdIt != sbsBin.end();
    // Moving the standard name after sorting makes it the last entry.
    if (hasStd) {
        sbsBin.erase(stdIt);
        sbsBin.push_back(kStdName);
    }

    int ok = FillList(sbsBin, SbsBinList, SbsBinEntries, sbsFolder);
    // The &= keeps every list filled even after an earlier one fails; the result is 0 if any
    // failed.
    ok &= FillList(memBin, MemBinList, MemBinNum, memFolder);
    ok &= FillList(sbsCsv, SbsCsvList, SbsCsvNum, sbsFolder);
    ok &= FillList(memCsv, MemCsvList, MemCsvNum, memFolder);
    // The standard file counts as listed only if it really holds the last filled place.
    bool stdListed = SbsBinEntries > 0 && std::strcmp(SbsBinList[SbsBinEntries - 1], kStdName) == 0;
    if (hasStd && !stdListed && SbsBinEntries == XML_FILE_MAX) {
        // Cut by the capacity: the standard definition keeps the last place.
        CopyText(SbsBinList[XML_FILE_MAX - 1], XML_FILE_NAME_LEN, kStdName);
        stdListed = true;
    }
    // SbsBinEntries keeps the standard file for the information scan, while SbsBinNum drops it
    // when others exist. A, B and SBS_STD give entries 3 and number 2; SBS_STD alone gives 1 and
    // 1.
    SbsBinNum = stdListed && SbsBinEntries > 1 ? SbsBinEntries - 1 : SbsBinEntries;
    // A cursor past its list's new count would point at no file, so it goes back to -1.
    if (MemBinCur >= MemBinNum) MemBinCur = -1;
    if (MemCsvCur >= MemCsvNum) MemCsvCur = -1;
    return ok;
}

bool CXmlFile::ParseInfoText(std::string_view xml, ST_INFO& out, std::string& err) {
    pugi::xml_document doc;
    pugi::xml_node n;
    // Fails if the document cannot be loaded or has no Info node.
    if (!LoadXml(doc, xml, "SBS|MEM", err) || !FindInfo(doc.document_element(), n, err)) return false;
    ST_INFO info{};
    std::string_view memory = Trim(n.attribute("Memory").value());
    std::string_view start = n.attribute("startBlockNo").value();
    std::string_view end = n.attribute("endBlockNo").value();
    // These defaults stand when the attribute is blank.
    info.startBlockNo = 0;
    info.endBlockNo = 0x3F;
    // The || chain stops at the first field that fails, leaving that field's message in err.
    if (!CopyChecked(info.Device, n.attribute("Device").value(), "Device", "Info", err) ||
        !CopyChecked(info.ver, n.attribute("ver").value(), "ver", "Info", err) ||
        !CopyChecked(info.sub_ver, n.attribute("sub_ver").value(), "sub_ver", "Info", err) ||
        !CopyChecked(info.Customer, n.attribute("Customer").value(), "Customer", "Info", err) ||
        !CopyChecked(info.Destination, n.attribute("Destination").value(), "Destination", "Info", err) ||
        !CopyChecked(info.Model, n.attribute("Model").value(), "Model", "Info", err) ||
        !CopyChecked(info.Pass, n.attribute("Pass").value(), "Pass", "Info", err) ||
        (!Trim(start).empty() && !ReadHex(start, "startBlockNo", "Info", info.startBlockNo, err)) ||
        (!Trim(end).empty() && !ReadHex(end, "endBlockNo", "Info", info.endBlockNo, err)) ||
        !ReadFlag(n.attribute("Q7V").value(), "Q7V", "Info", info.Q7V, err) ||
        !ReadFlag(n.attribute("KZF").value(), "KZF", "Info", info.KZF, err) ||
        !ReadFlag(n.attribute("Lifetime_ext").value(), "Lifetime_ext", "Info", info.Lifetime_ext, err))
        return false;
    info.Memory = MemorySizeCode(memory);
    if (info.Memory < 0) {
        err = "Memory size unknown ! <Memory = " + std::string(memory) + ">";
        return false;
    }
    // out is written only when every field was accepted.
    out = info;
    return true;
}

bool CXmlFile::ParseCsvInfoText(std::string_view csv, ST_CSV_INFO& out, std::string& err) {
    CsvLines lines(csv);
    ST_CSV_INFO info{};
    // out keeps its old contents when the CSV header is refused.
    if (!ReadCsvInfo(lines, info, err)) return false;
    out = info;
    return true;
}

int CXmlFile::ParseXmlFile_Information() {
    struct Job {
        std::string path, name;
        ST_INFO* out;
    };
    // The records are reached before the workers start: they only fill records that exist.
    SbsBinInfo.Clear();
    MemBinInfo.Clear();
    std::vector<Job> jobs;
    // SbsBinEntries includes the standard file, so its information is read too.
    for (int i = 0; i < SbsBinEntries; ++i)
        jobs.push_back({platform::PathIn(std::string("configuration/sbs/") + SbsBinList[i]),
                        std::string("sbs/") + SbsBinList[i], &SbsBinInfo[i]});
    for (int i = 0; i < MemBinNum; ++i)
        jobs.push_back({platform::PathIn(std::string("configuration/memory/") + MemBinList[i]),
                        std::string("memory/") + MemBinList[i], &MemBinInfo[i]});
    const int total = static_cast<int>(jobs.size());
    // The total counts the CSV files as well, so the CSV scan continues the same progress.
    scanListed.store(total + SbsCsvNum + MemCsvNum);
    scanDone.store(0);

    CipherKeys k;
    // Keys are loaded once, before any worker starts, and shared through k. If they fail, the
    // binary files are marked done so progress moves on to the CSVs. With no files, no keys are
    // needed.
    if (total > 0 && !EnsureKeys(k)) {
        scanDone.store(total);
        return 0;
    }

    // One slot per job, written only by the worker that took that job, so no lock is needed; an
    // empty slot means success.
    std::vector<std::string> errors(jobs.size());
    std::atomic<int> next{0};
    auto work = [&] {
        Cipher cipher;
        std::string text, plain, err;
        // fetch_add hands each index to exactly one worker until the jobs run out.
        for (int i; (i = next.fetch_add(1)) < total;) {
            const Job& job = jobs[i];
            ST_INFO info{};
            err.clear();
            if (!ReadWholeFile(job.path, text)) {
                errors[i] = CannotRead(job.name);
            } else if (!cipher.Decipher(text, k, 0, plain, err)) {
                errors[i] = CannotDecipher(err, job.name);
            } else if (!ParseInfoText(plain, info, err)) {
                // The size message is shown as it is; others name the file.
                errors[i] = err.rfind("Memory size unknown", 0) == 0 ? err : err + "\n - " + job.name;
            } else {
                *job.out = info;
            }
            scanDone.fetch_add(1);
        }
    };
    // Deciphering dominates: spread the files over the cores (each file is independent).
    unsigned hw = std::thread::hardware_concurrency();
    // The core count is clamped to 1..8 and allows at most one thread per four files, rounding up.
    // With 16 cores and 10 files that gives min(8, 3) = 3; 4 files or fewer run on the calling
    // thread.
    int threads = std::min<int>(std::clamp<int>(hw ? static_cast<int>(hw) : 1, 1, 8), (total + 3) / 4);
    if (threads <= 1) {
        work();
    } else {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) pool.emplace_back(work);
        for (std::thread& t : pool) t.join();
    }
    // Messages are shown only after every worker has joined, on the calling thread, in list order.
    ShowScanFailures(errors);
    return std::all_of(errors.begin(), errors.end(), [](const std::string& e) { return e.empty(); }) ? 1 : 0;
}

int CXmlFile::ParseCsvFile_Information() {
    // Starts done at the binary total, so it expects ParseXmlFile_Information to have run before
    // it.
    const int binTotal = SbsBinEntries + MemBinNum;
    scanListed.store(binTotal + SbsCsvNum + MemCsvNum);
    scanDone.store(binTotal);
    SbsCsvInfo.Clear();
    MemCsvInfo.Clear();
    std::vector<std::string> errors;
    std::string text, err;
    // Files are read one after another; a refused file leaves its record cleared and adds its
    // message in list order.
    auto scan = [&](const XmlFileList& list, int count, XmlCsvInfoList& out, const char* folder) {
        for (int i = 0; i < count; ++i) {
            std::string name = std::string(folder) + "/" + list[i];
            err.clear();
            if (!ReadWholeFile(platform::PathIn("configuration/" + name), text))
                errors.push_back(CannotRead(name));
            else if (!ParseCsvInfoText(text, out[i], err))
                errors.push_back(err + "\n - " + name);
            scanDone.fetch_add(1);
        }
    };
    scan(SbsCsvList, SbsCsvNum, SbsCsvInfo, "sbs");
    scan(MemCsvList, MemCsvNum, MemCsvInfo, "memory");
    ShowScanFailures(errors);
    // Returns 1 only when every CSV file was read and accepted.
    return errors.empty() ? 1 : 0;
}
