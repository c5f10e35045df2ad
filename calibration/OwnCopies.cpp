// Which copy of Own data goes back onto the gauge connected. Units made from one image share every identity
// the gauge reports (DeviceName, serial number, manufacture date); only their Own data tell them apart, and
// an erased unit no longer holds them. Where several copies may be its own (the backup file, set-aside files,
// the backup a form keeps), or one was taken on another port, the tool does not pick: every copy is listed in
// one choice with what tells their units apart, and only the copy the user takes is written.
#include <algorithm>
#include <filesystem>

#include "calibration/OwnBackup.h"
#include "calibration/OwnTexts.h"
#include "platform/Ui.h"

namespace {

bool ReadsErased(const OWN_LOOK& own) {
    return own.holds == OwnHolds::Erased || own.holds == OwnHolds::Partial;
}

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Told where the gauge holds the Own data of pending copies (calibrated: with the calibration a Finish
// wrote): marked, the files marked written back; stay, those that could not be marked.
std::string HeldText(const std::vector<std::string>& marked, const std::vector<std::string>& stay,
                     bool calibrated) {
    std::vector<std::string> all = marked;
    all.insert(all.end(), stay.begin(), stay.end());
    const bool one = all.size() == 1;
    const std::string text =
        std::string("The gauge holds the Own data of the backup") + (one ? "" : "s") + " (" + Joined(all) +
        ")" + (calibrated ? " with the calibration a Finish wrote" : "") + ": nothing is written back.\n";
    if (stay.empty()) return text + (one ? "The file is" : "The files are") + " marked written back.";
    if (marked.empty())
        return text + (one ? "The file could not be marked written back; it stays as it is."
                           : "The files could not be marked written back; they stay as they are.");
    return text + Joined(marked) + " marked written back; " + Joined(stay) +
           " could not be marked and stay as they are.";
}

}  // namespace

COwnBackup::Match COwnBackup::MatchOf(const OWN_BACKUP_FILE& f, const GAUGE_LOOK& gauge, const AREA& area,
                                      OWN_LOOK& own) {
    own = ownunit::Look(gauge.own, f.data, ownunit::Params());
    const uint32_t start = uint32_t(std::max(area.start, 0));
    if (f.start != start || f.data.size() != size_t(area.size) || own.holds == OwnHolds::AnotherUnit)
        return Match::Other;
    if (ownfile::SameUnit(f, start, size_t(area.size), gauge.id)) return Match::Unit;
    // An erased area is told apart by the port alone: with an identity that was read and is the backup's, a
    // unit on another port may be the backup's under a new port name, or a unit alike in it; it is offered to
    // the user with the other copies, never taken for granted.
    const bool otherPort = !f.id.port.empty() && !gauge.id.port.empty() && f.id.port != gauge.id.port;
    return ReadsErased(own) && otherPort && ownfile::SameIdentity(f.id, gauge.id) ? Match::Moved
                                                                                  : Match::Other;
}

void COwnBackup::MoveToPort(const std::string& port) {
    file_.id.port = port;
    KeepFile();
}

std::vector<COwnBackup::COPY> COwnBackup::PendingAside() {
    std::vector<COPY> pending;
    for (const std::string& path : ownfile::AsidePaths())
        if (OWN_BACKUP_FILE f; ownfile::Read(path, f) == BackupFileRead::Ok && f.pending)
            pending.push_back({.kind = COPY::Kind::Aside,
                               .path = path,
                               .file = std::move(f),
                               .match = Match::Other,
                               .own = {}});
    return pending;
}

bool COwnBackup::MayBeTheGauges(COPY& copy, const GAUGE_LOOK& gauge, const AREA& area) {
    copy.match = MatchOf(copy.file, gauge, area, copy.own);
    return copy.match != Match::Other && ReadsErased(copy.own);
}

std::vector<COwnBackup::COPY> COwnBackup::CopiesFor(const std::optional<COPY>& held,
                                                    std::vector<COPY> pending, const GAUGE_LOOK& gauge,
                                                    const AREA& area) {
    std::vector<COPY> copies;
    if (held) copies.push_back(*held);
    std::stable_sort(pending.begin(), pending.end(),
                     [](const COPY& a, const COPY& b) { return a.file.taken > b.file.taken; });
    for (COPY& c : pending)
        if (MayBeTheGauges(c, gauge, area)) copies.push_back(std::move(c));
    return copies;
}

bool COwnBackup::NeedChoice(const std::vector<COPY>& copies) {
    return copies.size() > 1 || (copies.size() == 1 && copies.front().match == Match::Moved);
}

std::optional<size_t> COwnBackup::ChooseCopy(const std::vector<COPY>& copies, const GAUGE_LOOK& gauge) {
    const std::vector<OWN_PARAM> params = ownunit::Params();
    std::vector<std::vector<uint8_t>> data;
    for (const COPY& c : copies) data.push_back(c.file.data);
    const std::vector<std::string> words = ownunit::TellingWords(data, params);
    const std::string& now = gauge.id.port;
    platform::Choice choice{
        .text = owntext::CopiesChoiceText(gauge.id, copies.size(), ownunit::SerialsTellApart(data, params)),
        .caption = "Confirmation",
        .columns = {"Copy", "Taken on port", "Taken", "Own data", "The gauge's Own area against it"},
        .rows = {},
        .take = "Write the selected copy back",
        .none = "None"};
    std::vector<std::string> files;
    for (size_t i = 0; i < copies.size(); ++i) {
        const COPY& c = copies[i];
        const bool kept = c.kind == COPY::Kind::Kept;
        files.push_back(kept ? std::string(kOwnBackupFile) : FileName(c.path));
        const std::string name =
            kept ? std::string("the backup this form keeps (") + kOwnBackupFile + ")" : files.back();
        const std::string port = c.file.id.port.empty() ? std::string("not known")
                                 : c.match == Match::Moved
                                     ? c.file.id.port + " (the gauge is on " + now + " now)"
                                     : c.file.id.port;
        choice.rows.push_back({name, port, ownfile::TimeText(c.file.taken), words[i], c.own.text});
    }
    const std::optional<size_t> taken = platform::CurrentUi().Choose(choice);
    if (!taken) platform::Message(owntext::NoneTakenText(gauge.id, copies.front().own.text, files));
    return taken;
}

bool COwnBackup::TakeCopy(const COPY& copy, const GAUGE_LOOK& gauge, const OWN_BACKUP_FILE* inTheWay) {
    return TakeAsAsked(copy.path, copy.file, gauge.id.port, inTheWay);
}

COwnBackup::COPY COwnBackup::KeptCopy() const {
    OWN_BACKUP_FILE f = file_;
    f.pending = true;
    f.data = backup_;
    return {.kind = COPY::Kind::Kept,
            .path = ownfile::Path(),
            .file = std::move(f),
            .match = Match::Other,
            .own = {}};
}

std::vector<COwnBackup::COPY> COwnBackup::CopiesBesideKept(COPY& kept, std::vector<COPY> pending,
                                                           const GAUGE_LOOK& gauge, const AREA& area) const {
    kept = KeptCopy();
    const bool mayBe = MayBeTheGauges(kept, gauge, area);
    // A gauge that holds the kept backup's unit data is that unit: no other copy can be its own.
    if (kept.match == Match::Unit && !mayBe) return {kept};
    return CopiesFor(mayBe ? std::optional<COPY>(kept) : std::nullopt, std::move(pending), gauge, area);
}

bool COwnBackup::KeptAlone(const std::vector<COPY>& copies) {
    return !NeedChoice(copies) && copies.size() == 1 && copies.front().kind == COPY::Kind::Kept;
}

COwnBackup::Took COwnBackup::OfferBesideKept(const std::vector<COPY>& copies, const GAUGE_LOOK& gauge) {
    std::optional<size_t> taken;
    if (NeedChoice(copies)) {
        taken = ChooseCopy(copies, gauge);
        if (!taken) return Took::None;
        if (copies[*taken].kind == COPY::Kind::Kept) {
            if (copies[*taken].match == Match::Moved) MoveToPort(gauge.id.port);
            return Took::Kept;
        }
    }
    // The kept backup goes aside for its unit: it is in its file first, else no other copy is taken.
    if (!KeepFileOrTell("The kept backup cannot be set aside for its unit, so no other copy is taken."))
        return Took::None;
    const OWN_BACKUP_FILE kept = file_;
    if (taken) return TakeCopy(copies[*taken], gauge, &kept) ? Took::Other : Took::None;
    return OfferAside(copies.front(), gauge, &kept) == KeptFile::Restore ? Took::Other : Took::None;
}

COwnBackup::KeptFile COwnBackup::OfferAside(const COPY& aside, const GAUGE_LOOK& gauge,
                                            const OWN_BACKUP_FILE* inTheWay) {
    const OWN_BACKUP_FILE& f = aside.file;
    const std::string name = FileName(aside.path);
    const std::string other = inTheWay == nullptr
                                  ? std::string()
                                  : std::string(" The backup waiting in ") + kOwnBackupFile +
                                        ", the Own data of " + owntext::Whose(*inTheWay) +
                                        ", is set aside for that unit (renamed, not deleted).";
    const std::string text =
        "A backup of Own data set aside earlier (" + name + ") holds the Own data of " + owntext::Whose(f) +
        ".\n" + owntext::GaugeAgainstCopy(gauge.id, f, aside.own) +
        "\n\nDo you write this backup back to the gauge now ?\n(Yes: it is written back, and " + name +
        " is marked written back." + other + " No: everything stays as it is, and Ready erases nothing.)";
    if (platform::Ask(text, "Confirmation", platform::Buttons::YesNo, platform::Icon::Warning) !=
        platform::Answer::Yes)
        return KeptFile::Declined;
    return TakeCopy(aside, gauge, inTheWay) ? KeptFile::Restore : KeptFile::Declined;
}

// No file waits for a Finish: the set-aside copies that may be the connected unit's, whose Own area reads
// erased against them, are offered.
COwnBackup::KeptFile COwnBackup::OfferAsideFile() {
    if (PendingAside().empty()) return KeptFile::None;
    const AREA area = CurrentArea();
    const GAUGE_LOOK gauge = LookAtGauge(area);
    const std::vector<COPY> copies = CopiesFor(std::nullopt, PendingAside(), gauge, area);
    if (copies.empty()) return KeptFile::None;
    if (!NeedChoice(copies)) return OfferAside(copies.front(), gauge, nullptr);
    const std::optional<size_t> taken = ChooseCopy(copies, gauge);
    return taken && TakeCopy(copies[*taken], gauge, nullptr) ? KeptFile::Restore : KeptFile::Declined;
}

COwnBackup::KeptUse COwnBackup::AskKeptBackup() {
    if (ReuseAgreed()) {
        const WriteStep go = BeforeWriteBack();
        return go == WriteStep::Go        ? KeptUse::Ready
               : go == WriteStep::Restore ? KeptUse::Restore
                                          : KeptUse::Refused;
    }
    const AREA area = CurrentArea();
    const GAUGE_LOOK gauge = LookAtGauge(area);
    COPY kept;
    const std::vector<COPY> copies = CopiesBesideKept(kept, PendingAside(), gauge, area);
    if (copies.empty()) {
        const bool apart = owntext::ToldApart(kept.file, gauge.id, kept.own,
                                              uint32_t(std::max(area.start, 0)), size_t(area.size));
        platform::Message(ReadyExitText(apart ? SAMPLE_EXIT_OTHER_UNIT : SAMPLE_EXIT_OTHER_PORT) + ".\n" +
                          owntext::WaitsText(kept.file, gauge.id, kept.own, apart));
        return KeptUse::Refused;
    }
    if (KeptAlone(copies)) {
        const std::string text = std::string(kKeptBackupQuestion) + "\n\nThey are the Own data of " +
                                 owntext::Whose(kept.file) + ".\n" +
                                 owntext::GaugeAgainstCopy(gauge.id, kept.file, kept.own);
        if (platform::Ask(text, "Confirmation", platform::Buttons::YesNo, platform::Icon::Warning) ==
            platform::Answer::No)
            DiscardBackup();
        return KeptUse::Ready;
    }
    const Took took = OfferBesideKept(copies, gauge);
    return took == Took::Kept ? KeptUse::Ready : took == Took::Other ? KeptUse::Restore : KeptUse::Refused;
}

COwnBackup::WriteStep COwnBackup::BeforeWriteBack() {
    // A copy the user took a moment ago, at opening or at Ready, is not asked about again.
    if (!backupValid_ || RestoreAsked()) return WriteStep::Go;
    // The gauge is looked at only where another copy may be its own: on another port than the backup's, or
    // while a set-aside copy of a unit alike waits.
    const std::vector<COPY> pending = PendingAside();
    OWN_BACKUP_ID portless = file_.id;
    portless.port.clear();
    const bool alike = std::any_of(pending.begin(), pending.end(), [&](const COPY& c) {
        return ownfile::SameUnit(c.file, file_.start, backup_.size(), portless);
    });
    if (!alike && ownunit::CurrentPort() == file_.id.port) return WriteStep::Go;
    const AREA area = CurrentArea();
    const GAUGE_LOOK gauge = LookAtGauge(area);
    COPY kept;
    const std::vector<COPY> copies = CopiesBesideKept(kept, PendingAside(), gauge, area);
    // The kept backup alone may be the unit's, or none is (the step's own checks refuse another unit).
    if (copies.empty() || KeptAlone(copies)) return WriteStep::Go;
    const Took took = OfferBesideKept(copies, gauge);
    return took == Took::Kept ? WriteStep::Go : took == Took::Other ? WriteStep::Restore : WriteStep::Stop;
}

bool COwnBackup::HoldsAsItsOwn(const OWN_BACKUP_FILE& f, const GAUGE_LOOK& gauge, const AREA& area) {
    OWN_BACKUP_ID portless = gauge.id;
    portless.port.clear();
    if (gauge.own.empty() ||
        !ownfile::SameUnit(f, uint32_t(std::max(area.start, 0)), size_t(area.size), portless))
        return false;
    const OWN_LOOK own = ownunit::Look(gauge.own, f.data, ownunit::Params());
    return own.unchanged || (own.Complete() && gauge.calibrating == false);
}

void COwnBackup::RetireHeld(GAUGE_LOOK& gauge, const AREA& area, bool withMain) {
    const std::string main = ownfile::Path();
    std::vector<std::string> paths = ownfile::AsidePaths();
    // The backup this form keeps is its own to write back and mark.
    if (withMain && !(backupValid_ && fileOwned_)) paths.insert(paths.begin(), main);
    std::vector<std::string> marked, stay;
    bool calibrated = false;
    for (const std::string& path : paths) {
        OWN_BACKUP_FILE f;
        if (ownfile::Read(path, f) != BackupFileRead::Ok || !f.pending || !HoldsAsItsOwn(f, gauge, area))
            continue;
        OWN_BACKUP_FILE done = f;
        done.pending = false;
        const bool written = WriteOver(path, f, done) == Over::Written;
        (written ? marked : stay).push_back(FileName(path));
        calibrated = calibrated || gauge.own != f.data;
        if (path == main) {
            gauge.mainHeld = true;
            gauge.mainMarked = written;
        }
    }
    if (!marked.empty() || !stay.empty()) platform::Message(HeldText(marked, stay, calibrated));
}
