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

// What the form knows of its file changes only once the file says so.
bool COwnBackup::SaveBackupFile(const OWN_BACKUP_ID& gauge, uint32_t start) {
    const OWN_BACKUP_FILE next{
        .pending = true, .taken = int64_t(std::time(nullptr)), .id = gauge, .start = start, .data = backup_};
    if (!ownfile::Write(ownfile::Path(), next)) return false;
    file_ = next;
    fileOwned_ = true;
    return true;
}

// The backup is back on the gauge: the file may be overwritten by the next Ready. A file that cannot be
// marked stays pending and this form's: the form says so, and a later form that finds it sees the gauge
// hold its data (AskAboutFile).
void COwnBackup::Written() {
    backupValid_ = false;
    baseFromFinish_ = false;
    if (!fileOwned_) return;
    // A file that went, or was changed, is no longer this backup's: there is nothing to mark.
    OWN_BACKUP_FILE have;
    if (ownfile::Read(ownfile::Path(), have) != BackupFileRead::Ok || !ownfile::SameFile(have, file_)) {
        fileOwned_ = false;
        return;
    }
    OWN_BACKUP_FILE marked = file_;
    marked.pending = false;
    if (!ownfile::Write(ownfile::Path(), marked)) {
        fileNote_ = kFileNotMarkedText;
        return;
    }
    file_ = marked;
    fileOwned_ = false;
}

bool COwnBackup::KeepFile() {
    const std::string path = ownfile::Path();
    OWN_BACKUP_FILE have;
    const BackupFileRead read = ownfile::Read(path, have);
    if (!backupValid_) {
        // A Finish wrote the data back but could not mark the file: marked now, where it still is ours.
        if (fileOwned_ && file_.pending && read == BackupFileRead::Ok && ownfile::SameFile(have, file_)) {
            OWN_BACKUP_FILE marked = file_;
            marked.pending = false;
            if (ownfile::Write(path, marked)) {
                file_ = marked;
                fileOwned_ = false;
            }
        }
        return true;
    }
    OWN_BACKUP_FILE want = file_;
    want.pending = true;
    want.data = backup_;
    if (read == BackupFileRead::Ok && ownfile::SameFile(have, want)) return true;
    // Another unit's backup that took the file's place is set aside, never overwritten.
    const bool another = read == BackupFileRead::Ok && have.pending && have.data != want.data;
    if ((!another || !SetAsideAndTell(path).empty()) && ownfile::Write(path, want)) {
        file_ = want;
        fileOwned_ = true;
        return true;
    }
    fileNote_ = kBackupNotOnDiskText;
    return false;
}

bool COwnBackup::KeepFileOrTell(const std::string& then) {
    if (KeepFile()) return true;
    TakeFileNote();
    platform::Message(std::string(kBackupNotOnDiskText) + "\n" + then);
    return false;
}

std::string COwnBackup::OtherPortText() const {
    if (!backupValid_) return {};
    const std::string& port = file_.id.port;
    return ownunit::OtherPortText(port, "the Own data of the gauge on " + port + " wait for Finish");
}

std::string COwnBackup::TakeFileNote() {
    std::string note;
    note.swap(fileNote_);
    return note;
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

bool COwnBackup::DiscardBackup() {
    if (backupValid_ && !KeepFile()) return false;
    if (fileOwned_) {
        OWN_BACKUP_FILE f;
        if (ownfile::Read(ownfile::Path(), f) == BackupFileRead::Ok && f.pending)
            SetAsideAndTell(ownfile::Path());
    }
    backupValid_ = false;
    baseFromFinish_ = false;
    fileOwned_ = false;
    return true;
}

COwnBackup::KeptFile COwnBackup::AskSetAside(const std::string& problem) {
    const std::string text = std::string("The backup of Own data (") + kOwnBackupFile + ") " + problem +
                             ".\nIt is not used.\n\nDo you set it aside ?\n(Yes: it is renamed, not deleted. "
                             "No: it stays, and Ready waits until it is set aside.)";
    if (platform::Ask(text) != platform::Answer::Yes) return KeptFile::Refused;
    return SetAsideAndTell(ownfile::Path()).empty() ? KeptFile::Refused : KeptFile::SetAside;
}

// The gauge holds the file's Own data (calibrated since, when calibrated): the file is marked written back.
COwnBackup::KeptFile COwnBackup::AlreadyOnGauge(const OWN_BACKUP_FILE& file, bool calibrated) {
    std::string text = std::string("The gauge holds the Own data of the backup (") + kOwnBackupFile + ")" +
                       (calibrated ? " with the calibration a Finish wrote" : "") +
                       ": nothing is written back.";
    OWN_BACKUP_FILE marked = file;
    marked.pending = false;
    const bool done = ownfile::Write(ownfile::Path(), marked);
    platform::Message(text + (done ? "\nThe file is marked written back."
                                   : "\nThe file could not be marked written back; it stays as it is."));
    return done ? KeptFile::None : KeptFile::Refused;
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
    // What the gauge is and what its Own area holds now, before anything is offered for it.
    const GAUGE_LOOK gauge = LookAtGauge(area);
    if (!ownfile::SameUnit(f, uint32_t(std::max(area.start, 0)), size_t(area.size), gauge.id))
        return AskSetAside("belongs to another gauge or Own area:\nfile: " + ownfile::Describe(f.id) + ", " +
                           AreaText(f.start, f.data.size()) + "\nconnected: " + ownfile::Describe(gauge.id) +
                           ", " + AreaText(uint32_t(std::max(area.start, 0)), size_t(area.size)));
    const OWN_LOOK own = ownunit::Look(gauge.own, f.data, ownunit::Params());
    if (own.holds == OwnHolds::AnotherUnit)
        return AskSetAside("was taken from another unit than the one connected (" +
                           ownfile::Describe(gauge.id) + "):\nthe gauge's Own area " + own.text);
    // A Finish that wrote the data back but could not mark the file: nothing to undo.
    if (own.unchanged || (own.Complete() && gauge.calibrating == false))
        return AlreadyOnGauge(f, !own.unchanged);
    const std::string text =
        std::string("A backup of Own data that no Finish has written back was found (") + kOwnBackupFile +
        "):\nfile: " + ownfile::Describe(f.id) + ", " + AreaText(f.start, f.data.size()) + ",\ntaken " +
        ownfile::TimeText(f.taken) + ";\nconnected: " + ownfile::Describe(gauge.id) +
        ".\nThe gauge's Own area " + own.text +
        ".\n\nYes: write the backup back to the gauge now.\n"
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
