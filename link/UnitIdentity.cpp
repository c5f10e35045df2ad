/*
 * Finds out which gauge is on the port and decides, before a write, whether it is the unit the
 * data were read from. ReadOnce reads serial number, DeviceName and manufacture date, and Agreed
 * keeps only the fields on which two reads agree. Look combines them with the port and the
 * firmware kind, and Compare turns the look from the read and the look now into a UNIT_MATCH.
 * CheckBeforeWrite takes the new look in its own CPortSession and closes that session before it
 * compares. It then goes on, tells the user with the WriteText text, or asks them.
 */
#include "link/UnitIdentity.h"

#include <algorithm>
#include <cstdio>

#include "definitions/ValueEntry.h"
#include "link/BootProtocol.h"
#include "link/PortSession.h"
#include "link/Serial.h"
#include "platform/Ui.h"

namespace {

// Command codes read at Serial.settings.smbusAddress: the two words through ReadWord, DeviceName
// through ReadBlock.
constexpr uint8_t kManufactureDateCmd = 0x1B;
constexpr uint8_t kSerialNumberCmd = 0x1C;
constexpr uint8_t kDeviceNameCmd = 0x21;  // block

// DeviceName, SerialNumber and ManufactureDate once; the serial number first, and nothing more when it does
// not answer (the boot firmware takes some of these codes for its own commands).
UNIT_IDENTITY ReadOnce(CPortSession& session) {
    const long address = Serial.settings.smbusAddress;
    UNIT_IDENTITY id;
    id.serial = session.ReadWord(address, kSerialNumberCmd);
    // When the serial number does not answer, device and date are not read at all, so they stay
    // empty and unset.
    if (!id.serial) return id;
    if (const auto name = session.ReadBlock(address, kDeviceNameCmd)) {
        // DeviceName keeps the bytes up to the first zero byte, and the loop below drops trailing
        // blanks; a block "AB  \0\0" becomes "AB".
        id.device.assign(name->begin(), std::find(name->begin(), name->end(), uint8_t{0}));
        while (!id.device.empty() && id.device.back() == ' ') id.device.pop_back();
    }
    id.date = session.ReadWord(address, kManufactureDateCmd);
    return id;
}

// Keeps what both reads agree on.
UNIT_IDENTITY Agreed(UNIT_IDENTITY first, const UNIT_IDENTITY& second) {
    // A field that differs between the reads is dropped. Two reads that both missed a field
    // compare equal, so that field stays missing.
    if (first.device != second.device) first.device.clear();
    if (first.serial != second.serial) first.serial.reset();
    if (first.date != second.date) first.date.reset();
    return first;
}

// Only the boot firmware answers its version block.
bool RunsBootFirmware(CPortSession& session) {
    const auto version = session.ReadBlock(Serial.settings.bootAddress, boot::kCmdVersion);
    // A failed read and an empty block both count as normal firmware or no answer.
    return version && !version->empty();
}

std::string Missing(const UNIT_IDENTITY& id) {
    std::string out;
    auto add = [&out](bool missing, const char* what) {
        if (!missing) return;
        if (!out.empty()) out += ", ";
        out += what;
    };
    add(id.device.empty(), "DeviceName");
    add(!id.serial, "serial number");
    add(!id.date, "manufacture date");
    return out;
}

}  // namespace

UNIT_IDENTITY unit::ReadIdentity(CPortSession& session) {
    // Kept in a named variable so the first read runs before the second.
    const UNIT_IDENTITY first = ReadOnce(session);
    return Agreed(first, ReadOnce(session));
}

UNIT_LOOK unit::Look(CPortSession& session, const UNIT_LOOK* before) {
    // When neither a serial number nor a boot version block answers, firmware keeps the default of
    // UNIT_LOOK.
    UNIT_LOOK look;
    look.port = Serial.currentPort;
    UNIT_IDENTITY first = ReadOnce(session);
    // A serial number lost on the wire is asked for once more before the gauge is taken for a boot firmware.
    if (!first.serial) first = ReadOnce(session);
    if (first.serial) {
        look.firmware = UNIT_LOOK::Firmware::Normal;
        // The identity comes from the read that answered and one more read, so a normal unit costs
        // up to three ReadOnce calls.
        look.id = Agreed(first, ReadOnce(session));
    } else if (RunsBootFirmware(session)) {
        look.firmware = UNIT_LOOK::Firmware::Boot;
        // Boot firmware does not tell who it is. On the same port the earlier look's identity is
        // carried over; on another port it stays empty.
        if (before != nullptr && before->port == look.port) look.id = before->id;
    }
    return look;
}

UNIT_MATCH unit::Compare(const UNIT_LOOK& then, const UNIT_LOOK& now) {
    using Firmware = UNIT_LOOK::Firmware;
    if (now.firmware == Firmware::Silent) return UNIT_MATCH::Silent;
    // Checked before the port, so a normal unit whose identity did not read twice alike is
    // Unreadable on any port.
    if (now.firmware == Firmware::Normal && !now.id.Complete()) return UNIT_MATCH::Unreadable;
    // A boot-firmware unit on another port ends here as Other.
    if (then.port != now.port) return UNIT_MATCH::Other;
    // A gauge in its boot firmware on the same port has not been started since the read: a unit put on the
    // port starts its normal firmware, and that tells who it is.
    if (now.firmware == Firmware::Boot) return UNIT_MATCH::Same;
    // Without a complete identity from the read, a normal unit on the same port cannot be matched.
    if (!then.id.Complete()) return UNIT_MATCH::Unknown;
    return then.id == now.id ? UNIT_MATCH::Same : UNIT_MATCH::Other;
}

