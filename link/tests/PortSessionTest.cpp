// CPortSession against a mocked board: the lease and the port for every way out, sessions inside a held
// lease, a busy link told or skipped, and the typed transactions.
#include <thread>

#include "link/PortSession.h"
#include "link/tests/LinkFixture.h"

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;
using ::testing::StrEq;

class PortSession : public ::testing::Test {
  protected:
    void SetUp() override {
        ON_CALL(board, SearchPorts_4410(_)).WillByDefault(Invoke([](std::vector<std::string>& ports) {
            ports.push_back("COM3");
        }));
        ON_CALL(board, OpenSerial(_)).WillByDefault(Return(1));
        world.Build(board);
    }
    // Runs f on another thread and waits for it.
    template <class F>
    void OnOtherThread(F f) {
        std::thread t(std::move(f));
        t.join();
    }
    NiceMock<MockBoard> board;  // outlives the world, whose link may still close the port
    LinkWorld world;
};

// An operation that leaves at one of its steps: the port closes and the lease ends whichever it is.
TEST_F(PortSession, EveryWayOutClosesThePortAndEndsTheLease) {
    auto operation = [](int leaveAt) {
        CPortSession session;
        if (!session) return 0;
        for (int step = 0; step < 3; ++step)
            if (step == leaveAt || !session.ReadWord(0x16, 0x09)) return 0;
        return 1;
    };
    ON_CALL(board, ReadWord(_, _, _)).WillByDefault(Return(LINK_STATUS_OK));
    for (int leaveAt : {0, 1, 2, 3}) {
        SCOPED_TRACE(leaveAt);
        EXPECT_CALL(board, OpenSerial("COM3")).WillOnce(Return(1));
        EXPECT_CALL(board, CloseSerial()).Times(1);
        EXPECT_EQ(operation(leaveAt), leaveAt == 3 ? 1 : 0);
        ::testing::Mock::VerifyAndClearExpectations(&board);
        EXPECT_EQ(Serial.portOpen, 0);
        EXPECT_FALSE(Serial.Leased());
    }
    EXPECT_TRUE(world.ui.Texts().empty());
}

TEST_F(PortSession, OpenFailureKeepsNothingAndLeavesTheTextToTheCaller) {
    EXPECT_CALL(board, OpenSerial(_)).WillOnce(Return(0));
    EXPECT_CALL(board, CloseSerial()).Times(0);
    {
        CPortSession session;
        EXPECT_FALSE(session);
        EXPECT_TRUE(session.OpenFailed());
        EXPECT_FALSE(session.Busy());
        EXPECT_TRUE(Serial.Leased());
    }
    EXPECT_FALSE(Serial.Leased());
    EXPECT_EQ(world.ui.Texts(), (std::vector<std::string>{kPortOpenFailure}));
}

TEST_F(PortSession, CloseEndsThePortButKeepsTheLease) {
    EXPECT_CALL(board, CloseSerial()).Times(1);
    CPortSession session;
    session.Close();
    EXPECT_EQ(session.GetState(), CPortSession::State::Closed);
    EXPECT_EQ(Serial.portOpen, 0);
    EXPECT_TRUE(Serial.Leased());
    EXPECT_FALSE(session.ReadWord(0x16, 0x09));
    EXPECT_EQ(session.Status(), LinkFailure(LINK_ERR_NOT_OPEN));
}

// A helper of an operation opens its own session inside the operation's: it neither closes the port under
// the outer one nor ends its lease.
TEST_F(PortSession, InnerSessionWorksInsideTheHeldLease) {
    EXPECT_CALL(board, OpenSerial(_)).Times(1).WillOnce(Return(1));
    EXPECT_CALL(board, ReadWord(0x16, 0x0D, _))
        .WillOnce(DoAll(SetArgPointee<2>(0x55), Return(LINK_STATUS_OK)));
    {
        CPortSession outer;
        ASSERT_TRUE(outer);
        {
            EXPECT_CALL(board, CloseSerial()).Times(0);
            CPortSession inner(CPortSession::IfBusy::Quiet);
            ASSERT_TRUE(inner);
            EXPECT_EQ(inner.ReadWord(0x16, 0x0D), std::optional<uint16_t>(0x55));
        }
        ::testing::Mock::VerifyAndClearExpectations(&board);
        EXPECT_EQ(Serial.portOpen, 1);
        EXPECT_TRUE(Serial.Leased());
        EXPECT_CALL(board, CloseSerial()).Times(1);
    }
    EXPECT_FALSE(Serial.Leased());
    EXPECT_TRUE(world.ui.Texts().empty());
}

// The lease a view took and handed to its worker: the worker's session works inside it.
TEST_F(PortSession, WorkerSessionInsideAnAdoptedLease) {
    CLinkLease lease = Serial.TryLease();
    ASSERT_TRUE(lease);
    EXPECT_CALL(board, CloseSerial()).Times(1);
    OnOtherThread([lease = std::move(lease)]() mutable {
        lease.Adopt();
        CPortSession session;
        EXPECT_TRUE(session);
        EXPECT_EQ(Serial.portOpen, 1);
    });
    EXPECT_EQ(Serial.portOpen, 0);
    EXPECT_FALSE(Serial.Leased());
}

