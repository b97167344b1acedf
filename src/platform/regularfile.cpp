#include "platform/regularfile.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {

namespace {

WholeFile Refused(const QString& why) { return {QByteArray(), why}; }

WholeFile SystemError(int error) { return Refused(qt_error_string(error)); }

const QString kNotRegular = QStringLiteral("Not a regular file");

struct Closer {
    int fd;
    ~Closer() {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

WholeFile ReadRegularFile(const QString& fileName, qint64 maxBytes) {
    // Opened without waiting, so that a pipe with no writer cannot hold the window, then
    // judged by what was opened (not by the name, which may change meanwhile).
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return SystemError(errno);
    const Closer closer{fd};

    struct stat st {};
    if (::fstat(fd, &st) != 0) return SystemError(errno);
    if (S_ISDIR(st.st_mode)) return SystemError(EISDIR);
    if (!S_ISREG(st.st_mode)) return Refused(kNotRegular);
    if (st.st_size > maxBytes) return SystemError(EFBIG);

    // A file that grows while being read is still held to the bound: one byte past it
    // tells a file at the bound from a longer one.
    WholeFile file;
    file.text.resize(qsizetype(st.st_size) + 1);
    qsizetype got = 0;
    for (;;) {
        if (got == file.text.size()) {
            if (got > maxBytes) return SystemError(EFBIG);
            file.text.resize(qsizetype(std::min<qint64>(maxBytes + 1, qint64(got) * 2 + 1)));
        }
        const ssize_t n = ::read(fd, file.text.data() + got, size_t(file.text.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return SystemError(errno);
        if (n == 0) break;
        got += n;
    }
    if (got > maxBytes) return SystemError(EFBIG);
    file.text.truncate(got);
    return file;
}

QString OpenRegularFileToWrite(QFile& file, bool append) {
    if (file.isOpen()) file.close();
    // Without waiting, as above: a pipe with no reader fails at once (ENXIO, which is
    // also what a device with no device behind it gives), one with a reader is refused
    // below. Nothing is emptied before the file is known to be a plain one.
    Closer opened{::open(QFile::encodeName(file.fileName()).constData(),
                         O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : 0), 0666)};
    if (opened.fd < 0) return errno == ENXIO ? kNotRegular : qt_error_string(errno);
    struct stat st {};
    if (::fstat(opened.fd, &st) != 0) return qt_error_string(errno);
    if (!S_ISREG(st.st_mode)) return kNotRegular;
    if (!append && ::ftruncate(opened.fd, 0) != 0) return qt_error_string(errno);
    // Unbuffered, so that a write the disk refuses fails at that write, with its reason.
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered | (append ? QIODevice::Append : QIODevice::OpenMode{});
    if (!file.open(opened.fd, mode, QFileDevice::AutoCloseHandle)) return file.errorString();
    opened.fd = -1;
    return QString();
}

QString WriteAllBytes(QFileDevice& file, const QByteArray& bytes) {
    // A write that stops short (a full disk takes what fits) is written on, so that the
    // write that fails does, and says why.
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) return file.errorString();
        done += qsizetype(n);
    }
    return QString();
}

} // namespace korvel
