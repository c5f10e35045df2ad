#pragma once
// What the calibration forms tell the user of a backup of Own data: whose data it holds and where it waits
// for its unit.
#include <cstdint>
#include <string>
#include <vector>

#include "calibration/OwnBackupFile.h"
#include "calibration/OwnUnit.h"

namespace owntext {
// "the unit on COM1 (Serial Number 0x1234; GLX7-N, serial number 0x0123, manufacture date 2024-03-15, port
// COM1; taken 2026-12-14 23:57:39 UTC)": whose Own data a backup holds.
std::string Whose(const OWN_BACKUP_FILE& f);
// Whether the gauge is known not to be the backup's unit: its Own area holds another unit's data, or an
// identifying value both sides know (or the Own area's place) differs. The port alone does not tell: a unit
// alike in all of them may be that unit, perhaps under another port name.
bool ToldApart(const OWN_BACKUP_FILE& f, const OWN_BACKUP_ID& gauge, const OWN_LOOK& own, uint32_t start,
               size_t size);
// What units made from one image share, and so what cannot tell them apart: said wherever the tool offers a
// copy of Own data it cannot tie to the connected unit for sure.
inline constexpr const char* kAlikeText =
    "Units alike in DeviceName, serial number and manufacture date (made from one image) differ only in "
    "their Own data";
// Where the words that tell units apart begin with the Unit Serial Number, the user can check them.
inline constexpr const char* kLabelHint = "(the unit's label shows its Unit Serial Number)";
// What the gauge connected is to a copy of Own data offered alone: "The gauge connected (...) is that
// unit: ..." where its Own area holds the copy's unit data; where the area reads erased, is written in part
// or could not be read, only its identity and port tie it to the copy, which twins share, so it "may be"
// that unit, and the text names what tells units apart (as the choice among copies does) and how to check.
std::string GaugeAgainstCopy(const OWN_BACKUP_ID& gauge, const OWN_BACKUP_FILE& copy, const OWN_LOOK& own);
// The text of the choice among copies that may be the Own data of the gauge connected, which reads erased
// against them: one copy reads as one; hint: the Unit Serial Numbers tell the copies apart, so the label is
// named.
std::string CopiesChoiceText(const OWN_BACKUP_ID& gauge, size_t copies, bool hint);
// Told after None: the gauge's Own area stays as it reads (ownText: "reads erased (all 0xFF)"), and where the
// copies are (their file names).
std::string NoneTakenText(const OWN_BACKUP_ID& gauge, const std::string& ownText,
                          const std::vector<std::string>& files);
// Told where a backup waits for its unit while another gauge is connected: nothing is set aside, since it
// may be the only copy of that unit's Own data. toldApart: the gauge is known not to be that unit.
std::string WaitsText(const OWN_BACKUP_FILE& f, const OWN_BACKUP_ID& connected, const OWN_LOOK& own,
                      bool toldApart);
}  // namespace owntext
