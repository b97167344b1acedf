/*
 * Runs the link layer alone. SetUp resets the link state and installs the recording client, the
 * base prompts and a fresh host. TearDown clears the host before freeing it and unhooks the client
 * last.
 */
#include "support/linklayerfixture.h"
#include "support/memoryserialport.h"

#include "link/linkhost.h"
#include "link/linkstate.h"
#include "link/transport.h"
#include "platform/serialport.h"

namespace korvel::test {

void RecordingLinkClient::FrameReceived(const QByteArray& RxBuffer, LinkRoute from) {
    // Appends to both lists together, so frames[i] arrived by routes[i].
    frames.append(RxBuffer);
    routes.append(from);
}

void LinkLayerFixture::SetUp() {
    SetSerialPortFactory(nullptr);
    ResetLinkState();
    SetLinkClient(&client);
    BaseFixture::SetUp();
    host = std::make_unique<BasicLinkHost>();
    SetLinkHost(host.get());
}

void LinkLayerFixture::TearDown() {
    ResetLinkState();
    SetSerialPortFactory(nullptr);
    SetLinkHost(nullptr);
    host.reset();
    SetLinkClient(nullptr);
    BaseFixture::TearDown();
}

MemorySerialPort* LinkLayerFixture::OpenMemoryPort() {
    UseMemorySerialPorts();
    if (OpenCommPort() != 0) return nullptr;
    return LastMemoryPort();
}

} // namespace korvel::test
