/*
 * Implements the configuration rules declared in the header: version block decoding and its texts,
 * configuration keys and names, the SBS choice, and advice on where the tool was started.
 * DecodeVersionBlock fills an ST_VERSION_INFO whose indexes DeviceName, ChipModelText and
 * MakeVersionKey turn into text through the four tables below. ChooseSbsRecord runs Candidates and
 * Pick up to twice: first over records with mem's Device, then over records with no Device.
 * StartPlaceOf gathers the folders, StartFolderAdvice turns them into a command, and
 * SbsStdInvalidText appends that command to the start-up error.
 */
#include "app/config/ConfigRules.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/Numbers.h"
#include "platform/Text.h"

// Indexed by the version block's ids, so the order must not change. Several ids share "Tamber", so
// different ids can give the same key text.
const std::array<const char*, PC_MODEL_NUM> pcModel_tbl{
    "Corvane", "Tamber", "Tamber",         "Nolt",     "Wisp",   "Kerf",   "Glenmor", "Pryn",
    "Bracken", "Vuj",    "Pryn-Slateware", "YunDo",    "Tamber", "Tamber", "Tamber",  "TLAW",
    "YEB",     "JOT",    "QUIL",           "Morrowin",
};

const std::array<const char*, PACK_MAKER_NUM> packMaker_tbl{
    "STD",     "KVR",       "Quorra",   "Tessivar", "Brandul", "Hollicor",
    "Vantoka", "Oskel_STD", "UmbraSTD", "FerroSTD", "J",       "W",
};

// Index 15 is DEVICE_EXTENDED; DeviceName takes that device's name from extDevice_tbl, so "Other"
// is never returned for it.
const std::array<const char*, DEVICE_NUM> device_tbl{
    "GLX7-A", "GLX7-L", "GLX7-V", "GLX7-Q", "GLX7-M", "GLX7-P", "GLX7-N", "GLX7-F",
    "GLX7-G", "GLX7-H", "GLX7-J", "GLX7-K", "GLX7-B", "GLX7-C", "GLW7-A", "Other",
};

const std::array<const char*, EXT_DEVICE_NUM> extDevice_tbl{
    "GLW7-D", "GLW7-E", "GLX7-T", "GLX7-U", "GLX7-D", "GLX7-E", "GLX7-R", "GLW7-C", "GLW7-B",
};

namespace {

// Entries are matched by exact device name; with readVersion set, ChipModelText skips entries
// whose flag is false.
struct ChipModel {
    const char* device;
    const char* model;
    bool readVersion;  // also used by "Read from FGIC"
};

// The model text that the memory definitions of each of these chips carry.
constexpr ChipModel kChipModels[] = {
    {"GLX7-L", "Lumen", true},   {"GLX7-V", "Vigil", true}, {"GLX7-M", "Mica", true},
    {"GLX7-N", "Nova", true},    {"GLX7-K", "Kite", false}, {"GLX7-U", "Umber", false},
    {"GLW7-C", "Cobalt", false},
};

struct DestText {
    const char* text;
    int dest;
};

// DestFromText compares whole lower-case texts, so "pryn" and "pryn-slateware" never match each
// other.
constexpr DestText kDestTexts[] = {
    {"corvane", DEST_CORVANE},   {"tamber", DEST_TAMBER},
    {"wisp", DEST_WISP},         {"nolt", DEST_NOLT},
    {"kerf", DEST_KERF},         {"glenmor", DEST_GLENMOR},
    {"pryn", DEST_PRYN},         {"bracken", DEST_BRACKEN},
    {"vuj", DEST_VUJ},           {"pryn-slateware", DEST_PRYN_SLATEWARE},
    {"yundo", DEST_YUNDO},       {"tlaw", DEST_TLAW},
    {"yeb", DEST_YEB},           {"jot", DEST_JOT},
    {"morrowin", DEST_MORROWIN}, {"quil", DEST_QUIL},
    {"pikeling", DEST_SAMPLE},
};

// Example: "GLX7-L", "STD", "Tamber", "Lumen", "1.05", "" gives "GLX7-L_STD_Tamber_Lumen_1.05",
// and sub-version "3" adds "_3". An empty one of the first four parts still leaves its '_'.
std::string JoinKey(std::string_view device, std::string_view customer, std::string_view destination,
                    std::string_view model, std::string_view version, std::string_view subVersion) {
    std::string key;
    for (std::string_view part : {device, customer, destination, model}) {
        key.append(part);
        key.push_back('_');
    }
    key.append(version);
    if (!subVersion.empty()) {
        key.push_back('_');
        key.append(subVersion);
    }
    return key;
}

// index is the record's position in the SBS list; version is ver read as a decimal double,
// subVersion is sub_ver read as hexadecimal.
struct Candidate {
    int index;
    double version;
    int subVersion;
};

// Candidates of one pass, ordered by version, then sub-version (stable: list order within equals).
std::vector<Candidate> Candidates(const ST_INFO* sbs, int count, const ST_INFO& mem, bool deviceSpecific) {
    // At most 260 records qualify per pass; the scan stops there and later records are never
    // considered.
    constexpr size_t kMaxCandidates = 260;
    std::vector<Candidate> out;
    for (int i = 0; i < count && out.size() < kMaxCandidates; ++i) {
        const ST_INFO& s = sbs[i];
        const std::string_view device = FieldText(s.Device);
        // In the device pass a record needs a non-empty Device equal to mem's; in the generic pass
        // it needs an empty Device.
        if (deviceSpecific ? (device.empty() || device != FieldText(mem.Device)) : !device.empty()) continue;
        if (FieldText(s.Customer) != FieldText(mem.Customer) ||
            FieldText(s.Destination) != FieldText(mem.Destination) ||
            FieldText(s.Model) != FieldText(mem.Model))
            continue;
        out.push_back(
            {i, platform::ParseDouble(FieldText(s.ver)), platform::ParseInt(FieldText(s.sub_ver), 16)});
    }
    // Because the sort is stable, records with equal keys keep list order, so the earliest such
    // record comes first.
    std::stable_sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
        return a.version != b.version ? a.version < b.version : a.subVersion < b.subVersion;
    });
    return out;
}

