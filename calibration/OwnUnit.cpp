/*
 * Compares an Own area read from a gauge against a unit's backup, puts the result into words for
 * the user, and builds the words that tell several copies of Own data apart. Params builds the
 * parameter list from the memory definition's Own layout and marks calibration parameters by name.
 * Look, TellingWords and SerialsTellApart all take that list, and CalibrationMask splits an area
 * into calibration bytes and the unit's own bytes. Look sorts the unit's bytes into erased, partly
 * written, the backup's or another unit's, counts blanked and changed calibration parameters, and
 * keeps TextOf's sentence. TellingWords starts from the serial-number words and keeps appending
 * parameter values while two copies with differing unit bytes still read alike.
 */
#include "calibration/OwnUnit.h"

#include <algorithm>
#include <span>
#include <utility>

#include "definitions/ParamLayout.h"
#include "definitions/ValueText.h"
#include "definitions/XmlFile.h"
#include "link/Serial.h"
#include "platform/Text.h"

namespace {

// At most this many differing parameter names are listed. For example, six differing names give
// the first four, then "and 2 more parameters".
constexpr size_t kNamesShown = 4;

// True when every one of the size bytes reads 0xFF, the erased value; a size of 0 gives true.
bool Blank(const uint8_t* p, int size) {
    return std::all_of(p, p + size, [](uint8_t b) { return b == 0xFF; });
}

// Which bytes of the area a calibration writes.
std::vector<bool> CalibrationMask(size_t size, const std::vector<OWN_PARAM>& params) {
    // One flag per byte of the area. A parameter's range is clipped to [0, size), so an offset of
    // -2 with size 4 marks only bytes 0 and 1, and bytes past the end are never touched.
    std::vector<bool> mask(size, false);
    for (const OWN_PARAM& p : params)
        if (p.calibration)
            for (int i = std::max(p.offset, 0); i < p.offset + p.size && i < int(size); ++i)
                mask[size_t(i)] = true;
    return mask;
}

// 1 gives the singular ("1 calibration parameter"); 0 and every other count take the "s".
std::string Plural(int n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

// The unit's parameters whose bytes in now are written and differ from the backup's.
std::string DifferingNames(const std::vector<uint8_t>& now, const std::vector<uint8_t>& backup,
                           const std::vector<OWN_PARAM>& params) {
    std::vector<std::string> names;
    // Only the unit's own parameters are checked, and a byte that reads 0xFF in now is passed
    // over, so a parameter is named only where a written byte conflicts with the backup. backup
    // must be at least as long as now; Look reaches this only when both areas have the same size.
    for (const OWN_PARAM& p : params) {
        if (p.calibration) continue;
        for (int i = std::max(p.offset, 0); i < p.offset + p.size && i < int(now.size()); ++i)
            if (now[size_t(i)] != 0xFF && now[size_t(i)] != backup[size_t(i)]) {
                names.push_back(p.name);
                break;
            }
    }
    std::string text;
    for (size_t n = 0; n < names.size() && n < kNamesShown; ++n) text += (n == 0 ? "" : ", ") + names[n];
    if (names.size() > kNamesShown)
        text += " and " + Plural(int(names.size() - kNamesShown), "more parameter");
    return text;
}

// "this unit's Own data (Unit Serial Number 0x1234)", or no parentheses when the area has no
// serial text.
std::string UnitData(const std::string& serial) {
    return "this unit's Own data" + (serial.empty() ? std::string() : " (" + serial + ")");
}

std::string TextOf(const OWN_LOOK& look, const std::vector<uint8_t>& now, const std::vector<uint8_t>& backup,
                   const std::vector<OWN_PARAM>& params, int unitBytes, int unitBlank, int calibWritten) {
    // unitBytes, unitBlank and calibWritten feed only the Erased and Partial texts. Look passes
    // zeros when the two areas could not be compared.
    switch (look.holds) {
        case OwnHolds::Unread:
            return "could not be read";
        case OwnHolds::Erased:
            return calibWritten == 0 ? "reads erased (all 0xFF)"
                                     : "reads erased but for " +
                                           Plural(calibWritten, "calibration parameter") + " written since";
        case OwnHolds::Partial:
            return "is written only in part (" + std::to_string(unitBlank) + " of the unit's " +
                   std::to_string(unitBytes) + " bytes outside the calibration parameters read 0xFF)";
        case OwnHolds::TheUnit: {
            const std::string unit = UnitData(ownunit::SerialText(now, params));
            // unchanged covers the whole area, calibration bytes included, so it is tested before
            // the blank and changed counts.
            if (look.unchanged) return "holds the backup's Own data unchanged";
            // Blanked calibration parameters take precedence: when some are blank and others
            // changed, only the blank count is told.
            if (look.blank > 0)
                return "holds " + unit + " with " + Plural(look.blank, "calibration parameter") + " blank";
            return "holds " + unit + " with " + Plural(look.changed, "calibration parameter") +
                   " written since the backup";
        }
        case OwnHolds::AnotherUnit: {
            const std::string mine = ownunit::SerialText(now, params),
                              theirs = ownunit::SerialText(backup, params);
            std::string text = "holds another unit's Own data";
            // The pair of serial texts is shown only when the gauge's area yields one.
            if (!mine.empty()) text += ": " + mine + " (the backup's: " + theirs + ")";
            return text + "; they differ in " + DifferingNames(now, backup, params);
        }
    }
    // Reached only for a value outside the enumeration.
    return {};
}

}  // namespace

// A case-sensitive substring match anywhere in the name.
bool ownunit::IsCalibrationName(std::string_view name) {
    for (const char* part : {"Initial calibration", "Reference value", "Reference of"})
        if (name.find(part) != std::string_view::npos) return true;
    return false;
}

// disp stays 0 where a layout entry has no parameter definition behind it.
std::vector<OWN_PARAM> ownunit::Params() {
    std::vector<OWN_PARAM> params;
    for (const PARAM_PLACE& p : ParamLayout(XmlFile, AREA_OWN))
        params.push_back({.name = std::string(p.name),
                          .offset = p.offset,
                          .size = p.size,
                          .calibration = IsCalibrationName(p.name),
                          .disp = p.param != nullptr ? p.param->Disp : 0});
    return params;
}

namespace {

// How the Own words show a value: hex with its prefix, a word with all four digits ("0x0C0C").
constexpr VALUE_FORM kOwnForm{.hex = HexText::PrefixedWord};

// "Serial Number 0x1234", "CC Gain 8000": a parameter of one to four bytes with its value as the definition
// shows it; "" for another.
std::string ValueWords(const OWN_PARAM& p, const std::vector<uint8_t>& data) {
    // Empty for sizes outside 1..4 or a range not wholly inside data; ParamWords takes an empty
    // result as the cue to show raw bytes.
    if (p.size < 1 || p.size > 4 || p.offset < 0 || p.offset + p.size > int(data.size())) return {};
    return p.name + " " +
           ValueText(p.disp, std::span<const uint8_t>(data).subspan(size_t(p.offset), size_t(p.size)), p.size,
                     kOwnForm);
}

// A long parameter shows four of its bytes, from the first one in which two copies differ.
std::string ParamWords(const OWN_PARAM& p, const std::vector<uint8_t>& data, int from) {
    if (std::string value = ValueWords(p, data); !value.empty()) return value;
    // The window starts at from, the first differing byte, and holds at most four bytes, clipped
    // to the parameter's end and the data's end. For example, offset 8, size 16 and from 20 give
    // to 24, shown as "bytes 12 to 15".
    const int to = std::min({from + 4, p.offset + p.size, int(data.size())});
    // A copy that ends before from adds only the parameter's name.
    if (from >= to) return p.name;
    const std::span<const uint8_t> bytes =
        std::span<const uint8_t>(data).subspan(size_t(from), size_t(to - from));
    return p.name + ", bytes " + std::to_string(from - p.offset) + " to " +
           std::to_string(to - 1 - p.offset) + ": " + ValueText(DISP_BINARY, bytes, to - from, kOwnForm);
}

bool UnitBytesDiffer(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                     const std::vector<OWN_PARAM>& params) {
    // Areas of different lengths always count as differing, whatever their bytes.
    if (a.size() != b.size()) return true;
    const std::vector<bool> calibration = CalibrationMask(a.size(), params);
    for (size_t i = 0; i < a.size(); ++i)
        if (!calibration[i] && a[i] != b[i]) return true;
    return false;
}

// The pairs of copies whose words read alike although their unit's data differ.
std::vector<std::pair<size_t, size_t>> ReadAlike(const std::vector<std::vector<uint8_t>>& copies,
                                                 const std::vector<std::string>& words,
                                                 const std::vector<OWN_PARAM>& params) {
    // Every unordered pair i < j is checked, so the cost grows with the square of the number of
    // copies. words must hold one entry per copy.
    std::vector<std::pair<size_t, size_t>> pairs;
    for (size_t i = 0; i < copies.size(); ++i)
        for (size_t j = i + 1; j < copies.size(); ++j)
            if (words[i] == words[j] && UnitBytesDiffer(copies[i], copies[j], params))
                pairs.emplace_back(i, j);
    return pairs;
}

// The first byte of a unit parameter in which one of the pairs differs; -1 where none does.
int FirstDifference(const std::vector<std::vector<uint8_t>>& copies,
                    const std::vector<std::pair<size_t, size_t>>& pairs, const OWN_PARAM& p) {
    if (p.calibration) return -1;
    // A byte that lies inside one copy and past the end of the other counts as a difference; a
    // byte past the end of both is skipped.
    for (int i = std::max(p.offset, 0); i < p.offset + p.size; ++i)
        for (const auto& [a, b] : pairs) {
            const bool inA = i < int(copies[a].size()), inB = i < int(copies[b].size());
            if (inA != inB || (inA && copies[a][size_t(i)] != copies[b][size_t(i)])) return i;
        }
    return -1;
}

}  // namespace

// Uses the first unit parameter whose name contains "serial" in any letter case. The result is ""
// when there is none, or when ValueWords cannot show it (size outside 1..4, or outside the area).
std::string ownunit::SerialText(const std::vector<uint8_t>& area, const std::vector<OWN_PARAM>& params) {
    for (const OWN_PARAM& p : params)
        if (!p.calibration && platform::LowerText(p.name).find("serial") != std::string::npos)
            return ValueWords(p, area);
    return {};
}

std::vector<std::string> ownunit::TellingWords(const std::vector<std::vector<uint8_t>>& copies,
                                               const std::vector<OWN_PARAM>& params) {
    std::vector<std::string> words;
    for (const std::vector<uint8_t>& c : copies) words.push_back(SerialText(c, params));
    // Each round adds, to every copy, the next parameter that tells two copies still alike apart.
    size_t next = 0;
    for (auto pairs = ReadAlike(copies, words, params); !pairs.empty();
         pairs = ReadAlike(copies, words, params)) {
        int from = -1;
        while (next < params.size() && (from = FirstDifference(copies, pairs, params[next])) < 0) ++next;
        if (next == params.size()) break;
        for (size_t i = 0; i < copies.size(); ++i)
            words[i] += (words[i].empty() ? "" : "; ") + ParamWords(params[next], copies[i], from);
        ++next;
    }
    return words;
}

bool ownunit::SerialsTellApart(const std::vector<std::vector<uint8_t>>& copies,
                               const std::vector<OWN_PARAM>& params) {
    // false as soon as one copy has no serial text. A single copy with a serial gives true, since
    // there is no pair to compare.
    std::vector<std::string> serials;
    for (const std::vector<uint8_t>& c : copies) {
        serials.push_back(SerialText(c, params));
        if (serials.back().empty()) return false;
    }
    return ReadAlike(copies, serials, params).empty();
}

OWN_LOOK ownunit::Look(const std::vector<uint8_t>& now, const std::vector<uint8_t>& backup,
                       const std::vector<OWN_PARAM>& params) {
    OWN_LOOK look;
    // An empty read, or one of another length, leaves holds at Unread with zero counts, so the
    // text reads "could not be read".
    if (now.empty() || now.size() != backup.size()) {
        look.text = TextOf(look, now, backup, params, 0, 0, 0);
        return look;
    }
    const std::vector<bool> calibration = CalibrationMask(now.size(), params);
    // Per unit byte: unitErased counts reads of 0xFF, unitBlank counts 0xFF where the backup holds
    // another value, and unitOther counts other differing values. Example: the gauge's unit bytes
    // are all 0xFF and the backup's hold values, so unitBlank > 0 and unitErased == unitBytes,
    // giving Erased. If the backup's unit bytes are themselves all 0xFF, unitBlank stays 0 and the
    // area counts as TheUnit.
    int unitBytes = 0, unitBlank = 0, unitOther = 0, unitErased = 0;
    for (size_t i = 0; i < now.size(); ++i) {
        if (calibration[i]) continue;
        ++unitBytes;
        if (now[i] == 0xFF) ++unitErased;
        if (now[i] == backup[i]) continue;
        if (now[i] == 0xFF)
            ++unitBlank;
        else
            ++unitOther;
    }
    int calibWritten = 0;
    for (const OWN_PARAM& p : params) {
        // Calibration parameters not wholly inside the area are left out of all three counts.
        if (!p.calibration || p.offset < 0 || p.size < 1 || p.offset + p.size > int(now.size())) continue;
        const uint8_t* n = now.data() + p.offset;
        const uint8_t* b = backup.data() + p.offset;
        // calibWritten counts calibration parameters that are not all 0xFF, whatever the backup
        // holds. It feeds only the "reads erased but for ..." text.
        if (!Blank(n, p.size)) ++calibWritten;
        // blank means the gauge's parameter is all 0xFF while the backup's is not. Any other
        // difference counts as changed, including a value written where the backup is blank.
        if (Blank(n, p.size) && !Blank(b, p.size))
            ++look.blank;
        else if (!std::equal(n, n + p.size, b))
            ++look.changed;
    }
    // An area of calibration parameters alone tells no unit from another.
    if (unitOther > 0)
        look.holds = OwnHolds::AnotherUnit;
    else if (unitBlank > 0 && unitErased == unitBytes)
        look.holds = OwnHolds::Erased;
    else if (unitBlank > 0)
        look.holds = OwnHolds::Partial;
    else
        look.holds = OwnHolds::TheUnit;
    // Compares every byte, calibration ones included.
    look.unchanged = now == backup;
    look.text = TextOf(look, now, backup, params, unitBytes, unitBlank, calibWritten);
    return look;
}

// The port name the link's Serial object holds now.
std::string ownunit::CurrentPort() { return Serial.currentPort; }

std::string ownunit::OtherPortText(const std::string& readyPort, const std::string& prepared) {
    const std::string now = CurrentPort();
    // Gives no refusal text when Ready's port is unknown (empty) or is the current one; names are
    // compared as exact strings.
    if (readyPort.empty() || now == readyPort) return {};
    return "The port was changed since Ready: " + prepared + ".\nThe gauge on " + now +
           " is not calibrated in this form: switch the port back to " + readyPort + " (Setting > Port).";
}
