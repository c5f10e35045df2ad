#pragma once
// The bit-detail dialog's model: a value shown as 8 or 16 named bits. The Qt dialog CBitDetail renders it;
// tests drive it directly.
#include <cstdint>
#include <string>

#include "memory/MemTypes.h"

// The bit a clicked cell stands for.
enum BIT_TRG {
    BIT_TRG_0 = 0,
    BIT_TRG_1,
    BIT_TRG_2,
    BIT_TRG_3,
    BIT_TRG_4,
    BIT_TRG_5,
    BIT_TRG_6,
    BIT_TRG_7,
    BIT_TRG_8,
    BIT_TRG_9,
    BIT_TRG_10,
    BIT_TRG_11,
    BIT_TRG_12,
    BIT_TRG_13,
    BIT_TRG_14,
    BIT_TRG_15
};

constexpr uint32_t BIT_CLR_HEADER = MemRgb(51, 255, 255);

class CBitDetailModel {
  public:
    // Copies the pointers, the width flag and the 16 names; the bit states start cleared.
    explicit CBitDetailModel(const ST_BIT_INFO& info);

    // Bit states from the value text (hex), cell texts and colours.
    void OnInitDialog();
    // Toggles a bit unless its cell is reserved ("-").
    void BitSel(int bit);
    // Writes "%02X" (8 bits) or "%04X" (16 bits) of the named bits into the caller's value text; the
    // dialog then closes with OK. Reserved and unnamed bits are 0.
    bool OnBnClickedSave();

    const std::string& CellText(int bit) const { return text_[bit]; }
    uint32_t CellColor(int bit) const;
    bool CellReadOnly(int bit) const { return readOnly_[bit]; }
    int State(int bit) const { return state_[bit]; }
    const char* Name() const { return name_; }

  private:
    int wide_;
    char* value_;
    const char* name_;
    std::string names_[MEM_BITS];
    std::string text_[MEM_BITS];
    int state_[MEM_BITS] = {};
    bool readOnly_[MEM_BITS] = {};
};

// Word breaks in the bit cells: the delimiters [ ] ( ) ; : , . " ', blanks and line breaks.
int isInDelimiterList(char c);
// The edit control's word-break procedure (actions as the classic edit control's WB_ codes: 0 left, 1 right,
// 2 is-delimiter, 3 classify).
int WordBreakProc_Bit(const char* text, int position, int length, int action);
