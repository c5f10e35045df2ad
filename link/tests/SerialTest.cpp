// CSerial against a mocked board: discovery, port, transactions, clock, PEC capability, the lease.
#include <cstring>
#include <thread>

#include "link/tests/LinkFixture.h"

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::StrictMock;

// Returns an action that appends the given names to the mock call's last argument, the port list,
// whatever the call's arity, so one helper answers both SearchPorts_4410(ports) and
// SearchPorts(key, ports).
auto Found(std::vector<std::string> names) {
    return [names](auto&&... args) {
        // sizeof...(args) - 1 picks the last argument from a tuple of references, so the caller's
        // vector is changed in place.
        auto& ports = std::get<sizeof...(args) - 1>(std::forward_as_tuple(args...));
        ports.insert(ports.end(), names.begin(), names.end());
    };
}

// Copies the first portCount entries of the port list into strings for comparison.
std::vector<std::string> PortList() {
    std::vector<std::string> out;
    for (int i = 0; i < Serial.portCount; ++i) out.emplace_back(Serial.portList[i]);
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Discovery

struct SearchCase {
    const char* name;
    const char* ini;
    int aardvark;  // the legacy board option
    // The names each search returns: the 4410 search, the search with key 23E, and the search with
    // any other key.
    std::vector<std::string> by4410, by23E, byDevice;
    // The port list expected after building, in order.
    std::vector<std::string> list;
    std::vector<std::string> keys;  // SearchPorts keys, in order
    // True where building must not call SearchPorts_4410 at all.
    bool no4410Search;
    // The selected index expected after building; -1 where no listed port is selected.
    int currentRecord;
    bool noBoardMessage;
};

// Prints only the case name in failure messages.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class SerialSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SerialSearch, OrderOptionsAndLimits) {
    const SearchCase& c = GetParam();
    NiceMock<MockBoard> board;
    LinkWorld world;
    std::vector<std::string> keys;
    ON_CALL(board, SearchPorts_4410(_)).WillByDefault(Found(c.by4410));
    ON_CALL(board, SearchPorts(_, _))
        .WillByDefault(Invoke([&](const std::string& key, std::vector<std::string>& ports) {
            keys.push_back(key);
            const auto& names = key == "23E" ? c.by23E : c.byDevice;
            ports.insert(ports.end(), names.begin(), names.end());
        }));
    // Set before Build, since building runs the search.
    EXPECT_CALL(board, SearchPorts_4410(_)).Times(c.no4410Search ? 0 : 1);
    world.Build(board, {.ini = c.ini, .aardvark = c.aardvark});

    EXPECT_EQ(PortList(), c.list);
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(Serial.currentRecord, c.currentRecord);
    // The current port is the first listed one, or empty when the list is empty.
    EXPECT_STREQ(Serial.currentPort, c.list.empty() ? "" : c.list[0].c_str());
    EXPECT_EQ(world.ui.Shown(kNoBoardMessage), c.noBoardMessage);
    // Port records are checked only where a port is selected; each holds its port's name and an
    // unchecked version.
    for (int i = 0; i < Serial.portCount && c.currentRecord == 0; ++i) {
        EXPECT_STREQ(Serial.portInfo[i].name, Serial.portList[i]);
        EXPECT_EQ(Serial.portInfo[i].versionChecked, 0);
    }
    // Building leaves SealCmd unset.
    EXPECT_EQ(Serial.SealCmd, COMMON_CMD_UNSET);
}

// Example: Names("COM", 3) gives COM0, COM1 and COM2.
std::vector<std::string> Names(const char* prefix, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
    return out;
}

