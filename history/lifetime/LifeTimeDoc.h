#pragma once
// Lifetime data: the counters and extremes of the memory definition's `LifeTime` category, read from the
// gauge's RAM copy or its data-flash copy through command 0x53 of the running firmware.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct ST_XML_FILE_TABLES;

inline constexpr const char* kLifeTimeTitle = "LifeTime";
inline constexpr const char* kLifeTimeReadError = "Read Error!!";
constexpr int kLifeTimeItemMax = 256;
constexpr int kLifeTimeBufferSize = 256;
constexpr uint8_t kLifeTimeCmd = 0x53;

enum READ_AREA { READ_AREA_RAM = 0, READ_AREA_FLASH = 1 };
// The word written to 0x53 before the reads.
constexpr uint16_t LifeTimeSelection(READ_AREA area) { return area == READ_AREA_RAM ? 0x0000 : 0x0100; }

struct ST_LIFETIME_ITEM {
    int address = 0;
    int size = 0;
    std::string name;
    int disp = 0;
    std::string unit;
};

// The items and counters the document builds from the definition. The views show items 0 ... count - 1;
// the last item taken is read but not shown.
struct LIFETIME_LIST {
    std::vector<ST_LIFETIME_ITEM> items;
    int count = 0;      // items after item 0
    int leftRows = 0;   // count / 2 + count % 2
    int rightRows = 0;  // count / 2
    int byteCount = 0;  // bytes to read, at most kLifeTimeBufferSize
};

// CLifeTimeDoc::OnNewDocument's list, from the definition tables.
LIFETIME_LIST BuildLifeTimeList(const ST_XML_FILE_TABLES& t);

// The Value cell of an item from the bytes at its offset ("-" for a size other than 1, 2 or 4).
std::string LifeTimeValueText(const ST_LIFETIME_ITEM& item, std::span<const uint8_t> at);

class ILifeTimeSink {
  public:
    virtual ~ILifeTimeSink() = default;
    // The value texts of items 0 ... count - 1.
    virtual void ShowLifeTime(const std::vector<std::string>& values) = 0;
};

class CLifeTimeDoc {
  public:
    CLifeTimeDoc();  // from the current definition
    explicit CLifeTimeDoc(const ST_XML_FILE_TABLES& t) : list_(BuildLifeTimeList(t)) {}
    const char* Title() const { return kLifeTimeTitle; }
    const LIFETIME_LIST& List() const { return list_; }

    // CLifeTimeView::GetLifeTimeData: the guard, the selection word, the reads. The sink is told only
    // after every read succeeded. 1 on success.
    int GetLifeTimeData(READ_AREA area, ILifeTimeSink& sink);

  private:
    LIFETIME_LIST list_;
};
