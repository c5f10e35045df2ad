// A board with several ports, one gauge behind each, as the option file lays them out; and the answers
// where two features share a command: 0x63 (Sentry control and the raw AD word of cell 4) and the black
// box's packet reads past the last packet.
#include <gtest/gtest.h>

#include <filesystem>

#include "SimTestSupport.h"
#include "link/GaugeProtocol.h"
#include "platform/TempFolder.h"
#include "sim/SimBlackBox.h"

using namespace simtest;

namespace {

const uint32_t kNack = LinkFailure(LINK_ERR_NACK);

sim::GaugeConfig PrynConfig(uint8_t major, uint8_t minor) {
    sim::GaugeConfig c;
    c.deviceIndex = 1;   // GLX7-L
    c.pcModelIndex = 7;  // Pryn
    c.versionMajor = major;
    c.versionMinor = minor;
    c.subVersion = 0;
    c.sealed = false;
    c.ApplyDestinationDefaults();
    return c;
}

TEST(SimBoardPorts, EachPortReachesItsOwnGauge) {
    platform::ScopedVirtualClock clock;
    auto first = std::make_shared<sim::CSimGauge>();
    auto second = std::make_shared<sim::CSimGauge>(PrynConfig(2, 7));
    sim::CSimBoard board(first);
    EXPECT_TRUE(board.AddPort("COM2", second));
    EXPECT_FALSE(board.AddPort("COM2", first));
    std::vector<std::string> found;
    board.SearchPorts(sim::CSimBoard::kSearchKey, found);
    EXPECT_TRUE(found.empty());  // kept for the ports after the tenth
    board.SearchPorts_4410(found);
    EXPECT_EQ(found, (std::vector<std::string>{"COM1", "COM2"}));
    char version[64] = {};
    EXPECT_GT(board.GetBoardVersion("COM2", version, sizeof version), 0);
    EXPECT_EQ(board.GetBoardVersion("COM3", version, sizeof version), 0);
    EXPECT_EQ(board.OpenSerial("COM3"), 0);

    const auto versionBlock = [&](const char* port) {
        EXPECT_EQ(board.OpenSerial(port), 1);
        uint8_t bytes[SMBUS_BLOCK_MAX];
        long n = 0;
        EXPECT_EQ(board.ReadBlock(0x16, 0xF0, bytes, &n), LINK_STATUS_OK);
        board.CloseSerial();
        return std::vector<uint8_t>(bytes, bytes + n);
    };
    EXPECT_EQ(versionBlock("COM1"), first->Config().VersionBlock());
    EXPECT_EQ(versionBlock("COM2"), second->Config().VersionBlock());
    EXPECT_EQ(board.GaugeOn("COM2"), second);
    EXPECT_EQ(&board.Gauge(), first.get());
}

// One search brings at most ten names to the link: the ports after the tenth answer the second search.
TEST(SimBoardPorts, PortsAfterTheTenthAnswerTheSecondSearch) {
    platform::ScopedVirtualClock clock;
    sim::CSimBoard board(std::make_shared<sim::CSimGauge>());
    std::vector<std::string> first{"COM1"}, second;
    for (int n = 2; n <= 12; ++n) {
        const std::string name = "COM" + std::to_string(n);
        ASSERT_TRUE(board.AddPort(name, std::make_shared<sim::CSimGauge>()));
        (n <= sim::CSimBoard::kPortsPerSearch ? first : second).push_back(name);
    }
    std::vector<std::string> found;
    board.SearchPorts_4410(found);
    EXPECT_EQ(found, first);
    found.clear();
    board.SearchPorts(sim::CSimBoard::kSearchKey, found);
    EXPECT_EQ(found, second);
    EXPECT_EQ(board.OpenSerial("COM12"), 1);
}

class SimInstalledPorts : public testing::Test {
  protected:
    platform::ScopedVirtualClock clock;
    platform::TempFolder folder;
};

// COM<n> sections make ports; each gauge keeps its own session in its own state file across a restart.
TEST_F(SimInstalledPorts, EveryGaugeSectionIsAPortWithItsOwnSession) {
    folder.Write(sim::kSimOptionFile,
                 "[GAUGE]\nPC_MODEL=Tamber\n"
                 "[GAUGE_COM2]\nDEVICE=GLX7-L\nPC_MODEL=Pryn\nVERSION=2.07\nSUB_VERSION=0\n"
                 "[GAUGE_COM4]\nDEVICE=GLX7-K\nPC_MODEL=Nolt\nVERSION=3.0G\n"
                 "[MEMORY_COM4]\nOWN_START=0xF1400\n");
    const sim::SimOptions o = sim::LoadSimOptions(folder.PathOf(sim::kSimOptionFile), folder.Path());
    ASSERT_EQ(o.ports.size(), 3u);
    EXPECT_EQ(o.ports[1].name, "COM2");
    EXPECT_EQ(o.ports[2].name, "COM4");
    EXPECT_EQ(o.ports[1].gauge.ConfigurationKey(), "GLX7-L_KVR_Pryn_None_2.07");
    EXPECT_EQ(o.ports[2].gauge.fixedStart, 0x1E000u);  // Nolt's default, not COM1's
    EXPECT_EQ(o.ports[2].gauge.ownStart, 0xF1400u);
    EXPECT_EQ(o.ports[1].gauge.stateFile, folder.PathOf("TVK_RAZA2_sim_COM2.state"));
    EXPECT_EQ(o.problems,
              (std::vector<std::string>{"[COM4] VERSION=3.0G: \"major.minor\" in hexadecimal, e.g. 1.05"}));

    {
        auto board = sim::InstallSimulatedBoard(folder.Path());
        ASSERT_TRUE(board);
        EXPECT_EQ(board->Ports(), (std::vector<std::string>{"COM1", "COM2", "COM4"}));
        ASSERT_EQ(board->OpenSerial("COM2"), 1);
        EXPECT_EQ(board->WriteWord(0x16, 0x01, 321), LINK_STATUS_OK);  // RemainingCapacityAlarm, kept
        board->CloseSerial();
    }
    EXPECT_TRUE(std::filesystem::exists(folder.PathOf("TVK_RAZA2_sim_COM2.state")));
    EXPECT_FALSE(std::filesystem::exists(folder.PathOf(sim::kDefaultStateFile)));
    auto board = sim::InstallSimulatedBoard(folder.Path());
    ASSERT_TRUE(board);
    long value = 0;
    for (const char* port : {"COM1", "COM2"}) {
        ASSERT_EQ(board->OpenSerial(port), 1);
        ASSERT_EQ(board->ReadWord(0x16, 0x01, &value), LINK_STATUS_OK);
        EXPECT_EQ(value, std::string(port) == "COM2" ? 321 : 440) << port;
        board->CloseSerial();
    }
}

// 0x63 is the Sentry control word and the raw AD word of cell 4: the status is the answer only right after
// a guard word, so the calibration's AD dump still reads the AD word.
TEST(SimSharedCommands, SentryStatusOnlyRightAfterAGuardWord) {
    platform::ScopedVirtualClock clock;
    SimRig rig(PrynConfig(2, 7));
    const long ad = rig.Word(gauge::kSentryControlCmd);
    EXPECT_EQ(ad, 0x6A31);
    EXPECT_EQ(rig.WriteWord(gauge::kSentryControlCmd, gauge::kSentryDisableWord), LINK_STATUS_OK);
    EXPECT_EQ(rig.Word(gauge::kSentryControlCmd), 0);
    EXPECT_EQ(rig.Word(gauge::kSentryControlCmd), ad);
    EXPECT_EQ(rig.WriteWord(gauge::kSentryControlCmd, gauge::kSentryEnableWord), LINK_STATUS_OK);
    EXPECT_EQ(rig.Word(gauge::kSentryControlCmd), 1);
    EXPECT_EQ(rig.Word(gauge::kSentryControlCmd), ad);
    // A word the firmware does not take changes nothing.
    EXPECT_EQ(rig.WriteWord(gauge::kSentryControlCmd, 0x1234), kNack);
    EXPECT_EQ(rig.Word(gauge::kSentryControlCmd), ad);
}

// Each packet read answers the next packet; a read past the last one is not acknowledged. Before the
// selection, and after that read, the command is ManufacturerData as every logger reads it.
TEST(SimSharedCommands, BlackBoxNacksAReadPastTheLastPacket) {
    platform::ScopedVirtualClock clock;
    const std::vector<uint8_t> manufacturerData{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    for (const sim::GaugeConfig& config : {PrynConfig(2, 7), PrynConfig(1, 0)}) {
        SimRig rig(config);
        const size_t packets = rig.gauge->Feature<sim::CSimBlackBox>().Packets(sim::CSimBlackBox::Ram).size();
        uint32_t status = 0;
        for (int read = 0; read < 40; ++read) {
            EXPECT_EQ(rig.Block(gauge::kBbPacketCmd, &status), manufacturerData) << "read " << read;
            EXPECT_EQ(status, LINK_STATUS_OK);
        }
        ASSERT_EQ(rig.WriteWord(gauge::kBbSelectCmd, gauge::kBbSelectRam), LINK_STATUS_OK);
        for (size_t k = 0; k < packets; ++k) {
            EXPECT_EQ(rig.Block(gauge::kBbPacketCmd, &status).size(), 64u) << "packet " << k;
            EXPECT_EQ(status, LINK_STATUS_OK);
        }
        EXPECT_TRUE(rig.Block(gauge::kBbPacketCmd, &status).empty());
        EXPECT_EQ(status, kNack);
        EXPECT_EQ(rig.Block(gauge::kBbPacketCmd, &status), manufacturerData);
        // Selecting again starts over.
        ASSERT_EQ(rig.WriteWord(gauge::kBbSelectCmd, gauge::kBbSelectRam), LINK_STATUS_OK);
        EXPECT_EQ(rig.Block(gauge::kBbPacketCmd, &status).size(), 64u);
    }
}

}  // namespace
