#include "model/datafile.h"

#include <QSaveFile>

namespace korvel {

QString FileHeaderMessage(ConfigFileStatus status) {
    switch (status) {
    case ConfigFileStatus::BadProduct:
        return QStringLiteral("File header is invalid for this product, please select another file");
    case ConfigFileStatus::ShortVersion:
        return QStringLiteral("This file is either invalid or from a previous version for this product, please "
                              "select another file");
    case ConfigFileStatus::OldVersion:
        return QStringLiteral("The version configuration is invalid for this product, please select another file");
    case ConfigFileStatus::BadChildLine:
        return QStringLiteral("File header configuration is invalid for this product, please select another file");
    default: return QString();
    }
}

namespace {

// The failure's description, taken at the call that failed, and the half-written
// temporary file dropped.
QString Abandon(QSaveFile& out) {
    const QString why = out.errorString();
    out.cancelWriting();
    return why;
}

} // namespace

QString WriteFileText(const QString& fileName, const QByteArray& text) {
    // The new text goes to a temporary file beside the old one and replaces it only
    // once completely written, so a failed save never costs the previous file.
    QSaveFile out(fileName);
    // Unbuffered, so that each write reaches the disk here: a buffered write that the
    // disk takes only in part fails at the flush without saying why. A write that stops
    // short (a full disk takes what fits) is written on, so the write that fails does.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return out.errorString();
    for (qsizetype done = 0; done < text.size();) {
        const qint64 n = out.write(text.constData() + done, text.size() - done);
        if (n <= 0) return Abandon(out);
        done += qsizetype(n);
    }
    if (!out.flush() || !out.commit()) return Abandon(out);
    return QString();
}

} // namespace korvel
