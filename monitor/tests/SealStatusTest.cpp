/*
 * Checks the seal document, the auto-unseal routine and the operation-status decoder against a
 * simulated gauge held in a MonitorWorld. Each test loads the sample setup and drives CSealDoc,
 * AutoUnseal or COperationStatusDoc. It then checks three things: the gauge's sealed state and
 * transaction log, the text and caption of the last message box, and the document's status text.
 * SealWrites reduces the gauge log to the words written to the configured seal command, so a test
 * sees which key halves went out and in what order. Injected faults and mode switches on the gauge
 * stand in for bus errors and boot firmware.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/OperationStatusDoc.h"
#include "monitor/SealDoc.h"
#include "monitor/tests/MonitorWorld.h"
#include "platform/Profile.h"
#include "sealing/Sealing.h"

using namespace monitortest;

namespace {

// Keeps only WriteWord entries whose command equals the gauge's sealCmd, in log order. Reads of
// that command and writes to other commands are dropped, so a successful unseal with 04143672
// yields {0x0414, 0x3672}.
std::vector<uint16_t> SealWrites(const sim::CSimGauge& gauge) {
    std::vector<uint16_t> words;
    for (const sim::LogEntry& e : gauge.Log())
        if (e.kind == smbus::Kind::WriteWord && e.command == gauge.Config().sealCmd)
            words.push_back(e.Word());
    return words;
}

class Sealing : public testing::Test {
  protected:
    // LoadSample runs first, and the log is cleared after it, so whatever setup left in the log
    // does not count in the transaction counts and SealWrites results each test checks.
    void SetUp() override {
        world.LoadSample();
        world.gauge->ClearLog();
    }
    MonitorWorld world;
    CSealDoc doc;
};

// Six malformed keys, each answered with 0 and an Error box. Seven characters, nine characters and
// an empty key get the length message. Eight characters holding a G, a minus sign or a space get
// the hex message. After all six cases the gauge has seen zero transactions and is still sealed.
TEST_F(Sealing, AKeyOfTheWrongLengthOrNotHexadecimalSendsNothing) {
    const struct {
        const char* key;
        const char* message;
    } cases[] = {
        {"0414367", kSealKeyLength},  {"041436720", kSealKeyLength}, {"", kSealKeyLength},
        {"0414367G", kSealKeyNotHex}, {"-4143672", kSealKeyNotHex},  {"0414 672", kSealKeyNotHex},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(doc.Unseal(c.key), 0) << c.key;
        EXPECT_EQ(world.ui.LastText(), c.message) << c.key;
        EXPECT_EQ(world.ui.Boxes().back().caption, "Error");
    }
    EXPECT_EQ(world.gauge->TransactionCount(), 0u);
    EXPECT_TRUE(world.gauge->Sealed());
}

// The eight hex digits go out as two word writes to the seal command, first half first. statusText
// shows the status word as four hex digits with its state, 0001 as Unseal and 0000 as Seal. A
// wrong second half returns 0, leaves the gauge sealed and keeps statusText as it was.
TEST_F(Sealing, TheRightKeyUnsealsAndSealSealsAgain) {
    EXPECT_EQ(doc.Unseal("04143672"), 1);
    EXPECT_FALSE(world.gauge->Sealed());
    EXPECT_EQ(world.ui.LastText(), "Succeed to unseal");
    EXPECT_EQ(world.ui.Boxes().back().caption, "Succeed");
    EXPECT_EQ(world.ui.Boxes().back().icon, platform::Icon::Information);
    EXPECT_EQ(doc.statusText, "0001 (Unseal)");
    EXPECT_EQ(SealWrites(*world.gauge), (std::vector<uint16_t>{0x0414, 0x3672}));

    EXPECT_EQ(doc.Seal(), 1);
    EXPECT_TRUE(world.gauge->Sealed());
    EXPECT_EQ(world.ui.LastText(), "Succeed to seal");
    EXPECT_EQ(doc.statusText, "0000 (Seal)");

    EXPECT_EQ(doc.Unseal("0414ABCD"), 0);
    EXPECT_EQ(world.ui.LastText(), "Failed to unseal");
    EXPECT_EQ(doc.statusText, "0000 (Seal)");
}

TEST_F(Sealing, ReadShowsTheStatusWord) {
    // The handler replaces the gauge's reply to sealCmd in Normal mode. With 0003 giving Unseal
    // and 0002 giving Seal, all four status words in this file fit bit 0 choosing the label.
    for (uint16_t value : {0x0003, 0x0002}) {
        world.gauge->SetHandler(sim::Mode::Normal, world.gauge->Config().sealCmd,
                                [value](sim::Call& c) -> uint32_t {
                                    c.OutWord(value);
                                    return LINK_STATUS_OK;
                                });
        EXPECT_EQ(doc.ReadStatus(), 1);
        EXPECT_EQ(doc.statusText, value == 3 ? "0003 (Unseal)" : "0002 (Seal)");
    }
    // A failed read of sealCmd returns 0 with the Read failed box.
    world.gauge->InjectFault(sim::Fault::FailCommand(world.gauge->Config().sealCmd));
    EXPECT_EQ(doc.ReadStatus(), 0);
    EXPECT_EQ(world.ui.LastText(), "Read failed !");
    EXPECT_EQ(doc.statusText, "0002 (Seal)");  // kept when nothing was read
}

// Each state must refuse both calls with 0. Unseal and ReadStatus report FlashUpdate mode with
// messages that differ only by the trailing period, no seal word is written, and the port is
// closed once all three states have run.
TEST_F(Sealing, EveryBootFirmwareStateIsRefused) {
    // Boot firmware ready (mode 1), status 0xFF (mode 2), probe refused (mode 3).
    const std::vector<std::vector<sim::Fault>> states = {
        {}, {sim::Fault::BootStatusIs(0xFF)}, {sim::Fault::BootStatusIs(0x03), sim::Fault::RefuseProbe()}};
    for (const auto& faults : states) {
        // Faults are cleared for each state so one state's faults do not carry into the next. The
        // log is cleared after setup so SealWrites sees only the Unseal attempt.
        world.gauge->ClearFaults();
        world.gauge->SetMode(sim::Mode::Boot);
        for (const sim::Fault& f : faults) world.gauge->InjectFault(f);
        world.gauge->ClearLog();
        EXPECT_EQ(doc.Unseal("04143672"), 0);
        EXPECT_EQ(world.ui.LastText(), "Now F/W is in FlashUpdate mode");
        EXPECT_TRUE(SealWrites(*world.gauge).empty());
        EXPECT_EQ(doc.ReadStatus(), 0);
        EXPECT_EQ(world.ui.LastText(), "Now F/W is in FlashUpdate mode.");
    }
    EXPECT_EQ(Serial.portOpen, 0);
}

TEST_F(Sealing, RunsTheStopLoggingGuardFirst) {
    // The guard receives refuse == false. Returning false makes Seal give up with 0 before any
    // transaction reaches the gauge.
    SetStopLoggingGuard([](bool refuse) {
        EXPECT_FALSE(refuse);
        return false;
    });
    EXPECT_EQ(doc.Seal(), 0);
    EXPECT_EQ(world.gauge->TransactionCount(), 0u);
}

TEST_F(Sealing, APortThatCannotOpenIsReported) {
    // COM9 is a port the world cannot open, so Seal returns 0 with the port error in an Error box.
    std::snprintf(Serial.currentPort, sizeof Serial.currentPort, "COM9");
    EXPECT_EQ(doc.Seal(), 0);
    EXPECT_EQ(world.ui.LastText(), "Com Port Open Error !");
    EXPECT_EQ(world.ui.Boxes().back().caption, "Error");
}

// ---- Auto-unseal
// --------------------------------------------------------------------------------------------

struct AutoCase {
    const char* name;
    const char* option;  // AUTO_UNSEAL
    bool sealed;
    const char* cmd1;  // nullptr: key absent
    const char* cmd2;
    // Words expected at the seal command, in order.
    std::vector<uint16_t> written;
    // Expected gauge state afterwards: true means unsealed.
    bool unsealedAfter;
};

class AutoUnsealing : public testing::TestWithParam<AutoCase> {};

TEST_P(AutoUnsealing, WritesTheSiteKeysOnlyWhenNeeded) {
    const AutoCase& c = GetParam();
    // The ini holds the AUTO_UNSEAL option and, when given, the CMD1 and CMD2 keys of the UNSEAL
    // section. AutoUnseal returns 1 in all five cases, including those that write nothing.
    std::string ini = std::string("[COMMON]\nAUTO_UNSEAL=") + c.option + "\n[UNSEAL]\n";
    if (c.cmd1) ini += std::string("CMD1=") + c.cmd1 + "\n";
    if (c.cmd2) ini += std::string("CMD2=") + c.cmd2 + "\n";
    sim::GaugeConfig config;
    config.sealed = c.sealed;
    MonitorWorld world(ini, config);
    world.LoadSample();
    ASSERT_EQ(Serial.OpenComPort(), 1);
    EXPECT_EQ(AutoUnseal(), 1);
    Serial.CloseComPort();
    EXPECT_EQ(SealWrites(*world.gauge), c.written);
    EXPECT_EQ(!world.gauge->Sealed(), c.unsealedAfter);
}

// With the option off, or the gauge already unsealed, nothing is written. Missing keys are still
// written, as two zero words, and the gauge stays sealed. Only the first four characters of each
// key are used, so 041499 writes 0x0414 and 36720 writes 0x3672.
INSTANTIATE_TEST_SUITE_P(
    Part, AutoUnsealing,
    testing::Values(AutoCase{"keys", "1", true, "0414", "3672", {0x0414, 0x3672}, true},
                    AutoCase{"optionOff", "0", true, "0414", "3672", {}, false},
                    AutoCase{"alreadyUnsealed", "1", false, "0414", "3672", {}, true},
                    AutoCase{"keysMissing", "1", true, nullptr, nullptr, {0x0000, 0x0000}, false},
                    AutoCase{"keysCutToFourDigits", "1", true, "041499", "36720", {0x0414, 0x3672}, true}),
    [](const testing::TestParamInfo<AutoCase>& info) { return std::string(info.param.name); });

TEST(AutoUnseal, ReportsAFailedReadOrWrite) {
    MonitorWorld world("[UNSEAL]\nCMD1=0414\nCMD2=3672\n");
    world.LoadSample();
    ASSERT_EQ(Serial.OpenComPort(), 1);
    // The injected command fault makes the status read fail, so AutoUnseal returns 0 before any
    // key write.
    world.gauge->InjectFault(sim::Fault::FailCommand(0x50, 1));
    EXPECT_EQ(AutoUnseal(), 0);  // the status read
    // With FailNth(2) the first key write is the failing transaction. SealWrites still lists it,
    // which shows a failed write is logged.
    world.gauge->InjectFault(sim::Fault::FailNth(2));
    world.gauge->ClearLog();
    EXPECT_EQ(AutoUnseal(), 0);  // the first write fails: the second is not sent
    EXPECT_EQ(SealWrites(*world.gauge), std::vector<uint16_t>{0x0414});
    Serial.CloseComPort();
}

// ---- Operation status
// ------------------------------------------------------------------------------------------

TEST(OperationStatus, DecodesModeAndReasonFromTheDefinitionTables) {
    // The cases fit the low byte choosing the mode and the high byte the reason. Mode 03 is
    // Discharging, 00 Initial, 20 Initial calibration, and FE, missing from the table, gives the
    // definition-file error. Reason 01 is Cell over voltage, while 00 and 77 both give Normal
    // Operation.
    MonitorWorld world;
    world.LoadSample();
    COperationStatusDoc doc;
    char mode[128], reason[128];
    const struct {
        uint16_t word;
        const char* mode;
        const char* reason;
    } cases[] = {
        {0x0103, "Discharging", "Cell over voltage"},
        {0x0000, "Initial", "Normal Operation"},  // no failure entry 0
        {0x01FE, "Definition file error !", "Cell over voltage"},
        {0x7720, "Initial calibration", "Normal Operation"},
    };
    for (const auto& c : cases) {
        world.gauge->SetOperationStatus(c.word);
        ASSERT_EQ(doc.GetOperationStatus(mode, reason, int(sizeof mode)), 1);
        EXPECT_STREQ(mode, c.mode);
        EXPECT_STREQ(reason, c.reason);
    }
    // A null mode buffer fails with 0, and the port is closed again afterwards.
    EXPECT_EQ(doc.GetOperationStatus(nullptr, reason, 128), 0);
    EXPECT_EQ(Serial.portOpen, 0);
    // An 8-byte buffer holds seven characters plus the terminator, so Discharging is cut to
    // Dischar and the call still returns 1.
    char small[8];
    world.gauge->SetOperationStatus(0x0103);
    ASSERT_EQ(doc.GetOperationStatus(small, reason, int(sizeof small)), 1);
    EXPECT_STREQ(small, "Dischar");
}

// In boot firmware the call asks whether to leave FlashUpdate mode. No returns 0, leaves both
// buffers as they were, closes the port and keeps the gauge in Boot. Yes switches it to Normal and
// decodes the status read after that: 0x0002 gives Charging. A failed command 0x41 then returns 0
// with Read Error.
TEST(OperationStatus, OffersToLeaveTheBootFirmware) {
    MonitorWorld world;
    world.LoadSample();
    COperationStatusDoc doc;
    char mode[128] = "before", reason[128] = "before";
    world.gauge->SetMode(sim::Mode::Boot);
    world.ui.Expect(platform::Answer::No,
                    "Now MCU has been FlashUpdate mode.\nDo you escape from FlashUpdate mode ?", true);
    EXPECT_EQ(doc.GetOperationStatus(mode, reason, 128), 0);
    EXPECT_STREQ(mode, "before");
    EXPECT_EQ(Serial.portOpen, 0);
    EXPECT_EQ(world.gauge->GetMode(), sim::Mode::Boot);

    world.ui.Expect(platform::Answer::Yes);
    world.gauge->SetOperationStatus(0x0002);
    EXPECT_EQ(doc.GetOperationStatus(mode, reason, 128), 1);
    EXPECT_EQ(world.gauge->GetMode(), sim::Mode::Normal);
    EXPECT_STREQ(mode, "Charging");

    world.gauge->InjectFault(sim::Fault::FailCommand(0x41));
    EXPECT_EQ(doc.GetOperationStatus(mode, reason, 128), 0);
    EXPECT_EQ(world.ui.LastText(), "Read Error !");
}

}  // namespace
