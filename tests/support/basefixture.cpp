#include "support/basefixture.h"

#include "platform/eventpump.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel::test {

void BaseFixture::SetUp() { SetPrompts(&prompts); }

void BaseFixture::TearDown() {
    SetPrompts(nullptr);
    QCoreApplication::processEvents();
}

bool BaseFixture::WaitUntil(const std::function<bool()>& cond, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!cond()) {
        if (deadline.hasExpired()) return cond();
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
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
    return true;
}

SmallDisk::SmallDisk(const QString& folder, long bytes) : folder_(folder) {
    const QByteArray options = "size=" + QByteArray::number(bytes);
    mounted_ = QDir().mkpath(folder) &&
               mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
}

SmallDisk::~SmallDisk() {
    if (mounted_) umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

UnreadableFiles::UnreadableFiles(const QString& in, const QByteArray& text, qint64 bytes)
    : pipe(in + QStringLiteral("/pipe.dat")), device(in + QStringLiteral("/zero.dat")),
      folder(in + QStringLiteral("/folder.dat")), oversized(in + QStringLiteral("/large.dat")) {
    EXPECT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    EXPECT_TRUE(QDir().mkpath(folder));
    QFile large(oversized);
    EXPECT_TRUE(large.open(QIODevice::WriteOnly) && large.write(text) == text.size() && large.resize(bytes + 1));
    // A reader that has gone leaves the writer's bytes unread, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    writer_ = std::thread([this, text] {
        while (!stop_) {
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) {  // nobody reading yet
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            const int flags = fcntl(fd, F_GETFL);
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            [[maybe_unused]] const ssize_t n = ::write(fd, text.constData(), size_t(text.size()));
            ::close(fd);
            return;
        }
    });
}

UnreadableFiles::~UnreadableFiles() {
    stop_ = true;
    writer_.join();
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
    b.append(char(255 - (s & 255)));
    return b;
}

} // namespace korvel::test