// The cases show that the legacy board option lists only COMxx and selects nothing, and a PORT
// entry lists that port without searching. Otherwise the 4410 search runs first, then key 23E,
// then the device key unless it is exactly 23E or a KBX-4410 or QPL device. Each search adds at
// most ten ports and the list holds at most sixteen; a port already listed or a name too long to
// store is skipped; an empty list shows the no-board message.
INSTANTIATE_TEST_SUITE_P(
    Cases, SerialSearch,
    ::testing::Values(
        SearchCase{"aardvark", "[COMMON]\nPORT=COM7\n", 1, {"COM3"}, {}, {}, {"COMxx"}, {}, true, -1, false},
        SearchCase{
            "port option", "[COMMON]\nPORT=COM7\n", 0, {"COM3"}, {"COM4"}, {}, {"COM7"}, {}, true, 0, false},
        SearchCase{"all searches",
                   "[COMMON]\nDEVICE=XYZ\n",
                   0,
                   {"COM3"},
                   {"COM5"},
                   {"COM9"},
                   {"COM3", "COM5", "COM9"},
                   {"23E", "XYZ"},
                   false,
                   0,
                   false},
        SearchCase{"device 23E not twice",
                   "[COMMON]\nDEVICE=23E\n",
                   0,
                   {},
                   {"COM5"},
                   {"COM9"},
                   {"COM5"},
                   {"23E"},
                   false,
                   0,
                   false},
        SearchCase{"device KBX-4410",
                   "[COMMON]\nDEVICE=KBX-4410\n",
                   0,
                   {"COM3"},
                   {},
                   {"COM9"},
                   {"COM3"},
                   {"23E"},
                   false,
                   0,
                   false},
        SearchCase{"device QPL",
                   "[COMMON]\nDEVICE=QPL9HM4412W51126KD\n",
                   0,
                   {"COM3"},
                   {},
                   {},
                   {"COM3"},
                   {"23E"},
                   false,
                   0,
                   false},
        SearchCase{"nothing", "", 0, {}, {}, {}, {}, {"23E"}, false, -1, true},
        SearchCase{"ten per search, sixteen in all",
                   "[COMMON]\nDEVICE=X\n",
                   0,
                   Names("COM", 12),
                   Names("COMB", 12),
                   {"COM99"},
                   [] {
                       // Ten from the 4410 search and six of the 23E search's twelve fill the
                       // sixteen places, leaving no room for COM99.
                       auto l = Names("COM", 10);
                       auto b = Names("COMB", 6);
                       l.insert(l.end(), b.begin(), b.end());
                       return l;
                   }(),
                   {"23E", "X"},
                   false,
                   0,
                   false},
        SearchCase{"a port found twice is listed once",
                   "[COMMON]\nDEVICE=23e\n",
                   0,
                   {"COM3"},
                   {"COM3", "COM4"},
                   {"COM4"},
                   {"COM3", "COM4"},
                   {"23E", "23e"},
                   false,
                   0,
                   false},
        SearchCase{"names too long to keep",
                   "",
                   0,
                   {"COM3", "/dev/i2c-10"},
                   {},
                   {},
                   {"COM3"},
                   {"23E"},
                   false,
                   0,
                   false}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// UpdateCOMPort searches even where building skipped the search for the legacy option and the PORT
// entry.
TEST(SerialDiscovery, UpdateComPortSearchesDespiteAardvarkAndPort) {
    NiceMock<MockBoard> board;
    LinkWorld world;
    ON_CALL(board, SearchPorts_4410(_)).WillByDefault(Found({"COM3"}));
    world.Build(board, {.ini = "[COMMON]\nPORT=COM7\n", .aardvark = 1});
    ASSERT_EQ(PortList(), std::vector<std::string>{"COMxx"});
    Serial.UpdateCOMPort();
    EXPECT_EQ(PortList(), std::vector<std::string>{"COM3"});
    EXPECT_STREQ(Serial.currentPort, "COM3");
    EXPECT_EQ(Serial.currentRecord, 0);

    // A new search that finds the current port again stays on it, wherever the port stands in the list.
    ON_CALL(board, SearchPorts_4410(_)).WillByDefault(Found({"COM1", "COM3"}));
    Serial.UpdateCOMPort();
    EXPECT_STREQ(Serial.currentPort, "COM3");
    // COM3 is now second in the list, so currentRecord follows it to 1.
    EXPECT_EQ(Serial.currentRecord, 1);

    // Return() makes the search add nothing.
    ON_CALL(board, SearchPorts_4410(_)).WillByDefault(Return());
    Serial.UpdateCOMPort();
    // An empty search empties the list, clears the current port and shows the no-board message
    // again.
    EXPECT_EQ(Serial.portCount, 0);
    EXPECT_STREQ(Serial.currentPort, "");
    EXPECT_EQ(Serial.currentRecord, -1);
    EXPECT_TRUE(world.ui.Shown(kNoBoardMessage));
}

// ---------------------------------------------------------------------------------------------------------
// Port and transactions

class SerialPort : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every test here finds COM3 and opens it with success unless an expectation says
        // otherwise.
        ON_CALL(board, SearchPorts_4410(_)).WillByDefault(Found({"COM3"}));
        ON_CALL(board, OpenSerial(_)).WillByDefault(Return(1));
        world.Build(board);
    }
    NiceMock<MockBoard> board;  // outlives the world, whose link may still close the port
    LinkWorld world;
};

