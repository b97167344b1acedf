/*
 * Reads a simulated module's whole configuration over TCP block by block, writes it back the same
 * way, and checks that the simulator's stored blocks are unchanged. It also covers which events
 * are owed an acknowledgement and how a refused block is reported. The order is fixed:
 * ReadStation's module-info requests fill target(). StationBlocks derives the block list from
 * target(), so it is only right after that read. ExpectRoundTrip snapshots the simulator's blocks
 * between the read and the write, and clears its received frames so that only the writes are
 * counted.
 */
#include "model/blocks.h"
#include "model/model.h"
#include "model/target.h"
#include "link/builders.h"
#include "control/rxdispatch.h"
#include "support/simfixture.h"
#include "link/transport.h"
#include "control/configblocks.h"
#include "link/transaction.h"

using namespace korvel;
using namespace korvel::test;

namespace {

// A whole configuration read from the simulated module over TCP and written back,
// block by block: the module must end up with exactly what it had.
class SimRoundTripTest : public SimLinkFixture {
protected:
    void SetUp() override {
        SimLinkFixture::SetUp();
        // The reply time-out is set before ConnectOverTcp, so the connection is made with it.
        SetConnectionReplyTimeout(20);
        ConnectOverTcp();
    }

    struct Block {
        int code;
        int index;
    };
    // The blocks of this station: every group that exists on the target.
    QList<Block> StationBlocks() const {
        const TargetState& t = target();
        QList<Block> blocks{{CMD_CFG_SYSTEM, 0}};
        // A Pellar device has only group 0 of its own; for it, extra groups come from expansion
        // boards below. Otherwise groups run 0 to ChildCount, so seven children give eight input
        // blocks.
        const int last = t.PellarDevice ? 0 : t.ChildCount;
        for (int g = 0; g <= last; ++g) blocks.append({CMD_CFG_INPUTS, g});
        // Input boards 1 to 4 use mask bits 4 to 7, and analog boards use bits 0 to 3. With mask
        // 0x21, bit 5 adds input board 2 and bit 0 adds analog board 1, giving 13 blocks; 0xFF
        // gives 19.
        for (int b = 1; t.PellarDevice && b <= 4; ++b)
            if (t.ExpansionBoardMask & (1 << (b + 3))) blocks.append({CMD_CFG_INPUTS, b});
        for (int g = 0; g <= last; ++g) blocks.append({CMD_CFG_ANALOGS, g});
        for (int b = 1; t.PellarDevice && b <= 4; ++b)
            if (t.ExpansionBoardMask & (1 << (b - 1))) blocks.append({CMD_CFG_ANALOGS, b});
        for (int g = 0; g <= last; ++g) blocks.append({CMD_CFG_OUTPUTS, g});
        blocks.append({CMD_CFG_TEMPS, 0});
        // Five FleetSync blocks, indexes 0 to 4, follow the temperatures block. A Korvel without
        // children therefore has 11 blocks in all.
        for (int i = 0; i <= 4; ++i) blocks.append({CMD_CFG_FLEETSYNC, i});
        blocks.append({CMD_CFG_NMEA, 5});
        return blocks;
    }

    void ReadStation() {
        // Module info is requested first because the firmware version and device fields it sets
        // decide the rest. When the low four bits of the version are all set, the device type is
        // fetched and module info is read again.
        ASSERT_EQ(SendRequestParam(Held(), CMD_MODULE_INFO, 0, 0, 0, 2), SEND_OK);
        if ((target().TargetFirmwareVersion & 15) == 15) {
            ASSERT_EQ(SendRequest(Held(), CMD_DEVICE_TYPE, 0, 0, 0), SEND_OK);
            ASSERT_EQ(SendRequestParam(Held(), CMD_MODULE_INFO, 0, 0, 0, 2), SEND_OK);
        }
        // The model is reset to defaults before the blocks are read into it.
        SetDefaultConfiguration();
        for (const Block& b : StationBlocks())
            ASSERT_EQ(SendRequestByte(Held(), b.code, 0, 0, 0, b.index), SEND_OK) << b.code << "/" << b.index;
    }

    void WriteStation() {
        for (const Block& b : StationBlocks()) {
            // The NMEA block is written with SendNmeaConfig, which takes no index. Every other
            // block goes through SendConfigBlock with its code and index.
            const int16_t r = b.code == CMD_CFG_NMEA ? SendNmeaConfig(Held(), 0, 0, 0) : SendConfigBlock(Held(), b.code, 0, 0, 0, b.index);
            ASSERT_EQ(r, SEND_OK) << b.code << "/" << b.index;
        }
    }

