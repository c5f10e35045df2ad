/*
 * Talks to the gauge's calibration commands over a CPortSession. It runs a calibration step and
 * polls its status, writes a reference value and reads it back, and reads stored reference slots,
 * with timings and message behaviour taken from a per-document-kind table. Each exchange opens its
 * session in an inner scope, so the port is released before any message is shown. The second half
 * turns typed reference text into the 16-bit word the gauge takes, builds range and error texts,
 * and maps device names to calibration models.
 */
#include "calibration/CalibProtocol.h"

#include <cstdio>

#include "app/TVK_RAZA2App.h"
#include "link/GaugeProtocol.h"
#include "link/PortSession.h"
#include "platform/Clock.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/Units.h"

namespace {

// With 1002 polls this adds up to about 10 s of sleeping before a timeout; with 102 polls, about 1
// s.
constexpr int kPollWaitMs = 10;

// One entry per document kind. polls bounds the status loop, boxAfterEverySend selects how Report
// shows results, and invalidLimitOption decides whether OnNewDocument reads the option.
const CALIB_DOC_TIMING kTimings[] = {
    {.kind = CalibDocKind::Calib,
     .document = "CInitCalibDoc",
     .polls = 1002,
     .waitAfterExecuteMs = 100,
     .boxAfterEverySend = false,
     .waitBeforeReadBackMs = 100,
     .invalidLimitOption = true},
    {.kind = CalibDocKind::Calib90,
     .document = "CInitCalib90Doc",
     .polls = 102,
     .waitAfterExecuteMs = 0,
     .boxAfterEverySend = false,
     .waitBeforeReadBackMs = 100,
     .invalidLimitOption = false},
    {.kind = CalibDocKind::Calib90Std,
     .document = "CInitCalib90StdDoc",
     .polls = 102,
     .waitAfterExecuteMs = 0,
     .boxAfterEverySend = true,
     .waitBeforeReadBackMs = 0,
     .invalidLimitOption = true},
};

// Slots of ReadRefData, in slot order.
const int kCalibSlots[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16};
// 28 entries, the same count as the ten-cell slot table of the advanced engine; RefSlotCount takes
// the sizes from these arrays.
const int kCalib90StdSlots[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  16, 17, 18, 19,
                                20, 21, 22, 23, 24, 25, 34, 35, 36, 37, 39, 40, 41, 42};
// Read in this order, so slot 2 holds the charger's zero-current value.
const int kChargerSlots[] = {CHG_CALIB_VOLT_L, CHG_CALIB_VOLT_H, CHG_CALIB_CURR_ZERO, CHG_CALIB_CURR_REF};

// Read anew on each exchange, so a changed address applies to the next command.
long Address() { return theApp.smbusAddress; }

}  // namespace

CalibStatus ClassifyCalibStatus(uint16_t word) {
    // Any masked value other than done or failed counts as still busy, so polling goes on.
    switch (word & gauge::kCalibStatusMask) {
        case gauge::kCalibStatusDone:
            return CalibStatus::Done;
        case gauge::kCalibStatusFailed:
            return CalibStatus::Failed;
        default:
            return CalibStatus::Busy;
    }
}

// An unknown kind falls back to the first entry.
const CALIB_DOC_TIMING& TimingOf(CalibDocKind kind) {
    for (const CALIB_DOC_TIMING& t : kTimings)
        if (t.kind == kind) return t;
    return kTimings[0];
}

CCalibDoc::CCalibDoc(CalibDocKind kind) : timing_(TimingOf(kind)) {}

void CCalibDoc::OnNewDocument() {
    title_ = "Initial Calibration";
    // Kinds without the option keep invalidLimit_ at its initial value.
    if (!timing_.invalidLimitOption) return;
    // Only the first character counts: "10" reads as 1, "x" as 0.
    const std::string v =
        platform::GetProfileString(theApp.iniPath, "OPTIONS", "CALIB_INVALID_LIMIT", "0", 1);
    invalidLimit_ = !v.empty() && v[0] >= '0' && v[0] <= '9' ? v[0] - '0' : 0;
}

// Always reports success; a null flag is allowed and only skips the copy.
int CCalibDoc::GetInvalidLimitFlag(int* flag) const {
    if (flag != nullptr) *flag = invalidLimit_;
    return 1;
}

void CCalibDoc::Report(int result, const std::string& text, bool success) const {
    // Kinds without a box after every send show only failures, as a plain message; success stays
    // silent.
    if (!timing_.boxAfterEverySend) {
        if (result == 0) platform::Message(text);
        return;
    }
    // For the box kind, a nonzero easyCalib silences every result.
    if (theApp.easyCalib != 0) return;
    // Icon: information on success, none for a lost reply, warning for a timeout or a failure the
    // gauge reported.
    const platform::Icon icon = success                   ? platform::Icon::Information
                                : text == kCalibCommError ? platform::Icon::None
                                                          : platform::Icon::Warning;
    platform::CurrentUi().MessageBox(text, platform::kAppCaption, platform::Buttons::Ok, icon);
}

