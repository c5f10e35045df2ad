#pragma once
// The rules of target configuration selection that need neither the definition store nor the link:
// destinations, the gauge's version block and its tables, configuration keys and file names, the SBS
// choice for a memory definition, and the texts the selection shows.
//
// Chip model texts of the second recognition pass: a gauge whose model group matches no definition is
// looked up again with its chip's own model text in place of the group. The memory definitions of these
// chips carry that text in Model:
//   GLX7-L "Lumen", GLX7-V "Vigil", GLX7-M "Mica", GLX7-N "Nova", GLX7-K "Kite",
//   GLX7-U "Umber" (extended), GLW7-C "Cobalt" (extended); every other device "None".
// "Read from FGIC" uses only those of GLX7-L, GLX7-V, GLX7-M and GLX7-N.
// The one-letter pack makers 10 and 11 are "J" and "W".
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "definitions/XmlFile.h"

// Text of a fixed-size field of a record; never reads past the field, terminated or not.
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
    return {field, strnlen(field, N)};
}
// Stores text in a fixed-size field, cut to N - 1 bytes, zero-filled behind it.
template <size_t N>
void SetFieldText(char (&field)[N], std::string_view text) {
    const size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), n);
}

// Current destination, from the configuration's Destination text.
enum DEST_NAME {
    DEST_CORVANE = 0,
    DEST_TAMBER = 1,
    DEST_WISP = 2,
    DEST_NOLT = 3,
    DEST_KERF = 4,
    DEST_GLENMOR = 5,
    DEST_PRYN = 6,
    DEST_BRACKEN = 7,
    DEST_VUJ = 8,
    DEST_PRYN_SLATEWARE = 9,
    DEST_YUNDO = 10,
    DEST_SAMPLE = 11,  // "pikeling" or any text containing "sample"
    DEST_TLAW = 12,
    DEST_YEB = 13,
    DEST_JOT = 14,
    DEST_QUIL = 15,
    DEST_MORROWIN = 16,
    DEST_OTHER = 17,  // anything else, also an empty text
    DEST_NUM = 18
};

// ---- Texts shown by the selection (byte for byte) ----
inline constexpr const char* kReselectHint = "Please Re-select target by \"Configuration\" menu.";
inline constexpr const char* kNoConfigFile = "There is no Configuration file !!";
inline constexpr const char* kNoMemoryConfig = "There is no Configuration file of Memory !!";
inline constexpr const char* kNoSbsConfig = "There is no Configuration file of SBS !!";
inline constexpr const char* kNoSbsForSelection =
    "There is no Configuration file of SBS corresponding to the selected information!!";
inline constexpr const char* kSbsFilesError = "SBS Configuration Files Error!";
inline constexpr const char* kMemoryFilesError = "Memory Configuration Files Error!";
inline constexpr const char* kCsvSbsError = "SBS Configuration File Error!\n - %s";
inline constexpr const char* kCsvMemError = "MEM Configuration File Error!\n - %s";
inline constexpr const char* kSpecificSbsError = "Specific SBS Configuration Files Error!";
inline constexpr const char* kSpecificMemError = "Specific Memory Configuration Files Error!";
inline constexpr const char* kSelectAnother = "Please select another Files";
inline constexpr const char* kSbsStdInvalid = "SBS_STD.bin does not exist!\n Or content is invalid!";
// Where every application folder keeps the standard SBS definition.
inline constexpr const char* kSbsStdPath = "configuration/sbs/SBS_STD.bin";
inline constexpr const char* kPasswordInvalid =
    "Input password is invalid !!\nPlease Re-select target by \"Configuration\" menu.";
inline constexpr const char* kNoMatchingConfig =
    "There are no files that the specified information\n in the Configuration file !!\nPlease Re-select "
    "target "
    "by \"Configuration\" menu.";
inline constexpr const char* kNoFilesForIc =
    "There are no files that match to current ic configuration.\nPlease check the configuration files.";
inline constexpr const char* kCheckComPort = "Please check Com Port";
inline constexpr const char* kCommunicationError =
    "Communication Error !!\nPlease Re-select target by \"Configuration\" menu.";
inline constexpr const char* kEscapeForRecognition =
    "Now MCU has been FlashUpdate mode.\nDo you escape from Flash Update mode to use automatic recognition ?";
inline constexpr const char* kFixedDataInvalid =
    "Parameter Invalid of Fixed data !!\nPlease Re-select target by \"Configuration\" menu.";
inline constexpr const char* kVersionBlockShort =
    "The version information read from the gauge is too short (%d bytes).\nPlease Re-select target by "
    "\"Configuration\" menu.";
inline constexpr const char* kSettingCorrect = "Current setting is correct setting .";
inline constexpr const char* kSettingNotCorrect =
    "Current setting is not currect setting.\nChange to a correct setting ?";
// A switch-over the user abandoned at the calibration close guard, after the port was changed.
inline constexpr const char* kPortSetBack =
    "The configuration was not changed, so the port is set back to %s, where the open functions work.";
inline constexpr const char* kSelectTargetPrompt = "Please select target";
inline constexpr const char* kSelectCaption = "Select";
inline constexpr const char* kUserCsvMemFormat = "%s_User_Sample_%s_%s_mem.csv";

