#include "control/configblocks.h"
#include "control/refusals.h"

#include "model/blocks.h"
#include "link/builders.h"
#include "link/linkstate.h"
#include "link/transaction.h"

#include <array>
#include <cstring>

namespace korvel {

namespace {

using BlockBytes = std::array<uint8_t, CONFIG_BLOCK_MAX_BYTES>;

// The block's bytes behind a PKT_SET header: Length is the header and the data; the
// checksum's place follows at byte Length.
QByteArray blockFrame(int16_t code, int16_t destination, int16_t source, int16_t route, const BlockBytes& block,
                      int bytes) {
    QByteArray frame = TxFrame(FRAME_DATA + bytes, destination, source, route, PKT_SET, code);
    std::memcpy(FrameBytes(frame) + FRAME_DATA, block.data(), static_cast<size_t>(bytes));
    return frame;
}

// The NMEA block has no index byte: its data start where the others' index does.
int firstComparedByte(const QByteArray& frame) {
    return uint8_t(frame[FRAME_COMMAND]) == CMD_CFG_NMEA ? FRAME_DATA : FRAME_DATA + 1;
}

// The parameter of the read's request for the block frame writes.
int16_t readParameter(const QByteArray& frame) {
    return uint8_t(frame[FRAME_COMMAND]) == CMD_CFG_NMEA ? int16_t(5) : int16_t(uint8_t(frame[FRAME_DATA]));
}

} // namespace

QByteArray ConfigBlockFrame(int16_t code, int16_t destination, int16_t source, int16_t route, int16_t index) {
    BlockBytes block{};
    const int size = static_cast<int>(block.size());
    const uint8_t indexByte = static_cast<uint8_t>(index);
    bool built = false;
    int bytes = 0;
    switch (code) {
    case CMD_CFG_SYSTEM:
        built = BuildSystemBlock(indexByte, block.data(), size);
        bytes = SYSTEM_BLOCK_BYTES;
        break;
    case CMD_CFG_INPUTS:
        built = BuildInputBlock(index, block.data(), size);
        bytes = INPUT_BLOCK_BYTES;
        break;
    case CMD_CFG_OUTPUTS:
        built = BuildOutputBlock(index, block.data(), size);
        bytes = OUTPUT_BLOCK_BYTES;
        break;
    case CMD_CFG_ANALOGS:
        built = BuildAnalogBlock(index, block.data(), size);
        bytes = ANALOG_BLOCK_BYTES;
        break;
    case CMD_CFG_TEMPS:
        built = BuildTemperatureBlock(indexByte, block.data(), size);
        bytes = TEMP_BLOCK_BYTES;
        break;
    case CMD_CFG_FLEETSYNC:
        built = BuildFleetSyncBlock(index, block.data(), size);
        bytes = FleetSyncBlockBytes(index);
        break;
    case CMD_CFG_NMEA:
        built = BuildNmeaBlock(block.data(), size);
        bytes = NMEA_BLOCK_BYTES;
        break;
    default: return QByteArray();
    }
    return built ? blockFrame(code, destination, source, route, block, bytes) : QByteArray();
}

int16_t SendConfigBlockFrame(const LinkHold& hold, const QByteArray& frame) {
    if (frame.size() <= FRAME_COMMAND) return SEND_REFUSED;
    // The NMEA block's acknowledgement must echo packet id 0. A transaction still open
    // keeps its frame: SendPacket refuses this one.
    return SendTxFrame(hold, frame, TX_WAIT_ACK, uint8_t(frame[FRAME_COMMAND]) == CMD_CFG_NMEA);
}

int16_t SendConfigBlock(const LinkHold& hold, int16_t code, int16_t destination, int16_t source, int16_t route, int16_t index) {
    if (code == CMD_CFG_NMEA) return SEND_REFUSED;
    return SendConfigBlockFrame(hold, ConfigBlockFrame(code, destination, source, route, index));
}

int16_t SendNmeaConfig(const LinkHold& hold, int16_t destination, int16_t source, int16_t route) {
    return SendConfigBlockFrame(hold, ConfigBlockFrame(CMD_CFG_NMEA, destination, source, route, 0));
}

BlockReadBack ReadBackConfigBlock(const LinkHold& hold, const QByteArray& frame) {
    BlockReadBack back;
    if (frame.size() <= FRAME_DATA) {
        back.result = SEND_REFUSED;
        return back;
    }
    const uint8_t* sent = reinterpret_cast<const uint8_t*>(frame.constData());
    QByteArray reply;
    {
        // A refusal to give the block back is the read-back's, not the write's it proves.
        RefusalScope own(&hold);
        back.result = SendRequestByte(hold, sent[FRAME_COMMAND], sent[FRAME_DESTINATION], sent[FRAME_SOURCE],
                                      sent[FRAME_ROUTE], readParameter(frame), &reply);
        own.Take();
    }
    if (back.result != SEND_OK) return back;
    // The same length, and from the first compared byte up to the checksum the same bytes.
    const int first = firstComparedByte(frame);
    const int end = sent[FRAME_LENGTH];
    const bool equal = reply.size() > end && uint8_t(reply[FRAME_LENGTH]) == end &&
                       reply.mid(first, end - first) == frame.mid(first, end - first);
    back.held = equal ? BlockHeld::Equal : BlockHeld::Different;
    return back;
}

} // namespace korvel