int CCalibDoc::SendCalibCommand(long code) {
    std::string text;
    int result = 0;
    {
        CPortSession session;
        // A busy port returns 0 without calling Report, so no second message appears.
        if (session.Busy()) return 0;  // the user was told
        if (!session) {
            text = "Com Port Can't Open !!";
        } else if (!session.WriteWord(Address(), gauge::kCalibControlCmd, uint16_t(code))) {
            text = "Write Error !";
        } else {
            if (timing_.waitAfterExecuteMs > 0) platform::Sleep(timing_.waitAfterExecuteMs);
            // The timeout text survives only when every poll still read busy.
            text = kCalibTimeout;
            for (int poll = 1; poll <= timing_.polls; ++poll) {
                const std::optional<uint16_t> status = session.ReadWord(Address(), gauge::kCalibControlCmd);
                // A failed read ends polling at once as a communication error.
                if (!status) {
                    text = kCalibCommError;
                    break;
                }
                const CalibStatus s = ClassifyCalibStatus(*status);
                if (s != CalibStatus::Busy) {
                    result = s == CalibStatus::Done ? 1 : 0;
                    text = result ? kCalibSucceeded : kCalibFailed;
                    break;
                }
                platform::Sleep(kPollWaitMs);
            }
        }
    }
    // Report runs after the session scope has closed.
    Report(result, text, result == 1);
    return result;
}

// Two writes select the target and then set the value, which is read back and must match. Returns
// 1 only when all of this worked; any error is shown unless easyCalib is set.
int CCalibDoc::WriteRefData(int target, long value) {
    std::string text;
    {
        // A value the 16-bit word cannot carry is refused before anything is sent.
        if (value < 0 || value > 0xFFFF) {
            text = kRefOutOfWord;
        } else {
            CPortSession session;
            if (session.Busy()) return 0;
            if (!session)
                text = "Com port Cna't Open !!";
            else if (!session.WriteWord(Address(), gauge::kCalibControlCmd, uint16_t(target)) ||
                     !session.WriteWord(Address(), gauge::kCalibReferenceCmd, uint16_t(value)))
                text = "Write Error !!";
            else {
                if (timing_.waitBeforeReadBackMs > 0) platform::Sleep(timing_.waitBeforeReadBackMs);
                const std::optional<uint16_t> back = session.ReadWord(Address(), gauge::kCalibReferenceCmd);
                if (!back)
                    text = "Read Error !!";
                else if (*back != uint16_t(value))
                    text = "Verify Error !";
            }
        }
    }
    if (text.empty()) return 1;
    if (theApp.easyCalib == 0) platform::Message(text);
    return 0;
}

// Calib90 has no slot list, so its count is 0 and ReadRefData refuses it.
int CCalibDoc::RefSlotCount(CalibDocKind kind) {
    switch (kind) {
        case CalibDocKind::Calib:
            return int(std::size(kCalibSlots));
        case CalibDocKind::Calib90Std:
            return int(std::size(kCalib90StdSlots));
        case CalibDocKind::Calib90:
            return 0;
    }
    return 0;
}

int CCalibDoc::ReadRefData(long* values) {
    if (timing_.kind == CalibDocKind::Calib90) return 0;
    const bool std90 = timing_.kind == CalibDocKind::Calib90Std;
    return ReadTargets(std90 ? kCalib90StdSlots : kCalibSlots, RefSlotCount(timing_.kind), values);
}

int CCalibDoc::ReadRefData_Chg(long* values) {
    return ReadTargets(kChargerSlots, int(std::size(kChargerSlots)), values);
}

// For each target, the control command selects it and the reference command reads its word into
// values[i]. The first error stops the loop; values read before it stay stored and later ones are
// untouched. If the port cannot open, the loop does not run.
int CCalibDoc::ReadTargets(const int* targets, int count, long* values) {
    if (values == nullptr) return 0;
    std::string text;
    {
        CPortSession session;
        if (session.Busy()) return 0;
        if (!session) text = "Com port Can't Open !!";
        for (int i = 0; i < count && text.empty(); ++i) {
            if (!session.WriteWord(Address(), gauge::kCalibControlCmd, uint16_t(targets[i]))) {
                text = "Write Error !!";
                break;
            }
            const std::optional<uint16_t> v = session.ReadWord(Address(), gauge::kCalibReferenceCmd);
            if (!v)
                text = "Read Error !!";
            else
                values[i] = *v;
        }
    }
    if (text.empty()) return 1;
    platform::Message(text);  // EASY_CALIB does not silence it
    return 0;
}