    void ExpectRoundTrip() {
        ReadStation();
        const auto before = sim.Blocks();
        // The received log is cleared so that BlockWrites counts only what WriteStation sends. The
        // count must equal the block list's length: one write per block, none repeated.
        sim.ClearReceived();
        WriteStation();
        EXPECT_EQ(sim.BlockWrites().size(), StationBlocks().size());
        // Only blocks present before the write are compared, so a block the simulator gained
        // during the write is not checked here.
        for (auto it = before.begin(); it != before.end(); ++it)
            EXPECT_EQ(sim.Blocks().value(it.key()), it.value())
                << "block " << it.key().first << "/" << it.key().second << " changed";
        EXPECT_TRUE(prompts.Shown().isEmpty());
    }
};

TEST_F(SimRoundTripTest, KorvelWithoutChildren) {
    sim.SetKorvel(0);
    ExpectRoundTrip();
    EXPECT_EQ(target().ChildCount, 0);
    // One write of input group 0 and none of group 1 shows that ChildCount 0 limits the groups to
    // 0.
    EXPECT_EQ(sim.BlockWrites().count({CMD_CFG_INPUTS, 0}), 1);
    EXPECT_FALSE(sim.BlockWrites().contains({CMD_CFG_INPUTS, 1}));
}

TEST_F(SimRoundTripTest, KorvelWithSevenChildren) {
    sim.SetKorvel(7);
    ExpectRoundTrip();
    EXPECT_EQ(target().ChildCount, 7);
    EXPECT_TRUE(sim.BlockWrites().contains({CMD_CFG_ANALOGS, 7}));
}

TEST_F(SimRoundTripTest, PellarWithExpansionBoards) {
    for (int mask : {0x21, 0xFF}) {
        sim.SetPellar(mask);
        // The flag is cleared before each pass, so the check after the read proves the read set it
        // again.
        target().PellarDevice = false;
        ExpectRoundTrip();
        EXPECT_TRUE(target().PellarDevice);
        EXPECT_EQ(target().ExpansionBoardMask, mask);
    }
}

TEST_F(SimRoundTripTest, ReadFillsTheModelWithTheModulesValues) {
    sim.SetKorvel(2);
    ReadStation();
    const QByteArray system = sim.BlockData(CMD_CFG_SYSTEM, 0);
    // The first byte of the system block is skipped: block bytes 1 to 61 land in SystemConfig[0]
    // to [60].
    for (int i = 0; i <= 60; ++i) EXPECT_EQ(config().SystemConfig[i], uint8_t(system[1 + i])) << i;
    const QByteArray nmea = sim.BlockData(CMD_CFG_NMEA, 0);
    // Init1 is the text from block offset 5, at most 41 bytes, cut at its first NUL.
    EXPECT_EQ(config().NmeaConfig.Init1, nmea.mid(12 - 7, 41).left(nmea.mid(12 - 7, 41).indexOf('\0')));
    EXPECT_EQ(config().NmeaConfig.Custom.size(), 12);
}

TEST_F(SimRoundTripTest, OnlyEventsWhileIdleAreOwedAnAcknowledgement) {
    sim.SetKorvel(0);
    // Sent while no request is waiting, the event marks station 9 as owed an acknowledgement. The
    // flag is cleared by hand before SendAck.
    sim.SendEvent(9, 1, QByteArray(1, char(0x85)));
    ASSERT_TRUE(WaitUntil([] { return eventAck().AckPending; }));
    EXPECT_EQ(eventAck().OwedStations(), QList<int16_t>{9});
    eventAck().AckPending = false;
    EXPECT_EQ(SendAck(Held(), 9), SEND_OK);
    ASSERT_TRUE(WaitUntil([&] { return sim.ReceivedCount() == 1; }));
    EXPECT_EQ(sim.Received()[0], Bytes({6, 9, 0, 3, 0, 254, 239}));

    // An event that arrives while a request waits is dropped unacknowledged (the module
    // repeats it); the request still ends on its reply.
    QObject::connect(&sim, &sim::SimModule::frameReceived, &sim, [this](const QByteArray& f) {
        // Runs for every frame the simulator receives. It fires the event only when the outputs
        // request is the second frame after the acknowledgement, so it fires once and only while
        // that request waits.
        if (uint8_t(f[6]) == CMD_CFG_OUTPUTS && sim.ReceivedCount() == 2) sim.SendEvent(9, 1, QByteArray(1, char(0x05)));
    });
    ASSERT_EQ(SendRequestByte(Held(), CMD_CFG_OUTPUTS, 0, 0, 0, 0), SEND_OK);
    EXPECT_FALSE(eventAck().AckPending);
}

TEST_F(SimRoundTripTest, RefusedBlockFailsTheWriteAndShowsTheBox) {
    sim.SetKorvel(0);
    // The simulator refuses this one command. SendConfigBlock then returns SEND_REFUSED, and
    // exactly one box is shown.
    sim.SetNackCommand(CMD_CFG_OUTPUTS);
    EXPECT_EQ(SendConfigBlock(Held(), CMD_CFG_OUTPUTS, 0, 0, 0, 0), SEND_REFUSED);
    ASSERT_EQ(prompts.Shown().size(), 1);
    EXPECT_EQ(prompts.Shown()[0].text, "OMRU received NACK from target - unknown command");
}

} // namespace
