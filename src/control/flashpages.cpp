/*
 * Moves half pages of program flash between FlashImage and the station StationAddress names. Each
 * public call first refuses any half page that is not wholly inside the image at an even address.
 * It then builds its frame through PageFrame, which halves the byte address to a word address. A
 * write copies the image bytes into the frame, and the read-back compares the reply with the
 * image. KeepLinkAddressing saves StationAddress when it is built and puts it back when it is
 * destroyed.
 */
#include "control/flashpages.h"
#include "control/refusals.h"

#include "model/flashimage.h"
#include "link/builders.h"
#include "link/linkstate.h"

#include <cstring>

namespace korvel {

namespace {

bool HalfPageInImage(int32_t byteAddress) {
    // A negative or odd address, or a half page that would run past the image's end, is refused.
    return byteAddress >= 0 && byteAddress % 2 == 0 && byteAddress + FLASH_HALF_PAGE_BYTES <= FLASH_IMAGE_SIZE;
}

QByteArray PageFrame(int length, int type, int16_t command, int32_t byteAddress) {
    const int16_t* a = linkState().StationAddress;
    QByteArray frame = TxFrame(length, a[0], a[1], a[2], type, command);
    uint8_t* t = FrameBytes(frame);
    // Only the word's low 16 bits travel. For example, byte 0x1A00 becomes word 0x0D00, sent as
    // 0x0D then 0x00.
    const int32_t word = byteAddress / 2;
    t[FLASH_REPLY_ADDRESS_HIGH] = uint8_t((word & 0xFF00) / 256);
    t[FLASH_REPLY_ADDRESS_LOW] = uint8_t(word & 0xFF);
    return frame;
}

} // namespace

int16_t SendFlashPage(const LinkHold& hold, int16_t command, int32_t byteAddress) {
    if (!HalfPageInImage(byteAddress)) return SEND_REFUSED;
    QByteArray frame = PageFrame(FLASH_WRITE_LENGTH, PKT_SET, command, byteAddress);
    std::memcpy(FrameBytes(frame) + FLASH_REPLY_DATA, FlashImage().data() + byteAddress, FLASH_HALF_PAGE_BYTES);
    return SendTxFrame(hold, frame, TX_WAIT_ACK, true);
}

int16_t RequestFlashPage(const LinkHold& hold, int16_t command, int32_t byteAddress) {
    if (!HalfPageInImage(byteAddress)) return SEND_REFUSED;
    return SendTxFrame(hold, PageFrame(FLASH_READ_LENGTH, PKT_GET, command, byteAddress), TX_WAIT_REPLY, true);
}

int16_t ReadBackFlashHalf(const LinkHold& hold, int16_t command, int32_t byteAddress, bool& equal) {
    equal = false;
    if (!HalfPageInImage(byteAddress)) return SEND_REFUSED;
    const QByteArray frame = PageFrame(FLASH_READ_LENGTH, PKT_GET, command, byteAddress);
    QByteArray reply;
    int16_t r;
    {
        // A refusal to give the half back is the read-back's, not the load's.
        RefusalScope own(&hold);
        r = SendTxFrame(hold, frame, TX_WAIT_REPLY, true, &reply);
        own.Take();
    }
    if (r != SEND_OK) return r;
    const QByteArray held(reinterpret_cast<const char*>(FlashImage().data() + byteAddress), FLASH_HALF_PAGE_BYTES);
    // Equal only when the reply is long enough, its length byte fits a half page, it echoes the
    // requested word address, and its data matches the image.
    equal = reply.size() > FLASH_REPLY_DATA + FLASH_HALF_PAGE_BYTES &&
            uint8_t(reply[FRAME_LENGTH]) == FLASH_REPLY_DATA + FLASH_HALF_PAGE_BYTES &&
            reply.mid(FLASH_REPLY_ADDRESS_HIGH, 2) == frame.mid(FLASH_REPLY_ADDRESS_HIGH, 2) &&
            reply.mid(FLASH_REPLY_DATA, FLASH_HALF_PAGE_BYTES) == held;
    return SEND_OK;
}

KeepLinkAddressing::KeepLinkAddressing() {
    const LinkState& s = linkState();
    std::memcpy(address_, s.StationAddress, sizeof address_);
}

KeepLinkAddressing::~KeepLinkAddressing() {
    LinkState& s = linkState();
    std::memcpy(s.StationAddress, address_, sizeof address_);
}

} // namespace korvel
