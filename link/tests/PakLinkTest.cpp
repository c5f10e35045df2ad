// The board library over several drivers: searches in driver order, routing by port name.
#include "link/PakLink.h"
#include "link/tests/LinkFixture.h"

namespace {

using ::testing::_;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;

// Builds a gmock action that appends the given name to the call's last argument, whatever the
// arity, so one helper serves both SearchPorts_4410(ports) and SearchPorts(key, ports).
auto Reports(std::string name) {
    return Invoke([name](auto&&... args) {
        std::get<sizeof...(args) - 1>(std::forward_as_tuple(args...)).push_back(name);
    });
}

// Two drivers, added first then second: first reports COM1 only from SearchPorts and opens only
// COM1 (other names get NiceMock's default 0); second reports COM2 from SearchPorts_4410, COM9
// from SearchPorts, and opens any name.
class PakLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ON_CALL(*first, SearchPorts(_, _)).WillByDefault(Reports("COM1"));
        ON_CALL(*second, SearchPorts_4410(_)).WillByDefault(Reports("COM2"));
        ON_CALL(*second, SearchPorts(_, _)).WillByDefault(Reports("COM9"));
        ON_CALL(*first, OpenSerial("COM1")).WillByDefault(Return(1));
        ON_CALL(*second, OpenSerial(_)).WillByDefault(Return(1));
        link.AddDriver(first);
        link.AddDriver(second);
    }
    std::shared_ptr<NiceMock<MockBoard>> first = std::make_shared<NiceMock<MockBoard>>();
    std::shared_ptr<NiceMock<MockBoard>> second = std::make_shared<NiceMock<MockBoard>>();
    CPakLink link;
};

// Only second answers SearchPorts_4410, giving COM2; SearchPorts then asks first (COM1) before
// second (COM9), and both searches append to the same list.
TEST_F(PakLinkTest, SearchesEveryDriverInOrder) {
    std::vector<std::string> ports;
    link.SearchPorts_4410(ports);
    link.SearchPorts("23E", ports);
    EXPECT_EQ(ports, (std::vector<std::string>{"COM2", "COM1", "COM9"}));
}

// COM9 was reported only by second, so the open goes straight to it and first is never tried;
// after CloseSerial a read fails as not open.
TEST_F(PakLinkTest, CallsGoToTheDriverOfTheOpenPort) {
    std::vector<std::string> ports;
    link.SearchPorts("23E", ports);
    EXPECT_CALL(*first, OpenSerial(_)).Times(0);
    EXPECT_CALL(*second, OpenSerial("COM9")).WillOnce(Return(1));
    EXPECT_CALL(*second, ReadWord(0x16, 0x09, _)).WillOnce(Return(LINK_STATUS_OK));
    EXPECT_CALL(*first, ReadWord(_, _, _)).Times(0);
    ASSERT_EQ(link.OpenSerial("COM9"), 1);
    long value;
    EXPECT_EQ(link.ReadWord(0x16, 0x09, &value), LINK_STATUS_OK);
    EXPECT_CALL(*second, CloseSerial());
    link.CloseSerial();
    EXPECT_EQ(link.ReadWord(0x16, 0x09, &value), LinkFailure(LINK_ERR_NOT_OPEN));
}

// No driver reported COM7, so the drivers are tried in order: first refuses with 0, second opens
// it and later calls naming COM7 go to second.
TEST_F(PakLinkTest, UnreportedNameOpensOnTheFirstDriverThatKnowsIt) {
    EXPECT_CALL(*first, OpenSerial("COM7")).WillOnce(Return(0));
    EXPECT_CALL(*second, OpenSerial("COM7")).WillOnce(Return(1));
    EXPECT_EQ(link.OpenSerial("COM7"), 1);
    EXPECT_CALL(*second, GetBoardVersion("COM7", _, _)).WillOnce(Return(1));
    char text[64];
    EXPECT_EQ(link.GetBoardVersion("COM7", text, sizeof text), 1);
}

TEST_F(PakLinkTest, NoDriverFindsNothingAndOpensNothing) {
    CPakLink empty;
    std::vector<std::string> ports;
    empty.SearchPorts_4410(ports);
    empty.SearchPorts("23E", ports);
    EXPECT_TRUE(ports.empty());
    EXPECT_EQ(empty.OpenSerial("COM1"), 0);
    uint8_t block[SMBUS_BLOCK_MAX];
    long count;
    EXPECT_TRUE(LinkFailed(empty.ReadBlock(0x16, 0x70, block, &count)));
    EXPECT_EQ(empty.OutPortB(block, 1), 0);
}

// COM1 opens on first, so clearing the drivers must close it there before the list empties.
TEST_F(PakLinkTest, ClearingTheDriversClosesTheOpenPort) {
    ASSERT_EQ(link.OpenSerial("COM1"), 1);
    EXPECT_CALL(*first, CloseSerial());
    link.ClearDrivers();
    EXPECT_EQ(link.DriverCount(), 0u);
}

}  // namespace
