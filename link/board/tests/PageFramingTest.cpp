/*
 * Tests the page framing from both ends: the host builds page-write and page-request messages, and
 * the device side decodes them back to address, length and data. It also checks page-data replies
 * the other way, from an encoded reply to the host's decode of it. Each round trip runs with and
 * without an SMBus PEC byte. Damaged or malformed input must be refused with the expected status,
 * and a refused block write must leave its payload empty.
 */
#include <gtest/gtest.h>

#include "link/Board.h"
#include "link/BootProtocol.h"
#include "link/board/PageFraming.h"
#include "link/board/SmbusPec.h"

namespace {

// Builds n bytes of i*7+1, truncated to a byte, so neighbours always differ and a shifted or
// dropped byte shows up; for example n=3 gives 1, 8, 15, and i=37 wraps 260 to 4.
std::vector<uint8_t> Pattern(int n) {
    std::vector<uint8_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 1);
    return v;
}

}  // namespace

TEST(PageFraming, PageWriteMessageLayout) {
    const std::vector<uint8_t> data = {0x11, 0x22};
    const auto m = framing::PageWriteMessage(0xF1234, data, false);
    // The count byte 6 covers everything after it: three address bytes, little-endian (0xF1234
    // becomes 0x34, 0x12, 0x0F), one length byte of 2 and the two data bytes.
    EXPECT_EQ(m, (std::vector<uint8_t>{boot::kCmdPageWrite, 6, 0x34, 0x12, 0x0F, 2, 0x11, 0x22}));
    const auto withPec = framing::PageWriteMessage(0xF1234, data, true);
    ASSERT_EQ(withPec.size(), m.size() + 1);
    // The PEC covers the boot address byte that goes on the wire ahead of the message, so the
    // expected CRC is taken over that address followed by the message without its PEC.
    std::vector<uint8_t> wire = {boot::kBootAddress};
    wire.insert(wire.end(), m.begin(), m.end());
    EXPECT_EQ(withPec.back(), smbus::Crc8(wire));
}

// Host encode -> device decode gives back address and data, for both page messages, with and without PEC,
// at the length limits and the address extremes.
TEST(PageFraming, RoundTrip) {
    struct Case {
        uint32_t address;
        int length;
    };
    // Covers the smallest length at address zero, the largest page length, and the largest address
    // that three address bytes can hold.
    for (const Case c :
         {Case{0x00000, 1}, Case{0x1FF60, FLASH_PAGE_MAX}, Case{0xF1000, 64}, Case{0xFFFFFF, 3}}) {
        for (bool pec : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << std::hex << c.address << " n=" << std::dec << c.length << " pec=" << pec);
            const auto data = Pattern(c.length);
            uint8_t cmd = 0;
            std::vector<uint8_t> payload;
            // Starts as the opposite of the expected value, so the check below proves that
            // DecodeBlockWrite wrote it.
            bool hadPec = !pec;
            ASSERT_EQ(
                framing::DecodeBlockWrite(boot::kBootAddress, framing::PageWriteMessage(c.address, data, pec),
                                          cmd, payload, hadPec),
                LINK_STATUS_OK);
            EXPECT_EQ(cmd, boot::kCmdPageWrite);
            EXPECT_EQ(hadPec, pec);
            framing::PageWrite w;
            ASSERT_TRUE(framing::DecodePageWrite(payload, w));
            EXPECT_EQ(w.address, c.address);
            EXPECT_EQ(std::vector<uint8_t>(w.data.begin(), w.data.end()), data);

            ASSERT_EQ(framing::DecodeBlockWrite(boot::kBootAddress,
                                                framing::PageRequestMessage(c.address, c.length, pec), cmd,
                                                payload, hadPec),
                      LINK_STATUS_OK);
            EXPECT_EQ(cmd, boot::kCmdPageRequest);
            framing::PageRequest r;
            ASSERT_TRUE(framing::DecodePageRequest(payload, r));
            EXPECT_EQ(r.address, c.address);
            EXPECT_EQ(r.length, c.length);

            const auto reply =
                framing::EncodeBlockReadReply(boot::kBootAddress, boot::kCmdPageData, data, pec);
            // The reply must be exactly as long as PageDataReadLength says, since that is the
            // count the host reads for a page of this length.
            ASSERT_EQ(static_cast<int>(reply.size()), framing::PageDataReadLength(c.length, pec));
            std::vector<uint8_t> back;
            EXPECT_EQ(framing::DecodePageData(reply, c.length, pec, back), LINK_STATUS_OK);
            EXPECT_EQ(back, data);
        }
    }
}

