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

} // namespace

WholeFile ReadRegularFile(const QString& fileName, qint64 maxBytes) {
    // Opened without waiting, so that a pipe with no writer cannot hold the window, then
    // judged by what was opened (not by the name, which may change meanwhile).
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return SystemError(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat st {};
    if (::fstat(fd, &st) != 0) return SystemError(errno);
    if (S_ISDIR(st.st_mode)) return SystemError(EISDIR);
    if (!S_ISREG(st.st_mode)) return Refused(QStringLiteral("Not a regular file"));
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

} // namespace korvel
