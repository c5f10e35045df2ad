#pragma once
// What an Own area read from a gauge holds, against a unit's backup of it. The bytes outside the
// calibration parameters (serial number, gains, check code, reserved bytes) are the unit's own and never
// change in a calibration: an area where one of them differs from the backup, and is not erased, is
// another unit's. The calibration parameters are those a calibration writes, its results and references.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct OWN_PARAM {
    std::string name;
    int offset = 0, size = 0;
    bool calibration = false;  // written by a calibration
    int disp = 0;              // how the definition shows its value (MEM_DISP; 0: hex)
};

enum class OwnHolds {
    Unread,       // the area could not be read
    Erased,       // every byte of the unit's reads 0xFF (calibration values may be written since)
    Partial,      // each byte of the unit's reads 0xFF or the backup's: a write that did not end
    TheUnit,      // every byte of the unit's is the backup's
    AnotherUnit,  // a byte of the unit's is neither 0xFF nor the backup's
};

struct OWN_LOOK {
    OwnHolds holds = OwnHolds::Unread;
    bool unchanged = false;  // every byte is the backup's
    int blank = 0;           // calibration parameters blank where the backup holds a value
    int changed = 0;         // calibration parameters written with values other than the backup's
    std::string text;        // what the area holds, for the user: "reads erased (all 0xFF)", ...
    // The unit's bytes are the backup's and no calibration parameter it holds is blank: the area is what
    // a Finish merging the backup into it writes.
    bool Complete() const { return holds == OwnHolds::TheUnit && blank == 0; }
};

namespace ownunit {
// A name a calibration writes: it holds "Initial calibration", "Reference value" or "Reference of".
bool IsCalibrationName(std::string_view name);
// The Own parameters of the current memory definition.
std::vector<OWN_PARAM> Params();
// now: what the gauge's area reads (empty when it could not be read); backup: the unit's copy.
OWN_LOOK Look(const std::vector<uint8_t>& now, const std::vector<uint8_t>& backup,
              const std::vector<OWN_PARAM>& params);
// "Unit Serial Number 0x1234" from the area's serial-number parameter ("" when the area has none).
std::string SerialText(const std::vector<uint8_t>& area, const std::vector<OWN_PARAM>& params);

// What tells the units of several copies of Own data apart, a text for each: the Unit Serial Number where
// the definition has one, and while two copies with other data still read alike, the next of the unit's
// parameters in which two such copies differ, each value as the definition shows it ("CC Gain 8000", or for
// a long one "Reserved, bytes 12 to 15: 3A7F0021"); so no two copies with other data read alike.
std::vector<std::string> TellingWords(const std::vector<std::vector<uint8_t>>& copies,
                                      const std::vector<OWN_PARAM>& params);
// Whether the Unit Serial Numbers alone tell every two copies with other data apart (one copy: whether the
// definition has one), so the user can check the unit's label against them.
bool SerialsTellApart(const std::vector<std::vector<uint8_t>>& copies, const std::vector<OWN_PARAM>& params);

// The port the link talks to now.
std::string CurrentPort();
// Why a calibration step is refused after the port was changed since its Ready: prepared says what Ready
// left on the port it ran on ("the Own data of the gauge on COM1 wait for Finish"). "" when the port is
// that one, or that port is not known.
std::string OtherPortText(const std::string& readyPort, const std::string& prepared);
}  // namespace ownunit
