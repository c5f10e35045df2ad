#pragma once
// The logger detail view's data: every status register of the SBS definition broken into its bit fields,
// refilled from the logger's raw values after each tick.
#include <functional>
#include <string>
#include <vector>

struct ST_XML_FILE_TABLES;
class CSbdcDoc;

inline constexpr const char* kSbdcDetailTitle = "SBDC Detail";
inline constexpr const char* kNoDetailMessage = "Grid was not created.\nThere is no detailed information.";
// Value text of a register whose last read by the logger failed.
inline constexpr const char* kDetailNoValue = "Error";
constexpr int SBDC_DETAIL_MAX = 255;
constexpr int kDetailRegisterBits = 32;

struct ST_SBDC_DETAIL_ENTRY {
    char width[10];  // decimal number of bits; empty: unused entry
    char name[128];
    char state[16][64];  // state text of each value of the field
};

struct ST_SBDC_DETAIL_INFO {
    char name[260];
    int code;
    ST_SBDC_DETAIL_ENTRY entry[16];
};

struct SBDC_DETAIL_ROW {
    int reg;  // index of the register (its rows share a background)
    std::string description, parameter, value, status;
};

class CSbdcDetailDoc {
  public:
    const char* Title() const { return kSbdcDetailTitle; }
    // From the current SBS definition of the store; 0 when there is no store.
    int OnNewDocument();
    int BuildFrom(const ST_XML_FILE_TABLES& tables);

    // Fill_Grid_Detail_Form as data: every row from the logger's raw values (0 without a logger; "Error"
    // and no state while the logger's last read of the register failed). Field widths are clamped to the
    // register's 32 bits.
    std::vector<SBDC_DETAIL_ROW> Rows(const CSbdcDoc* logger) const;
    int RowCount() const { return int(Rows(nullptr).size()); }

    std::vector<ST_SBDC_DETAIL_INFO> regs;
};

// The detail view's refresh after each logger tick (empty: no detail view open).
void SetDetailRefresh(std::function<void()> refresh);
void NotifyDetailRefresh();
