/*
 * Checks the bytes each frame builder hands to an in-memory serial port, spelled out byte for
 * byte. Each frame read here starts with a length byte, then bytes 1 to 4, the packet type at
 * offset 5 and the command at offset 6. Any data bytes follow the command, and a checksum follows
 * the counted bytes, so a frame is its length byte plus one long. The fixture answers every write
 * the way a module would, which lets a builder that waits for its reply return SEND_OK. Sent()
 * reads only the last write, so each check must come straight after the send it describes.
 */
#include "link/builders.h"
#include "link/linkstate.h"
#include "link/transport.h"
#include "support/linkfixture.h"
#include "support/memoryserialport.h"

using namespace korvel;
using namespace korvel::test;

namespace {

// Each builder against an in-memory port that answers like a module: the frame the
// builder wrote is what went out on the port.
class BuildersTest : public LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        port = OpenMemoryPort();
        ASSERT_NE(port, nullptr);
        // A write under 7 bytes carries no command and gets no answer. A request gets a reply with
        // its byte 1 at offset 2 and its byte 3 at offset 3. Any other frame gets a 7-byte ACK
        // that names its command.
        port->onWrite = [this](const QByteArray& w) {
            if (w.size() < 7) return;
            // A request gets zero data bytes enough for every short reply; a log block
            // gets its start record and no records.
            if (static_cast<uint8_t>(w[5]) == PKT_GET) {
                const uint8_t cmd = uint8_t(w[6]);
                QByteArray reply = Bytes({0, 0, uint8_t(w[1]), uint8_t(w[3]), 0, PKT_REPLY, cmd});
                const bool log = cmd == CMD_SAMPLE_BLOCK || cmd == CMD_MINMAX_BLOCK;
                // A short reply gets 7 data bytes, 14 counted bytes in all. A log block gets 2
                // data bytes, so its length byte is 9.
                reply.append(QByteArray(log ? 2 : 7, 0));
                // A module answers with the block, group or log address it was asked for.
                if (uint8_t(w[0]) >= 8) reply[7] = w[7];
                if (log) reply[8] = w[8];
                // The length is written once the data are in place and counts every byte before
                // the checksum, which is then computed over those bytes.
                reply[0] = char(reply.size());
                reply.append(char(FrameChecksum(reinterpret_cast<const uint8_t*>(reply.constData()), reply.size())));
                port->Feed(reply);
            } else
                port->Feed(WithChecksum({7, 0, uint8_t(w[1]), uint8_t(w[3]), 0, PKT_ACK, uint8_t(w[6])}));
        };
    }
    // Empty when nothing was written yet, so a refused first send would compare against an empty
    // array.
    QByteArray Sent() const { return port->writes.isEmpty() ? QByteArray() : port->writes.last(); }
    MemorySerialPort* port = nullptr;
};

TEST_F(BuildersTest, ChannelClearRequestToLocalModule) {
    EXPECT_EQ(SendRequest(Held(), CMD_CHANNEL_CLEAR, 0, 0, 0), SEND_OK);
    EXPECT_EQ(Sent(), Bytes({0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0B, 0xED}));
}

TEST_F(BuildersTest, StopProcessesCommand) {
    // PacketId starts at 9, yet offset 4 of the frame is 0 and the send leaves PacketId at 0.
    linkState().PacketId = 9;
    EXPECT_EQ(SendCommand(Held(), CMD_STOP_PROCESSES, 0, 0, 0), SEND_OK);
    EXPECT_EQ(Sent(), Bytes({0x07, 0x00, 0x00, 0x00, 0x00, 0x01, 0x86, 0x71}));
    EXPECT_EQ(linkState().PacketId, 0);
}

TEST_F(BuildersTest, CommandsCarryTheirDataBytesAndStation) {
    // The three numbers after the command land at offsets 1, 2 and 3, and both data bytes follow
    // the command, giving length 9. The level command carries one data byte, length 8.
    EXPECT_EQ(SendCommandBytes(Held(), CMD_PTT_ON, 5, 0, 3, 120, 255), SEND_OK);
    EXPECT_EQ(Sent(), WithChecksum({9, 5, 0, 3, 0, PKT_SET, CMD_PTT_ON, 120, 255}));
    EXPECT_EQ(SendLevelCommand(Held(), 0, 0, 0, 200), SEND_OK);
    EXPECT_EQ(Sent(), WithChecksum({8, 0, 0, 0, 0, PKT_SET, CMD_SET_TX_LEVEL, 200}));
}

