/*
 * Maps the gauge's named parameters onto the pages and items of the EGUI records, and moves values
 * between a fixed-data image and those records. EguiKeyTexts expands kKeyDefs into one text per
 * item. EguiMatchKeys pairs a parameter layout with those texts and sets problem unless each text
 * matched exactly once inside the fixed area. EguiDecode reads page items and names out of the
 * image through the matched tables. EguiEncode writes them and the derived values into a copy and
 * replaces the image only when every value fits.
 */
#include "assistant/EguiKeys.h"

#include <algorithm>
#include <cstring>

#include "memory/MemConvert.h"

namespace {

// A key, or a run of indexed keys "key[0]" .. "key[count-1]" on consecutive items.
struct KEY_DEF {
    const char* key;
    // -1 marks a key computed from page items; its item then holds an EGUI_DERIVED_* number.
    int page;  // -1: derived
    int item;
    // When count is above 1, EguiKeyTexts expands the key to key[0]..key[count-1] on items
    // item..item+count-1.
    int count = 1;
};

// Rows need not follow item order (page 3 lists items 2, 1, 0, 5, 4, 3), because matching goes by
// key text, not by position.
constexpr KEY_DEF kKeyDefs[] = {
    {.key = "chargeovercurrent1", .page = 0, .item = 0},
    {.key = "chargeovercurrent2", .page = 0, .item = 1},
    {.key = "chargeovercurrent1judgementtime", .page = 0, .item = 2},
    {.key = "chargeovercurrent2judgementtime", .page = 0, .item = 3},
    {.key = "dischargeovercurrent1", .page = 1, .item = 0},
    {.key = "dischargeovercurrent2", .page = 1, .item = 1},
    {.key = "dischargeovercurrent1judgementtime", .page = 1, .item = 2},
    {.key = "dischargeovercurrent2judgementtime", .page = 1, .item = 3},
    {.key = "thermistortable", .page = 2, .item = 0, .count = 8},
    {.key = "thermistorcharacteristictempindextable", .page = 2, .item = 8, .count = 8},
    {.key = "dischargeovertemperature(h)", .page = 3, .item = 2},
    {.key = "dischargeovertemperature(l)", .page = 3, .item = 1},
    {.key = "dischargeovertemperaturereleasehysteresis", .page = 3, .item = 0},
    {.key = "chargeovertemperature(h)", .page = 3, .item = 5},
    {.key = "chargeovertemperature(l)", .page = 3, .item = 4},
    {.key = "chargeovertemperaturereleasehysteresis", .page = 3, .item = 3},
    {.key = "2ndthermistortable", .page = 4, .item = 0, .count = 8},
    {.key = "2ndthermistorcharacteristictempindextable", .page = 4, .item = 8, .count = 8},
    {.key = "2ndthermistorovertemperature", .page = 4, .item = 16},
    {.key = "2ndthermistorreleasetemperature", .page = 4, .item = 17},
    {.key = "initialcapacitytable", .page = 5, .item = 0, .count = 6},
    {.key = "initialvoltagetableatinitialcapacitytable", .page = 5, .item = 6, .count = 6},
    {.key = "initialrelativestateofcharge", .page = 5, .item = 12},
    {.key = "initialfullchargecapacity", .page = 5, .item = 13},
    {.key = "dischargedetectioncurrent", .page = 6, .item = 1},
    {.key = "chargedetectioncurrent", .page = 6, .item = 0},
    {.key = "maskcurrent", .page = 6, .item = 2},
    {.key = "chargingvoltage(percell)", .page = 7, .item = 0},
    {.key = "fullchargejudgementvoltage", .page = 7, .item = 1},
    {.key = "chargingcurrent", .page = 7, .item = 2},
    {.key = "chargingcurrentatchargewait", .page = 7, .item = 5},
    {.key = "fullchargejudgementtime", .page = 7, .item = 3},
    {.key = "fullchargejudgementcurrent", .page = 7, .item = 4},
    {.key = "chargeprotectionvoltage", .page = 8, .item = 0},
    {.key = "chargeprotectionvoltagejudgementtime", .page = 8, .item = 1},
    {.key = "0%voltage", .page = 8, .item = 2},
    {.key = "dischargestopvoltage", .page = 8, .item = 3},
    {.key = "powerdownvoltage", .page = 8, .item = 4},
    {.key = "cellbalancingenablevoltage(h)", .page = 9, .item = 0},
    {.key = "cellbalancingenablevoltage(l)", .page = 9, .item = 1},
    {.key = "cellbalancingonvoltage", .page = 9, .item = 2},
    {.key = "cellbalancingoffvoltage", .page = 9, .item = 3},
    {.key = "seriesnumberofcell", .page = 10, .item = 0},
    {.key = "manufacturername", .page = 10, .item = 1},
    {.key = "devicename", .page = 10, .item = 2},
    {.key = "devicechemistry", .page = 10, .item = 3},
    {.key = "smbusslaveaddress", .page = 10, .item = 4},
    {.key = "controlflag", .page = 10, .item = 5},
    {.key = "fullchargetapervoltage", .page = -1, .item = EGUI_DERIVED_TAPER},
    {.key = "sleepcurrent", .page = -1, .item = EGUI_DERIVED_SLEEP},
    {.key = "capacitycorrectionpointvoltage", .page = -1, .item = EGUI_DERIVED_CORRECTION_V},
    {.key = "capacitycorrectionpointlevel", .page = -1, .item = EGUI_DERIVED_CORRECTION_LEVEL},
};

// Items per page, indexed by page number. For example, page 2 holds 16 (two 8-item thermistor
// runs) and page 4 holds 18 (two runs of 8 plus items 16 and 17).
constexpr int kItemCounts[EGUI_PAGE_COUNT] = {4, 4, 16, 6, 18, 14, 3, 6, 5, 4, 6};

// Only these three display types are read and written as numbers; other parameters take part only
// when they are name items.
bool Numeric(int disp) { return disp == DISP_HEX || disp == DISP_U_NUMBER || disp == DISP_S_NUMBER; }

}  // namespace

