#pragma once
// Firmware-update packages ("BTFW"): a 32-byte header and 32-byte records that carry a firmware image
// (and Fixed, Q7V and optionally Flexible data) scrambled with a key row, for the update the gauge's
// normal firmware performs itself (FwSender.h). CFwPackage holds the two images, the area flags and the
// record table, and builds, reads and checks packages; it shows its messages through platform::Ui.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fwpkg {

constexpr int kHeaderBytes = 32;
constexpr int kRecordBytes = 32;
constexpr int kPayloadBytes = 23;
constexpr int kDataMax = 20;      // data bytes of one data record
constexpr int kRecordMax = 4096;  // records of one package
constexpr int kKeyMax = 15;
constexpr uint16_t kHeaderVersion = 100;
constexpr uint32_t kCodeImageSize = 0x20000;
constexpr uint32_t kDataImageStart = 0xF1000;
constexpr uint32_t kDataImageSize = 0x1000;
constexpr uint32_t kBlockBytes = 0x400;
constexpr uint32_t kDataEraseField = 0x100;  // erase record address field of data-flash block 0
constexpr uint32_t kLastEraseField = 0x103;

using Record = std::array<uint8_t, kRecordBytes>;

// Where the areas lie, from the current memory definition (LayoutFromStore) or built by tests. Absent
// areas and words are -1.
struct FW_LAYOUT {
    int fwStart = 0, fwEnd = 0xD7FF;
    int fwStartBlock = 0, fwBlockNum = 0x36;
    int fixedStart = -1, fixedEnd = -1;
    bool q7vFlag = false;
    int q7vStart = -1, q7vEnd = -1;
    int flexStart = -1, flexEnd = -1;
    int fwSum = -1, fixedSum = -1, q7vSum = -1;  // addresses of the SUM words
    int fwVer = -1, dataVer = -1;                // offsets in the Fixed data
    int lastBlock = 63;                          // 127 for a 128 KB part
    bool kvr = false;                            // the pack maker's scramble table (SYMBOL_2)
};
FW_LAYOUT LayoutFromStore();

// "TVK_RAZA2_tamber.ini" in the application folder.
inline constexpr const char* kFwIniName = "TVK_RAZA2_tamber.ini";
struct FW_OPTIONS {
    int slaveAddress = 0x16;   // COMMON SLAVE_ADR_FWUP (hex)
    bool addSumSwap = false;   // FWUPDATE ADDSUM_SWAP
    bool supportFlex = false;  // FWUPDATE SUPPORT_FLEX
    bool versionCtrl = false;  // FWUPDATE VERSION_CTRL
};
FW_OPTIONS ReadFwOptions(const std::string& iniPath);

struct FW_HEADER {
    char signature[4] = {'B', 'T', 'F', 'W'};
    uint16_t headerVersion = kHeaderVersion;
    uint16_t packageVersion = 0;
    uint16_t venderId = 0, batteryTypeId = 0, firmwareVersion = 0, dataTableVersion = 0;
    uint32_t offset = kHeaderBytes;
    uint32_t size = 0;
    uint8_t sum = 0;
};
std::array<uint8_t, kHeaderBytes> HeaderBytes(const FW_HEADER& header);
FW_HEADER ParseHeader(const uint8_t* bytes);

enum class FwArea { None, Firmware, Fixed, Q7V, Flexible };
const char* AreaName(FwArea area);

// Exit codes of writing one package file (MakeFilesProc, Make10000FilesProc).
enum class WriteExit { Written = 0, CannotCreate = 8, HeaderFailed = 9, DataFailed = 10 };
const char* WriteExitText(WriteExit exit);

class CFwPackage {
  public:
    explicit CFwPackage(FW_LAYOUT layout = {}, FW_OPTIONS options = {});

    const FW_LAYOUT& Layout() const { return layout_; }
    const FW_OPTIONS& Options() const { return options_; }

    // Loads up to ten S-record files (paths) into both images, sets the area flags and the SUM words.
    // false after the first failure (its message shown).
    bool LoadFile(const std::vector<std::string>& paths);
    // Builds the record table from the images and the key, then the header. false (message shown) when
    // the package would need more than kRecordMax records: nothing partial is kept.
    bool MakeRecord();
    void MakeHeader();
    // Reads and checks one package file into the header and the record table (message on failure).
    bool ReadFile(const std::string& path);
    // Descrambles the records into both images (both reset first), sets the area flags from the records and
    // the package version from the header, and checks the SUM words.
    bool MakeBinary();
    // The text "Verification" shows for a good package.
    std::string HeaderText() const;
    // Writes the header and the records to path.
    WriteExit WritePackage(const std::string& path) const;

    // Between release files: the next key and the version words raised; the Fixed SUM recomputed.
    void StepRelease();
    void StepMany();

    // The area of a flash address (by the layout); FwArea::None outside every area.
    FwArea AreaOf(uint32_t address) const;
    // The area an erase or data record touches.
    FwArea AreaOfRecord(const Record& record) const;

    std::vector<uint8_t> code, data;  // code flash from 0, data flash from kDataImageStart
    struct Loaded {
        bool firmware = false, fixed = false, q7v = false, flexible = false;
    } loaded;
    std::vector<Record> records;
    FW_HEADER header;
    int key = 0;
    int major = 0, minor = 0;

  private:
    void ResetImages();
    void SetSums();
    void SetSum(int start, int end, int sumAddress);
    uint32_t WordSum(int start, int endExclusive) const;
    const uint8_t* KeyRow() const;
    void AddRecord(uint32_t address, const uint8_t* payload, int length);
    bool AddDataRecords(const uint8_t* image, uint32_t base, int start, int end);
    bool CheckRecord(const Record& r, int n, int last, std::string& problem) const;
    bool CheckSum(int start, int sumAddress, const char* message) const;

    FW_LAYOUT layout_;
    FW_OPTIONS options_;
};

// Firmware records below 0x1000 are the update's own 4 KB bank, moved up by 0x1000; one load holds that
// bank moved or in place, never both.
class CLowBankMove {
  public:
    static constexpr uint32_t kRefused = 0xFFFFFFFF;  // an address no region holds
    uint32_t operator()(uint32_t address) {
        const bool isLow = address < 0x1000, isHigh = address >= 0x1000 && address < 0x2000;
        if ((isLow && high_) || (isHigh && low_)) return kRefused;
        low_ = low_ || isLow;
        high_ = high_ || isHigh;
        return isLow ? address + 0x1000 : address;
    }

  private:
    bool low_ = false, high_ = false;
};

// Record fields.
inline int RecordLast(const Record& r) { return r[0] | r[1] << 8; }
inline int RecordNumber(const Record& r) { return r[2] | r[3] << 8; }
inline uint32_t RecordAddress(const Record& r) { return r[4] | r[5] << 8 | uint32_t(r[6]) << 16; }
inline int RecordLength(const Record& r) { return r[7]; }
uint8_t RecordChecksum(const Record& r);  // two's complement of the sum of bytes 0..30

}  // namespace fwpkg
