// The session state file, the option file and the installation of the simulated board.
#include <gtest/gtest.h>

#include <filesystem>

#include "SimTestSupport.h"
#include "platform/TempFolder.h"
#include "sim/VersionTables.h"

using namespace simtest;
using sim::Mode;

namespace {

// Adds a temporary folder to the gauge and board from SimFixture. Each test's state and option
// files live in that folder.
class SimStateTest : public SimFixture {
  protected:
    // PathOf builds a path inside the folder, while Read and Write move whole file texts.
    platform::TempFolder folder;
};

}  // namespace

// The test sets each kind of state a session can change before saving: flash bytes at two
// addresses, the seal, the bank, the operation status, a word, a text and Boot mode. The round
// trip then checks each one.
TEST_F(SimStateTest, SaveAndLoadRoundTrip) {
    gauge->LoadFlash(0x1000, std::vector<uint8_t>{1, 2, 3});
    gauge->LoadFlash(0xF1FFF, std::vector<uint8_t>{0x5A});
    gauge->SetSealed(false);
    gauge->SetActiveBank(1);
    gauge->SetOperationStatus(0x0420);
    gauge->SetWord(0x44, 0xBEEF);
    gauge->SetText(0x21, "GLX7-M");
    ASSERT_EQ(EnterBoot(), LINK_STATUS_OK);
    // Entering boot changes the gauge, so it stays dirty until a save. A successful SaveState
    // clears the flag.
    EXPECT_TRUE(gauge->Dirty());
    const std::string path = folder.PathOf("state.bin");
    ASSERT_TRUE(gauge->SaveState(path));
    EXPECT_FALSE(gauge->Dirty());

    // A second, newly built gauge reads the file. If LoadState fails, problem holds the reason and
    // the assertion prints it.
    auto restored = std::make_shared<sim::CSimGauge>();
    std::string problem;
    ASSERT_TRUE(restored->LoadState(path, problem)) << problem;
    EXPECT_EQ(restored->CodeFlash(), gauge->CodeFlash());
    EXPECT_EQ(restored->DataFlash(), gauge->DataFlash());
    EXPECT_EQ(restored->GetMode(), Mode::Boot);
    EXPECT_FALSE(restored->Sealed());
    EXPECT_EQ(restored->ActiveBank(), 1);
    EXPECT_EQ(restored->OperationStatus(), 0x0420);
    // The state was saved in Boot mode, so the restored gauge is put back in Normal before the
    // word and text are read through a board.
    restored->SetMode(Mode::Normal);
    // A board around the restored gauge checks that the loaded word and text are also what a host
    // reading over the link sees.
    sim::CSimBoard other(restored);
    other.OpenSerial("COM1");
    long v;
    ASSERT_EQ(other.ReadWord(0x16, 0x44, &v), LINK_STATUS_OK);
    EXPECT_EQ(v, 0xBEEF);
    uint8_t name[SMBUS_BLOCK_MAX];
    long n;
    ASSERT_EQ(other.ReadBlock(0x16, 0x21, name, &n), LINK_STATUS_OK);
    EXPECT_EQ(std::string(name, name + n), "GLX7-M");
}

TEST_F(SimStateTest, DamagedFilesAreRefusedAndChangeNothing) {
    const std::string path = folder.PathOf("state.bin");
    ASSERT_TRUE(gauge->SaveState(path));
    const std::string good = folder.Read("state.bin");
    struct Case {
        const char* what;
        std::string content;
        const char* problem;
    };
    std::string flipped = good;
    // Flipping the lowest bit of the middle byte changes the content but not the length, so only
    // the checksum can catch it. Cutting 100 bytes off the end is reported the same way.
    flipped[good.size() / 2] ^= 0x01;
    const Case cases[] = {
        {"a flipped bit", flipped, "is damaged (checksum)"},
        {"cut short", good.substr(0, good.size() - 100), "is damaged (checksum)"},
        {"another file", "[GAUGE]\nDEVICE=GLX7-N\n", "is not a simulator state file"},
        {"empty", "", "is not a simulator state file"},
    };
    // The target is unsealed before the loop, and all four cases share it. After each refused
    // load, Sealed() must still be false, which is the check that a refused file changed nothing.
    sim::CSimGauge target;
    target.SetSealed(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        folder.Write("bad.bin", c.content);
        std::string problem;
        EXPECT_FALSE(target.LoadState(folder.PathOf("bad.bin"), problem));
        EXPECT_EQ(problem, c.problem);
        EXPECT_FALSE(target.Sealed());
    }
    std::string problem;
    // A file that does not exist is refused too, but its problem text is not checked.
    EXPECT_FALSE(target.LoadState(folder.PathOf("missing.bin"), problem));
}