TEST_F(BuildersTest, RequestParameterZeroIsSentOnlyNegativeOmitsIt) {
    // A parameter of 0 still goes out as a data byte (length 8); only a negative one drops it
    // (length 7).
    EXPECT_EQ(SendRequestParam(Held(), CMD_MODULE_INFO, 0, 0, 0, 0), SEND_OK);
    EXPECT_EQ(Sent(), WithChecksum({8, 0, 0, 0, 0, PKT_GET, CMD_MODULE_INFO, 0}));
    EXPECT_EQ(SendRequestParam(Held(), CMD_MODULE_INFO, 0, 0, 0, -1), SEND_OK);
    EXPECT_EQ(Sent(), WithChecksum({7, 0, 0, 0, 0, PKT_GET, CMD_MODULE_INFO}));
    EXPECT_EQ(SendRequestByte(Held(), CMD_INPUT_STATUS, 12, 0, 3, 7), SEND_OK);
    EXPECT_EQ(Sent(), WithChecksum({8, 12, 0, 3, 0, PKT_GET, CMD_INPUT_STATUS, 7}));
}

TEST_F(BuildersTest, RequestWordGoesLowByteFirst) {
    // 300 is 0x012C, sent as 0x2C then 0x01; 32767 goes out as 0xFF, 0x7F.
    EXPECT_EQ(SendRequestWord(Held(), CMD_SAMPLE_BLOCK, 0, 0, 0, 300), SEND_OK);
    EXPECT_EQ(Sent(), WithChecksum({9, 0, 0, 0, 0, PKT_GET, CMD_SAMPLE_BLOCK, 0x2C, 0x01}));
    EXPECT_EQ(SendRequestWord(Held(), CMD_MINMAX_BLOCK, 0, 0, 0, 32767), SEND_OK);
    EXPECT_EQ(Sent(), WithChecksum({9, 0, 0, 0, 0, PKT_GET, CMD_MINMAX_BLOCK, 0xFF, 0x7F}));
}

TEST_F(BuildersTest, ACancelEndsEveryRequestOfItsJobAndNoneOfTheNext) {
    // The cancel stays on the hold through later requests. Only after the job's hold is dropped
    // does a fresh LinkHold send again.
    Held().Cancel();
    EXPECT_EQ(SendCommand(Held(), CMD_RESTART_PROCESSES, 0, 0, 0), SEND_CANCELLED);
    EXPECT_EQ(SendRequest(Held(), CMD_BUFFER_DUMP, 0, 0, 0), SEND_CANCELLED) << "no request clears it";
    jobHold.reset();
    const LinkHold next;
    EXPECT_EQ(SendRequest(next, CMD_BUFFER_DUMP, 0, 0, 0), SEND_OK);
}

TEST_F(BuildersTest, RawFleetSyncGoesToTheLocalModuleBetweenStxAndEtx) {
    // Station address and PacketId are nonzero, yet offsets 1 to 4 stay 0. The payload starts at
    // offset 9, with two bytes before it and one after, so the frame is payload + 11 bytes.
    linkState().StationAddress[0] = 4;  // the selected station does not matter
    linkState().StationAddress[2] = 3;
    linkState().PacketId = 7;
    EXPECT_EQ(SendFleetSyncRaw(Held(), QByteArray("A\xE9")), SEND_OK);
    EXPECT_EQ(Sent(), WithChecksum({12, 0, 0, 0, 0, PKT_SET, CMD_FLEETSYNC_RAW, 2, 2, 'A', 0xE9, 3}));

    const QByteArray longest(FLEETSYNC_RAW_MAX, 'x');
    EXPECT_EQ(SendFleetSyncRaw(Held(), longest), SEND_OK);
    // The length byte is the size less one, so FLEETSYNC_RAW_MAX + 10 must equal 255.
    ASSERT_EQ(Sent().size(), FLEETSYNC_RAW_MAX + 11);
    EXPECT_EQ(uint8_t(Sent()[0]), 255);
    EXPECT_EQ(Sent().mid(9, FLEETSYNC_RAW_MAX), longest);

    // One more does not fit the length byte: nothing goes out.
    const qsizetype writes = port->writes.size();
    // One more byte would need a length of 256, so the send is refused and the write count stays
    // where it was.
    EXPECT_EQ(SendFleetSyncRaw(Held(), longest + 'x'), SEND_REFUSED);
    EXPECT_EQ(port->writes.size(), writes);
}

} // namespace