TEST_F(SerialPort, OpenAndCloseAreHarmlessTwice) {
    EXPECT_CALL(board, OpenSerial("COM3")).WillOnce(Return(7));
    // OpenComPort passes on what the board's OpenSerial returned, here 7.
    EXPECT_EQ(Serial.OpenComPort(), 7);
    // A second open of an open port returns 1 without calling OpenSerial, whose expectation allows
    // one call.
    EXPECT_EQ(Serial.OpenComPort(), 1);
    EXPECT_EQ(Serial.portOpen, 1);
    EXPECT_CALL(board, CloseSerial()).Times(1);
    EXPECT_EQ(Serial.CloseComPort(), 1);
    // Closing a closed port also returns 1 and makes no board call, since CloseSerial is expected
    // exactly once.
    EXPECT_EQ(Serial.CloseComPort(), 1);
    EXPECT_EQ(Serial.portOpen, 0);
}

TEST_F(SerialPort, OpenFailureToldUnlessMailLibraryPresent) {
    EXPECT_CALL(board, OpenSerial(_)).WillRepeatedly(Return(0));
    EXPECT_EQ(Serial.OpenComPort(), 0);
    // A failed open shows the port failure text; with mailPresent set it shows nothing.
    EXPECT_EQ(world.ui.LastText(), kPortOpenFailure);
    world.ui.ClearRecord();
    Serial.settings.mailPresent = 1;
    EXPECT_EQ(Serial.OpenComPort(), 0);
    EXPECT_TRUE(world.ui.Texts().empty());
}

TEST_F(SerialPort, NullPointersAndUnknownKindsSendNothing) {
    // A strict mock fails the test on any board call not expected, so none of the refused calls
    // below may reach the board.
    StrictMock<MockBoard> strict;
    ON_CALL(strict, SearchPorts_4410(_)).WillByDefault(Found({"COM3"}));
    EXPECT_CALL(strict, SearchPorts_4410(_));
    EXPECT_CALL(strict, SearchPorts(_, _));
    EXPECT_CALL(strict, OpenSerial(_)).WillOnce(Return(1));
    EXPECT_CALL(strict, CloseSerial()).Times(::testing::AtMost(1));
    // Rebuilds the world on the strict board in place of the one SetUp built.
    world.Build(strict);
    ASSERT_TRUE(Serial.OpenComPort());
    long value = 0, length = 0, status = 0;
    uint8_t block[SMBUS_BLOCK_MAX];
    // Null value or status pointers, a missing length for a block read, an unknown kind and a byte
    // buffer for a word read all return false.
    EXPECT_FALSE(Serial.ReadCom(READ_WORD, 0x16, 0x09, static_cast<long*>(nullptr), &length, &status));
    EXPECT_FALSE(Serial.ReadCom(READ_WORD, 0x16, 0x09, &value, &length, nullptr));
    EXPECT_FALSE(Serial.ReadCom(READ_BLOCK, 0x16, 0x21, block, nullptr, &status));
    EXPECT_FALSE(Serial.ReadCom(static_cast<READ_CTRL>(5), 0x16, 0x09, &value, &length, &status));
    EXPECT_FALSE(
        Serial.ReadCom(READ_WORD, 0x16, 0x09, block, &length, &status));  // a byte buffer takes no word
    EXPECT_FALSE(Serial.WriteCom(WRITE_WORD, 0x16, 0x09, static_cast<long*>(nullptr), 0, &status));
    EXPECT_FALSE(Serial.WriteCom(WRITE_WORD, 0x16, 0x09, &value, 0, nullptr));
    EXPECT_FALSE(Serial.WriteCom(static_cast<WRITE_CTRL>(6), 0x16, 0x09, &value, 0, &status));
    EXPECT_FALSE(Serial.WriteCom(WRITE_BLOCK, 0x16, 0x09, static_cast<const char*>(nullptr), 2, &status));
    // Block text that is not two hexadecimal digits per byte.
    EXPECT_FALSE(Serial.WriteCom(WRITE_BLOCK, 0x16, 0x09, "01G0", 2, &status));
    // A bad hex digit sets the status to the bad-argument failure code.
    EXPECT_EQ(status, long(LinkFailure(LINK_ERR_BAD_ARG)));
    // Three characters for two bytes, empty text for one byte, a count above SMBUS_BLOCK_MAX and a
    // negative count are refused the same way.
    EXPECT_FALSE(Serial.WriteCom(WRITE_BLOCK, 0x16, 0x09, "01A", 2, &status));
    EXPECT_FALSE(Serial.WriteCom(WRITE_BLOCK, 0x16, 0x09, "", 1, &status));
    EXPECT_FALSE(Serial.WriteCom(WRITE_BLOCK, 0x16, 0x09, "00", SMBUS_BLOCK_MAX + 1, &status));
    EXPECT_FALSE(Serial.WriteCom(WRITE_BLOCK, 0x16, 0x09, "00", -1, &status));
    world.Destroy();  // before the strict board goes
}

