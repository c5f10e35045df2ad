/*
 * Keeps the bit-detail dialog's state. The constructor copies the caller's value-text pointer and
 * the bit names. OnInitDialog parses that hex text into one state per bit and fills the cell
 * texts. BitSel toggles cells, and OnBnClickedSave writes the named set bits back into the same
 * buffer. OnInitDialog must run before BitSel or the cell accessors, since every cell text is
 * empty until then.
 */
#include "memory/BitDetail.h"

#include <cstdio>
#include <cstring>

#include "app/TVK_RAZA2App.h"
#include "platform/Numbers.h"

CBitDetailModel::CBitDetailModel(const ST_BIT_INFO& info)
    : wide_(info.wide), value_(info.value), name_(info.name) {
    for (int i = 0; i < MEM_BITS; ++i) names_[i] = info.bitNames[i];
}

void CBitDetailModel::OnInitDialog() {
    // A null value pointer gives all bits 0. In an 8-bit value (wide_ 0), bits 8 to 15 become
    // reserved "-" cells whatever their names are.
    const uint32_t value = value_ != nullptr ? uint32_t(platform::ParseInt(value_, 16)) : 0;
    for (int i = 0; i < MEM_BITS; ++i) {
        state_[i] = int(value >> i & 1);
        if (wide_ == 0 && i >= 8) {
            text_[i] = "-";
            readOnly_[i] = true;
        } else {
            text_[i] = names_[i];
            readOnly_[i] = names_[i] == "-";
        }
    }
}

void CBitDetailModel::BitSel(int bit) {
    // Out-of-range bits and "-" cells are ignored; a bit whose name is "-" always has "-" as its
    // text.
    if (bit < 0 || bit >= MEM_BITS || text_[bit] == "-") return;
    state_[bit] ^= 1;
    text_[bit] = names_[bit];
}

uint32_t CBitDetailModel::CellColor(int bit) const {
    // Empty text (an unnamed bit, or any cell before OnInitDialog) gets the reserved colour too.
    if (text_[bit] == "-" || text_[bit].empty()) return theApp.bitColorReserved;
    return state_[bit] ? theApp.bitColorOn : theApp.bitColorOff;
}

bool CBitDetailModel::OnBnClickedSave() {
    uint32_t value = 0;
    for (int i = 0; i < MEM_BITS; ++i)
        if (!text_[i].empty() && text_[i] != "-" && state_[i]) value |= uint32_t(1) << i;
    if (value_ != nullptr)
        std::snprintf(value_, 16, wide_ ? "%04X" : "%02X", wide_ ? value & 0xFFFF : value & 0xFF);
    return true;
}

// The c != '\0' test is needed because strchr also finds the string's terminating null, so '\0'
// would otherwise count as a delimiter.
int isInDelimiterList(char c) { return std::strchr("[]();:,.\"' \t\r\n", c) != nullptr && c != '\0' ? 1 : 0; }

int WordBreakProc_Bit(const char* text, int position, int length, int action) {
    if (text == nullptr) return 0;
    switch (action) {
        case 0: {  // left end of the word
            for (int i = position - 1; i >= 0; --i)
                if (isInDelimiterList(text[i])) return i + 1;
            return 0;
        }
        case 1: {  // right end
            for (int i = position; i < length; ++i)
                if (isInDelimiterList(text[i])) return i;
            return length;
        }
        case 2:
            return position >= 0 && position < length ? isInDelimiterList(text[position]) : 0;
        case 3: {
            if (position < 0 || position >= length) return 0;
            const char c = text[position];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return 0x10;
            return isInDelimiterList(c) ? 0x42 : 0x22;
        }
        default:
            return 0;
    }
}
