/*
 * Saves and opens configuration and task files through the prompts' file dialogs, telling the user
 * of each failure in a message box. A configuration is checked before it is saved. One that is
 * opened is parsed into a scratch copy, which replaces the model's only on an Ok status. An opened
 * task file changes nothing here: its minutes and outputs go back to the caller in a
 * TaskFileOpened.
 */
#include "control/configfiles.h"
#include "control/session.h"
#include "model/configcheck.h"
#include "model/configfile.h"
#include "model/datafile.h"
#include "model/model.h"
#include "model/taskfile.h"
#include "model/target.h"
#include "link/linkhost.h"
#include "platform/prompts.h"
#include "platform/regularfile.h"

#include <memory>

namespace korvel {

const QString CONFIG_FILE_FILTER = QStringLiteral("Korvel Configuration Files (*.ZPF)|*.ZPF");
const QString TASK_FILE_FILTER = QStringLiteral("Korvel Task Files (*.JTF)|*.JTF");

void ShowFileError(const QString& description) {
    MsgBox(QStringLiteral("File error: ") + description + QStringLiteral(", please select another filename"),
           vbOKOnly, QString());
}

// True only when WriteFileText returns no error text; any error is shown first, so callers only
// choose their return code.
bool SaveFileText(const QString& fileName, const QByteArray& text) {
    const QString error = WriteFileText(fileName, text);
    if (error.isEmpty()) return true;
    ShowFileError(error);
    return false;
}

// 0 when ConfigurationProblem finds nothing; 1 after the problem has been shown in a critical box.
int16_t CheckConfiguration() {
    const QString problem = ConfigurationProblem();
    if (problem.isEmpty()) return 0;
    MsgBox(problem, vbOKOnly + vbCritical, QStringLiteral("Configuration Check"));
    return 1;
}

int16_t SaveConfigurationFile() {
    if (CheckConfiguration() != 0) return vbCancel;
    const QString fileName = prompts().GetSaveFileName(QStringLiteral("Save As"), CONFIG_FILE_FILTER, QString());
    if (fileName.isEmpty()) return vbCancel;

    return SaveFileText(fileName, ConfigurationFileText()) ? vbYes : vbCancel;
}

// 1 only when the file parsed Ok and replaced the configuration; a cancelled dialog, a failed read
// or a rejected file gives 0.
int16_t OpenConfigurationFile() {
    const QString fileName = prompts().GetOpenFileName(QStringLiteral("Open"), CONFIG_FILE_FILTER, QString());
    if (fileName.isEmpty()) return 0;

    // The file is read into a scratch copy prepared with the factory defaults; the
    // configuration in memory is replaced only once the whole file has been read, so
    // a rejected or corrupt file costs nothing that was loaded or edited.
    auto scratch = std::make_unique<StationConfig>(config());
    SetDefaultConfiguration(*scratch);

    int children = 0;
    // Stays Corrupt when the file cannot be read, so an unreadable file is reported the same way
    // as a corrupt one.
    ConfigFileStatus status = ConfigFileStatus::Corrupt;
    const WholeFile in = ReadRegularFile(fileName, MAX_CONFIG_FILE_BYTES);
    if (in.Read()) status = ParseConfigurationFile(in.text, *scratch, &children);

    if (status == ConfigFileStatus::Ok) {
        // The configuration and the child count are committed only here, so a failed parse leaves
        // both as they were.
        config() = *scratch;
        target().ChildCount = uint8_t(children);
        session().ConfigLoaded = false;
        linkHost().SetPanelText(4, QStringLiteral("File loaded: ") + fileName);
        return 1;
    }
    // A status that FileHeaderMessage has no text for is reported only in status panel 4.
    const QString message = FileHeaderMessage(status);
    if (!message.isEmpty()) {
        MsgBox(message, vbOKOnly, QString());
    } else {
        linkHost().SetPanelText(4, QStringLiteral("File Error, File is corrupt"));
    }
    return 0;
}

// Yes returns SaveConfigurationFile's result, so a failed or cancelled save comes back as
// vbCancel; No gives vbNo, and any other close gives vbCancel.
int16_t ConfirmTerminateConnection() {
    const int answer = MsgBox(QStringLiteral("Save any changes to disk file before exiting?"),
                              vbYesNoCancel + vbQuestion, QStringLiteral("Terminate Connection"));
    if (answer == vbYes) return SaveConfigurationFile();
    return int16_t(answer == vbNo ? vbNo : vbCancel);
}

int16_t SaveTaskFileAs(int periodMinutes, const StationOutputs& outputs) {
    // The dialog itself asks before an existing file is replaced.
    const QString fileName = prompts().GetSaveFileName(QStringLiteral("Save As"), TASK_FILE_FILTER, QString());
    if (fileName.isEmpty()) return vbCancel;

    return SaveFileText(fileName, TaskFileText(periodMinutes, outputs)) ? vbYes : vbCancel;
}

namespace {
const QString kNoTask = QStringLiteral("valid task not found");
} // namespace

TaskFileOpened OpenTaskFile() {
    TaskFileOpened opened;
    const QString fileName = prompts().GetOpenFileName(QStringLiteral("Open"), TASK_FILE_FILTER, QString());
    if (fileName.isEmpty()) return opened;
    // From here on, every early return reports Refused; a cancelled dialog above left the default
    // outcome.
    opened.outcome = TaskFileOpened::Outcome::Refused;

    const TaskFileRead read = ReadTaskFile(fileName);
    if (!read.fileError.isEmpty()) {
        ShowFileError(read.fileError);
        return opened;
    }
    const TaskFileContent& c = read.content;
    if (c.header != ConfigFileStatus::Ok) {
        if (c.pastEnd) {
            MsgBox(QStringLiteral("Attempt to read past end-of-file marker:\n\r"
                                  "possible database file corruption, or previous version file"),
                   vbOKOnly, QString());
        } else if (const QString message = FileHeaderMessage(c.header); !message.isEmpty()) {
            MsgBox(message, vbOKOnly, QString());
        }
        return opened;
    }
    // The task on screen is replaced only by a file read whole.
    if (!c.whole) {
        MsgBox(kNoTask, vbOKOnly, QString());
        return opened;
    }
    if (!c.outOfRange.isEmpty()) {
        MsgBox(c.outOfRange, vbOKOnly + vbExclamation, QString());
        return opened;
    }
    // Too many stations only warns, and the file is still taken.
    if (c.tooManyStations)
        MsgBox(QStringLiteral("The file contains more stations then the task manager can allocate.\n\r"
                              "The rest of the entries will be ignored."),
               vbOKOnly + vbQuestion, QString());
    // A whole file that yielded no task still returns Read after this warning, carrying what it
    // holds.
    if (c.taken == 0) MsgBox(kNoTask, vbOKOnly, QString());

    opened.outcome = TaskFileOpened::Outcome::Read;
    opened.minutes = c.minutes;
    opened.outputs = c.outputs;
    return opened;
}

} // namespace korvel
