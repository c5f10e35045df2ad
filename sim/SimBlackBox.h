#pragma once
// Black box: 64-byte packets at 0x23 from RAM or data flash (chosen by a word write to 0x60, which also
// starts the packets over; until then, and after a read past the last packet, 0x23 is ManufacturerData), the
// payloads scrambled with the gauge's two codes. The packets are seeded by the firmware version's layout
// (below 1.05: none of lifetime data; 1.05: two lifetime packets; 1.08: three; 4.00: 24-byte events) or by
// the lifetime packet sizes of a memory definition (BB_GROUPS). Gauges of layout 1.05 refuse the packets
// while sealed.
#include <array>

#include "sim/SimCore.h"

namespace sim {

class CSimBlackBox : public CFeature {
  public:
    explicit CSimBlackBox(CGaugeCore& core);
    std::vector<CommandRow> Commands() override;
    void Restarted() override { selected_ = false; }

    enum Source { Ram = 0, DataFlash = 1 };
    using Packet = std::array<uint8_t, 64>;
    // The plain packets of a source (status, length, payload); the gauge scrambles the payload as it sends.
    std::vector<Packet>& Packets(Source source);
    // The packet as it goes out on the bus.
    Packet Sent(Source source, size_t index);
    // Makes packet 2's spare bytes bring the check word of packets 2 to 10 to zero.
    static void Balance(std::vector<Packet>& packets);

  private:
    // The next packet while a source is selected, else what the command answered before (ManufacturerData).
    std::optional<std::vector<uint8_t>> NextPacket(
        const std::function<std::optional<std::vector<uint8_t>>()>& manufacturerData);
    double Version() const;
    std::array<std::vector<Packet>, 2> packets_;
    int ramHours_ = 0;  // the operating hours RAM's lifetime packets hold
    Source source_ = Ram;
    size_t cursor_ = 0;
    bool selected_ = false;
    uint8_t code1_ = gauge::kBbScrambleCode1, code2_ = gauge::kBbScrambleCode2;
};

}  // namespace sim