// ---- Reference values ----

REF_RANGE RangeOf(RefRow row, int series) {
    // Bounds are in mV for cells, mA for discharge and degrees for temperature, matching unitKind
    // 1, 2 and 3. Series rows scale with the number of cells: series 4 gives 8000-10400 for
    // SeriesLow.
    switch (row) {
        case RefRow::CellLow:
            return {.max = 2600, .min = 2000, .unitKind = 1};
        case RefRow::CellHigh:
            return {.max = 4500, .min = 3800, .unitKind = 1};
        case RefRow::Discharge:
            return {.max = 10000, .min = 1000, .unitKind = 2};
        case RefRow::Temperature:
            return {.max = 40, .min = 0, .unitKind = 3};
        case RefRow::SeriesLow:
            return {.max = series * 2600, .min = series * 2000, .unitKind = 1};
        case RefRow::SeriesHigh:
            return {.max = series * 4500, .min = series * 3800, .unitKind = 1};
    }
    return {};
}

namespace {

bool AllowsFraction(RefUnit unit) {
    return unit == RefUnit::DegC || unit == RefUnit::Volt || unit == RefUnit::Amp;
}

// Only spaces and tabs are stripped.
std::string_view Trimmed(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

}  // namespace

// The number is read as an integer of up to 12 digits, with the scale multiplied by 10 for each
// digit after the point, so no floating point is used. Example: "3.7" as volts gives digits 37 and
// scale 10, so the value is 37*1000/10 = 3700. "3.7005" also gives 3700 because the division
// truncates.
REF_VALUE ParseReference(std::string_view text, RefUnit unit, const std::optional<REF_RANGE>& range) {
    text = Trimmed(text);
    if (text.empty()) return {.error = RefError::Empty};
    long long digits = 0, scale = 1;
    int count = 0;
    bool negative = false, point = false;
    size_t i = 0;
    // A sign is accepted only as the first character.
    if (text[0] == '+' || text[0] == '-') negative = text[i++] == '-';
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point && AllowsFraction(unit)) {
            point = true;
            continue;
        }
        // A second point, any other character or a thirteenth digit makes the text not a number; a
        // point alone yields no digits and is refused below.
        if (c < '0' || c > '9' || ++count > 12) return {.error = RefError::NotANumber};
        digits = digits * 10 + (c - '0');
        if (point) scale *= 10;
    }
    if (count == 0) return {.error = RefError::NotANumber};
    const long long typed = negative ? -digits : digits;  // the typed number times scale
    // The range is compared with the typed number before unit conversion, with both bounds
    // multiplied by the scale: "25.5" against 0-40 tests 255 against 0 and 400.
    if (range && (typed < range->min * scale || typed > range->max * scale))
        return {.error = RefError::OutOfRange};
    long long value = typed;
    if (unit == RefUnit::Volt || unit == RefUnit::Amp) value = typed * 1000 / scale;
    // Degrees become tenths offset by the zero-Celsius constant: "25.5" gives 255 plus
    // kZeroCelsiusDeciKelvin, and "25" gives 250 plus it.
    if (unit == RefUnit::DegC) value = (typed * 10 + units::kZeroCelsiusDeciKelvin * scale) / scale;
    // Whatever the unit, the result must fit the 16-bit word.
    if (value < 0 || value > 0xFFFF) return {.error = RefError::OutOfRange};
    return {.error = RefError::None, .value = long(value)};
}

std::string RefErrorText(RefError error, const std::optional<REF_RANGE>& range) {
    switch (error) {
        case RefError::None:
            return "";
        case RefError::Empty:
            return "Reference value is empty !";
        case RefError::NotANumber:
            return "Reference value is not a number !";
        case RefError::OutOfRange:
            break;
    }
    // An out-of-range error without a range is the word-limit case.
    if (!range) return kRefOutOfWord;
    static const char* const kUnits[] = {"", "[mV]", "[mA]", "[degC]"};
    // A unitKind outside 1-3 gives no unit label; CellLow yields "Input range is 2000-2600[mV]".
    const char* unit = range->unitKind >= 1 && range->unitKind <= 3 ? kUnits[range->unitKind] : "";
    char b[96];
    std::snprintf(b, sizeof b, "Reference value is out of range !\nInput range is %d-%d%s", range->min,
                  range->max, unit);
    return b;
}

// Only exact names match; anything else is Other.
CalibModel CalibModelOf(std::string_view device) {
    if (device == "GLW7-A") return CalibModel::Glw7A;
    if (device == "GLW7-C") return CalibModel::Glw7C;
    return CalibModel::Other;
}
