#pragma once
// The black box as the gauge hands it out: 64-byte packets (status, payload length, payload), the
// gauge-side scrambling, the check word, the fault events, the lifetime record and the lifetime items a
// memory definition places. Plain data and pure functions: the reader, the files and the view share them.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace bb {

constexpr int kPacketBytes = 64;
constexpr int kPayloadMax = 62;
constexpr int kFixedPackets = 11;  // PPID, ManufacturerData, state, eight events
constexpr int kGroupMax = 255;     // definition-driven lifetime packets
constexpr int kPacketMax = kFixedPackets + kGroupMax;
constexpr int kEventCount = 8;
constexpr int kFirstEvent = 3;      // packet of event 1
constexpr int kFirstLifetime = 11;  // packet of the lifetime data
constexpr int kLifetimeRecord = 68;
constexpr uint8_t kNoPacket = 0xFF;  // current packet number: no data

using Packet = std::array<uint8_t, kPacketBytes>;

// The packets of one read or import.
struct Packets {
    std::vector<Packet> p = std::vector<Packet>(kPacketMax, Packet{});
    // Payload of packet k, as long as its length byte says (at most 62 bytes).
    std::span<const uint8_t> Payload(int k) const;
    void SetPayload(int k, std::span<const uint8_t> bytes);  // cut to 62 bytes
    uint8_t At(int k, int offset) const { return p[size_t(k)][size_t(2 + offset)]; }
    void Put(int k, int offset, uint8_t v) { p[size_t(k)][size_t(2 + offset)] = v; }
    uint16_t Word(int k, int offset) const { return uint16_t(At(k, offset) | At(k, offset + 1) << 8); }
    void PutWord(int k, int offset, uint16_t v) {
        Put(k, offset, uint8_t(v));
        Put(k, offset + 1, uint8_t(v >> 8));
    }
    std::string Ppid() const;  // packet 0's payload up to its first zero byte
};

// Gauge-side scrambling of a payload byte: the gauge sends ((b + code1) XOR code2).
inline uint8_t Descramble(uint8_t b, uint8_t code1, uint8_t code2) { return uint8_t((b ^ code2) - code1); }
inline uint8_t Scramble(uint8_t b, uint8_t code1, uint8_t code2) { return uint8_t((b + code1) ^ code2); }

// The 16-bit little-endian sum of the payloads of packets 2 to 10, joined (an odd length completed with a
// zero byte). The black box is whole when it is 0.
uint16_t CheckWord(const Packets& packets);

// One lifetime item placed in the packets: its packet, its offset in that packet's payload.
struct LtItem {
    std::string name = {};
    std::string unit = {};
    int size = 2;  // bytes
    int disp = 1;  // MEM_DISP display code
    int packet = 0;
    int offset = 0;
    bool reserved = false;  // "Reserved": no row, no line, its bytes skipped
    // Fixed items only: how the value reads.
    enum class Kind { U16, U32AsSigned, S16, ByteMinus128 } kind = Kind::U16;
    int recordOffset = 0;  // in the lifetime record
};

// Which packets and items one configuration has.
struct Layout {
    bool lifetime = false;        // lifetime data, the scramble codes and Read and Export
    bool v108 = false;            // three lifetime packets, 33 items
    bool event400 = false;        // 24-byte events
    bool byDefinition = false;    // lifetime items from the memory definition
    std::vector<int> groupBytes;  // definition-driven: byte count per lifetime packet
    std::vector<LtItem> items;    // shown and reserved items in order, placed once
    int PacketCount() const;
    int EventBytes() const { return event400 ? 24 : 19; }
    int ShownItems() const;
};

// One item of the memory definition's black-box table.
struct DefItem {
    int packetNum = 0;
    std::string name = {};
    int size = 0;
    int disp = 1;
    std::string unit = {};
};

// The layout for a configuration version and the definition's black-box items (empty: fixed layouts).
// A definition that the packets cannot hold, or whose shown item is not 1, 2 or 4 bytes (the value and
// raw forms know no other width), gives false with problem set.
bool MakeLayout(double version, const std::vector<DefItem>& defItems, Layout& layout, std::string& problem);

// Fault names: the definition's fault-type names when its first name is not empty, else the built-in list.
std::vector<std::string> FaultNames(const std::vector<std::string>& definitionNames);
std::string FaultName(const std::vector<std::string>& names, int code);

// A fault event as the packets hold it.
struct Event {
    int code = 0;
    bool currentInMa = false;
    int trt = 0, macData = 0;
    int cellMv[4] = {};
    int current = 0;                                                          // mA, the unit applied
    int temperature = 0, rsoc = 0, packVoltage = 0, cycleCount = 0, fcc = 0;  // pack voltage, FCC unconverted
    int fetTemperature = 0, chargingVoltage = 0, chargingCurrent = 0;
};
Event DecodeEvent(const Packets& packets, int e);  // e from 0

// The lifetime item's value text, as the grid shows it and the decoded CSV writes it.
std::string ItemValueText(const Packets& packets, const LtItem& item, const Layout& layout);
// The values an item's file line may hold: those that come back unchanged in its value text.
struct ValueRange {
    long long min, max;
};
ValueRange ItemRange(const LtItem& item, const Layout& layout);
// The fixed lifetime record: payloads of packets 11, 12 (and 13) joined, bounded by their lengths.
std::array<uint8_t, kLifetimeRecord> LifetimeRecord(const Packets& packets, const Layout& layout);

// Little-endian unsigned value of size bytes (1..4) at offset of packet k's payload.
uint32_t ReadValue(const Packets& packets, int k, int offset, int size);
void WriteValue(Packets& packets, int k, int offset, int size, uint32_t value);

// The event grid's row names and units.
std::vector<std::string> EventRowNames(bool event400);
std::vector<std::string> EventRowUnits(bool event400);
// The text of event e's row r (r from 1).
std::string EventCellText(const Event& ev, const std::vector<std::string>& names, int row);

}  // namespace bb