// The candidate with the greatest (version, sub-version) not above (version, subVersion), with the
// system's one exception: when the very first candidate has the wanted version but a greater sub-version,
// it is still taken. -1 when every candidate has a greater version.
int Pick(const std::vector<Candidate>& c, double version, int subVersion) {
    // Example with sorted (version, sub) pairs (1.0,0), (1.05,1), (1.05,4), (1.1,0) and wanted
    // (1.05,3): the group is positions 1–2, no sub equals 3, the first greater sub is at position
    // 2, so position 1 (sub 1) is returned.
    const int n = static_cast<int>(c.size());
    int groupBegin = -1, groupEnd = -1;
    for (int i = 0; i < n; ++i) {
        if (c[i].version == version) {
            if (groupBegin < 0) groupBegin = i;
            groupEnd = i + 1;
        }
    }
    if (groupBegin >= 0) {
        for (int i = groupBegin; i < groupEnd; ++i) {
            if (c[i].subVersion == subVersion) return c[i].index;
        }
        for (int i = groupBegin; i < groupEnd; ++i) {
            // When the first greater sub-version opens the group at a position above 0, i - 1 is
            // the last candidate of a lower version. At position 0 that candidate itself is taken.
            if (c[i].subVersion > subVersion) return c[i == 0 ? 0 : i - 1].index;
        }
        // Every sub-version in the group is below the wanted one, so the group's last entry is the
        // greatest.
        return c[groupEnd - 1].index;
    }
    // No equal version: with versions 1.0 and 1.2, wanted 1.1 gives 1.0's index and wanted 0.9
    // gives -1.
    for (int i = 0; i < n; ++i) {
        if (c[i].version > version) return i == 0 ? -1 : c[i - 1].index;
    }
    // Every version is lower, so the last is taken; no candidates give -1.
    return n > 0 ? c[n - 1].index : -1;
}

}  // namespace

// Layout: byte 0 minor, byte 1 major, byte 2 PC model, byte 3 maker (high nibble) and device (low
// nibble), bytes 4–5 sub-version, byte 6 extended device. info is written only on success.
VERSION_BLOCK_RESULT DecodeVersionBlock(const uint8_t* block, int length, ST_VERSION_INFO& info) {
    constexpr int kBaseBytes = 4, kExtendedBytes = 7;
    if (block == nullptr || length < kBaseBytes) return VERSION_BLOCK_SHORT;
    ST_VERSION_INFO v;
    v.minor = block[0];
    v.major = block[1];
    v.pcModel = block[2];
    // A nibble ranges from 0 to 15, so device always fits device_tbl, while makers 12–15 are
    // rejected below.
    v.packMaker = block[3] >> 4;
    v.device = block[3] & 0x0F;
    if (v.device == DEVICE_EXTENDED) {
        if (length < kExtendedBytes) return VERSION_BLOCK_SHORT;
        v.extDevice = block[6];
    }
    if (length > 4) {
        // Byte 5 0xFF (or absent): the sub-version is byte 4 alone.
        v.subVersion = (length > 5 && block[5] != 0xFF) ? block[5] * 256 + block[4] : block[4];
    }
    if (v.pcModel >= PC_MODEL_NUM || v.packMaker >= PACK_MAKER_NUM ||
        (v.device == DEVICE_EXTENDED && v.extDevice >= EXT_DEVICE_NUM))
        return VERSION_BLOCK_INVALID;
    v.modelGroup = ModelGroupText(v.pcModel);
    info = v;
    return VERSION_BLOCK_OK;
}