std::string EguiNameText(const char* name) {
    // The name is read up to its first zero or EGUI_NAME_LEN bytes, whichever comes first, so an
    // unterminated field is not overrun.
    return EntryStringText(reinterpret_cast<const uint8_t*>(name), int(strnlen(name, EGUI_NAME_LEN)), false);
}

bool EguiNameBytes(std::string_view text, char* name) {
    // A gauge's name may hold control characters: they come back as the bytes they were.
    std::string codes;
    // Refused text, or codes of EGUI_NAME_LEN bytes or more, leave name untouched; the limit keeps
    // room for the terminating zero.
    if (EntryTextBytes(text, true, codes).outcome == ENTRY_OUTCOME::Refused || codes.size() >= EGUI_NAME_LEN)
        return false;
    // Zero-filling first terminates the name and clears whatever a longer previous name left
    // behind.
    std::memset(name, 0, EGUI_NAME_LEN);
    std::memcpy(name, codes.data(), codes.size());
    return true;
}

// A page outside 0..EGUI_PAGE_COUNT-1 has no items.
int EguiItemCount(int page) { return page >= 0 && page < EGUI_PAGE_COUNT ? kItemCounts[page] : 0; }

bool EguiIsNameItem(int page, int item) {
    // Name items are the consecutive items EGUI_ITEM_MAKER_NAME..EGUI_ITEM_CHEMISTRY of the
    // pack-spec page; subtracting EGUI_ITEM_MAKER_NAME indexes names[] from 0.
    return page == EGUI_PAGE_PACK_SPEC && item >= EGUI_ITEM_MAKER_NAME && item <= EGUI_ITEM_CHEMISTRY;
}

bool EguiEncodes(const ST_EGUI_KEY& key) { return EguiIsNameItem(key.page, key.item) || Numeric(key.disp); }

bool EguiIsSignedByteItem(int page, int item) {
    // All items of the temperature-protection page, and items 16 and up of the second thermistor
    // page, may be negative even in unsigned parameters; EguiKeyRange widens their lower bound.
    return page == EGUI_PAGE_TEMP_PROT || (page == EGUI_PAGE_TEMP_CELL_2ND && item >= 16);
}

const std::vector<EGUI_KEY_TEXT>& EguiKeyTexts() {
    // Built once on the first call; the static keeps the returned reference valid.
    static const std::vector<EGUI_KEY_TEXT> texts = [] {
        std::vector<EGUI_KEY_TEXT> out;
        for (const KEY_DEF& d : kKeyDefs) {
            if (d.count == 1) {
                out.push_back({d.key, d.page, d.item});
                continue;
            }
            for (int i = 0; i < d.count; ++i)
                out.push_back({std::string(d.key) + "[" + std::to_string(i) + "]", d.page, d.item + i});
        }
        return out;
    }();
    return texts;
}

// Linear search by page and item; nullptr when no matched key has them.
const ST_EGUI_KEY* EGUI_KEY_TABLES::Find(int p, int item) const {
    for (const ST_EGUI_KEY& k : page)
        if (k.page == p && k.item == item) return &k;
    return nullptr;
}

// Derived keys are told apart by their EGUI_DERIVED_* number alone.
const ST_EGUI_KEY* EGUI_KEY_TABLES::Derived(int number) const {
    for (const ST_EGUI_KEY& k : derived)
        if (k.item == number) return &k;
    return nullptr;
}