TEST_F(SimStateTest, StateCutShortWithAValidChecksumIsRefused) {
    // A file cut anywhere after its header, with a checksum that fits what is left: every row read
    // from it must be whole, or the file is refused and the gauge keeps what it had.
    gauge->SetWord(0x44, 0xBEEF);
    gauge->SetWord(0x45, 0x1234);
    gauge->SetText(0x21, "GLX7-M");
    ASSERT_TRUE(gauge->SaveState(folder.PathOf("state.bin")));
    const std::string good = folder.Read("state.bin");
    // The header is 8+4+4+2+1 = 19 bytes and the rows are 4+2*3+4+2+6 = 22, so the loop cuts at
    // each of the 23 lengths from 19 to 41 bytes.
    constexpr size_t kHeader = 8 + 4 + 4 + 2 + 1;    // magic, version, four state bytes, status, boot status
    constexpr size_t kRows = 4 + 2 * 3 + 4 + 2 + 6;  // both counts and every row
    // Computes the standard reflected CRC-32: polynomial 0xEDB88320, starting at all ones and
    // inverted at the end. Each cut body therefore carries a checksum that passes, leaving only
    // the layout check to refuse it.
    auto crc32 = [](const std::string& s) {
        uint32_t crc = 0xFFFFFFFFu;
        for (unsigned char c : s) {
            crc ^= c;
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    // The target holds 0x0007 at word 0x44, not the saved 0xBEEF. Reading it back after every
    // refused cut shows that none of the rows was applied.
    sim::CSimGauge target;
    target.SetWord(0x44, 0x0007);
    for (size_t cut = kHeader; cut <= kHeader + kRows; ++cut) {
        SCOPED_TRACE(cut);
        std::string body = good.substr(0, cut);
        const uint32_t crc = crc32(body);
        // The checksum is appended low byte first: for a crc of 0x11223344 the four bytes are
        // 0x44, 0x33, 0x22, 0x11.
        for (int i = 0; i < 4; ++i) body += static_cast<char>(crc >> 8 * i);
        folder.Write("cut.bin", body);
        std::string problem;
        EXPECT_FALSE(target.LoadState(folder.PathOf("cut.bin"), problem));
        EXPECT_EQ(problem, "is damaged (layout)");
    }
    // The board takes a shared pointer, but target lives on the stack; the empty deleter keeps the
    // board from deleting it.
    sim::CSimBoard other(std::shared_ptr<sim::CSimGauge>(&target, [](sim::CSimGauge*) {}));
    other.OpenSerial("COM1");
    long v = 0;
    ASSERT_EQ(other.ReadWord(0x16, 0x44, &v), LINK_STATUS_OK);
    EXPECT_EQ(v, 0x0007);
}

// Lines here end in CR LF and below in plain LF. Numbers appear in hex with 0x or in decimal
// (UNSEAL_KEY2=2222 reads as 2222). A DEVICE name the tables lack keeps its text, with
// kExtendedDevice as its index.
TEST_F(SimStateTest, OptionFile) {
    folder.Write(
        sim::kSimOptionFile,
        "[BOARD]\r\nCLOCK_KHZ=100\r\n[GAUGE]\r\nDEVICE=GLW7-C\r\nPACK_MAKER=Quorra\r\nPC_MODEL=12\r\n"
        "VERSION=2.10\r\nSUB_VERSION=0x1234\r\nSMBUS_ADDRESS=0x18\r\nSEAL_CMD=0x44\r\n"
        "UNSEAL_KEY1=0x1111\r\nUNSEAL_KEY2=2222\r\nDUAL_BANK=0\r\nDEVICE_INFO=01 02 03\r\n"
        "STATE_FILE=\r\n");
    auto o = sim::LoadSimOptions(folder.PathOf(sim::kSimOptionFile), folder.Path());
    EXPECT_TRUE(o.problems.empty());
    EXPECT_EQ(o.clockKHz, 100);
    EXPECT_EQ(o.gauge.deviceIndex, sim::kExtendedDevice);
    EXPECT_EQ(o.gauge.DeviceName(), "GLW7-C");
    EXPECT_EQ(o.gauge.targetDevice, "GLW7-C");
    EXPECT_EQ(o.gauge.manufacturerName, "Quorra");
    EXPECT_EQ(o.gauge.pcModelIndex, 12);
    EXPECT_EQ(o.gauge.VersionText(), "2.10");
    // SUB_VERSION given as 0x1234 reads back as the four digits 1234, without the prefix.
    EXPECT_EQ(o.gauge.SubVersionText(), "1234");
    EXPECT_EQ(o.gauge.smbusAddress, 0x18);
    EXPECT_EQ(o.gauge.sealCmd, 0x44);
    EXPECT_EQ(o.gauge.unsealKey1, 0x1111);
    EXPECT_EQ(o.gauge.unsealKey2, 2222);
    EXPECT_FALSE(o.gauge.dualBank);
    EXPECT_EQ(o.gauge.deviceInfo, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(o.gauge.stateFile.empty());  // present but empty: nothing is kept

    // For this file the test expects five problems. The version block falls back to the default's,
    // and OPERATION_STATUS_CMD=0x100, which does not fit a byte, leaves 0x41 in place.
    folder.Write(
        sim::kSimOptionFile,
        "[GAUGE]\nDEVICE=GLX9\nPC_MODEL=20\nVERSION=1\nSUB_VERSION=FF00\nOPERATION_STATUS_CMD=0x100\n");
    o = sim::LoadSimOptions(folder.PathOf(sim::kSimOptionFile), folder.Path());
    EXPECT_EQ(o.problems.size(), 5u);
    const sim::GaugeConfig defaults;
    EXPECT_EQ(o.gauge.VersionBlock(), defaults.VersionBlock());
    EXPECT_EQ(o.gauge.operationStatusCmd, 0x41);
    // With no STATE_FILE key at all, the state file defaults to kDefaultStateFile inside the
    // folder. Compare the present-but-empty key above, which keeps none.
    EXPECT_EQ(o.gauge.stateFile, folder.PathOf(sim::kDefaultStateFile));
}

// Each case writes an option file and checks the command bytes, the fixed start and the alert
// flag. PC_MODEL picks a set of defaults, explicit keys override them, and the empty file gives
// the defaults marked Tamber.
TEST_F(SimStateTest, DestinationDefaultsAndTheirOptions) {
    struct Case {
        const char* ini;
        uint8_t extraFunc, operationStatus, pf;
        uint32_t fixedStart;
        bool alertBlocks;
        size_t problems;
    };
    // In the last case, EXTRA_FUNC_CMD=0x100, ALERT_BLOCKS=2 and FIXED_START=0x20000 make the
    // three expected problems, and JOT's defaults stay in their place.
    const Case cases[] = {
        {"", 0x40, 0x41, 0x51, 0xD800, false, 0},  // Tamber
        {"[GAUGE]\nPC_MODEL=JOT\n", 0x60, 0x61, 0x52, 0xD800, false, 0},
        {"[GAUGE]\nPC_MODEL=Nolt\n", 0x40, 0x41, 0x52, 0x1E000, true, 0},
        {"[GAUGE]\nPC_MODEL=Wisp\n", 0x40, 0x41, 0x52, 0xD800, false, 0},
        {"[GAUGE]\nPC_MODEL=Nolt\nEXTRA_FUNC_CMD=0x44\nPF_CMD=0x51\nALERT_BLOCKS=0\n[MEMORY]\nFIXED_START="
         "0xE000\n",
         0x44, 0x41, 0x51, 0xE000, false, 0},
        {"[GAUGE]\nPC_MODEL=JOT\nEXTRA_FUNC_CMD=0x100\nALERT_BLOCKS=2\n[MEMORY]\nFIXED_START=0x20000\n", 0x60,
         0x61, 0x52, 0xD800, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        folder.Write(sim::kSimOptionFile, c.ini);
        const auto o = sim::LoadSimOptions(folder.PathOf(sim::kSimOptionFile), folder.Path());
        EXPECT_EQ(o.gauge.extraFuncCmd, c.extraFunc);
        EXPECT_EQ(o.gauge.operationStatusCmd, c.operationStatus);
        EXPECT_EQ(o.gauge.pfCmd, c.pf);
        EXPECT_EQ(o.gauge.fixedStart, c.fixedStart);
        EXPECT_EQ(o.gauge.alertBlocks, c.alertBlocks);
        EXPECT_EQ(o.problems.size(), c.problems);
    }

    // Status words take the full 32 bits, 0xFFFFFFFF included, and the memory layout keys take
    // these values with no problem.
    folder.Write(
        sim::kSimOptionFile,
        "[GAUGE]\nPF_STATUS=0x80000001\nSAFETY_STATUS=2\nGAUGE_ALERT=0xFFFFFFFF\nCURRENT_UNIT_10MA=1\n"
        "[MEMORY]\nFLEXIBLE_START=0xF1400\nFLEXIBLE_SIZE=0x800\nFLEXIBLE_INDEX_SIZE=4\n"
        "FLEXIBLE_RECORD_SIZE=100\nOWN_START=0xF1C00\n");
    auto o = sim::LoadSimOptions(folder.PathOf(sim::kSimOptionFile), folder.Path());
    EXPECT_TRUE(o.problems.empty());
    EXPECT_EQ(o.gauge.pfStatus, 0x80000001u);
    EXPECT_EQ(o.gauge.safetyStatus, 2u);
    EXPECT_EQ(o.gauge.gaugeAlert, 0xFFFFFFFFu);
    EXPECT_TRUE(o.gauge.current10mA);
    EXPECT_EQ(o.gauge.flexibleStart, 0xF1400u);
    EXPECT_EQ(o.gauge.flexibleSize, 0x800u);
    EXPECT_EQ(o.gauge.flexibleIndexSize, 4u);
    EXPECT_EQ(o.gauge.flexibleRecordSize, 100u);
    EXPECT_EQ(o.gauge.ownStart, 0xF1C00u);

    // The four problems come from PF_STATUS one past 32 bits, CURRENT_UNIT_10MA given as yes, and
    // two start values the loader refuses. Both starts fall back to the defaults.
    folder.Write(sim::kSimOptionFile,
                 "[GAUGE]\nPF_STATUS=0x100000000\nCURRENT_UNIT_10MA=yes\n[MEMORY]\nFLEXIBLE_START=0x1000\n"
                 "OWN_START=0xF2000\n");
    o = sim::LoadSimOptions(folder.PathOf(sim::kSimOptionFile), folder.Path());
    EXPECT_EQ(o.problems.size(), 4u);
    const sim::GaugeConfig defaults;
    EXPECT_EQ(o.gauge.flexibleStart, defaults.flexibleStart);
    EXPECT_EQ(o.gauge.ownStart, defaults.ownStart);
}

// The relative STATE_FILE name is found inside the folder. The first install's two writes to
// command 0x50 leave the gauge unsealed, and the second install must still find it unsealed.
TEST_F(SimStateTest, InstallKeepsTheSessionAcrossRestarts) {
    folder.Write(sim::kSimOptionFile, "[GAUGE]\nSTATE_FILE=session.state\n");
    {
        auto installed = sim::InstallSimulatedBoard(folder.Path());
        ASSERT_TRUE(installed);
        ASSERT_EQ(installed->OpenSerial("COM1"), 1);
        installed->WriteWord(0x16, 0x50, 0x0414);
        installed->WriteWord(0x16, 0x50, 0x3672);
        installed->CloseSerial();  // the state is saved when the port closes
    }
    ASSERT_TRUE(std::filesystem::exists(folder.PathOf("session.state")));
    auto again = sim::InstallSimulatedBoard(folder.Path());
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->Gauge().Sealed());

    // A damaged state file is kept aside and the gauge starts fresh.
    folder.Write("session.state", "garbage");
    auto fresh = sim::InstallSimulatedBoard(folder.Path());
    ASSERT_TRUE(fresh);
    // A fresh start is what shows here as a sealed gauge.
    EXPECT_TRUE(fresh->Gauge().Sealed());
    EXPECT_EQ(folder.Read("session.state.bad"), "garbage");

    // SIMULATED=0 under BOARD turns the install off, so no board is returned.
    folder.Write(sim::kSimOptionFile, "[BOARD]\nSIMULATED=0\n");
    EXPECT_EQ(sim::InstallSimulatedBoard(folder.Path()), nullptr);
}
