// The fault layer: every kind a sweep injects, placed at a transaction index whatever the command.
#include <gtest/gtest.h>

#include <string>

#include "SimTestSupport.h"

using namespace simtest;
using sim::Fault;
using sim::FaultKind;

namespace {

enum class Op : uint8_t { ReadWord, ReadBlock, WriteWord, BootStatus };
// What the hit transaction shows, against the same transaction without a fault.
enum class Effect : uint8_t { None, Fails, OneShort, Empty, Answers0xFF, OneByteDiffers };

struct Outcome {
    uint32_t status = LINK_STATUS_OK;
    std::vector<uint8_t> bytes;
};

class SimFaultsTest : public SimFixture {
  protected:
    // Each Op is one transaction on a fixed command: word read 0x18, block read 0x21, word write 7
    // to 0x04, or the boot status block.
    Outcome Run(Op op) {
        Outcome o;
        switch (op) {
            case Op::ReadWord: {
                const long v = Word(0x18, &o.status);
                // The word is split low byte first so OneByteDiffers can count a changed byte of a
                // word as well. A failed read leaves bytes empty.
                if (!LinkFailed(o.status)) o.bytes = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
                break;
            }
            case Op::ReadBlock:
                o.bytes = Block(0x21, &o.status);
                break;
            case Op::WriteWord:
                o.status = WriteWord(0x04, 7);
                break;
            case Op::BootStatus:
                o.bytes = Block(boot::kCmdStatus, &o.status);
                break;
        }
        return o;
    }
    // Counts differing positions over the shorter length only. Callers compare sizes first where
    // sizes matter.
    static int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        int n = 0;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
        return n;
    }
};

// An unknown name fails the test but returns a default Fault, so the case loop can still finish.
const Fault& Sweep(const std::string& name) {
    for (const auto& c : sim::SweepFaults())
        if (name == c.name) return c.fault;
    ADD_FAILURE() << "no sweep fault " << name;
    static const Fault none;
    return none;
}

}  // namespace

// For each case, a clean run gives the reference and the fault is injected with nth 2. The next
// run must match the clean one, the next hits runs must show the effect, and then the fault must
// be gone and one more run must be clean.
TEST_F(SimFaultsTest, EachSweepKindHitsOnlyItsTransaction) {
    struct Case {
        const char* fault;
        bool pec = false;
        Op op = Op::ReadWord;
        Effect effect = Effect::None;
        uint32_t status = LINK_STATUS_OK;  // of the hit transaction
        int hits = 1;                      // transactions in a row it hits
    };
    const uint32_t nack = LinkFailure(LINK_ERR_NACK), pecError = LinkFailure(LINK_ERR_PEC, true);
    const Case cases[] = {
        {.fault = "NACK once", .effect = Effect::Fails, .status = nack},
        {.fault = "NACK once", .op = Op::BootStatus, .effect = Effect::Fails, .status = nack},
        {.fault = "NACK twice in a row", .effect = Effect::Fails, .status = nack, .hits = 2},
        {.fault = "time-out",
         .op = Op::WriteWord,
         .effect = Effect::Fails,
         .status = LinkFailure(LINK_ERR_TIMEOUT)},
        {.fault = "block one byte short", .op = Op::ReadBlock, .effect = Effect::OneShort},
        {.fault = "block one byte short", .op = Op::WriteWord},  // does not apply: passes untouched
        {.fault = "zero-length block", .op = Op::ReadBlock, .effect = Effect::Empty},
        {.fault = "zero-length block", .pec = true, .op = Op::ReadBlock, .effect = Effect::Empty},
        {.fault = "boot status 0xFF", .op = Op::BootStatus, .effect = Effect::Answers0xFF},
        {.fault = "boot status 0xFF", .op = Op::ReadBlock},  // only the boot firmware's status read
        {.fault = "wrong PEC", .pec = true, .effect = Effect::Fails, .status = pecError},
        {.fault = "wrong PEC", .pec = true, .op = Op::WriteWord, .effect = Effect::Fails, .status = pecError},
        {.fault = "wrong PEC", .op = Op::ReadBlock},  // without PEC nothing checks it
        {.fault = "one byte corrupted", .op = Op::ReadWord, .effect = Effect::OneByteDiffers},
        {.fault = "one byte corrupted", .op = Op::ReadBlock, .effect = Effect::OneByteDiffers},
        {.fault = "one byte corrupted",
         .pec = true,
         .op = Op::ReadBlock,
         .effect = Effect::Fails,
         .status = pecError},
        {.fault = "one byte corrupted", .op = Op::WriteWord},
    };
    constexpr int kNth = 2;  // the fault waits one transaction
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + (c.pec ? " with PEC" : "") + " op " +
                     std::to_string(static_cast<int>(c.op)));
        // Each case starts with no faults and in the firmware its op needs. The PEC setting also
        // applies to the clean reference run, so the two are compared like for like.
        gauge->ClearFaults();
        gauge->SetMode(c.op == Op::BootStatus ? sim::Mode::Boot : sim::Mode::Normal);
        board.SetPECEnable(c.pec ? '1' : '0');
        const Outcome clean = Run(c.op);
        ASSERT_FALSE(LinkFailed(clean.status));
        Fault f = Sweep(c.fault);
        f.nth = kNth;
        gauge->InjectFault(f);
        // With nth 2, the first transaction after injection passes through untouched.
        EXPECT_EQ(Run(c.op).status, clean.status) << "before its transaction";
        for (int i = 0; i < c.hits; ++i) {
            const Outcome hit = Run(c.op);
            EXPECT_EQ(hit.status, c.status);
            switch (c.effect) {
                case Effect::None:
                    EXPECT_EQ(hit.bytes, clean.bytes);
                    break;
                case Effect::Fails:
                    EXPECT_TRUE(hit.bytes.empty() || c.op == Op::ReadWord);
                    break;
                case Effect::OneShort:
                    // A size one larger than the hit's means exactly one byte was lost.
                    EXPECT_EQ(hit.bytes.size() + 1, clean.bytes.size());
                    break;
                case Effect::Empty:
                    EXPECT_TRUE(hit.bytes.empty());
                    break;
                case Effect::Answers0xFF:
                    EXPECT_EQ(hit.bytes, std::vector<uint8_t>{0xFF});
                    break;
                case Effect::OneByteDiffers:
                    ASSERT_EQ(hit.bytes.size(), clean.bytes.size());
                    EXPECT_EQ(Differing(hit.bytes, clean.bytes), 1);
                    break;
            }
        }
        // The hits transactions use the fault up, so nothing must be left pending.
        EXPECT_EQ(gauge->PendingFaults(), 0u) << "gone after its last transaction";
        const Outcome after = Run(c.op);
        EXPECT_EQ(after.status, clean.status);
        EXPECT_EQ(after.bytes, clean.bytes);
    }
}

