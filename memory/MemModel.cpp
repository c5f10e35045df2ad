// The model and layout of the editor: images, flags, categories, Flexible bookkeeping, empty check, reserved
// fill.
#include "memory/MemModel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/Numbers.h"

// Sizes every buffer once from the document, so the document's areas and image capacity must be
// set before construction. The working image and read buffer start as 0xFF, which counts as
// erased, and both comparison images start as 0x00. Every area starts unread and flagged empty.
CMemModel::CMemModel(CMemDoc& document) : doc(document) {
    const size_t n = size_t(doc.AreaCount());
    image.assign(size_t(doc.imageCapacity), 0xFF);
    readBuffer.assign(size_t(doc.imageCapacity), 0xFF);
    compImage[0].assign(size_t(doc.imageCapacity), 0x00);
    compImage[1].assign(size_t(doc.imageCapacity), 0x00);
    readFlag.assign(n, 0);
    unitSource.assign(n, std::nullopt);
    emptyFlag.assign(n, 1);
    // Holds at least FLEX_BLOCK_FLAGS_MIN entries even when indexNum is smaller, so the
    // record-by-record lookups stay within the vector; every record starts empty.
    blockEmpty.assign(size_t(std::max(FLEX_BLOCK_FLAGS_MIN, doc.indexNum)), 1);
    genreNames.assign(n, {});
    genreInfo.assign(n, {});
    genreLeftRows.assign(n, {});
    // A negative value means the document has no Flexible area; every Flexible routine below
    // returns early on it.
    flexArea_ = doc.FlexibleArea();
}

CMemModel::~CMemModel() = default;

// ---------------------------------------------------------------------------------------------------------
// Parameter places

int CMemModel::ParamImageOffset(int area, const ST_MEM_PARAM_INFO& p) const {
    const MEM_DOC_AREA& a = Area(area);
    int off = a.OffsetOf(p);
    // The bank exchange is only a remapping of offsets and the bytes never move. For example, with
    // a.size 0x800 the half is 0x400, so offset 0x10 maps to 0x410 and offset 0x420 maps to 0x20.
    if (area == flexArea_ && flexSwapped) {
        const int half = a.size / 2;
        off = off < half ? off + half : off - half;
    }
    // The result is an index into the whole image, not into the area.
    return a.offset + off;
}

uint8_t* CMemModel::ParamBytes(int area, const ST_MEM_PARAM_INFO& p) {
    // Writes through this pointer land at the mapped place, so while the banks are exchanged they
    // change the other bank's bytes in gauge order.
    return image.data() + ParamImageOffset(area, p);
}

bool CMemModel::IsFlexIndex(int area, const ST_MEM_PARAM_INFO& p) const {
    return area == flexArea_ && IsIndexName(p.name);
}

bool CMemModel::ParamEmpty(int area, const ST_MEM_PARAM_INFO& p) const {
    // Uses the current exchange state; ParamEmptyAt lets a caller ask about the other layout.
    return ParamEmptyAt(area, p, flexSwapped != 0);
}

bool CMemModel::ParamEmptyAt(int area, const ST_MEM_PARAM_INFO& p, bool swapped) const {
    if (doc.variant->single != nullptr) return false;  // converted whatever the bytes
    // The whole-area flag comes from the last EmptyCheck, so a stale flag gives stale answers.
    if (emptyFlag[size_t(area)]) return true;
    if (area != flexArea_) return false;
    // The category text holds the record number from 1; a category that does not parse to a
    // positive number is never reported empty here.
    int record = platform::ParseInt(p.category);
    if (record < 1) return false;
    const int perBank = doc.indexNum / 2;
    // blockEmpty is kept in gauge order, bank 1 first, so a record number from the exchanged view
    // is moved to the other bank. With perBank 4, record 2 becomes 6 and record 7 becomes 3.
    if (swapped && perBank > 0) record = record <= perBank ? record + perBank : record - perBank;
    // A record past the end of blockEmpty counts as written.
    return record <= int(blockEmpty.size()) && blockEmpty[size_t(record - 1)] != 0;
}

MEM_CONV CMemModel::ConvOf(int area, const ST_MEM_PARAM_INFO& p) const {
    MEM_CONV c;
    c.radix = radix;
    c.empty = ParamEmpty(area, p);
    c.index = IsFlexIndex(area, p);
    // The single-area variant shows its bytes in order as hex, matching ParamEmptyAt, which never
    // reports it empty.
    c.hexInOrder = doc.variant->single != nullptr;
    return c;
}