// Major is printed in hex without padding: 0x10 and 5 give "10.05".
std::string VersionText(int major, int minor) {
    char text[32];
    std::snprintf(text, sizeof text, "%X.%02X", static_cast<unsigned>(major), static_cast<unsigned>(minor));
    return text;
}

// Examples: 0x3 gives "3", 0x123 gives "123", 0x1234 gives "1234".
std::string SubVersionText(int subVersion) {
    if (subVersion == 0) return {};
    const unsigned v = static_cast<unsigned>(subVersion);
    const char* format = (v & 0xF000) ? "%04X" : (v & 0x0F00) ? "%03X" : "%X";
    char text[16];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// Ids 1, 2 and 13 are all "Tamber" in pcModel_tbl, yet each gets its own group.
std::string ModelGroupText(int pcModel) {
    switch (pcModel) {
        case 1:
            return "MXQ";
        case 2:
            return "MXR";
        case 13:
            return "Common";
        default:
            return "None";
    }
}

// An id outside its table gives "", which leaves an empty part in any key built from it.
std::string DeviceName(const ST_VERSION_INFO& info) {
    if (info.device == DEVICE_EXTENDED) {
        return info.extDevice >= 0 && info.extDevice < EXT_DEVICE_NUM ? extDevice_tbl[info.extDevice] : "";
    }
    return info.device >= 0 && info.device < DEVICE_NUM ? device_tbl[info.device] : "";
}

// Example: a GLX7-K device gives "Kite" normally but "None" when readVersion is true.
std::string ChipModelText(const ST_VERSION_INFO& info, bool readVersion) {
    const std::string device = DeviceName(info);
    for (const ChipModel& chip : kChipModels) {
        if (device == chip.device && (chip.readVersion || !readVersion)) return chip.model;
    }
    return "None";
}

// An exact name is tried first; otherwise any text containing "sample" (for example "my_sample_2")
// is DEST_SAMPLE. An empty text is DEST_OTHER.
int DestFromText(std::string_view destination) {
    const std::string lower = platform::LowerText(destination);
    for (const DestText& d : kDestTexts) {
        if (lower == d.text) return d.dest;
    }
    if (lower.find("sample") != std::string::npos) return DEST_SAMPLE;
    return DEST_OTHER;
}

std::string MakeConfigKey(const ST_INFO& info) {
    return JoinKey(FieldText(info.Device), FieldText(info.Customer), FieldText(info.Destination),
                   FieldText(info.Model), FieldText(info.ver), FieldText(info.sub_ver));
}

// The maker name fills the Customer place and the PC model name fills the Destination place, so
// the key can equal MakeConfigKey of a record holding those texts.
std::string MakeVersionKey(const ST_VERSION_INFO& info, std::string_view model) {
    const char* maker =
        info.packMaker >= 0 && info.packMaker < PACK_MAKER_NUM ? packMaker_tbl[info.packMaker] : "";
    const char* pc = info.pcModel >= 0 && info.pcModel < PC_MODEL_NUM ? pcModel_tbl[info.pcModel] : "";
    return JoinKey(DeviceName(info), maker, pc, model, VersionText(info.major, info.minor),
                   SubVersionText(info.subVersion));
}

std::string UserCsvMemFileName(const ST_CSV_INFO& info) {
    std::string name(FieldText(info.Device));
    name += "_User_Sample_";
    name += FieldText(info.Version);
    name += '_';
    name += FieldText(info.SubVersion);
    name += "_mem.csv";
    return name;
}

// Examples: "A_B#2.xml" gives "A_B", "a.b.xml" gives "a.b"; a name with neither '#' nor '.' is
// kept whole.
std::string RememberedConfigText(std::string_view memoryFileName, bool userCsv) {
    if (userCsv) return std::string(memoryFileName);
    size_t cut = memoryFileName.rfind('#');
    if (cut == std::string_view::npos) cut = memoryFileName.rfind('.');
    return std::string(memoryFileName.substr(0, cut));
}

std::string TargetRowText(const ST_INFO& info) {
    std::string row;
    for (std::string_view part : {FieldText(info.Device), FieldText(info.Destination),
                                  FieldText(info.Customer), FieldText(info.Model)}) {
        row.append(part);
        row.push_back(' ');
    }
    row.append(FieldText(info.ver));
    const std::string_view sub = FieldText(info.sub_ver);
    // A sub-version of "0" or "1" is left out of the row.
    if (sub != "0" && sub != "1") {
        row.push_back(' ');
        row.append(sub);
    }
    return row;
}

std::string UserRowText(const ST_CSV_INFO& info) {
    std::string row(FieldText(info.Device));
    row += ' ';
    row += FieldText(info.Version);
    row += ' ';
    row += FieldText(info.SubVersion);
    return row;
}

// mem's ver and sub_ver are parsed the same way as the candidates'. The generic pass also runs
// when the device pass has candidates but all of them have greater versions.
int ChooseSbsRecord(const ST_INFO* sbs, int count, const ST_INFO& mem) {
    if (sbs == nullptr || count <= 0) return -1;
    const double version = platform::ParseDouble(FieldText(mem.ver));
    const int subVersion = platform::ParseInt(FieldText(mem.sub_ver), 16);
    int found = -1;
    if (!FieldText(mem.Device).empty()) found = Pick(Candidates(sbs, count, mem, true), version, subVersion);
    if (found < 0) found = Pick(Candidates(sbs, count, mem, false), version, subVersion);
    return found;
}

namespace {

bool HoldsSbsStd(const std::filesystem::path& folder) {
    // The error_code form makes a missing or unreadable folder give false instead of throwing.
    std::error_code ec;
    return !folder.empty() && std::filesystem::is_regular_file(folder / kSbsStdPath, ec);
}

// A path as a shell command takes it: in single quotes unless it needs none.
std::string ShellWord(const std::string& path) {
    // An empty path is not plain, so it becomes ''.
    const bool plain = !path.empty() && std::all_of(path.begin(), path.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/._-+,:@%", c) != nullptr;
    });
    if (plain) return path;
    std::string out = "'";
    // An embedded quote closes the quoting, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// path as seen from folder: relative when it lies inside it.
std::string SeenFrom(const std::string& folder, const std::string& path) {
    // The trailing '/' stops /a/app from matching /a/app2. Example: folder /a/app and path
    // /a/app/x/run.sh give x/run.sh.
    const std::string prefix = folder == "/" ? folder : folder + "/";
    return path.starts_with(prefix) ? path.substr(prefix.size()) : path;
}

}  // namespace

START_PLACE StartPlaceOf(const std::string& appFolder, const std::string& program) {
    namespace fs = std::filesystem;
    START_PLACE place;
    place.appFolder = appFolder;
    place.appFolderHolds = HoldsSbsStd(appFolder);
    if (program.empty()) return place;
    // lexically_normal resolves "." and ".." in the text only, without touching the file system.
    const fs::path file = fs::path(program).lexically_normal();
    place.programFolder = file.parent_path().string();
    place.programName = file.filename().string();
    place.programFolderHolds = HoldsSbsStd(place.programFolder);
    // A build lays out its application folder as <build>/appfolder beside the sources' scripts.
    const fs::path script = (file.parent_path() / "../../scripts/run.sh").lexically_normal();
    std::error_code ec;
    if (fs::is_regular_file(script, ec)) place.runScript = script.string();
    return place;
}

START_PLACE ThisStartPlace(const std::string& appFolder) {
    std::error_code ec;
    // When the link cannot be read, the program is empty and only the application folder's fields
    // are filled.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return StartPlaceOf(appFolder, ec ? std::string() : program.string());
}

std::string StartFolderAdvice(const START_PLACE& place) {
    // Advice is given only when the start folder lacks the file, the program's folder holds it,
    // and the two folders differ.
    if (place.appFolderHolds || !place.programFolderHolds || place.programFolder == place.appFolder)
        return {};
    std::string text = "The tool reads its files from the folder it is started in (" + place.appFolder +
                       "), which has no " + kSbsStdPath +
                       ". Its own folder has one; start it there:\n    cd " + ShellWord(place.programFolder) +
                       " && ./" + ShellWord(place.programName);
    if (!place.runScript.empty())
        text += "\nor run " + ShellWord(SeenFrom(place.appFolder, place.runScript)) +
                " (it builds and starts the tool).";
    return text;
}

std::string SbsStdInvalidText(const START_PLACE& place) {
    const std::string advice = StartFolderAdvice(place);
    return advice.empty() ? std::string(kSbsStdInvalid) : std::string(kSbsStdInvalid) + "\n\n" + advice;
}