TEST_F(PortSession, BusyLinkIsToldToTheUserAndSkippedByATick) {
    CLinkLease holder = Serial.TryLease();
    ASSERT_TRUE(holder);
    EXPECT_CALL(board, OpenSerial(_)).Times(0);
    OnOtherThread([] {
        CPortSession quiet(CPortSession::IfBusy::Quiet);
        EXPECT_TRUE(quiet.Busy());
        EXPECT_FALSE(quiet);
    });
    EXPECT_TRUE(world.ui.Texts().empty());
    OnOtherThread([] {
        CPortSession told;
        EXPECT_TRUE(told.Busy());
    });
    EXPECT_EQ(world.ui.Texts(), (std::vector<std::string>{kLinkBusyMessage}));
    EXPECT_TRUE(Serial.Leased());
}

// A failed read gives no value and the failure's status word; a later read gives only its own bytes.
TEST_F(PortSession, TypedReadsGiveNothingStale) {
    CPortSession session;
    ASSERT_TRUE(session);
    const uint32_t nack = LinkFailure(LINK_ERR_NACK);
    EXPECT_CALL(board, ReadBlock(0x16, 0x20, _, _))
        .WillOnce(Invoke(AnswerBlock({'A', 'B', 'C', 'D'})))
        .WillOnce(Invoke(AnswerBlock({'Z', 'Z'}, nack)))
        .WillOnce(Invoke(AnswerBlock({})))
        .WillOnce(Invoke(AnswerBlock({'E'})));
    EXPECT_EQ(session.ReadBlock(0x16, 0x20), (std::vector<uint8_t>{'A', 'B', 'C', 'D'}));
    EXPECT_EQ(session.Status(), LINK_STATUS_OK);
    EXPECT_EQ(session.ReadBlock(0x16, 0x20), std::nullopt);
    EXPECT_EQ(session.Status(), nack);
    EXPECT_EQ(session.ReadBlock(0x16, 0x20), std::vector<uint8_t>{});
    EXPECT_EQ(session.ReadBlock(0x16, 0x20), std::vector<uint8_t>{'E'});

    EXPECT_CALL(board, ReadWord(0x16, 0x09, _))
        .WillOnce(DoAll(SetArgPointee<2>(0x1234), Return(LINK_STATUS_OK)))
        .WillOnce(DoAll(SetArgPointee<2>(0x5678), Return(LinkFailure(LINK_ERR_TIMEOUT))));
    EXPECT_EQ(session.ReadWord(0x16, 0x09), std::optional<uint16_t>(0x1234));
    EXPECT_EQ(session.ReadWord(0x16, 0x09), std::nullopt);
    EXPECT_EQ(session.Status(), LinkFailure(LINK_ERR_TIMEOUT));

    EXPECT_CALL(board, ReadByte(0x16, 0x31, _))
        .WillOnce(DoAll(SetArgPointee<2>(0xA5), Return(LINK_STATUS_OK)))
        .WillOnce(Return(nack));
    EXPECT_EQ(session.ReadByte(0x16, 0x31), std::optional<uint8_t>(0xA5));
    EXPECT_EQ(session.ReadByte(0x16, 0x31), std::nullopt);
}

TEST_F(PortSession, TypedWritesReachTheirBoardCalls) {
    CPortSession session;
    ASSERT_TRUE(session);
    const uint32_t nack = LinkFailure(LINK_ERR_NACK);
    EXPECT_CALL(board, WriteWord(0x16, 0x00, 0x0021)).WillOnce(Return(LINK_STATUS_OK));
    EXPECT_CALL(board, WriteByte(0x16, 0x3E, 0x7F)).WillOnce(Return(nack));
    EXPECT_CALL(board, SendByte(0x16, 0x02)).WillOnce(Return(LINK_STATUS_OK));
    EXPECT_CALL(board, WriteBlock(0x16, 0x44, StrEq("01A0"), 2)).WillOnce(Return(LINK_STATUS_OK));
    EXPECT_TRUE(session.WriteWord(0x16, 0x00, 0x0021));
    EXPECT_FALSE(session.WriteByte(0x16, 0x3E, 0x7F));
    EXPECT_EQ(session.Status(), nack);
    EXPECT_TRUE(session.SendByte(0x16, 0x02));
    const uint8_t bytes[] = {0x01, 0xA0};
    EXPECT_TRUE(session.WriteBlock(0x16, 0x44, bytes));
    EXPECT_EQ(session.Status(), LINK_STATUS_OK);
    // A block longer than SMBus allows is refused before the board.
    const std::vector<uint8_t> tooLong(SMBUS_BLOCK_MAX + 1, 0);
    EXPECT_FALSE(session.WriteBlock(0x16, 0x44, tooLong));
    EXPECT_EQ(session.Status(), LinkFailure(LINK_ERR_BAD_ARG));
}

}  // namespace