int CMemModel::FlexIndexParam(int bank) const {
    if (flexArea_ < 0) return -1;
    int seen = 0;
    const auto& params = Area(flexArea_).params;
    // bank counts the Index parameters in definition order from 1, so a bank of 0 or above the
    // count finds nothing and gives -1.
    for (size_t i = 0; i < params.size(); ++i)
        if (IsIndexName(params[i].name) && ++seen == bank) return int(i);
    return -1;
}

int CMemModel::FlexRecordLength() const {
    if (flexArea_ < 0) return 0;
    const auto& params = Area(flexArea_).params;
    if (params.size() < 2) return 0;
    // Takes params[0] as the index and params[1] as a record's first field. It sums sizes up to
    // the next parameter with the same name as params[1], where the next record starts. For
    // example, Index(8), A(2), B(4), A(2) gives 6. If the name never repeats, all remaining
    // parameters are summed.
    int length = params[1].size;
    for (size_t i = 2; i < params.size() && std::strcmp(params[i].name, params[1].name) != 0; ++i)
        length += params[i].size;
    return length;
}

// ---------------------------------------------------------------------------------------------------------
// Empty check and reserved fill

int CMemModel::EmptyCheck(int area) {
    // Returns 0 only for an area number out of range, otherwise 1.
    if (area < 0 || area >= AreaCount()) return 0;
    const MEM_DOC_AREA& a = Area(area);
    const uint8_t* begin = image.data() + a.offset;
    // An area of size 0 counts as empty, because all_of over an empty range is true.
    emptyFlag[size_t(area)] = std::all_of(begin, begin + a.size, [](uint8_t b) { return b == 0xFF; }) ? 1 : 0;
    if (area != flexArea_) return 1;

    // Every record is reset to empty first; only bytes of an Index parameter found below can mark
    // one written.
    std::fill(blockEmpty.begin(), blockEmpty.end(), 1);
    const int perBank = doc.indexNum / 2;
    bool anyWritten = false;
    size_t k = 0;
    // k runs over both banks as the gauge-order record slot. It also advances when a bank has no
    // Index parameter, so bank 2 always starts at slot perBank.
    for (int bank = 1; bank <= 2; ++bank) {
        const int idx = FlexIndexParam(bank);
        for (int i = 0; i < perBank; ++i, ++k) {
            if (idx < 0) continue;
            const ST_MEM_PARAM_INFO& p = a.params[size_t(idx)];
            // Only the Index parameter's own bytes are index bytes.
            if (i >= p.size || k >= blockEmpty.size()) continue;
            // Reads through OffsetOf rather than the mapped offset, so the flags follow gauge
            // order whatever the view shows.
            const bool written = image[size_t(a.offset + a.OffsetOf(p) + i)] == FLEX_INDEX_WRITTEN;
            blockEmpty[k] = written ? 0 : 1;
            anyWritten = anyWritten || written;
        }
    }
    const int first = FlexIndexParam(1);
    // If the area holds data but no index byte is written, the first byte of bank 1's index is set
    // in the image. That makes the data count as one written record for the bookkeeping that
    // follows.
    if (!emptyFlag[size_t(area)] && !anyWritten && first >= 0)
        image[size_t(a.offset + a.OffsetOf(a.params[size_t(first)]))] = FLEX_INDEX_WRITTEN;
    return 1;
}