TEST(PageFraming, DeviceRefusesDamagedWrites) {
    const auto good = framing::PageWriteMessage(0x100, Pattern(8), true);
    struct Case {
        const char* what;
        std::vector<uint8_t> message;
        uint32_t status;
    };
    // Each damaged copy keeps its count byte, so the PEC is what catches the flipped bit and the
    // bad PEC byte.
    auto flipped = good;
    flipped[5] ^= 0x01;  // a data bit changed on the way
    auto badPec = good;
    badPec.back() ^= 0x80;
    auto cut = good;
    // Dropping three bytes removes the PEC and two data bytes, so the count byte promises more
    // than arrives and the result is short, not a PEC error.
    cut.resize(cut.size() - 3);
    const Case cases[] = {
        {"data bit", flipped, LinkFailure(LINK_ERR_PEC, true)},
        {"pec byte", badPec, LinkFailure(LINK_ERR_PEC, true)},
        {"cut short", cut, LinkFailure(LINK_ERR_SHORT)},
        {"empty", {}, LinkFailure(LINK_ERR_SHORT)},
        {"count only", {boot::kCmdPageWrite}, LinkFailure(LINK_ERR_SHORT)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t cmd;
        // The payload starts non-empty, so the empty check afterwards proves that every refusal
        // clears it.
        std::vector<uint8_t> payload{1, 2};
        bool hadPec;
        EXPECT_EQ(framing::DecodeBlockWrite(boot::kBootAddress, c.message, cmd, payload, hadPec), c.status);
        EXPECT_TRUE(payload.empty());
    }
}

// A page payload is three address bytes and a length byte, followed by data for a write; a request
// must be exactly those four bytes, and its length must lie from 1 to FLASH_PAGE_MAX.
TEST(PageFraming, MalformedPayloadsAreRefused) {
    framing::PageWrite w;
    framing::PageRequest r;
    EXPECT_FALSE(
        framing::DecodePageWrite(std::vector<uint8_t>{0, 0, 0, 3, 1, 2}, w));     // length says 3, 2 follow
    EXPECT_FALSE(framing::DecodePageWrite(std::vector<uint8_t>{0, 0, 0, 0}, w));  // zero length
    EXPECT_FALSE(framing::DecodePageWrite(std::vector<uint8_t>{0, 0, 0}, w));
    EXPECT_FALSE(framing::DecodePageRequest(std::vector<uint8_t>{0, 0, 0, 0}, r));
    EXPECT_FALSE(framing::DecodePageRequest(std::vector<uint8_t>{0, 0, 0, FLASH_PAGE_MAX + 1}, r));
    EXPECT_FALSE(framing::DecodePageRequest(std::vector<uint8_t>{0, 0, 0, 4, 0}, r));
    EXPECT_FALSE(framing::ValidPageLength(0));
    EXPECT_FALSE(framing::ValidPageLength(FLASH_PAGE_MAX + 1));
}

TEST(PageFraming, HostChecksTheDataRead) {
    const auto data = Pattern(16);
    const auto reply = framing::EncodeBlockReadReply(boot::kBootAddress, boot::kCmdPageData, data, true);
    std::vector<uint8_t> out;
    // fewer bytes than asked for
    const auto shortReply =
        framing::EncodeBlockReadReply(boot::kBootAddress, boot::kCmdPageData, Pattern(15), true);
    // A valid 15-byte reply read as 16 is refused as short, and out is left empty.
    EXPECT_EQ(framing::DecodePageData(shortReply, 16, true, out), LinkFailure(LINK_ERR_SHORT));
    EXPECT_TRUE(out.empty());
    // wrong PEC
    auto bad = reply;
    bad.back() ^= 1;
    EXPECT_EQ(framing::DecodePageData(bad, 16, true, out), LinkFailure(LINK_ERR_PEC, true));
    EXPECT_TRUE(out.empty());
    // a message cut before its PEC
    auto cut = reply;
    cut.pop_back();
    // Losing the last byte when a PEC is expected counts as short, not as a PEC mismatch.
    EXPECT_EQ(framing::DecodePageData(cut, 16, true, out), LinkFailure(LINK_ERR_SHORT));
    // without PEC the same bytes read fine; any count is taken when none is expected
    EXPECT_EQ(framing::DecodeBlockRead(boot::kBootAddress, boot::kCmdPageData, cut, false, -1, out),
              LINK_STATUS_OK);
    EXPECT_EQ(out, data);
}