std::string unit::Describe(const UNIT_IDENTITY& id) {
    char serial[32] = "not read", date[32] = "not read";
    if (id.serial) std::snprintf(serial, sizeof serial, "0x%04X", unsigned(*id.serial));
    // The word packs years since 1980 in bits 15-9, the month in bits 8-5 and the day in bits 4-0.
    if (id.date)
        std::snprintf(date, sizeof date, "%04u-%02u-%02u", 1980u + (*id.date >> 9), (*id.date >> 5) & 0x0Fu,
                      *id.date & 0x1Fu);
    const std::string device =
        EntryBytesText(reinterpret_cast<const uint8_t*>(id.device.data()), int(id.device.size()));
    return (id.device.empty() ? std::string("DeviceName not read") : device) + ", serial number " + serial +
           ", manufacture date " + date;
}

std::string unit::Describe(const UNIT_LOOK& look) {
    if (look.firmware == UNIT_LOOK::Firmware::Boot && look.id.Empty())
        return look.port +
               ", in its boot firmware, which does not tell its serial number or manufacture date";
    if (look.id.Empty()) return look.port + ", which did not tell which unit it is";
    return look.port + ", " + Describe(look.id);
}

std::string unit::WriteText(UNIT_MATCH match, const UNIT_LOOK& then, const UNIT_LOOK& now,
                            const std::string& area, bool calibration) {
    const std::string data = "the " + area + " data";
    const std::string nothing = "\nNothing was written to the " + area + " data area.";
    std::string text;
    switch (match) {
        case UNIT_MATCH::Same:
            // Same needs no text; the caller writes without a box.
            return "";
        case UNIT_MATCH::Silent:
            return "The gauge on " + now.port + " did not answer when asked which unit it is." + nothing;
        case UNIT_MATCH::Unreadable:
            // Missing joins the absent fields with commas, for example "serial number, manufacture
            // date".
            return "Which unit is on " + now.port + " could not be read: its " + Missing(now.id) +
                   " did not answer twice alike." + nothing;
        case UNIT_MATCH::Other:
            // The wording depends on whether the port changed or only the unit on it.
            text = then.port != now.port
                       ? "The " + area + " data were read from the unit on " + then.port +
                             ", not from the one on " + now.port + ":"
                       : "The unit on " + now.port + " is not the one " + data + " were read from:";
            break;
        case UNIT_MATCH::Unknown:
            text =
                "Whether the unit on " + now.port + " is the one " + data + " were read from is not known:";
            break;
    }
    text += "\n  read from:    " + Describe(then) + "\n  on the port:  " + Describe(now) + "\n";
    text += calibration
                ? "This area includes calibration data: writing puts the calibration data of the unit "
                  "they were read from on the unit on " +
                      now.port + "."
                : "Writing puts the data of the unit they were read from on the unit on " + now.port + ".";
    return text + "\nDo you write them ?";
}

UNIT_CHECK unit::CheckBeforeWrite(const std::optional<UNIT_LOOK>& source, const std::string& area,
                                  bool calibration) {
    // Without a look from the read there is nothing to compare, so a value-initialized UNIT_CHECK
    // is returned.
    if (!source) return {};
    UNIT_LOOK now;
    {
        CPortSession session;
        // A busy session returns at once and shows no box here.
        if (session.Busy()) return {.go = false, .look = std::nullopt, .match = UNIT_MATCH::Silent};
        if (!session) {
            platform::Message("Which unit is on the port could not be read.\nNothing was written to the " +
                              area + " data area.");
            return {.go = false, .look = std::nullopt, .match = UNIT_MATCH::Silent};
        }
        // Passing the source lets a unit in boot firmware on the same port inherit its identity,
        // which Compare then takes as Same.
        now = Look(session, &*source);
    }
    const UNIT_MATCH match = Compare(*source, now);
    if (match == UNIT_MATCH::Same) return {.go = true, .look = now, .match = match};
    const std::string text = WriteText(match, *source, now, area, calibration);
    // Silent and Unreadable only tell the user and never write; Other and Unknown ask, and a Yes
    // sets go.
    if (match == UNIT_MATCH::Silent || match == UNIT_MATCH::Unreadable) {
        platform::Message(text);
        return {.go = false, .look = now, .match = match};
    }
    const bool yes = platform::Ask(text) == platform::Answer::Yes;
    return {.go = yes, .look = now, .match = match};
}

// Builds the text shown when the port changes during logging: from names the old port, to the new
// one, and file the log that holds only the old unit's rows.
std::string unit::LogPortChangeText(const std::string& from, const std::string& to, const std::string& file) {
    return "The port changed from " + from + " to " + to +
           " while logging, so logging stopped.\nThe log file\n" + file +
           "\nholds only the rows of the unit on " + from +
           ".\nStart begins a new log file for the unit on " + to + ".";
}
