/*
 * Converts the Own-data backup between OWN_BACKUP_FILE and its little-endian byte format and keeps
 * aside copies beside it. Write always emits the version 3 layout, assembled with Put and PutText
 * and closed by a CRC-32. Read accepts versions 1 to 3, checking magic, version, length, checksum
 * and state in that order before it fills any field of the output. SetAside and AsidePaths share
 * the aside prefix, so AsidePaths lists only names that SetAside produces, and the comparison
 * helpers differ in how they treat unknown or erased identity values.
 */
#include "calibration/OwnBackupFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "link/UnitIdentity.h"
#include "platform/AppFolder.h"
#include "platform/Crc32.h"
#include "platform/Files.h"

namespace {

constexpr char kMagic[8] = {'T', 'V', 'K', 'O', 'W', 'N', 'B', 'K'};
constexpr uint32_t kVersion = 3;
constexpr uint32_t kPending = 1, kWrittenBack = 2;
constexpr size_t kDeviceBytes = 32;
constexpr size_t kPortBytes = 16;
// Stored for a serial or date that was not read; as a 32-bit field it can never equal any uint16_t
// value, so WordOrNone can map it back to none.
constexpr uint32_t kNotRead = 0xFFFFFFFFu;
constexpr const char* kAsidePrefix = "InitCalib_OwnBackup_aside_";

// Where a version puts what follows the serial number; version 1 has no manufacture date, versions 1 and 2
// no port (0: none).
struct LAYOUT {
    size_t date, port, start, size, header;
};
// Each header equals its size offset plus 4, since the data follows the size field directly; in
// version 3 the size is at 84 and the data at 88.
constexpr LAYOUT kLayout1{.date = 0, .port = 0, .start = 60, .size = 64, .header = 68};
constexpr LAYOUT kLayout2{.date = 60, .port = 0, .start = 64, .size = 68, .header = 72};
constexpr LAYOUT kLayout3{.date = 60, .port = 64, .start = 80, .size = 84, .header = 88};

const LAYOUT& LayoutOf(uint64_t version) {
    // Any version other than 1 or 2 maps to layout 3, so Read must reject out-of-range versions
    // before calling this.
    return version == 1 ? kLayout1 : version == 2 ? kLayout2 : kLayout3;
}

void PutText(std::vector<uint8_t>& out, const std::string& text, size_t bytes) {
    std::vector<uint8_t> field(bytes, 0);
    // At most bytes - 1 characters are copied, so each field keeps a terminating NUL; a
    // 40-character DeviceName is stored as its first 31.
    std::memcpy(field.data(), text.data(), std::min(text.size(), bytes - 1));
    out.insert(out.end(), field.begin(), field.end());
}

std::string GetText(const std::vector<uint8_t>& in, size_t at, size_t bytes) {
    const char* text = reinterpret_cast<const char*>(in.data() + at);
    // strnlen stops at the field's width, so a field with no NUL still ends inside the buffer.
    return std::string(text, strnlen(text, bytes));
}

std::optional<uint16_t> WordOrNone(uint64_t v) {
    return v == kNotRead ? std::nullopt : std::optional<uint16_t>(uint16_t(v));
}
constexpr uint32_t kMaxData = 0x10000;  // far beyond any Own area

using platform::Crc32;

void Put(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    // Low byte first: the value 0x01020304 with bytes 4 appends 04 03 02 01.
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

uint64_t Get(const std::vector<uint8_t>& in, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t(in[at + size_t(i)]) << (8 * i);
    return v;
}

BackupFileRead Damaged(std::string* why, const char* text) {
    if (why != nullptr) *why = text;
    return BackupFileRead::Damaged;
}

// Moves from to to only where to is free (false, errno EEXIST, when it is taken): a file system without
// that rename gets a second name, taken only when free, and loses the first.
bool RenameIfFree(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE fails with EEXIST when the target exists; the link fallback also fails with
    // EEXIST then, so SetAside's retry test works on both paths.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}

}  // namespace

std::string ownfile::Path() { return platform::AppFolder() + "/" + kOwnBackupFile; }
std::string ownfile::LockPath() { return platform::AppFolder() + "/" + kOwnBackupLock; }

BackupFileRead ownfile::Read(const std::string& path, OWN_BACKUP_FILE& out, std::string* why) {
    std::error_code ec;
    // With an error_code, exists reports false on failure, so a path that cannot be checked reads
    // as Missing rather than throwing.
    if (!std::filesystem::exists(path, ec)) return BackupFileRead::Missing;
    std::ifstream in;
    // A directory or other non-regular path leaves the stream closed and is reported as
    // unreadable.
    if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
    if (!in.is_open()) return Damaged(why, "cannot be read");
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Version 1's header is the shortest, so this length is enough to read the magic and version;
    // the real layout's length is checked once the version is known.
    if (b.size() < kLayout1.header + 4 || std::memcmp(b.data(), kMagic, sizeof kMagic) != 0)
        return Damaged(why, "is not a backup of Own data");
    const uint64_t version = Get(b, 8, 4);
    if (version < 1 || version > kVersion) return Damaged(why, "has an unknown version");
    const LAYOUT& at = LayoutOf(version);
    if (b.size() < at.header + 4) return Damaged(why, "is damaged (length)");
    const uint64_t size = Get(b, at.size, 4);
    const size_t header = at.header;
    // The file must be exactly header, data and CRC: a version 3 file with 256 data bytes is 88 +
    // 256 + 4 = 348 bytes long.
    if (size == 0 || size > kMaxData || b.size() != header + size + 4)
        return Damaged(why, "is damaged (length)");
    // The CRC covers every byte before it, header included, so a changed identity field fails here
    // too.
    if (Get(b, header + size, 4) != Crc32(b.data(), header + size))
        return Damaged(why, "is damaged (checksum)");
    const uint64_t state = Get(b, 12, 4);
    if (state != kPending && state != kWrittenBack) return Damaged(why, "is damaged (state)");
    out.pending = state == kPending;
    out.taken = int64_t(Get(b, 16, 8));
    out.id.device = GetText(b, 24, kDeviceBytes);
    out.id.serial = WordOrNone(Get(b, 56, 4));
    // A layout offset of 0 marks a field the version lacks, giving no date for version 1 and an
    // empty port for versions 1 and 2.
    out.id.date = at.date == 0 ? std::nullopt : WordOrNone(Get(b, at.date, 4));
    out.id.port = at.port == 0 ? std::string() : GetText(b, at.port, kPortBytes);
    out.start = uint32_t(Get(b, at.start, 4));
    out.data.assign(b.begin() + long(header), b.begin() + long(header + size));
    return BackupFileRead::Ok;
}

bool ownfile::Write(const std::string& path, const OWN_BACKUP_FILE& file) {
    // Field order matches kLayout3: 8 magic, 4 version, 4 state, 8 taken and 32 DeviceName put the
    // serial at 56, then date 60, port 64, start 80, size 84, data 88.
    std::vector<uint8_t> b(kMagic, kMagic + sizeof kMagic);
    Put(b, kVersion, 4);
    Put(b, file.pending ? kPending : kWrittenBack, 4);
    Put(b, uint64_t(file.taken), 8);
    PutText(b, file.id.device, kDeviceBytes);
    Put(b, file.id.serial ? *file.id.serial : kNotRead, 4);
    Put(b, file.id.date ? *file.id.date : kNotRead, 4);
    PutText(b, file.id.port, kPortBytes);
    Put(b, file.start, 4);
    Put(b, file.data.size(), 4);
    b.insert(b.end(), file.data.begin(), file.data.end());
    Put(b, Crc32(b.data(), b.size()), 4);

    return platform::ReplaceWholeFile(path, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

std::string ownfile::SetAside(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    char stamp[32];
    // The stamp has one-second resolution; names that collide within a second get _2, _3 and so
    // on, up to _999.
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &t);
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    for (int n = 1; n < 1000; ++n) {
        std::string name = kAsidePrefix + std::string(stamp);
        if (n > 1) name += "_" + std::to_string(n);
        name += ".bin";
        // On success only the bare file name is returned, not the folder.
        if (RenameIfFree(path, (folder / name).string())) return name;
        // Only a taken name tries the next number; any other rename failure gives up at once with
        // "".
        if (errno != EEXIST) return {};
    }
    return {};
}

std::string ownfile::Describe(const OWN_BACKUP_ID& id) {
    // The same identity as the unit check names it, its DeviceName shown by the string rule.
    return unit::Describe(UNIT_IDENTITY{.device = id.device, .serial = id.serial, .date = id.date}) +
           (id.port.empty() ? "" : ", port " + id.port);
}

std::string ownfile::TimeText(int64_t seconds) {
    const std::time_t when = std::time_t(seconds);
    std::tm t{};
    gmtime_r(&when, &t);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &t);
    return text;
}

bool ownfile::SameUnit(const OWN_BACKUP_FILE& file, uint32_t start, size_t size, const OWN_BACKUP_ID& gauge) {
    constexpr uint16_t kErased = 0xFFFF;
    auto differs = [](const std::optional<uint16_t>& a, const std::optional<uint16_t>& b) {
        // A difference counts only when both sides know the value and the gauge's is not 0xFFFF,
        // so an erased or unread value never rules the unit out.
        return a && b && *b != kErased && *a != *b;
    };
    // The Own area must match exactly in both start and length before identity is looked at.
    if (file.start != start || file.data.size() != size) return false;
    // An empty DeviceName or port on either side counts as unknown and cannot disagree.
    if (!file.id.device.empty() && !gauge.device.empty() && file.id.device != gauge.device) return false;
    if (!file.id.port.empty() && !gauge.port.empty() && file.id.port != gauge.port) return false;
    return !differs(file.id.serial, gauge.serial) && !differs(file.id.date, gauge.date);
}

bool ownfile::SameIdentity(const OWN_BACKUP_ID& a, const OWN_BACKUP_ID& b) {
    constexpr uint16_t kErased = 0xFFFF;
    // Unlike SameUnit, a missing or 0xFFFF value here makes the answer false.
    auto read = [](const std::optional<uint16_t>& v) { return v && *v != kErased; };
    return !a.device.empty() && a.device == b.device && read(a.serial) && a.serial == b.serial &&
           read(a.date) && a.date == b.date;
}

std::vector<std::string> ownfile::AsidePaths() {
    std::vector<std::string> paths;
    std::error_code ec;
    // Any directory error ends the listing quietly, so an unreadable folder yields an empty list.
    for (std::filesystem::directory_iterator it(platform::AppFolder(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kAsidePrefix, 0) == 0 && name.size() > 4 &&
            name.compare(name.size() - 4, 4, ".bin") == 0)
            paths.push_back(it->path().string());
    }
    // The zero-padded UTC stamp makes plain string order follow the time of setting aside.
    std::sort(paths.begin(), paths.end());
    return paths;
}

bool ownfile::SameFile(const OWN_BACKUP_FILE& a, const OWN_BACKUP_FILE& b) {
    // Compares every field, pending and taken included, so a file marked written back no longer
    // matches its pending form.
    return a.pending == b.pending && a.taken == b.taken && a.id.device == b.id.device &&
           a.id.serial == b.id.serial && a.id.date == b.id.date && a.id.port == b.id.port &&
           a.start == b.start && a.data == b.data;
}