TEST_F(SerialPort, BlockWriteSendsUpperCaseTextAndByteCount) {
    ASSERT_TRUE(Serial.OpenComPort());
    std::vector<std::string> sent;
    // Three block writes of two bytes each to address 0x16, command 0x44.
    EXPECT_CALL(board, WriteBlock(0x16, 0x44, _, 2))
        .Times(3)
        .WillRepeatedly(Invoke([&](long, long, const char* text, long) {
            sent.emplace_back(text);
            return LINK_STATUS_OK;
        }));
    long status = -1;
    const uint8_t bytes[] = {0x01, 0xA0};
    // The byte form is sent as upper-case hex text: 0x01 and 0xA0 become 01A0.
    EXPECT_TRUE(Serial.WriteBlockBytes(0x16, 0x44, bytes, 2, &status));
    // Lower-case text is raised to upper case before it is sent.
    EXPECT_TRUE(Serial.WriteCom(WRITE_BLOCK, 0x16, 0x44, "01a0", 2, &status));
    EXPECT_TRUE(Serial.WriteCom(WRITE_BLOCK, 0x16, 0x44, "01A0FF", 2, &status));  // only length bytes go
    EXPECT_EQ(sent, (std::vector<std::string>{"01A0", "01A0", "01A0"}));
    EXPECT_EQ(status, 0);
}

TEST_F(SerialPort, ValueKindsReachTheirBoardCalls) {
    ASSERT_TRUE(Serial.OpenComPort());
    long value = 0x1234, status = -1;
    // The quick command serves both WRITE_QUICK_COMMAND and READ_QUICK_COMMAND, hence two calls.
    EXPECT_CALL(board, QuickCommand(0x16)).Times(2).WillRepeatedly(Return(LINK_STATUS_OK));
    EXPECT_CALL(board, SendByte(0x16, 0x1234)).WillOnce(Return(LINK_STATUS_OK));
    EXPECT_CALL(board, WriteByte(0x16, 0x09, 0x1234)).WillOnce(Return(LINK_STATUS_OK));
    EXPECT_CALL(board, WriteWord(0x16, 0x09, 0x1234)).WillOnce(Return(LinkFailure(LINK_ERR_NACK)));
    // The value returned has no failure bit set, so the call succeeds and the status carries that
    // value.
    EXPECT_CALL(board, ProcessCall(0x16, 0x09, 0x1234)).WillOnce(Return(0x00000042));
    EXPECT_TRUE(Serial.WriteCom(WRITE_QUICK_COMMAND, 0x16, 0x09, &value, 0, &status));
    EXPECT_TRUE(Serial.WriteCom(WRITE_SEND_BYTE, 0x16, 0x09, &value, 0, &status));
    EXPECT_TRUE(Serial.WriteCom(WRITE_BYTE, 0x16, 0x09, &value, 0, &status));
    // The NACK failure makes WriteCom return false and is passed on in status.
    EXPECT_FALSE(Serial.WriteCom(WRITE_WORD, 0x16, 0x09, &value, 0, &status));
    EXPECT_EQ(status, long(LinkFailure(LINK_ERR_NACK)));
    EXPECT_TRUE(Serial.WriteCom(WRITE_PROCESS_CALL, 0x16, 0x09, &value, 0, &status));
    EXPECT_EQ(status, 0x42);  // only the failure bit decides

    // give builds an action that stores v through the last argument, the value pointer, and
    // returns st as the board status.
    auto give = [](long v, uint32_t st) {
        return [v, st](auto&&... args) {
            *std::get<sizeof...(args) - 1>(std::forward_as_tuple(args...)) = v;
            return st;
        };
    };
    EXPECT_CALL(board, ReceiveByte(0x16, _)).WillOnce(Invoke(give(0x5A, LINK_STATUS_OK)));
    EXPECT_CALL(board, ReadByte(0x16, 0x0D, _)).WillOnce(Invoke(give(0x33, LINK_STATUS_OK)));
    EXPECT_CALL(board, ReadWord(0x16, 0x09, _)).WillOnce(Invoke(give(0x99, LinkFailure(LINK_ERR_TIMEOUT))));
    long length = 0;
    EXPECT_TRUE(Serial.ReadCom(READ_QUICK_COMMAND, 0x16, 0, &value, &length, &status));
    EXPECT_TRUE(Serial.ReadCom(READ_RECEIVE_BYTE, 0x16, 0, &value, &length, &status));
    EXPECT_EQ(value, 0x5A);
    EXPECT_TRUE(Serial.ReadCom(READ_BYTE, 0x16, 0x0D, &value, &length, &status));
    EXPECT_EQ(value, 0x33);
    // The board stores 0x99 but reports a timeout, so ReadCom returns false.
    EXPECT_FALSE(Serial.ReadCom(READ_WORD, 0x16, 0x09, &value, nullptr, &status));
}

