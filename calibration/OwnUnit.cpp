#include "calibration/OwnUnit.h"

#include <algorithm>
#include <cstdio>

#include "definitions/ParamLayout.h"
#include "definitions/XmlFile.h"
#include "link/Serial.h"
#include "platform/Text.h"

namespace {

constexpr size_t kNamesShown = 4;

bool Blank(const uint8_t* p, int size) {
    return std::all_of(p, p + size, [](uint8_t b) { return b == 0xFF; });
}

// Which bytes of the area a calibration writes.
std::vector<bool> CalibrationMask(size_t size, const std::vector<OWN_PARAM>& params) {
    std::vector<bool> mask(size, false);
    for (const OWN_PARAM& p : params)
        if (p.calibration)
            for (int i = std::max(p.offset, 0); i < p.offset + p.size && i < int(size); ++i)
                mask[size_t(i)] = true;
    return mask;
}

std::string Plural(int n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

// The unit's parameters whose bytes in now are written and differ from the backup's.
std::string DifferingNames(const std::vector<uint8_t>& now, const std::vector<uint8_t>& backup,
                           const std::vector<OWN_PARAM>& params) {
    std::vector<std::string> names;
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

std::string UnitData(const std::string& serial) {
    return "this unit's Own data" + (serial.empty() ? std::string() : " (" + serial + ")");
}

std::string TextOf(const OWN_LOOK& look, const std::vector<uint8_t>& now, const std::vector<uint8_t>& backup,
                   const std::vector<OWN_PARAM>& params, int unitBytes, int unitBlank, int calibWritten) {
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
            if (look.unchanged) return "holds the backup's Own data unchanged";
            if (look.blank > 0)
                return "holds " + unit + " with " + Plural(look.blank, "calibration parameter") + " blank";
            return "holds " + unit + " with " + Plural(look.changed, "calibration parameter") +
                   " written since the backup";
        }
        case OwnHolds::AnotherUnit: {
            const std::string mine = ownunit::SerialText(now, params),
                              theirs = ownunit::SerialText(backup, params);
            std::string text = "holds another unit's Own data";
            if (!mine.empty()) text += ": " + mine + " (the backup's: " + theirs + ")";
            return text + "; they differ in " + DifferingNames(now, backup, params);
        }
    }
    return {};
}

}  // namespace

bool ownunit::IsCalibrationName(std::string_view name) {
    for (const char* part : {"Initial calibration", "Reference value", "Reference of"})
        if (name.find(part) != std::string_view::npos) return true;
    return false;
}

std::vector<OWN_PARAM> ownunit::Params() {
    std::vector<OWN_PARAM> params;
    for (const PARAM_PLACE& p : ParamLayout(XmlFile, AREA_OWN))
        params.push_back({.name = std::string(p.name),
                          .offset = p.offset,
                          .size = p.size,
                          .calibration = IsCalibrationName(p.name)});
    return params;
}

namespace {

// The copies' bytes of one parameter, from the first byte in which they differ; -1 when they do not.
int FirstDifference(const std::vector<std::vector<uint8_t>>& copies, const OWN_PARAM& p) {
    for (int i = std::max(p.offset, 0); i < p.offset + p.size; ++i)
        for (const std::vector<uint8_t>& c : copies)
            if (i >= int(c.size()) || c[size_t(i)] != copies.front()[size_t(i)]) return i;
    return -1;
}

// "Serial Number 0x1234": a parameter of one to four bytes with its little-endian value; "" for another.
std::string ValueWords(const OWN_PARAM& p, const std::vector<uint8_t>& data) {
    if (p.size < 1 || p.size > 4 || p.offset < 0 || p.offset + p.size > int(data.size())) return {};
    uint32_t v = 0;
    for (int i = 0; i < p.size; ++i) v |= uint32_t(data[size_t(p.offset + i)]) << (8 * i);
    char text[160];
    std::snprintf(text, sizeof text, "%s 0x%0*X", p.name.c_str(), 2 * p.size, unsigned(v));
    return text;
}

// A long parameter shows the bytes from the first one in which the copies differ.
std::string ParamWords(const OWN_PARAM& p, const std::vector<uint8_t>& data, int from) {
    if (std::string value = ValueWords(p, data); !value.empty()) return value;
    char text[200];
    const int to = std::min({from + 4, p.offset + p.size, int(data.size())});
    std::string bytes;
    for (int i = from; i < to; ++i) {
        std::snprintf(text, sizeof text, "%s%02X", i == from ? "" : " ", unsigned(data[size_t(i)]));
        bytes += text;
    }
    std::snprintf(text, sizeof text, "%s, bytes %d to %d: ", p.name.c_str(), from - p.offset,
                  to - 1 - p.offset);
    return text + bytes;
}

bool UnitBytesDiffer(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                     const std::vector<OWN_PARAM>& params) {
    if (a.size() != b.size()) return true;
    const std::vector<bool> calibration = CalibrationMask(a.size(), params);
    for (size_t i = 0; i < a.size(); ++i)
        if (!calibration[i] && a[i] != b[i]) return true;
    return false;
}

}  // namespace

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
    bool apart = true;
    for (size_t i = 0; i < copies.size(); ++i)
        for (size_t j = i + 1; j < copies.size(); ++j)
            if ((words[i].empty() || words[i] == words[j]) && UnitBytesDiffer(copies[i], copies[j], params))
                apart = false;
    if (apart) return words;
    for (const OWN_PARAM& p : params) {
        const int from = p.calibration ? -1 : FirstDifference(copies, p);
        if (from < 0) continue;
        for (size_t i = 0; i < copies.size(); ++i)
            words[i] += (words[i].empty() ? "" : "; ") + ParamWords(p, copies[i], from);
        break;
    }
    return words;
}

OWN_LOOK ownunit::Look(const std::vector<uint8_t>& now, const std::vector<uint8_t>& backup,
                       const std::vector<OWN_PARAM>& params) {
    OWN_LOOK look;
    if (now.empty() || now.size() != backup.size()) {
        look.text = TextOf(look, now, backup, params, 0, 0, 0);
        return look;
    }
    const std::vector<bool> calibration = CalibrationMask(now.size(), params);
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
        if (!p.calibration || p.offset < 0 || p.size < 1 || p.offset + p.size > int(now.size())) continue;
        const uint8_t* n = now.data() + p.offset;
        const uint8_t* b = backup.data() + p.offset;
        if (!Blank(n, p.size)) ++calibWritten;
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
    look.unchanged = now == backup;
    look.text = TextOf(look, now, backup, params, unitBytes, unitBlank, calibWritten);
    return look;
}

std::string ownunit::CurrentPort() { return Serial.currentPort; }

std::string ownunit::OtherPortText(const std::string& readyPort, const std::string& prepared) {
    const std::string now = CurrentPort();
    if (readyPort.empty() || now == readyPort) return {};
    return "The port was changed since Ready: " + prepared + ".\nThe gauge on " + now +
           " is not calibrated in this form: switch the port back to " + readyPort + " (Setting > Port).";
}
