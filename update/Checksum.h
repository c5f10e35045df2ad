#pragma once
// The file tools of the flash update form: the checksum calculator (loads S-record files into a code image,
// tells which area they hold and sums that area) and the file encryption (merges plain S-record files into
// one enciphered file). Neither talks to the gauge.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "update/AreaCheck.h"

namespace update {

uint8_t Crc8(const uint8_t* bytes, size_t count, uint8_t crc = 0);     // polynomial 0x07, no reflection
uint16_t Crc16(const uint8_t* bytes, size_t count, uint16_t crc = 0);  // CRC-16/ARC
// 16-bit sum of little-endian words from the even address at or below lo, (hi - lo + 1) / 2 words.
uint16_t WordSum(const uint8_t* image, size_t size, long lo, long hi, uint16_t sum = 0);

// The area kind a load holds.
enum AREA_KIND {
    KIND_NONE = 0,
    KIND_FW = 1,
    KIND_FIXED = 2,
    KIND_Q7V = 3,
    KIND_FIXED_Q7V = 4,
    KIND_OTHER = 5,
};
enum CHECKSUM_KIND { CHECKSUM_ADDING = 0, CHECKSUM_CRC8 = 1, CHECKSUM_CRC16 = 2 };

// The kind after a code-flash byte at address was stored (kind: the kind so far), or -1 when the byte
// belongs to another area than the kind already loaded.
int ClassifyByte(int kind, uint32_t address, const UPDATE_GEOMETRY& g);
// The ranges summed for a kind (one or two).
std::vector<RANGE> ChecksumRanges(int kind, const UPDATE_GEOMETRY& g);

inline constexpr const char* kMultipleAreaMessage =
    "The specified file included multiple area.\nPlease select a file containing a single area. ";
inline constexpr const char* kTooManyFilesMessage =
    "Too many files in the list.\nPlease choose at most ten files.";
inline constexpr const char* kEncryptedName = "CorvaneFgicFile.vqf";

// Resolves the names of a comma list against folder (a name with a '/' is taken as it is); empty names are
// skipped. More than maxNames names: false, so no file is silently left out.
bool ResolveNames(const std::string& list, const std::string& folder, std::vector<std::string>& paths,
                  size_t maxNames = 10);

class CChecksumCalc {
  public:
    CChecksumCalc();
    // Loads the files (boxes for failures); the kind is KIND_NONE unless every file loaded.
    bool ReadMotFile(const std::vector<std::string>& paths, const UPDATE_GEOMETRY& g);
    uint16_t CalcChecksum_Adding() const;
    uint8_t CalcChecksum_Crc8() const;
    uint16_t CalcChecksum_Crc16() const;
    // The result text ("0x%04X") of the checksum kind; "" when nothing is loaded.
    std::string ResultText() const;

    int checksumKind = CHECKSUM_ADDING;
    int areaKind = KIND_NONE;
    bool loaded = false;  // the last load succeeded
    std::vector<uint8_t> g_code_rom, g_data_flash;

  private:
    UPDATE_GEOMETRY geometry_;
};

class CFileEncryptor {
  public:
    CFileEncryptor();
    // Plain S-record files only (boxes for failures).
    bool ReadMotFileForEncrypt(const std::vector<std::string>& paths);
    // The S-record text of both images (code flash records of at most 32 bytes that stop at 0x1000,
    // 0x2000 and the block ends of the images; then the data flash); "" for an empty image.
    std::string EncryptText() const;
    // Enciphers the text and writes folder/CorvaneFgicFile.vqf; the result line's text.
    std::string MakeEncryptedFile(const std::string& folder);

    std::vector<uint8_t> code, data;
};

}  // namespace update