TEST_F(SerialPort, ShortAndFailedBlocksLeaveNoStaleBytes) {
    ASSERT_TRUE(Serial.OpenComPort());
    uint8_t block[SMBUS_BLOCK_MAX];
    long length = -1, status = -1;
    // Filled with 0xEE so any byte the read leaves alone would show.
    std::memset(block, 0xEE, sizeof block);
    EXPECT_CALL(board, ReadBlock(0x16, 0x21, _, _))
        .WillOnce(Invoke(AnswerBlock({'G', 'L', 'X'})))
        .WillOnce(Invoke(AnswerBlock({1, 2}, LinkFailure(LINK_ERR_SHORT))));
    EXPECT_TRUE(Serial.ReadCom(READ_BLOCK, 0x16, 0x21, block, &length, &status));
    // A three-byte answer sets length 3 and zeroes the rest of the buffer.
    EXPECT_EQ(length, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 3), "GLX");
    for (int i = 3; i < SMBUS_BLOCK_MAX; ++i) ASSERT_EQ(block[i], 0) << i;
    std::memset(block, 0xEE, sizeof block);
    // A short, failed read reports length 0 and clears the whole buffer, even the two bytes the
    // board sent.
    EXPECT_FALSE(Serial.ReadCom(READ_BLOCK, 0x16, 0x21, block, &length, &status));
    EXPECT_EQ(length, 0);
    for (int i = 0; i < SMBUS_BLOCK_MAX; ++i) ASSERT_EQ(block[i], 0) << i;
}

TEST_F(SerialPort, TransactionsOnAClosedPortFail) {
    // With the port closed no board read happens and the status is the not-open failure.
    EXPECT_CALL(board, ReadWord(_, _, _)).Times(0);
    long value, status;
    EXPECT_FALSE(Serial.ReadCom(READ_WORD, 0x16, 0x09, &value, nullptr, &status));
    EXPECT_EQ(status, long(LinkFailure(LINK_ERR_NOT_OPEN)));
}

TEST_F(SerialPort, ClockOnAClosedPortOpensAndClosesIt) {
    // The six-byte frame OutPortB must receive for CLOCK_100KHZ.
    const std::vector<uint8_t> expected = {0x02, 'S', 'P', '0', '5', 0x03};
    ::testing::InSequence seq;
    EXPECT_CALL(board, OpenSerial("COM3")).WillOnce(Return(1));
    EXPECT_CALL(board, OutPortB(_, 6)).WillOnce(Invoke([&](const uint8_t* bytes, int n) {
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + n), expected);
        return 1;
    }));
    EXPECT_CALL(board, CloseSerial());
    // With the port closed the clock change opens it, sends the frame and closes it again, in the
    // order InSequence enforces.
    EXPECT_TRUE(Serial.ChangeI2cClock(CLOCK_100KHZ));
    EXPECT_EQ(Serial.portOpen, 0);

    EXPECT_CALL(board, OpenSerial("COM3")).WillOnce(Return(1));
    // CLOCK_BOARD_DEFAULT goes through SetClock rather than a frame sent with OutPortB.
    EXPECT_CALL(board, SetClock()).WillOnce(Return(LINK_STATUS_OK));
    ASSERT_TRUE(Serial.OpenComPort());
    EXPECT_TRUE(Serial.ChangeI2cClock(CLOCK_BOARD_DEFAULT));  // open port: stays open
    EXPECT_EQ(Serial.portOpen, 1);
    // An unknown setting returns true and makes no board call.
    EXPECT_TRUE(Serial.ChangeI2cClock(static_cast<CLOCK_CONFIG>(2)));  // nothing
    EXPECT_CALL(board, CloseSerial());
    Serial.CloseComPort();
}