EGUI_KEY_TABLES EguiMatchKeys(const PARAM_LAYOUT& params, int fixedSize) {
    EGUI_KEY_TABLES t;
    t.fixedSize = fixedSize;
    const auto& texts = EguiKeyTexts();
    // found counts the matches of each text, so doubles and gaps can be told apart below.
    std::vector<int> found(texts.size(), 0);
    for (const PARAM_PLACE& p : params) {
        for (size_t k = 0; k < texts.size(); ++k) {
            // Each parameter matches at most one text (see break); a parameter whose key matches
            // none is ignored.
            if (texts[k].key != p.key) continue;
            ++found[k];
            // A derived key gets an empty name; EguiEncode labels it from its own list.
            ST_EGUI_KEY key{.name = texts[k].page >= 0 ? std::string(p.name) : std::string(),
                            .page = texts[k].page,
                            .item = texts[k].item,
                            .size = p.size,
                            .disp = p.param->Disp,
                            .offset = p.offset};
            if (texts[k].page >= 0) {
                ++t.pageMatches;
                // Matches beyond EGUI_PAGE_KEYS are counted but not stored, so the count check
                // below still catches them.
                if (int(t.page.size()) < EGUI_PAGE_KEYS) t.page.push_back(key);
            } else {
                ++t.derivedMatches;
                if (int(t.derived.size()) < EGUI_DERIVED_KEYS) t.derived.push_back(key);
            }
            // A parameter not stored whole, or ending past the smaller of fixedSize and
            // EGUI_IMAGE_SIZE, names itself in problem; a later such parameter replaces the
            // message.
            if (!p.whole || p.offset + p.size > std::min(fixedSize, EGUI_IMAGE_SIZE))
                t.problem = "The parameter \"" + std::string(p.name) + "\" lies outside the Fixed data area.";
            break;
        }
    }
    // A bad size or wrong totals replace any per-parameter message with the general configuration
    // error.
    if (fixedSize <= 0 || fixedSize > EGUI_IMAGE_SIZE || t.pageMatches != EGUI_PAGE_KEYS ||
        t.derivedMatches != EGUI_DERIVED_KEYS)
        t.problem = kEguiConfigError;
    // The counts alone let a doubled key hide a missing one.
    for (size_t k = 0; k < texts.size() && t.problem.empty(); ++k)
        if (found[k] != 1) t.problem = kEguiConfigError;
    return t;
}

void EguiKeyRange(const ST_EGUI_KEY& key, bool signedByte, int64_t& min, int64_t& max) {
    // The size is held to 1..4 bytes, so bits is 8..32. A 1-byte signed parameter gives -128..127,
    // a 1-byte unsigned signed-byte item gives -128..255 and a 2-byte unsigned one gives 0..65535.
    const int bits = 8 * std::clamp(key.size, 1, 4);
    if (key.disp == DISP_S_NUMBER) {
        min = -(int64_t(1) << (bits - 1));
        max = (int64_t(1) << (bits - 1)) - 1;
        return;
    }
    min = signedByte ? -(int64_t(1) << (bits - 1)) : 0;
    max = (int64_t(1) << bits) - 1;
}

EGUI_RECORDS EguiDecode(const std::vector<uint8_t>& image, const EGUI_KEY_TABLES& keys) {
    EGUI_RECORDS records{};
    for (const ST_EGUI_KEY& k : keys.page) {
        // Keys off the page range or past the image end are skipped; their items stay 0 and their
        // names empty, since records starts zeroed.
        if (k.page < 0 || k.page >= EGUI_PAGE_COUNT || k.offset + k.size > int(image.size())) continue;
        ST_EGUI_RECORD& r = records[size_t(k.page)];
        const uint8_t* bytes = image.data() + k.offset;
        if (EguiIsNameItem(k.page, k.item)) {
            // The page's field holds at most 63 characters, whatever the parameter's size.
            char* name = r.names[k.item - EGUI_ITEM_MAKER_NAME];
            // Taking at most EGUI_NAME_LEN - 1 bytes keeps the terminator inside the field; a
            // longer parameter is cut short.
            const size_t n = std::min<size_t>(size_t(k.size), EGUI_NAME_LEN - 1);
            std::memcpy(name, bytes, n);
            name[n] = '\0';
            continue;
        }
        if (!Numeric(k.disp)) continue;
        const uint32_t v = MemValue(bytes, k.size);
        // A signed parameter comes back with its sign, so it encodes into the same bytes.
        const int bits = 8 * std::clamp(k.size, 1, 4);
        // For sizes below 4 bytes a set top bit means negative. With 2 bytes, 0xFFFE gives 65534 -
        // 65536 = -2. A 4-byte value takes its sign from the int32_t conversion.
        const bool negative = k.disp == DISP_S_NUMBER && bits < 32 && (v >> (bits - 1) & 1) != 0;
        r.items[k.item] = negative ? int32_t(int64_t(v) - (int64_t(1) << bits)) : int32_t(v);
    }
    return records;
}

