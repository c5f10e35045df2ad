#pragma once
// RMA failure data: the entries of the memory definition's RMA category, in the first format (Before,
// Moment and After groups of 16-bit words) or the second (a Snapshot part up to 0xF1C40, then the groups),
// which rows the grids show, and the value texts.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct ST_XML_FILE_TABLES;

inline constexpr const char* kRmaTitle = "RMA";
constexpr int kRmaEntryMax = 1025;
constexpr uint32_t kRmaSnapshotEnd = 0xF1C40;  // the second format's Snapshot part ends here

enum class RmaFormat { First, Second };

// Group kinds of an entry.
enum RMA_KIND { RMA_SNAPSHOT = 0, RMA_BEFORE = 1, RMA_MOMENT = 2, RMA_AFTER = 3, RMA_LATER = 4 };

// ST_RMA_PARAM_INFO / ST_RMA_NEW_PARAM_INFO (the value text is not used by this function).
struct ST_RMA_PARAM_INFO {
    int kind = RMA_BEFORE;
    int address = 0;
    int size = 0;
    std::string name;
    int disp = 0;
    std::string unit;
    bool Reserved() const { return name == "Reserved" || name == "[Reserved]"; }
};

struct RMA_LIST {
    RmaFormat format = RmaFormat::First;
    int start = 0, end = 0;  // the category, end inclusive
    std::vector<ST_RMA_PARAM_INFO> entries;
    // First format.
    int paramNum = 0;  // every entry but entry 0
    int rsvdNum = 0;   // "Reserved" entries but entry 0
    // Second format.
    int snapNum = 0, snapRsvd = 0;
    int bmaNum = 0, bmaRsvd = 0;
    int beforeStart = 0, momentStart = 0, afterStart = 0;

    // k: entries of one group, the Before entries (a definition without the final entry still reads whole).
    int GroupLength() const;
    // The Moment and After groups follow with k entries each.
    bool GroupsComplete() const;
    int GroupIndex(int kind) const;  // the first entry of a group
    int GroupBytes() const;          // bytes of one group (first format: k words)
    int SnapshotBytes() const;       // every Snapshot entry, "Reserved" ones included
    // The entries with a grid row (not "Reserved"), in row order.
    std::vector<int> BmaRows() const;
    std::vector<int> SnapRows() const;
};

// CRmaDoc::OnNewDocument and CRmaNewDoc::OnNewDocument.
RMA_LIST BuildRmaList(const ST_XML_FILE_TABLES& t);
RMA_LIST BuildRmaNewList(const ST_XML_FILE_TABLES& t);
// The format the configuration registers.
RMA_LIST BuildCurrentRmaList();

// A value cell: the first format's value is the 16-bit word, the second's the little-endian number of size
// bytes.
std::string RmaValueText(const ST_RMA_PARAM_INFO& entry, uint32_t value, RmaFormat format);
// The little-endian number of n bytes (at most 4).
uint32_t LittleEndian(std::span<const uint8_t> bytes, int n);

// What a read gives the grids: per BMA row Before, Moment, After; per Snapshot row its Data.
struct RMA_VALUES {
    std::vector<std::array<std::string, 3>> bma;
    std::vector<std::string> snapshot;
};
// The bytes of one read: the Snapshot part and the three groups, zero-filled to their definition sizes.
struct RMA_BYTES {
    std::vector<uint8_t> snapshot, before, moment, after;
};
RMA_VALUES RmaValues(const RMA_LIST& list, const RMA_BYTES& bytes);
