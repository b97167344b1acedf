// Common ground for every core test: scripted prompts, waiting on a condition without
// depending on timing luck, and frames written out byte by byte. Stands on the platform
// alone, so that a layer's tests need nothing above that layer.
#pragma once

#include "platform/scriptedprompts.h"
#include "support/qtprint.h"

#include <gtest/gtest.h>
#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <thread>

namespace korvel::test {

class BaseFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Pumps events until cond() holds or timeoutMs passes; returns cond().
    static bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = 5000);
    // Runs f from inside the event loop once it is being pumped (for example from
    // within a SendPacket wait).
    static void Later(int ms, std::function<void()> f);

    ScriptedPrompts prompts;
};

// Runs f while files may grow to `bytes` only, so that a write fails part way through;
// false, with f not run, where the limit cannot be set.
bool WithFileSizeLimit(long bytes, const std::function<void()>& f);

// A folder of its own on a disk of `bytes`, for a full disk; Mounted() false where no
// disk can be set up (not allowed to mount).
class SmallDisk {
public:
    SmallDisk(const QString& folder, long bytes);
    ~SmallDisk();
    bool Mounted() const { return mounted_; }

private:
    QString folder_;
    bool mounted_ = false;
};

// Files no reader may wait on or read whole, each standing where a data file named
// `name` would in folder: a named pipe, a link to /dev/zero, a folder, and `text`
// padded with a hole to `bytes` + 1 bytes. Should anything open the pipe and wait,
// `text` is written into it, so that a reader that waits is not held for ever but takes
// the good text. The pipe's writer stops with the object.
class UnreadableFiles {
public:
    UnreadableFiles(const QString& folder, const QByteArray& text, qint64 bytes);
    ~UnreadableFiles();
    QString pipe, device, folder, oversized;

private:
    std::atomic<bool> stop_{false};
    std::thread writer_;
};

QByteArray Bytes(std::initializer_list<int> values);
QByteArray WithChecksum(std::initializer_list<int> values);

} // namespace korvel::test