TEST_F(SerialPort, ClockWithAPortThatDoesNotOpen) {
    EXPECT_CALL(board, OpenSerial(_)).WillOnce(Return(0));
    EXPECT_CALL(board, OutPortB(_, _)).Times(0);
    // If the port cannot open, no frame is sent, false is returned and the port failure text is
    // shown.
    EXPECT_FALSE(Serial.ChangeI2cClock(CLOCK_100KHZ));
    EXPECT_EQ(world.ui.LastText(), kPortOpenFailure);
}

// The switch says whether it took effect: not with the port closed, nor when the board refuses it.
TEST_F(SerialPort, PecSwitchGoesToTheOpenPort) {
    // With the port closed nothing is sent.
    EXPECT_FALSE(Serial.PecControl(0));
    ASSERT_TRUE(Serial.OpenComPort());
    EXPECT_CALL(board, SetPECEnable('1')).WillOnce(Return(true));
    EXPECT_CALL(board, SetPECEnable('0'))
        .WillOnce(Return(true))
        .WillOnce(Return(true))
        .WillOnce(Return(false));
    // 1 sends '1' while 0 and 2 both send '0'; the board's false reply on the last call makes
    // PecControl return false.
    EXPECT_TRUE(Serial.PecControl(1));
    EXPECT_TRUE(Serial.PecControl(0));
    EXPECT_TRUE(Serial.PecControl(2));
    EXPECT_FALSE(Serial.PecControl(0));
}

// ---------------------------------------------------------------------------------------------------------
// PEC capability

