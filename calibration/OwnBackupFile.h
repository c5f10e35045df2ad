#pragma once
// The Own-data backup file InitCalib_OwnBackup.bin in the application folder: the unit's Own area as read
// before the first erase, with what identifies it, kept until a Finish has written it back. Layout (version
// 1, little-endian; docs/calibration-backup.md):
//
//   0  8  magic "TVKOWNBK"          24 32  DeviceName the gauge answered, NUL-padded ("" not read)
//   8  4  version (1)               56  4  serial number, 0xFFFFFFFF when not read
//  12  4  state: 1 pending,         60  4  Own start address
//         2 written back            64  4  Own size n
//  16  8  taken, seconds since      68  n  the Own data
//         1970 (UTC)              68+n  4  CRC-32 of every byte before it
//
// Written to a temporary file and renamed over the old one, so a crash leaves the old file or the new one.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kOwnBackupFile = "InitCalib_OwnBackup.bin";

// What identifies a gauge: its DeviceName and serial number (none when they could not be read).
struct OWN_BACKUP_ID {
    std::string device;
    std::optional<uint16_t> serial;
};

struct OWN_BACKUP_FILE {
    bool pending = true;  // no Finish has written it back yet
    int64_t taken = 0;
    OWN_BACKUP_ID id;
    uint32_t start = 0;
    std::vector<uint8_t> data;
};

enum class BackupFileRead { Missing, Ok, Damaged };

namespace ownfile {
std::string Path();  // in the application folder
// why: what is wrong with a damaged file ("is damaged (checksum)", ...).
BackupFileRead Read(const std::string& path, OWN_BACKUP_FILE& out, std::string* why = nullptr);
bool Write(const std::string& path, const OWN_BACKUP_FILE& file);
// Renames the file aside (InitCalib_OwnBackup_aside_<date>_<time>.bin, never over another file); the new
// name, or "" when it could not be renamed.
std::string SetAside(const std::string& path);
// "GLX7-N, serial number 0x0123" ("not read" for what is missing).
std::string Describe(const OWN_BACKUP_ID& id);
std::string TimeText(int64_t seconds);  // "2026-12-14 23:57:39 UTC"
}  // namespace ownfile