// Fail at transaction 3: the word read is the first, the enter-boot write the second and the
// status read the third. The index therefore counts across commands and across both firmwares.
TEST_F(SimFaultsTest, IndexCountsEveryCommandAndBothFirmwares) {
    gauge->InjectFault(Fault::AtTransaction(FaultKind::Fail, 3));
    uint32_t st;
    Word(0x09, &st);
    EXPECT_FALSE(LinkFailed(st));
    EXPECT_FALSE(LinkFailed(EnterBoot()));
    Block(boot::kCmdStatus, &st);  // the third transaction, in the boot firmware
    EXPECT_EQ(st, LinkFailure(LINK_ERR_NACK));
    EXPECT_EQ(gauge->LastEntry().mode, sim::Mode::Boot);
    // A failed write does nothing: the boot firmware is still there to leave.
    gauge->InjectFault(Fault::AtTransaction(FaultKind::Fail, 1));
    EXPECT_EQ(WriteBlock(boot::kCmdLeave, {boot::kLeaveByte}), LinkFailure(LINK_ERR_NACK));
    EXPECT_EQ(gauge->GetMode(), sim::Mode::Boot);
}

TEST_F(SimFaultsTest, CorruptionIsReproducibleBySeed) {
    auto corrupted = [this](uint32_t seed) {
        // The seed fixes the random choice of the corruption, so the same seed gives the same four
        // blocks, each one hit by its own single-transaction fault.
        gauge->SeedFaults(seed);
        std::vector<std::vector<uint8_t>> seen;
        for (int i = 0; i < 4; ++i) {
            gauge->InjectFault(Fault::AtTransaction(FaultKind::CorruptByte, 1));
            seen.push_back(Block(0x21));
        }
        return seen;
    };
    EXPECT_EQ(corrupted(7), corrupted(7));
    // A fixed byte when the test names one.
    Fault f = Fault::AtTransaction(FaultKind::CorruptByte, 1);
    // With value 0 the check below expects byte 0 flipped by XOR with 0xFF, where an unset value
    // leaves the choice to the seed.
    f.value = 0;
    const auto clean = Block(0x21);
    gauge->InjectFault(f);
    const auto hit = Block(0x21);
    ASSERT_FALSE(hit.empty());
    EXPECT_EQ(hit[0], static_cast<uint8_t>(clean[0] ^ 0xFF));
}