// ---- Where the tool was started ----
// The application folder is the current directory at start, so a tool started from another folder finds
// no SBS_STD.bin though its own folder may hold one.
struct START_PLACE {
    std::string appFolder;            // the current directory at start
    bool appFolderHolds = false;      // it holds kSbsStdPath
    std::string programFolder;        // the folder of the program file; empty when unknown
    std::string programName;          // the program file's name
    bool programFolderHolds = false;  // it holds kSbsStdPath
    std::string runScript;            // the source tree's run script of a build's folder; empty when none
};
// The place of a program file started with appFolder current (the files are looked at).
START_PLACE StartPlaceOf(const std::string& appFolder, const std::string& program);
// The place of this process (its program file from /proc/self/exe).
START_PLACE ThisStartPlace(const std::string& appFolder);
// What to do when the application folder lacks SBS_STD.bin and the program's own folder holds it: its
// folder and the command that starts it there; empty otherwise.
std::string StartFolderAdvice(const START_PLACE& place);
// The box shown when SBS_STD.bin cannot be read at start: the system's text, then any advice.
std::string SbsStdInvalidText(const START_PLACE& place);

// ---- Version block tables (index = id) ----
inline constexpr int PC_MODEL_NUM = 20;
inline constexpr int PACK_MAKER_NUM = 12;
inline constexpr int DEVICE_NUM = 16;
inline constexpr int EXT_DEVICE_NUM = 9;
inline constexpr int DEVICE_EXTENDED = 15;  // device index that points to the extended device table
inline constexpr int EXT_DEVICE_NONE = 9;   // extended device id when the device is not extended
inline constexpr int VERSION_BLOCK_CMD = 0xF0;

extern const std::array<const char*, PC_MODEL_NUM> pcModel_tbl;
extern const std::array<const char*, PACK_MAKER_NUM> packMaker_tbl;
extern const std::array<const char*, DEVICE_NUM> device_tbl;
extern const std::array<const char*, EXT_DEVICE_NUM> extDevice_tbl;

// Decoded version block.
struct ST_VERSION_INFO {
    int major = 0;
    int minor = 0;
    int pcModel = 0;                  // index into pcModel_tbl
    int packMaker = 0;                // index into packMaker_tbl
    int device = 0;                   // index into device_tbl; DEVICE_EXTENDED: see extDevice
    int extDevice = EXT_DEVICE_NONE;  // index into extDevice_tbl, EXT_DEVICE_NONE when not extended
    int subVersion = 0;               // 0: none
    std::string modelGroup;           // "MXQ", "MXR", "Common" or "None"
};

enum VERSION_BLOCK_RESULT {
    VERSION_BLOCK_OK = 0,
    VERSION_BLOCK_SHORT = 1,    // fewer bytes than the decoding reads (4; 7 for an extended device)
    VERSION_BLOCK_INVALID = 2,  // an index outside its table
};

// Decodes the bytes of a version block (length: bytes the gauge returned). Reads nothing beyond length.
VERSION_BLOCK_RESULT DecodeVersionBlock(const uint8_t* block, int length, ST_VERSION_INFO& info);
std::string VersionText(int major, int minor);        // "%X.%02X": 1, 5 -> "1.05"
std::string SubVersionText(int subVersion);           // "%04X" / "%03X" / "%X"; "" for 0
std::string ModelGroupText(int pcModel);              // 1 "MXQ", 2 "MXR", 13 "Common", else "None"
std::string DeviceName(const ST_VERSION_INFO& info);  // extended table for device 15
// Chip model text of the second recognition pass ("None" for other devices). readVersion: the narrower
// set of "Read from FGIC".
std::string ChipModelText(const ST_VERSION_INFO& info, bool readVersion);

// ---- Destination ----
int DestFromText(std::string_view destination);  // DEST_NAME of a Destination text

// ---- Configuration key and names ----
// "%s_%s_%s_%s_%s" of Device, Customer, Destination, Model, ver, then "_" sub_ver when sub_ver is not empty.
std::string MakeConfigKey(const ST_INFO& info);
// The same from the version block with the given model text in the Model place.
std::string MakeVersionKey(const ST_VERSION_INFO& info, std::string_view model);
// "%s_User_Sample_%s_%s_mem.csv" of a user CSV memory record.
std::string UserCsvMemFileName(const ST_CSV_INFO& info);
// The text CONFIG_SPECIFIC keeps for a memory definition file name: cut before its last '#', else before
// its last '.'; a user CSV memory file name is kept whole.
std::string RememberedConfigText(std::string_view memoryFileName, bool userCsv);
// Row texts of the Target Select lists.
std::string TargetRowText(const ST_INFO& info);
std::string UserRowText(const ST_CSV_INFO& info);

// ---- SBS choice ----
// The SBS record for memory record mem among count SBS records (list order): index, or -1. Candidates have
// mem's Customer, Destination and Model and, first, mem's Device; failing those, an empty Device. Among
// them the greatest (version, sub-version) not above mem's is taken (see the .cpp for the exact walk).
int ChooseSbsRecord(const ST_INFO* sbs, int count, const ST_INFO& mem);