TEST(PecVersionText, Thresholds) {
    // Per the cases, KBX-4410 texts need V2.62 or later and QPL texts Ver0.15 or later, each
    // followed by a blank; any other or empty text means no PEC.
    struct Case {
        const char* text;
        int pec;
    } cases[] = {
        {"KBX-4410 V2.62 2019/01/01", 1},
        {"KBX-4410 V2.61 2019/01/01", 0},
        {"KBX-4410 V3.00 ", 1},
        {"KBX-4410 V2.70", 0},          // no blank after it: counts as 1.0
        {"KBX-4410 no version", 0},     // no 'V' from position 9: 1.0
        {"V9.99 KBX-4410 V2.00 x", 0},  // a 'V' before position 9 does not count
        {"QPL9HM4412W5112xKx Ver0.15 ", 1},
        {"QPL9HM4412W5112xKx Ver0.14 ", 0},
        {"QPL9HM4412W5112xKx Ver0.20", 0},  // counts as 0.01
        {"QPL9HM4412W5112xKx", 0},
        {"Simulated board V9.99 ", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(JudgePecVersionText(c.text), c.pec) << c.text;
}

class SerialPec : public SerialPort {
  protected:
    // Makes each GetBoardVersion call on COM3 write text into the caller's buffer, cut to its
    // size, and return result, 1 meaning success.
    void Version(const char* text, int result = 1) {
        ON_CALL(board, GetBoardVersion("COM3", _, _))
            .WillByDefault(Invoke([=](const std::string&, char* out, int size) {
                std::snprintf(out, size_t(size), "%s", text);
                return result;
            }));
    }
};

TEST_F(SerialPec, JudgeReadsTheVersionOnlyWithThePortClosed) {
    Version("KBX-4410 V2.62 x");
    // With the port closed the version is read and the first record marked as checked and
    // supporting PEC.
    Serial.JudgePECCommSupport();
    EXPECT_EQ(Serial.portInfo[0].versionChecked, 1);
    EXPECT_EQ(Serial.portInfo[0].pecSupported, 1);

    ASSERT_TRUE(Serial.OpenComPort());
    EXPECT_CALL(board, GetBoardVersion(_, _, _)).Times(0);
    // With the port open no version is read and both flags of the record are cleared.
    Serial.JudgePECCommSupport();
    EXPECT_EQ(Serial.portInfo[0].versionChecked, 0);
    EXPECT_EQ(Serial.portInfo[0].pecSupported, 0);
    char text[64];
    // GetCommVer refuses while the port is open.
    EXPECT_FALSE(Serial.GetCommVer("COM3", text, sizeof text));
}

TEST_F(SerialPec, JudgeWithAFailedRead) {
    Version("KBX-4410 V2.62 x", 0);
    // A failed read leaves the record unchecked and without PEC, even though its text would
    // qualify.
    Serial.JudgePECCommSupport();
    EXPECT_EQ(Serial.portInfo[0].versionChecked, 0);
    EXPECT_EQ(Serial.portInfo[0].pecSupported, 0);
}

TEST_F(SerialPec, CapabilityCheckReadsOnceAndTellsWhenUnsupported) {
    Version("KBX-4410 V2.61 x");
    int progress = 0;
    // The result is kept after the first read, so the second check makes no board call.
    EXPECT_CALL(board, GetBoardVersion("COM3", _, _)).Times(1);
    EXPECT_FALSE(Serial.CheckPecCapability([&] { ++progress; }));
    EXPECT_FALSE(Serial.CheckPecCapability([&] { ++progress; }));
    // The progress callback runs only for the check that reads the board.
    EXPECT_EQ(progress, 1);
    // The no-PEC message is shown on every failing check.
    EXPECT_EQ(world.ui.Texts(), (std::vector<std::string>{kNoPecMessage, kNoPecMessage}));
}

TEST_F(SerialPec, CapabilityCheckPassesForASupportingBoard) {
    Version("QPL9HM4412W5112xKx Ver0.15 ");
    EXPECT_TRUE(Serial.CheckPecCapability());
    EXPECT_TRUE(world.ui.Texts().empty());
}

TEST_F(SerialPec, PortWithoutRecordHasNoPec) {
    std::snprintf(Serial.currentPort, sizeof Serial.currentPort, "COM12");  // typed in the port dialog
    // A current port missing from the list has no record to read into, so no version is read and
    // the check fails with the no-PEC message.
    EXPECT_CALL(board, GetBoardVersion(_, _, _)).Times(0);
    EXPECT_FALSE(Serial.CheckPecCapability());
    EXPECT_TRUE(world.ui.Shown(kNoPecMessage));
}

// ---------------------------------------------------------------------------------------------------------
// The lease

class SerialLease : public SerialPort {
  protected:
    // Runs f on another thread and waits for it.
    template <class F>
    void OnOtherThread(F f) {
        // Joining before returning keeps the thread's expectations inside the running test.
        std::thread t(std::move(f));
        t.join();
    }
};

TEST_F(SerialLease, OtherThreadsCannotDisturbTheHolder) {
    // The returned lease converts to true when this thread now holds the link.
    CLinkLease lease = Serial.TryLease();
    ASSERT_TRUE(lease);
    ASSERT_TRUE(Serial.OpenComPort());
    EXPECT_CALL(board, ReadWord(_, _, _)).Times(0);
    EXPECT_CALL(board, CloseSerial()).Times(0);
    EXPECT_CALL(board, SetPECEnable(_)).Times(0);
    // On the other thread each call is refused with no board call: CloseComPort returns 1 but
    // leaves the port open, OpenComPort returns 0, the others return false, and the read reports
    // busy.
    OnOtherThread([] {
        EXPECT_FALSE(Serial.TryLease());
        long value, status;
        EXPECT_FALSE(Serial.ReadCom(READ_WORD, 0x16, 0x09, &value, nullptr, &status));
        EXPECT_EQ(status, long(LinkFailure(LINK_ERR_BUSY)));
        EXPECT_EQ(Serial.CloseComPort(), 1);
        EXPECT_EQ(Serial.OpenComPort(), 0);
        EXPECT_FALSE(Serial.PecControl(1));
        EXPECT_FALSE(Serial.ChangeI2cClock(CLOCK_100KHZ));
    });
    EXPECT_EQ(Serial.portOpen, 1);
    EXPECT_TRUE(world.ui.Texts().empty());  // a refused non-holder is not a port failure
    ::testing::Mock::VerifyAndClearExpectations(&board);

    // CloseSerial is expected once: ending the last lease closes the port.
    EXPECT_CALL(board, CloseSerial()).Times(1);
    lease.Release();  // the holder left the port open
    EXPECT_EQ(Serial.portOpen, 0);
    EXPECT_FALSE(Serial.Leased());
}

TEST_F(SerialLease, InnerLeaseOfTheHolderAndNoLeaseDuringALegacyBracket) {
    {
        CLinkLease outer = Serial.TryLease();
        ASSERT_TRUE(outer);
        // The holder may lease again; releasing this inner lease leaves the link held until the
        // outer one ends at the close of the scope.
        CLinkLease inner = Serial.TryLease();
        EXPECT_TRUE(inner);
        inner.Release();
        EXPECT_TRUE(Serial.Leased());
    }
    EXPECT_FALSE(Serial.Leased());
    // A caller without a lease is between its open and its close.
    ASSERT_TRUE(Serial.OpenComPort());
    OnOtherThread([] { EXPECT_FALSE(Serial.TryLease()); });
    Serial.CloseComPort();
    OnOtherThread([] { EXPECT_TRUE(Serial.TryLease()); });
}

TEST_F(SerialLease, HandedToAWorkerThread) {
    CLinkLease lease = Serial.TryLease();
    ASSERT_TRUE(lease);
    EXPECT_CALL(board, ReadWord(0x16, 0x09, _)).WillOnce(Return(LINK_STATUS_OK));
    // The lease moves into the worker, and Adopt ties it to that thread so the worker's open and
    // read go through.
    OnOtherThread([lease = std::move(lease)]() mutable {
        lease.Adopt();
        long value, status;
        EXPECT_TRUE(Serial.OpenComPort());
        EXPECT_TRUE(Serial.ReadCom(READ_WORD, 0x16, 0x09, &value, nullptr, &status));
    });  // the worker's lease ended with it and closed the port
    EXPECT_EQ(Serial.portOpen, 0);
    EXPECT_FALSE(Serial.Leased());
}

// A logger tick that a box's event loop runs on the holder's own thread: it must be skipped, not join the
// operation (and close the port under it). Without a lease the box changes nothing.
TEST_F(SerialLease, ATickInsideTheHoldersOwnBoxGetsNoLink) {
    struct Tick {
        bool leased = false;
        long status = 0;
    } tick;
    // TickingUi runs this tick while the box is shown, on the same thread as the box.
    TickingUi ui(world.ui, [&] {
        CLinkLease lease = Serial.TryLease();
        tick.leased = bool(lease);
        long value;
        Serial.ReadCom(READ_WORD, 0x16, 0x09, &value, nullptr, &tick.status);
        Serial.CloseComPort();
    });
    auto box = [] {
        // The box runs under a CLinkBoxScope; a tick inside it on the holder's thread gets no
        // lease, as checked below.
        CLinkBoxScope scope;
        platform::Message("Go on?");
    };

    CLinkLease lease = Serial.TryLease();
    ASSERT_TRUE(Serial.OpenComPort());
    EXPECT_CALL(board, ReadWord(_, _, _)).Times(0);
    EXPECT_CALL(board, CloseSerial()).Times(0);
    // Inside the box the tick is refused: no lease, a busy status, and its close leaves the port
    // open.
    box();
    EXPECT_FALSE(tick.leased);
    EXPECT_EQ(tick.status, long(LinkFailure(LINK_ERR_BUSY)));
    EXPECT_EQ(Serial.portOpen, 1);
    ::testing::Mock::VerifyAndClearExpectations(&board);

    // After the box the holder goes on as before.
    EXPECT_TRUE(Serial.TryLease());
    long value, status;
    EXPECT_CALL(board, ReadWord(0x16, 0x09, _)).WillOnce(Return(LINK_STATUS_OK));
    EXPECT_TRUE(Serial.ReadCom(READ_WORD, 0x16, 0x09, &value, nullptr, &status));
    lease.Release();

    box();  // nobody holds the link: the tick is an operation of its own
    EXPECT_TRUE(tick.leased);
    // The tick leased the link itself but found the port closed, so its read reports not-open.
    EXPECT_EQ(tick.status, long(LinkFailure(LINK_ERR_NOT_OPEN)));
    EXPECT_FALSE(Serial.Leased());
}

TEST_F(SerialLease, UserOperationIsToldWhenTheLinkIsBusy) {
    CLinkLease lease = Serial.TryLease();
    OnOtherThread([] {
        // TryLeaseOrTell shows the busy message when it fails, and the refused UpdateCOMPort shows
        // it too, hence two messages.
        EXPECT_FALSE(Serial.TryLeaseOrTell());
        Serial.UpdateCOMPort();  // refused as well
    });
    EXPECT_EQ(world.ui.Texts(), (std::vector<std::string>{kLinkBusyMessage, kLinkBusyMessage}));
    // The refused update leaves the one-port list as it was.
    EXPECT_EQ(Serial.portCount, 1);
}

}  // namespace
