#pragma once
// The Own-data backup file InitCalib_OwnBackup.bin in the application folder: the unit's Own area as read
// before the first erase, with what identifies it, kept until a Finish has written it back. Layout (version
// 3, little-endian; docs/calibration-backup.md):
//
//   0  8  magic "TVKOWNBK"          24 32  DeviceName the gauge answered, NUL-padded ("" not read)
//   8  4  version (3)               56  4  serial number, 0xFFFFFFFF when not read
//  12  4  state: 1 pending,         60  4  manufacture date, 0xFFFFFFFF when not read
//         2 written back            64 16  the port the gauge was on, NUL-padded
//  16  8  taken, seconds since      80  4  Own start address;  84  4  Own size n
//         1970 (UTC)                88  n  the Own data;  88+n  4  CRC-32 of every byte before it
//
// Versions 1 (no manufacture date, no port; the Own start at 60) and 2 (no port; the Own start at 64) are
// still read. Written to a temporary file of the writer's own and renamed over the old one, so a crash leaves
// the old file or the new one. Who writes it when is the folder lock's (InitCalib_OwnBackup.lock, held by
// COwnBackup from a look at the file to the write the look allows).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kOwnBackupFile = "InitCalib_OwnBackup.bin";
inline constexpr const char* kOwnBackupLock = "InitCalib_OwnBackup.lock";

// What identifies a gauge: its DeviceName, serial number and manufacture date (none when they could not
// be read), and the port it is on ("" when not known): units alike in all three are told apart by their
// port while their Own areas read erased.
struct OWN_BACKUP_ID {
    std::string device;
    std::optional<uint16_t> serial;
    std::optional<uint16_t> date;  // SBS ManufactureDate
    std::string port;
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
std::string Path();      // in the application folder
std::string LockPath();  // the folder lock's file, beside it
// why: what is wrong with a damaged file ("is damaged (checksum)", ...).
BackupFileRead Read(const std::string& path, OWN_BACKUP_FILE& out, std::string* why = nullptr);
bool Write(const std::string& path, const OWN_BACKUP_FILE& file);
// Renames the file aside (InitCalib_OwnBackup_aside_<date>_<time>.bin, never over another file); the new
// name, or "" when it could not be renamed.
std::string SetAside(const std::string& path);
// "GLX7-N, serial number 0x0123, manufacture date 2024-03-15, port COM1" ("not read" for what is missing,
// no port when it is not known).
std::string Describe(const OWN_BACKUP_ID& id);
std::string TimeText(int64_t seconds);  // "2026-12-14 23:57:39 UTC"
// The gauge is the unit and Own area the file was taken from, as far as its identity can tell: every
// identifying value both sides know must agree, the port included. A value the gauge does not answer, or
// answers 0xFFFF (kept in the erased Own data), cannot tell them apart.
bool SameUnit(const OWN_BACKUP_FILE& file, uint32_t start, size_t size, const OWN_BACKUP_ID& gauge);
// Both name the same gauge for sure: DeviceName, serial number and manufacture date read on both sides
// (none of them 0xFFFF) and equal. The port is not compared.
bool SameIdentity(const OWN_BACKUP_ID& a, const OWN_BACKUP_ID& b);
// The files set aside in the application folder (full paths).
std::vector<std::string> AsidePaths();
// Both say the same in every field.
bool SameFile(const OWN_BACKUP_FILE& a, const OWN_BACKUP_FILE& b);
}  // namespace ownfile
