// The Own-data backup across restarts of the tool: its file, kept from the first erase until a Finish wrote
// it back, and what a form does with a file it finds.
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "calibration/OwnBackup.h"
#include "platform/Ui.h"

namespace {

std::string AreaText(uint32_t start, size_t size) {
    char b[64];
    std::snprintf(b, sizeof b, "Own area 0x%05X, %zu bytes", unsigned(start), size);
    return b;
}

std::string SetAsideAndTell(const std::string& path) {
    const std::string name = ownfile::SetAside(path);
    if (name.empty())
        platform::Message(std::string(kOwnBackupFile) + " could not be renamed; it stays as it is.");
    else
        platform::Message(std::string(kOwnBackupFile) + " was set aside as " + name + ".");
    return name;
}

}  // namespace

bool COwnBackup::SaveBackupFile() {
    file_.pending = true;
    file_.taken = int64_t(std::time(nullptr));
    file_.data = backup_;
    fileOwned_ = ownfile::Write(ownfile::Path(), file_);
    return fileOwned_;
}

// The backup is back on the gauge: the file may be overwritten by the next Ready.
void COwnBackup::Written() {
    backupValid_ = false;
    baseFromFinish_ = false;
    if (!fileOwned_) return;
    fileOwned_ = false;
    file_.pending = false;
    const std::string path = ownfile::Path();
    // A file still marked pending would offer old data for a restore: better aside than in the way.
    if (!ownfile::Write(path, file_)) ownfile::SetAside(path);
}

// A file that waits to be written back (or cannot be read) and is not this backup's.
bool COwnBackup::FileInTheWay() const {
    if (fileOwned_) return false;
    OWN_BACKUP_FILE f;
    const BackupFileRead r = ownfile::Read(ownfile::Path(), f);
    return r == BackupFileRead::Damaged || (r == BackupFileRead::Ok && f.pending);
}

void COwnBackup::Adopt(const OWN_BACKUP_FILE& file) {
    file_ = file;
    backup_ = file.data;
    base_ = backup_;
    baseFromFinish_ = false;
    backupValid_ = true;
    fileOwned_ = true;
    erased_ = true;  // as far as anyone knows: the guards hold until it is written back
}

void COwnBackup::DiscardBackup() {
    if (fileOwned_) {
        OWN_BACKUP_FILE f;
        if (ownfile::Read(ownfile::Path(), f) == BackupFileRead::Ok && f.pending)
            SetAsideAndTell(ownfile::Path());
    }
    backupValid_ = false;
    baseFromFinish_ = false;
    fileOwned_ = false;
}

COwnBackup::KeptFile COwnBackup::AskSetAside(const std::string& problem) {
    const std::string text = std::string("The backup of Own data (") + kOwnBackupFile + ") " + problem +
                             ".\nIt is not used.\n\nDo you set it aside ?\n(Yes: it is renamed, not deleted. "
                             "No: it stays, and Ready waits until it is set aside.)";
    if (platform::Ask(text) != platform::Answer::Yes) return KeptFile::Refused;
    return SetAsideAndTell(ownfile::Path()).empty() ? KeptFile::Refused : KeptFile::SetAside;
}

COwnBackup::KeptFile COwnBackup::OfferKeptFile() {
    choice_ = AskAboutFile();
    return choice_;
}

COwnBackup::KeptFile COwnBackup::AskAboutFile() {
    if (fileOwned_) return KeptFile::None;
    const std::string path = ownfile::Path();
    OWN_BACKUP_FILE f;
    std::string why;
    const BackupFileRead read = ownfile::Read(path, f, &why);
    if (read == BackupFileRead::Missing || (read == BackupFileRead::Ok && !f.pending)) return KeptFile::None;
    if (read == BackupFileRead::Damaged) return AskSetAside(why);
    const AREA area = CurrentArea();
    const OWN_BACKUP_ID gauge = ReadIdentity();
    if (!ownfile::SameUnit(f, uint32_t(std::max(area.start, 0)), size_t(area.size), gauge))
        return AskSetAside("belongs to another gauge or Own area:\nfile: " + ownfile::Describe(f.id) + ", " +
                           AreaText(f.start, f.data.size()) + "\nconnected: " + ownfile::Describe(gauge) +
                           ", " + AreaText(uint32_t(std::max(area.start, 0)), size_t(area.size)));
    const std::string text =
        std::string("A backup of Own data that no Finish has written back was found (") + kOwnBackupFile +
        "):\nfile: " + ownfile::Describe(f.id) + ", " + AreaText(f.start, f.data.size()) + ",\ntaken " +
        ownfile::TimeText(f.taken) + ";\nconnected: " + ownfile::Describe(gauge) +
        ".\nThe gauge may hold its Own data erased.\n\nYes: write the backup back to the gauge now.\n"
        "No: set the file aside (renamed, not deleted); the next Ready backs the Own area up afresh.\n"
        "Cancel: keep it, and continue the calibration with it as the backup.";
    switch (platform::Ask(text, "Confirmation", platform::Buttons::YesNoCancel, platform::Icon::Warning)) {
        case platform::Answer::Yes:
            Adopt(f);
            return KeptFile::Restore;
        case platform::Answer::No:
            return SetAsideAndTell(path).empty() ? KeptFile::Refused : KeptFile::SetAside;
        default:
            Adopt(f);
            platform::Message(kRedoTargetsText);
            return KeptFile::Keep;
    }
}
