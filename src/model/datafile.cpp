#include "model/datafile.h"
#include "platform/regularfile.h"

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
QString Abandon(QSaveFile& out, const QString& why) {
    out.cancelWriting();
    return why;
}

} // namespace

QString WriteFileText(const QString& fileName, const QByteArray& text) {
    // The new text goes to a temporary file beside the old one and replaces it only
    // once completely written, so a failed save never costs the previous file.
    QSaveFile out(fileName);
    // Unbuffered, so that each write reaches the disk here: a buffered write that the
    // disk takes only in part fails at the flush without saying why, and a commit does
    // not even notice it.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return out.errorString();
    if (const QString why = WriteAllBytes(out, text); !why.isEmpty()) return Abandon(out, why);
    if (!out.flush() || !out.commit()) return Abandon(out, out.errorString());
    return QString();
}

} // namespace korvel
