#pragma once
// BMR records: the two rings (Item1 `Mid`, Item2 `Long`) of the memory definition's KZF category, their
// layout, the ring arithmetic, the ordering of a whole-area read, the record texts, the CSV export, the
// graph values and the analysis of an S-record dump.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "definitions/XmlFile.h"


constexpr int kBmrBlock = FLASH_BLOCK_SIZE;
constexpr int kBmrWholeArea = 0x55555555;  // start marker: the whole area from its start
constexpr int kBmrNothing = -1;            // start marker: nothing to read

enum EN_BMR_ITEM { BMR_ITEM1 = 0, BMR_ITEM2 = 1 };

struct ST_BMR_FIELD {
    std::string name;
    int size = 0;  // 0: the record has no room for it
    int disp = 0;
    std::string unit;
    int offset = 0;  // in the record ("Reserved" entries included)
    bool Reserved() const { return name.find("Reserved") != std::string::npos; }
};

// One ring as the definition gives it.
struct BMR_RING_DEF {
    int start = 0, end = 0;  // data-flash addresses, end inclusive
    int perBlock = 0;        // records per 1 KB block
    int recordSize = 0;
    int padding = 0;
    std::vector<ST_BMR_FIELD> fields;
    int Size() const { return end - start + 1; }
    int Blocks() const { return Size() / kBmrBlock; }  // c
    bool Valid() const;                                // a layout that stays inside its blocks
};

struct BMR_DEF {
    BMR_RING_DEF ring[2];
    int commandSet = 0;  // kzf_type 2: set 1
};
BMR_DEF BuildBmrDef(const ST_XML_FILE_TABLES& t);

// The ring information word: high byte the write block w (1-based), low byte the valid-block count n.
struct BMR_INFO {
    int w = 0, n = 0;
};
// n > c, or n >= 1 with w outside 1..c, is no ring information the reader can use.
bool BmrInfoValid(const BMR_INFO& info, int c);
// The address a Read Word read starts at (kBmrNothing for n = 0).
int BmrStartAddress(const BMR_RING_DEF& def, const BMR_INFO& info);

// Offset of record r (1-based) in a ring buffer, -1 past its end.
int BmrRecordOffset(const BMR_RING_DEF& def, int record);
bool BmrRecordEmpty(std::span<const uint8_t> buffer, int offset);
// RearrangesData of one ring: the oldest written block first (whole-area reads and dumps).
void BmrRearrange(const BMR_RING_DEF& def, std::vector<uint8_t>& buffer);
// The records of a ring holding n blocks, oldest first: (n - 1) full blocks and the used records of block n.
int BmrRecordCount(const BMR_RING_DEF& def, std::span<const uint8_t> buffer, int n);
// Blocks whose first four bytes are not all 0xFF.
int BmrWrittenBlocks(const BMR_RING_DEF& def, std::span<const uint8_t> buffer);

// The bytes of a field of record r; none when the field or the record lies outside the buffer or the
// field has no room in the record.
std::span<const uint8_t> BmrFieldBytes(const BMR_RING_DEF& def, std::span<const uint8_t> buffer, int record,
                                       const ST_BMR_FIELD& field);
// DispBMRData: the value texts of a record's shown fields ("-" for every row of record 0).
std::vector<std::string> BmrRecordTexts(const BMR_RING_DEF& def, std::span<const uint8_t> buffer, int record);
std::string BmrValueText(const ST_BMR_FIELD& field, std::span<const uint8_t> bytes);
// The value of a field as the graph takes it: sign-extended by its display type.
int64_t BmrGraphValue(const ST_BMR_FIELD& field, std::span<const uint8_t> bytes);

// The CSV file of one ring ("Item1"/"Item2").
std::string BmrCsvText(const BMR_RING_DEF& def, std::span<const uint8_t> buffer, int count, const char* item,
                       const std::string& created);

enum EN_BMR_ANALYZE_RESULT {
    BMR_ANALYZE_OK = 0,
    BMR_ANALYZE_OPEN = 1,
    BMR_ANALYZE_READ = 2,
    BMR_ANALYZE_ADDRESS = 3,
    BMR_ANALYZE_CHECKSUM = 4,
    BMR_ANALYZE_FORMAT = 5,
};
// AnalyzeDumpData over the text of a dump file into both ring buffers.
EN_BMR_ANALYZE_RESULT BmrAnalyzeDump(const BMR_DEF& def, const std::string& text,
                                     std::vector<uint8_t> buffers[2]);
