#pragma once
// Which unit is on the port: what tells one gauge from another of the same model, read from the gauge at the
// moment it matters, and the check a function runs before it writes data it read earlier.
//
//     CPortSession session;                         // the port is open
//     UNIT_LOOK look = unit::Look(session);         // its mode and, in the normal firmware, its identity
//     ...
//     // before a write of an image read from source: asks when the port holds another unit
//     UNIT_CHECK check = unit::CheckBeforeWrite(source, "Fixed", false);
//     if (!check.go) return;
//
// The identity is the SBS DeviceName, SerialNumber and ManufactureDate; each is read twice and known only
// when both reads agree, so a reply hit on the wire never makes the unit another (or the same). The boot
// firmware answers none of them: a gauge found there tells only that it runs it (its version block).
#include <cstdint>
#include <optional>
#include <string>

class CPortSession;

// A unit's SBS identity; a value that was not read is empty.
struct UNIT_IDENTITY {
    std::string device;  // DeviceName, trailing blanks and NULs cut
    std::optional<uint16_t> serial;
    std::optional<uint16_t> date;  // ManufactureDate: (year - 1980) * 512 + month * 32 + day
    bool Complete() const { return !device.empty() && serial && date; }
    bool Empty() const { return device.empty() && !serial && !date; }
    bool operator==(const UNIT_IDENTITY&) const = default;
};

// What a look at the port found.
struct UNIT_LOOK {
    enum class Firmware {
        Normal,  // the normal firmware answered; id holds what it told
        Boot,    // only the boot firmware answered; id is what an earlier look on this port read, if any
        Silent,  // nothing answered
    };
    std::string port;
    Firmware firmware = Firmware::Silent;
    UNIT_IDENTITY id;
    bool operator==(const UNIT_LOOK&) const = default;
};

// How the unit on the port now stands to the one an image was read from.
enum class UNIT_MATCH {
    Same,        // the same port and, where the gauge tells it, the same identity
    Other,       // another port, or another identity
    Unknown,     // the image's unit told no identity; the one on the port does
    Unreadable,  // the normal firmware answered but not every value twice alike
    Silent,      // nothing answers on the port
};

// Before a write: go on or not, and the unit written to (none when there was nothing to look at).
struct UNIT_CHECK {
    bool go = true;
    std::optional<UNIT_LOOK> look = {};
    UNIT_MATCH match = UNIT_MATCH::Same;  // of the unit written to and the one the data were read from
};

namespace unit {

// The SBS identity on the session's open port, each value read twice (the serial number first: a gauge
// that does not answer it is asked nothing more in that round).
UNIT_IDENTITY ReadIdentity(CPortSession& session);

// The gauge on the session's open port: its identity, or, when its normal firmware does not answer the serial
// number twice, whether its boot firmware does. A gauge found in its boot firmware on the port of before
// takes before's identity: it has not been started again since, or it would run its normal firmware.
UNIT_LOOK Look(CPortSession& session, const UNIT_LOOK* before = nullptr);

UNIT_MATCH Compare(const UNIT_LOOK& then, const UNIT_LOOK& now);

// "GLX7-N, serial number 0x0123, manufacture date 2024-03-15" ("not read" for a value that was not).
std::string Describe(const UNIT_IDENTITY& id);
// "COM1, GLX7-N, serial number ..." or "COM1, in its boot firmware, which does not tell its serial number
// or manufacture date".
std::string Describe(const UNIT_LOOK& look);

// The question (Other, Unknown) or refusal (Unreadable, Silent) for writing area's data ("Fixed") read
// from then onto now; "" for Same.
std::string WriteText(UNIT_MATCH match, const UNIT_LOOK& then, const UNIT_LOOK& now, const std::string& area,
                      bool calibration);

// The box of a periodic log that stopped because the port changed from "from" to "to" while it logged: its
// file keeps the rows of the unit on "from" only, and Start begins a new file for the unit on "to".
std::string LogPortChangeText(const std::string& from, const std::string& to, const std::string& file);

// Looks at the port in a session of its own and, when the unit there is not source's, asks before the
// write (refuses when it cannot be read). No source (an image that came from no gauge): nothing to look
// at, go. The user is told when the link is busy or the port does not open. area: "Fixed"; calibration:
// the area holds calibration data.
UNIT_CHECK CheckBeforeWrite(const std::optional<UNIT_LOOK>& source, const std::string& area,
                            bool calibration);

}  // namespace unit
