// Sending the model's configuration blocks: the frame around each block's bytes (built by
// model/blocks), its checksum, and the wait for the module's acknowledgement.
#pragma once

#include <QByteArray>
#include <cstdint>

namespace korvel {

class LinkHold;

// Builds one block of the model (code CMD_CFG_SYSTEM, _INPUTS, _OUTPUTS, _ANALOGS,
// _TEMPS or _FLEETSYNC; index the group, FleetSync part or, for the system and
// temperature blocks, the index byte sent as given) into a PKT_SET frame and sends it,
// waiting for the acknowledgement; the SendPacket result. SEND_REFUSED without sending or
// building a frame for a code it does not build, an index the block has not, or a
// system value that does not fit its byte.
int16_t SendConfigBlock(const LinkHold& hold, int16_t code, int16_t destination, int16_t source, int16_t route, int16_t index);
// The NMEA block the same way; its acknowledgement must echo packet id 0.
int16_t SendNmeaConfig(const LinkHold& hold, int16_t destination, int16_t source, int16_t route);

// The PKT_SET frame that SendConfigBlock (code CMD_CFG_NMEA: SendNmeaConfig) would send,
// as TxFrame builds it (its checksum is added as it goes); empty where it sends nothing.
QByteArray ConfigBlockFrame(int16_t code, int16_t destination, int16_t source, int16_t route, int16_t index);
// Sends a block's frame as built (SendPacket's result).
int16_t SendConfigBlockFrame(const LinkHold& hold, const QByteArray& frame);

// What the module holds of a block that was written with frame (ConfigBlockFrame).
enum class BlockHeld { Equal, Different, NotAsked };
struct BlockReadBack {
    int16_t result = 0;  // the request's SendPacket result
    BlockHeld held = BlockHeld::NotAsked;
};
// Asks the module for the block that frame writes, with the request a read uses, and
// compares its reply with frame's data (an index byte echoes the request and is not
// compared). The reply is stored nowhere.
BlockReadBack ReadBackConfigBlock(const LinkHold& hold, const QByteArray& frame);

} // namespace korvel
