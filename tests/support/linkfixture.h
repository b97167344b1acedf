// Common ground for tests of the link with the control layer behind it: every test
// starts from program-start state with scripted prompts and a widget-free link host,
// and can wait on a condition without depending on timing luck.
#pragma once

#include "control/commandhost.h"
#include "link/basiclinkhost.h"
#include "link/linkhold.h"
#include "support/basefixture.h"

#include <QByteArray>
#include <QList>
#include <memory>

namespace korvel::test {

class MemorySerialPort;

// What the main window hosts, without widgets: the link's panels and timers, its menus and toolbar.
class TestHost : public BasicLinkHost, public BasicCommandHost {};

class LinkFixture : public BaseFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Program-start state with the link's pauses shortened for tests (what SetUp does).
    static void ResetForTest();
    // Records every frame handed to the dispatcher into `dispatched`.
    void RecordDispatched();
    // Makes the serial port an in-memory one and opens it.
    MemorySerialPort* OpenMemoryPort();
    // The same, with a module behind it that acknowledges every frame it is sent.
    MemorySerialPort* OpenAcknowledgingPort();

    // For tests that stand for a job using the link (they call the senders themselves):
    // the test body holds the link, as a job would, until the test ends or a reset.
    void HoldLinkAsTheJob();
    // That hold, taken now if the test has not yet taken it: what the test's sends pass.
    const LinkHold& Held();
    // Runs act on the link lent by another job that holds it, as while that job asks a question.
    static void WhileLent(const std::function<void()>& act) { const LinkHold job; const LinkLend lend(job); act(); }

    QList<QByteArray> dispatched;
    std::unique_ptr<TestHost> host;
    std::unique_ptr<LinkHold> jobHold;
};


} // namespace korvel::test
