// Reading one of the program's own files whole, or opening one to write: only a regular
// file (or a new one), and when read, only one no larger than a file of its kind can be.
// A pipe, a device or a folder is refused before anything waits on it, and an oversized
// file before it is read.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

namespace korvel {

// Generous bounds, each far above the largest file of its kind the program writes or
// reads: a configuration file of the largest station is under 20 KB, a task file under
// 3 KB, a firmware file of the whole flash under 1 MB.
constexpr qint64 MAX_CONFIG_FILE_BYTES = 1024 * 1024;
constexpr qint64 MAX_TASK_FILE_BYTES = 1024 * 1024;
constexpr qint64 MAX_FIRMWARE_FILE_BYTES = 16 * 1024 * 1024;

struct WholeFile {
    QByteArray text;
    // Empty when read; otherwise the system's description of the failure, or why the
    // file was refused.
    QString error;
    bool Read() const { return error.isEmpty(); }
};
WholeFile ReadRegularFile(const QString& fileName, qint64 maxBytes);

// Opens file (by its fileName) for writing, unbuffered, creating it when missing; emptied
// first unless append. Empty when open, else the system's description of the failure,
// or why the file was refused; file is then closed. An open file no longer knows its
// name: the caller keeps it.
QString OpenRegularFileToWrite(QFile& file, bool append);
// Writes every byte to file, opened unbuffered. Empty when written, else the system's
// description of the failure.
QString WriteAllBytes(QFileDevice& file, const QByteArray& bytes);

} // namespace korvel