void CMemModel::ChangeReservedValue(int mask) {
    if (doc.variant->single != nullptr) return;  // its bytes go out as they were read or entered
    for (int area = 0; area < AreaCount(); ++area) {
        // Bit n of mask selects area n.
        if ((mask & (1 << area)) == 0) continue;
        MEM_DOC_AREA& a = Area(area);
        for (size_t i = 0; i < a.params.size(); ++i) {
            const ST_MEM_PARAM_INFO& p = a.params[i];
            const int off = a.OffsetOf(p);
            // The scan stops at the first parameter whose offset lies at or past the area's end,
            // so parameters after it are not filled.
            if (off >= a.size) break;
            if (std::strcmp(p.name, "Reserved") != 0) continue;
            const bool last = i + 1 == a.params.size();
            // Only a Reserved parameter that is the area's last gets 0xFF, and only when the
            // area's description asks for it; every other Reserved parameter gets the area's fill
            // byte.
            const uint8_t fill = last && a.desc->lastReservedFF ? 0xFF : a.desc->fillByte;
            // Clamped to the area's end. For example, with a.size 0x100, off 0xF8 and p.size 16,
            // only 8 bytes are filled.
            const int n = std::min(p.size, a.size - off);
            std::memset(image.data() + a.offset + off, fill, size_t(n));  // gauge order: no mapping
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Flexible bookkeeping

namespace {
// Leading 0xA0 bytes of an index parameter, at most limit.
int LeadingWritten(const uint8_t* bytes, int size, int limit) {
    int n = 0;
    while (n < size && n < limit && bytes[n] == FLEX_INDEX_WRITTEN) ++n;
    return n;
}
}  // namespace

// Counts the written records of a Flexible image (image or comparison image) in either layout.
FLEX_COUNT CMemModel::CountFlexible(const std::vector<uint8_t>& img) const {
    FLEX_COUNT n;
    // With no Flexible area the defaults give no records, block 1 and no bank exchange.
    if (flexArea_ < 0) return n;
    const MEM_DOC_AREA& a = Area(flexArea_);
    // Uses unmapped offsets, so the count is taken in gauge order for either image.
    auto bytesOf = [&](const ST_MEM_PARAM_INFO& p) { return img.data() + a.offset + a.OffsetOf(p); };
    if (doc.flexibleNew) {
        const int perBank = doc.indexNum / 2;
        int c[2] = {0, 0};
        for (int bank = 1; bank <= 2; ++bank) {
            const int idx = FlexIndexParam(bank);
            if (idx < 0) continue;
            const ST_MEM_PARAM_INFO& p = a.params[size_t(idx)];
            // Each bank counts at most perBank records, even when its Index parameter has more
            // bytes.
            c[bank - 1] = LeadingWritten(bytesOf(p), p.size, perBank);
        }
        n.effective = c[0] + c[1];
        // The second bank holds the latest record when it has at least as many written records as
        // the first. Counts {4,2} give block 1 and order 0, {3,3} give block 2 and order 1, {0,2}
        // give block 2 and order 1, and {0,0} gives block 1 and order 0.
        n.block = n.effective > 0 && c[0] <= c[1] ? 2 : 1;
        n.bankOrder = n.effective > 0 && c[0] <= c[1] ? 1 : 0;
        return n;
    }
    int block = 0;
    for (const ST_MEM_PARAM_INFO& p : a.params) {
        if (!IsIndexName(p.name)) continue;
        ++block;
        // In the old layout the first Index parameter whose first byte is written decides the
        // block, and later blocks are not examined.
        if (bytesOf(p)[0] == FLEX_INDEX_WRITTEN) {
            n.block = block;
            n.effective = LeadingWritten(bytesOf(p), p.size, p.size);
            return n;
        }
    }
    return n;
}

void CMemModel::UpdateFlexibleInfo_New() {
    const FLEX_COUNT n = CountFlexible(image);
    flexEffective = n.effective;
    flexCurBlock = n.block;
    if (n.effective > 0) {  // with no record the bank order and current index stay
        // flexCurIndex counts from 0, so it is the latest record's position.
        flexCurIndex = n.effective - 1;
        flexBankOrder = n.bankOrder;
    }
    ShowCurrentFlexTab();
}

void CMemModel::UpdateFlexibleInfo() {
    const FLEX_COUNT n = CountFlexible(image);
    flexEffective = n.effective;
    flexCurBlock = n.block;
    if (n.effective > 0) flexCurIndex = n.effective - 1;
    ShowCurrentFlexTab();
}

void CMemModel::UpdateFlexibleInfo_Comp_New() {
    // compareSource 0 means no comparison image is in use; values 1 and 2 select compImage[0] and
    // compImage[1].
    if (compareSource < 1) return;
    const FLEX_COUNT n = CountFlexible(compImage[compareSource - 1]);
    compEffective = n.effective;
    compCurBlock = n.block;
    if (n.effective > 0) compCurIndex = n.effective - 1;
    // The comparison data's banks are exchanged for the category view by mapping (CompBytes), so a second
    // call finds the same order instead of exchanging them back.
    compBankOrder = n.bankOrder;
}

// CountFlexible picks the layout from doc.flexibleNew itself, so both comparison variants can
// share one body.
void CMemModel::UpdateFlexibleInfo_Comp() { UpdateFlexibleInfo_Comp_New(); }

void CMemModel::UpdateFlexible() {
    if (doc.flexibleNew)
        UpdateFlexibleInfo_New();
    else
        UpdateFlexibleInfo();
}

void CMemModel::UpdateFlexibleComp() {
    if (doc.flexibleNew)
        UpdateFlexibleInfo_Comp_New();
    else
        UpdateFlexibleInfo_Comp();
}

void CMemModel::SetFlexData(int type) {
    if (flexArea_ < 0) return;
    bool changed = false;
    // The category view exchanges the banks only when the second bank holds the latest record, and
    // the address view always undoes an exchange. Any other type, or a state already reached,
    // changes nothing.
    if (type == DISP_TYPE_GENRE && flexBankOrder == 1 && !flexSwapped) {
        flexSwapped = 1;
        changed = true;
    } else if (type == DISP_TYPE_ADDRESS && flexSwapped) {
        flexSwapped = 0;
        changed = true;
    }
    if (changed) {
        // After the mapping changes, the empty flags are recomputed and the shown value texts are
        // rendered again through the new mapping.
        EmptyCheck(flexArea_);
        SaveToInternalStruct(flexArea_);
    }
}

void CMemModel::FlexibleReloaded() {
    if (flexArea_ < 0) return;
    // The exchange is cleared first so that counting and rendering start from gauge order; the
    // category view then applies it again through SetFlexData.
    flexSwapped = 0;
    EmptyCheck(flexArea_);  // first: a repaired index counts as a written record
    UpdateFlexible();
    if (dispMode == DISP_MODE_GENRE) SetFlexData(DISP_TYPE_GENRE);
    // Renders the values even when SetFlexData made no change.
    SaveToInternalStruct(flexArea_);
}

void CMemModel::SetValidDataFlexIndex() {
    if (flexArea_ < 0) return;
    MEM_DOC_AREA& a = Area(flexArea_);
    const int perBank = doc.indexNum / 2;
    std::string key;
    // The key is the first field that is neither Index nor Reserved and is shown as hex or a
    // number. Whether a record is written is judged by this one field only.
    for (const ST_MEM_PARAM_INFO& p : a.params) {
        if (!IsIndexName(p.name) && !IsReservedName(p.name) &&
            (p.disp == DISP_HEX || p.disp == DISP_U_NUMBER || p.disp == DISP_S_NUMBER)) {
            key = p.name;
            break;
        }
    }
    if (key.empty()) return;
    // bank counts the Index parameters met so far, and indexParam is the latest one, so each key
    // occurrence belongs to the bank whose index precedes it. Key occurrences before the first
    // Index are skipped.
    int bank = 0;
    int indexParam = -1;
    for (size_t i = 0; i < a.params.size(); ++i) {
        const ST_MEM_PARAM_INFO& p = a.params[i];
        if (IsIndexName(p.name)) {
            ++bank;
            indexParam = int(i);
            continue;
        }
        if (key != p.name || indexParam < 0) continue;
        const ST_MEM_PARAM_INFO& index = a.params[size_t(indexParam)];
        const int record = platform::ParseInt(p.category);
        // The record's index byte inside its own bank's Index parameter (records count on across banks).
        const int pos = record - 1 - (bank - 1) * perBank;
        // For example, with perBank 4, record 6 in bank 2 uses byte 1 of bank 2's index. Positions
        // outside that Index parameter are skipped.
        if (record < 1 || pos < 0 || pos >= index.size) continue;
        const uint8_t* bytes = image.data() + a.offset + a.OffsetOf(p);
        // The record counts as written if any byte of the key field differs from 0xFF. The index
        // byte is set or cleared to match, in gauge order.
        const bool written = std::any_of(bytes, bytes + p.size, [](uint8_t b) { return b != 0xFF; });
        image[size_t(a.offset + a.OffsetOf(index) + pos)] = written ? FLEX_INDEX_WRITTEN : 0xFF;
    }
}

int CMemModel::FlexRecordOffset(int n) const {
    if (flexArea_ < 0 || n < 1) return -1;
    const MEM_DOC_AREA& a = Area(flexArea_);
    const int perBank = doc.indexNum / 2;
    const int length = FlexRecordLength();
    int offset;
    if (doc.flexibleNew) {
        if (perBank < 1) return -1;
        int physical = n;
        // Tab numbers follow the view, so with the banks exchanged a number is moved to the other
        // bank. With perBank 4, record 1 becomes physical record 5: bank 2, slot 0, just after
        // bank 2's index.
        if (flexBankOrder == 1) physical = n <= perBank ? n + perBank : n - perBank;
        const int idx = FlexIndexParam((physical - 1) / perBank + 1);
        if (idx < 0) return -1;
        const ST_MEM_PARAM_INFO& index = a.params[size_t(idx)];
        offset = a.OffsetOf(index) + index.size + (physical - 1) % perBank * length;
    } else {
        const int first = FlexIndexParam(1);
        const int indexSize = first >= 0 ? a.params[size_t(first)].size : 0;
        // The old layout steps 0x400 bytes per block before the current one and then skips bank
        // 1's index size. Here n counts within the current block.
        offset = (flexCurBlock - 1) * 0x400 + indexSize + (n - 1) * length;
    }
    // Returns -1 when the record length is 0, or when the record would start before the area or
    // run past its end.
    return length > 0 && offset >= 0 && offset + length <= a.size ? offset : -1;
}

bool CMemModel::LatestFlexRecord(int& record, int& offset, int& length) const {
    if (flexArea_ < 0 || flexEffective <= 0) return false;
    // The "(Latest)" tab's record.
    record = doc.flexibleNew ? flexEffective : doc.indexNum / 2 * (flexCurBlock - 1) + flexEffective;
    length = FlexRecordLength();
    // In the two-bank layout the offset goes through FlexRecordOffset's bank mapping, so it names
    // the same record as the "(Latest)" tab.
    offset = FlexRecordOffset(flexEffective);
    return offset >= 0;
}

// ---------------------------------------------------------------------------------------------------------
// Categories

void CMemModel::BuildGenreTables() {
    for (int area = 0; area < AreaCount(); ++area) {
        auto& names = genreNames[size_t(area)];
        auto& info = genreInfo[size_t(area)];
        auto& left = genreLeftRows[size_t(area)];
        names.clear();
        info.clear();
        left.clear();
        for (ST_MEM_PARAM_INFO& p : Area(area).params) {
            p.genreIndex = -1;
            // A parameter with no category keeps genreIndex -1 and appears in no tab.
            if (p.category[0] == '\0') continue;
            auto it = std::find(names.begin(), names.end(), std::string(p.category));
            if (it != names.end()) {
                const size_t j = size_t(it - names.begin());
                ++info[j].count;
                ++info[j].num;
                // genreIndex is the parameter's position from 1 within its category, in definition
                // order. For example, categories "1", "1", "2" give names {"1","2"} and genreIndex
                // values 1, 2, 1.
                p.genreIndex = info[j].num;
                // The left-row count stops growing at MEM_GENRE_LEFT_ROWS, while count and num
                // keep rising.
                if (left[j] < MEM_GENRE_LEFT_ROWS) ++left[j];
            } else if (names.size() < size_t(MEM_GENRE_TABLE)) {
                names.emplace_back(p.category);
                info.push_back({1, 1});
                left.push_back(1);
                p.genreIndex = 1;
            }
            // A category beyond the table's 80 stays without tab; the store refuses such definitions.
        }
    }
}

std::vector<int> CMemModel::ParamsOfGenre(int area, int genre) const {
    std::vector<int> out;
    // Here genre is the 0-based entry in genreNames. An invalid area or genre gives an empty list.
    if (area < 0 || area >= AreaCount() || genre < 0 || genre >= int(genreNames[size_t(area)].size()))
        return out;
    const std::string& name = genreNames[size_t(area)][size_t(genre)];
    const auto& params = Area(area).params;
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].genreIndex > 0 && name == params[i].category) out.push_back(int(i));
    // stable_sort keeps definition order for equal genreIndex values; the result holds parameter
    // indices, not records.
    std::stable_sort(out.begin(), out.end(), [&](int x, int y) {
        return params[size_t(x)].genreIndex < params[size_t(y)].genreIndex;
    });
    return out;
}

int CMemModel::FlexTabGenre(int tab) const {
    if (doc.flexibleNew) return tab;
    // The old layout numbers its tabs within the current block. With indexNum 8, block 2 and tab
    // 1, the table entry is 5.
    return doc.indexNum / 2 * (flexCurBlock - 1) + tab;
}

int CMemModel::GenreOfTab(int area, int tab) const {
    if (area == flexArea_) return FlexTabGenre(tab);
    return tab;
}

std::vector<int> CMemModel::TabParams(int area, int tab) const {
    return ParamsOfGenre(area, GenreOfTab(area, tab));
}

int CMemModel::SaveToInternalStruct(int area) {
    if (area < 0 || area >= AreaCount()) return 0;
    for (ST_MEM_PARAM_INFO& p : Area(area).params) {
        // Reads through ParamBytes, so the texts follow the current bank mapping, the radix and
        // each parameter's empty state.
        const std::string text = MemValueText(p, ParamBytes(area, p), ConvOf(area, p));
        // snprintf cuts the text to the value buffer and always terminates it.
        std::snprintf(p.value, sizeof p.value, "%s", text.c_str());
    }
    return 1;
}
