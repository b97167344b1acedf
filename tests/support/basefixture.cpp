/*
 * Shared helpers for core tests. The fixture installs its scripted prompts for the span of each
 * test and waits by pumping the Qt event loop. The free functions set up failing conditions (a
 * file size limit, a tiny tmpfs disk, files no reader can finish) and build byte frames. A frame
 * from WithChecksum ends in a byte that makes all its bytes sum to 255 modulo 256.
 */
#include "support/basefixture.h"

#include "platform/eventpump.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel::test {

void BaseFixture::SetUp() { SetPrompts(&prompts); }

// Unhooks the prompts first, then runs the events still queued, so that they are handled before
// the next test installs its own.
void BaseFixture::TearDown() {
    SetPrompts(nullptr);
    QCoreApplication::processEvents();
}

bool BaseFixture::WaitUntil(const std::function<bool()>& cond, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!cond()) {
        // Checks once more after the deadline, so a condition met during the last pump still
        // counts as met.
        if (deadline.hasExpired()) return cond();
        // Lets timers, sockets and queued calls run between checks.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

void BaseFixture::Later(int ms, std::function<void()> f) { QTimer::singleShot(ms, std::move(f)); }

bool WithFileSizeLimit(long bytes, const std::function<void()>& f) {
    rlimit old{};
    if (getrlimit(RLIMIT_FSIZE, &old) != 0) return false;
    rlimit small = old;
    small.rlim_cur = rlim_t(bytes);
    // A write past the limit fails instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        return false;
    }
    f();
    // Puts the old limit back only after f returns, so only f's writes are cut short.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
    return true;
}

bool WithSmallDisk(const QString& folder, long bytes, const std::function<void()>& f) {
    const QByteArray path = QFile::encodeName(folder), options = "size=" + QByteArray::number(bytes);
    if (!QDir().mkpath(folder) || mount("tmpfs", path.constData(), "tmpfs", 0, options.constData()) != 0) return false;
    f();
    // MNT_DETACH detaches the mount even while files that f opened on it are still open.
    umount2(path.constData(), MNT_DETACH);
    return true;
}

QStringList UnreadableFiles(const QString& folder, const QByteArray& text, qint64 bytes) {
    const QStringList names{folder + "/pipe.dat", folder + "/zero.dat", folder + "/folder.dat", folder + "/large.dat"};
    EXPECT_EQ(mkfifo(QFile::encodeName(names[0]).constData(), 0600), 0);
    EXPECT_TRUE(QFile::link(QStringLiteral("/dev/zero"), names[1]) && QDir().mkpath(names[2]));
    EXPECT_TRUE(WriteFile(names[3], text) && QFile::resize(names[3], bytes + 1));
    return names;
}

bool WriteFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

int MakePipe(const QString& path, bool withReader) {
    EXPECT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
    return withReader ? ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK) : -1;
}

QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values) b.append(char(v));
    return b;
}

QByteArray WithChecksum(std::initializer_list<int> values) {
    QByteArray b = Bytes(values);
    unsigned s = 0;
    for (char c : b) s += static_cast<unsigned char>(c);
    // Example: {1, 2} sums to 3, so 252 is appended, and 1 + 2 + 252 makes 255.
    b.append(char(255 - (s & 255)));
    return b;
}

} // namespace korvel::test
