/*
 * Builds the texts the Own copy dialogs and messages show. They say whose Own data a backup holds,
 * whether the connected gauge can be told apart from it, why a backup is left waiting, what the
 * choice among copies means, and what happens when none is taken. Every function is stateless and
 * puts together strings from ownfile and ownunit helpers. Whose is reused inside WaitsText.
 */
#include "calibration/OwnTexts.h"

// The serial comes from the copy's own data, not from the gauge, so it names the unit the copy was
// taken from.
std::string owntext::Whose(const OWN_BACKUP_FILE& f) {
    const std::string serial = ownunit::SerialText(f.data, ownunit::Params());
    // The port and serial parts drop out when empty: with neither, the text is "the unit
    // (<Describe>; taken <time>)".
    return "the unit" + (f.id.port.empty() ? std::string() : " on " + f.id.port) + " (" +
           (serial.empty() ? std::string() : serial + "; ") + ownfile::Describe(f.id) + "; taken " +
           ownfile::TimeText(f.taken) + ")";
}

bool owntext::ToldApart(const OWN_BACKUP_FILE& f, const OWN_BACKUP_ID& gauge, const OWN_LOOK& own,
                        uint32_t start, size_t size) {
    // The port is cleared so that a unit that only came back under another port name does not
    // count as told apart; only another unit's data or a differing identity does.
    OWN_BACKUP_ID portless = gauge;
    portless.port.clear();
    return own.holds == OwnHolds::AnotherUnit || !ownfile::SameUnit(f, start, size, portless);
}

std::string owntext::WaitsText(const OWN_BACKUP_FILE& f, const OWN_BACKUP_ID& connected, const OWN_LOOK& own,
                               bool toldApart) {
    std::string text =
        std::string("The backup (") + kOwnBackupFile + ") holds the Own data of " + Whose(f) +
        "; no Finish has written them back, so that unit's Own area reads erased until one "
        "does.\nThe gauge connected (" +
        ownfile::Describe(connected) + (toldApart ? ") is not that unit" : ") may not be that unit") +
        "; its Own area " + own.text +
        ".\nThe backup stays as it is and nothing is erased: it is written back on its own unit";
    // The port hint is added only when the copy recorded the port it was taken on.
    if (!f.id.port.empty()) text += " (on " + f.id.port + ": Setting > Port)";
    return text +
           ", by Finish in the form that holds it, or by Yes to the question a form asks on that unit.";
}

std::string owntext::GaugeAgainstCopy(const OWN_BACKUP_ID& gauge, const OWN_BACKUP_FILE& copy,
                                      const OWN_LOOK& own) {
    const std::string connected = "The gauge connected (" + ownfile::Describe(gauge) + ") ";
    // When the Own area holds this unit, the short text is enough, with no telling words or label
    // hint.
    if (own.holds == OwnHolds::TheUnit) return connected + "is that unit: its Own area " + own.text + ".";
    const std::vector<OWN_PARAM> params = ownunit::Params();
    // Telling words are taken from this one copy's data alone, without comparing it to other
    // copies.
    const std::string words = ownunit::TellingWords({copy.data}, params).front();
    // Which identity list is named depends on whether the copy's port is known, because a known
    // port is one more tie to the copy.
    std::string text = connected + "may be that unit: its Own area " + own.text + ", so nothing but " +
                       (copy.id.port.empty()
                            ? std::string("its DeviceName, serial number and manufacture date ties it to the "
                                          "copy (the port the copy was taken on is not known). ")
                            : std::string("its DeviceName, serial number, manufacture date and port ties it "
                                          "to the copy. ")) +
                       kAlikeText + ".\nIt is to be written back only onto the unit whose Own data it holds";
    // Nothing is appended when the copy's data hold no telling words, or when no serial can be
    // read from them.
    if (!words.empty()) text += ": the copy holds " + words;
    if (!ownunit::SerialText(copy.data, params).empty()) text += std::string(" ") + kLabelHint;
    return text + ".";
}

std::string owntext::CopiesChoiceText(const OWN_BACKUP_ID& gauge, size_t copies, bool hint) {
    const bool one = copies == 1;
    // The label hint is added only when the caller found that serials tell the copies apart.
    const std::string label = hint ? std::string(" ") + kLabelHint : std::string();
    return "The gauge connected (" + ownfile::Describe(gauge) + ") does not hold its Own data, and " +
           (one ? "the copy below" : "each of the copies below") + " may be its own. " + kAlikeText +
           ", and a unit may come back under another port name: the tool cannot tell " +
           (one ? "whether the copy is" : "which copy is") + " this unit's.\n\n" +
           (one ? "Take the copy only if it holds this unit's Own data" + label +
                      ": it is written back to the gauge and marked written back.\nNone: nothing is written, "
                      "and the copy stays as it is."
                : "Take the copy that holds this unit's Own data" + label +
                      ": it is written back to the gauge and marked written back; every other copy stays "
                      "as it is and is offered again later.\nNone: nothing is written, and every copy stays "
                      "as it is.");
}

std::string owntext::NoneTakenText(const OWN_BACKUP_ID& gauge, const std::string& ownText,
                                   const std::vector<std::string>& files) {
    std::string names;
    // File names are joined with ", " in the same way as Joined in OwnCopies.
    for (const std::string& f : files) names += (names.empty() ? "" : ", ") + f;
    // A single file selects the singular wording throughout; any other count uses the plural.
    return "No copy was taken: nothing is written, and the Own area of the gauge connected (" +
           ownfile::Describe(gauge) + ") still " + ownText + ".\nThe " +
           (files.size() == 1 ? "copy stays" : "copies stay") + " as " +
           (files.size() == 1 ? "it is" : "they are") + " in the application folder (" + names + ") and " +
           (files.size() == 1 ? "is" : "are") + " offered again at the next opening of the form or Ready.";
}