int64_t EguiDerivedValue(int number, const EGUI_RECORDS& r) {
    // Derived values come only from decoded page items; an unknown number gives 0.
    switch (number) {
        case EGUI_DERIVED_TAPER:
            // Computed in 64 bits so the difference cannot overflow; 4200 and 4150 give 50.
            return int64_t(r[EGUI_PAGE_BT_CHG].items[EGUI_ITEM_CV]) -
                   r[EGUI_PAGE_BT_CHG].items[EGUI_ITEM_FC_VOLTAGE];
        case EGUI_DERIVED_SLEEP:
            return r[EGUI_PAGE_OP_CHANGE_CURR].items[EGUI_ITEM_MASK_CURRENT];
        case EGUI_DERIVED_CORRECTION_V:
            // Items 7 and 1 of EGUI_PAGE_CAP are read here.
            return r[EGUI_PAGE_CAP].items[6 + 1];
        case EGUI_DERIVED_CORRECTION_LEVEL:
            return r[EGUI_PAGE_CAP].items[1];
        default:
            return 0;
    }
}

namespace {

// The value is checked against EguiKeyRange before at most 4 bytes are written; on failure why
// names what and the allowed range, and image is left as it was.
bool StoreNumber(const ST_EGUI_KEY& k, int64_t value, bool signedByte, std::vector<uint8_t>& image,
                 const std::string& what, std::string& why) {
    int64_t min, max;
    EguiKeyRange(k, signedByte, min, max);
    if (value < min || value > max) {
        why = MemFormat("%s: the value %lld does not fit its parameter (%lld to %lld).\nNothing was changed.",
                        what.c_str(), static_cast<long long>(value), static_cast<long long>(min),
                        static_cast<long long>(max));
        return false;
    }
    MemStoreValue(image.data() + k.offset, std::min(k.size, 4), value);
    return true;
}

}  // namespace

bool EguiEncode(const EGUI_RECORDS& records, const EGUI_KEY_TABLES& keys, std::vector<uint8_t>& image,
                std::string& why) {
    // Work on a copy, so a failure at any key leaves image unchanged. Derived keys are written
    // after page keys, so where both cover the same bytes the derived value wins.
    std::vector<uint8_t> out = image;
    for (const ST_EGUI_KEY& k : keys.page) {
        if (k.page < 0 || k.page >= EGUI_PAGE_COUNT || k.offset + k.size > int(out.size()) || !EguiEncodes(k))
            continue;
        const ST_EGUI_RECORD& r = records[size_t(k.page)];
        if (EguiIsNameItem(k.page, k.item)) {  // text whatever the display type, as the page edits it
            const char* name = r.names[k.item - EGUI_ITEM_MAKER_NAME];
            const size_t n = strnlen(name, EGUI_NAME_LEN);
            // A name longer than its parameter refuses the whole encode; a shorter one is
            // zero-padded to the parameter's size.
            if (n > size_t(k.size)) {
                why = MemFormat("%s: the text \"%s\" is longer than its %d characters.\nNothing was changed.",
                                k.name.c_str(), EguiNameText(name).c_str(), k.size);
                return false;
            }
            std::fill_n(out.begin() + k.offset, k.size, uint8_t(0));
            std::memcpy(out.data() + k.offset, name, n);
            continue;
        }
        // Signed-byte items may be stored as negative values in unsigned parameters.
        if (!StoreNumber(k, r.items[k.item], EguiIsSignedByteItem(k.page, k.item), out, k.name, why))
            return false;
    }
    for (const ST_EGUI_KEY& k : keys.derived) {
        // The page is not checked for derived keys; with page -1 they are never name items, so
        // only disp decides.
        if (!EguiEncodes(k) || k.offset + k.size > int(out.size())) continue;
        static const char* const names[EGUI_DERIVED_KEYS] = {
            "Full Charge Taper Voltage (Charging Voltage - Full Charge Judgement Voltage)", "Sleep Current",
            "Capacity Correction Point Voltage", "Capacity Correction Point Level"};
        // A number outside 0..EGUI_DERIVED_KEYS-1 is labelled "?", and EguiDerivedValue gives it
        // 0.
        const std::string what = k.item >= 0 && k.item < EGUI_DERIVED_KEYS ? names[k.item] : "?";
        if (!StoreNumber(k, EguiDerivedValue(k.item, records), false, out, what, why)) return false;
    }
    // Only when every key has fitted does the image take the new bytes.
    image = std::move(out);
    return true;
}
