// The Task Setup dialog driven offscreen: the task block read from and written to the
// simulated module byte for byte, the 32-station limit, blocks and files it refuses,
// task files saved and loaded, the schedule fields and Start Task with its question.
#include "app/boundedfield.h"
#include "link/frame.h"
#include "monitor/frmPollerTask.h"
#include "monitor/frmTaskManager.h"
#include "model/taskfile.h"
#include "control/session.h"
#include "support/appfixture.h"
#include "support/dialoghelpers.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace korvel;
using namespace korvel::test;

namespace {

// The text of the plain notice the dialog shows whenever a choice leaves exactly 32 stations in
// the task; the tests compare shown prompts against it.
const QString kMaximum = QStringLiteral("The maximum number of stations for the Poller task has now been allocated");

// Collects the item texts in row order, so a comparison checks both the entries and their order;
// an empty list gives an empty list.
QStringList Lines(const QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
}

// The simulated module's fresh block with stations (station, output) in its records
// from the first, and the poll period in record 0.
QByteArray Block(const QByteArray& fresh, QList<std::pair<int, int>> stations, int minutes) {
    // Starts from a copy of the given block, so every byte not written here keeps the module's
    // fresh value. Entry e puts its station at byte 6e+1 and its output at byte 6e+5; for example,
    // the third entry writes bytes 13 and 17. The period goes in byte 3. Records past the last
    // entry are left as they were in the fresh block.
    QByteArray b = fresh;
    for (int e = 0; e < stations.size(); ++e) {
        b[6 * e + 1] = char(stations[e].first);
        b[6 * e + 5] = char(stations[e].second);
    }
    b[3] = char(minutes);
    return b;
}

class TaskManagerTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        LoadKorvel(1);
    }
    void TearDown() override {
        // Start Task opens a poller window that outlives the dialog, so it is closed here to keep
        // it from reaching the next test.
        if (frmPollerTask* p = frmPollerTask::Instance()) p->close();
        AppFixture::TearDown();
    }
    // Load and save go to the module only in this state; tests that skip it exercise the file path
    // instead.
    void GoOnline() {
        ConnectOverTcp();
        session().Online = 1;
    }
    frmTaskManager& Show() {
        // Assigning a new dialog destroys the one shown before, so a reference returned by an
        // earlier call must not be used after the next call.
        dialog = std::make_unique<frmTaskManager>(nullptr);
        dialog->show();
        EXPECT_TRUE(ActiveAsShown(dialog.get()));
        return *dialog;
    }
    // A station and output as the user chooses them.
    void Choose(frmTaskManager& d, int station, int output) {
        // The station list starts at station 1, hence the index is station − 1. The output index
        // is the output number itself, with 0 as NONE. Each click handler is called explicitly
        // after its index is set, so the dialog acts on the choice as it would for a user.
        d.cboStations()->setCurrentIndex(station - 1);
        d.cboStations_Click();
        d.cboTAChannel()->setCurrentIndex(output);
        d.cboTAChannel_Click();
    }
    void LoadFromModule(frmTaskManager& d) {
        // Yes answers the question "module or file?" in favour of the module.
        prompts.QueueAnswer(vbYes);
        d.cmdLoadTask()->click();
    }
    void SaveToModule(frmTaskManager& d) {
        // Yes answers the same question for saving, so the task goes to the module.
        prompts.QueueAnswer(vbYes);
        d.cmdSaveTask()->click();
    }
    std::unique_ptr<frmTaskManager> dialog;
};

TEST_F(TaskManagerTest, OpensFromTheTasksMenuWithItsHintAndEmptyTask) {
    frmMain& w = Open();
    w.SetMenuEnabled(MenuItem::mnuTasks, true);
    QString hint;
    int stations = 0, manual = 0;
    // The checks run while the dialog is modal. Cancel closes it, which lets the menu trigger
    // return.
    WhenModal<frmTaskManager>([&](frmTaskManager& d) {
        hint = d.findChild<QPlainTextEdit*>(QStringLiteral("txtHintPoller"))->toPlainText();
        stations = d.cboStations()->count();
        manual = d.cboManual()->count();
        EXPECT_EQ(d.updMinutes()->Text(), "0");
        EXPECT_EQ(d.lstCurrent()->count(), 0);
        EXPECT_EQ(SharedAccessKeys(&d), QStringList());
        d.cmdCancel()->click();
    });
    Trigger(MenuItem::mnuTasks);
    EXPECT_EQ(modalDialogs, 1);
    EXPECT_TRUE(hint.startsWith("The poller is a task that runs on a MASTER module only. A maximum of 32 stations\n"));
    EXPECT_TRUE(hint.contains("target of the \npoll."));
    // One entry for each station address from 1 to 254.
    EXPECT_EQ(stations, 254);
    EXPECT_EQ(manual, 17);  // NONE and the inputs of the station and its child
}

TEST_F(TaskManagerTest, ReadFromTheModuleAndWrittenBackKeepsEveryByteItDoesNotOwn) {
    GoOnline();
    const QByteArray fresh = sim.TaskBlock();
    // The entry for station 0 has output 9 and stands for no station, so it must not appear in the
    // list. The other three entries are deliberately out of order.
    sim.SetTaskBlock(Block(fresh, {{200, 8}, {5, 1}, {255, 2}, {0, 9}}, 7));
    frmTaskManager& d = Show();
    LoadFromModule(d);
    EXPECT_EQ(prompts.Shown().value(0).text,
              "Load Task from module or from file?\n\r(Yes will load from module. No will prompt for filename)");
    ASSERT_TRUE(d.isVisible());
    // On load the entries are sorted by station and shown as a three-digit station, six spaces and
    // a two-digit output. The first row is selected and its station and output are put into the
    // combo boxes.
    EXPECT_EQ(Lines(d.lstCurrent()), (QStringList{"005      01", "200      08", "255      02"}));
    EXPECT_EQ(d.lstCurrent()->currentRow(), 0);
    EXPECT_EQ(d.cboStations()->currentIndex(), 4);
    EXPECT_EQ(d.cboTAChannel()->currentIndex(), 1);
    EXPECT_EQ(d.updMinutes()->Value(), 7);
    // The last frame sent is the GET of the task block, addressed with zeros.
    EXPECT_EQ(sim.Received().last(), WithChecksum({7, 0, 0, 0, 0, PKT_GET, CMD_TASK_BLOCK}));

    // A message box and a cancelled file dialog in between cost the dialog nothing.
    prompts.QueueAnswer(vbNo);
    prompts.QueueFile(QString());
    d.cmdLoadTask()->click();
    SaveToModule(d);
    EXPECT_TRUE(d.isVisible());
    // The stations are written back in sorted order. The fourth record, which held station 0,
    // returns to the fresh block's bytes, while the period and every other byte stay as they were.
    EXPECT_EQ(sim.TaskBlock(), Block(fresh, {{5, 1}, {200, 8}, {255, 2}}, 7));

    // One station added and one changed: only their bytes move.
    Choose(d, 12, 64);
    Choose(d, 200, 3);
    d.updMinutes()->SetValue(255);
    SaveToModule(d);
    // The new station 12 takes its sorted place among the records, and the period of 255 goes in
    // byte 3.
    EXPECT_EQ(sim.TaskBlock(), Block(fresh, {{5, 1}, {12, 64}, {200, 3}, {255, 2}}, 255));
    // Counts both saves made in this test, the one above and this one.
    EXPECT_EQ(sim.TaskBlockWrites(), 2);
    // A changed station's entry moves to the end of the list.
    EXPECT_EQ(Lines(d.lstCurrent()), (QStringList{"005      01", "255      02", "012      64", "200      03"}));
}

TEST_F(TaskManagerTest, ThirtyTwoStationsAreAnnouncedAndAThirtyThirdRefused) {
    frmTaskManager& d = Show();
    // 31 stations fill the task without any notice being shown.
    for (int s = 1; s <= 31; ++s) Choose(d, s, s);
    EXPECT_TRUE(prompts.Shown().isEmpty());
    // The 32nd station triggers the maximum notice.
    Choose(d, 100, 4);
    EXPECT_EQ(ShownTexts(prompts), QStringList{kMaximum});
    Choose(d, 3, 9);  // a change among the 32 announces it again
    EXPECT_EQ(prompts.Shown().size(), 2);

    // A 33rd station is refused. A notice is shown, station 101's output stays 0, the output box
    // returns to NONE, and the list keeps 32 entries.
    Choose(d, 101, 5);
    EXPECT_EQ(prompts.Shown().size(), 3);
    EXPECT_EQ(d.Outputs()[100], 0);
    EXPECT_EQ(d.cboTAChannel()->currentIndex(), 0);
    EXPECT_EQ(d.lstCurrent()->count(), 32);

    // Choosing NONE for an existing station removes its entry, leaving 31, and no notice is shown.
    Choose(d, 100, 0);  // down to 31: no word, and the entry goes
    Choose(d, 77, 0);   // NONE for a station without an entry changes nothing
    EXPECT_EQ(prompts.Shown().size(), 3);
    EXPECT_EQ(d.lstCurrent()->count(), 31);
    // Row 30 is the last of the 31 rows.
    d.lstCurrent()->setCurrentRow(30);  // station 3, moved to the end by its change
    d.lstCurrent_DblClick();
    // Double-clicking the row loads station 3 (index 2) and its output 9 back into the combo
    // boxes.
    EXPECT_EQ(d.cboStations()->currentIndex(), 2);
    EXPECT_EQ(d.cboTAChannel()->currentIndex(), 9);
}

TEST_F(TaskManagerTest, EveryChoiceThatLeavesThirtyTwoStationsAnnouncesItEvenOneThatChangesNothing) {
    frmTaskManager& d = Show();
    // The notice is shown only once, when the 32nd station is added.
    for (int s = 1; s <= 32; ++s) Choose(d, s, s);
    EXPECT_EQ(prompts.Shown().size(), 1);
    Choose(d, 7, 7);  // the output it already has
    EXPECT_EQ(prompts.Shown().size(), 2);
    Choose(d, 200, 0);  // NONE for a station without an entry
    EXPECT_EQ(ShownTexts(prompts), (QStringList{kMaximum, kMaximum, kMaximum}));
    EXPECT_EQ(d.lstCurrent()->count(), 32);
    EXPECT_EQ(Lines(d.lstCurrent()).value(6), QStringLiteral("007      07")) << "an unchanged station keeps its place";
    // The sum equals vbOKOnly, which means each notice has only an OK button and no icon.
    for (const ShownBox& b : prompts.Shown()) EXPECT_EQ(b.buttons + b.icon, vbOKOnly);
}

TEST_F(TaskManagerTest, AccessKeysTakeTheTypedMinutesOrStopAtAnEmptyBox) {
    GoOnline();
    frmTaskManager& d = Show();
    Choose(d, 5, 3);
    // 300 is above the 255 maximum for minutes.
    Enter(d.updMinutes(), "300");
    prompts.QueueAnswer(vbYes);
    // Saving by access key clamps the typed 300 to 255 first, and the module then receives 255 in
    // byte 3.
    PressAccessKey(d.cmdSaveTask());
    EXPECT_EQ(d.updMinutes()->Text(), "255");
    EXPECT_EQ(sim.TaskBlockWrites(), 1);
    EXPECT_EQ(uint8_t(sim.TaskBlock()[3]), 255) << "the module polls at the period shown";
    EXPECT_EQ(ControlName(QApplication::focusWidget()), "updMinutes");

    // With an empty minutes box, each of the three access keys stops at the empty-field notice.
    // Nothing is sent, no poller starts, and the box is reset to 0.
    for (QPushButton* b : {d.cmdLoadTask(), d.cmdSaveTask(), d.cmdStartTask()}) {
        prompts.Clear();
        sim.ClearReceived();
        Enter(d.updMinutes(), "");
        // Backspace makes sure the box really is empty and not merely reset.
        TypeKey(d.updMinutes(), Qt::Key_Backspace);
        PressAccessKey(b);
        EXPECT_EQ(ShownTexts(prompts), QStringList{"Nothing was entered in the field, please enter valid data!"})
            << b->objectName().toStdString();
        EXPECT_TRUE(sim.Received().isEmpty());
        EXPECT_EQ(frmPollerTask::Instance(), nullptr);
        EXPECT_EQ(d.updMinutes()->Text(), "0");
    }
    Enter(d.updMinutes(), "9");
    // The change to 9 counts as an edit, so Start asks whether to save first; No starts the poller
    // without saving.
    prompts.QueueAnswer(vbNo);  // edited: not saved first
    PressAccessKey(d.cmdStartTask());
    ASSERT_NE(frmPollerTask::Instance(), nullptr);
    EXPECT_EQ(taskState().PollerInterval[POLL_MINUTES], 9);
}

TEST_F(TaskManagerTest, ABlockWithAnOutputBeyondSixtyFourIsRefusedAndTheTaskKept) {
    GoOnline();
    frmTaskManager& d = Show();
    Choose(d, 9, 2);
    d.updMinutes()->SetValue(30);
    // Station 6's output of 65 lies outside the 0–64 range. The block also carries a period of 99
    // that must not be taken.
    sim.SetTaskBlock(Block(sim.TaskBlock(), {{4, 1}, {6, 65}}, 99));
    LoadFromModule(d);
    EXPECT_EQ(prompts.Shown().last().text,
              "The module's task gives station 006 output 65; outputs are 0 to 64. The task was not loaded.");
    EXPECT_EQ(Lines(d.lstCurrent()), QStringList{"009      02"});
    // A refused load keeps both the stations and the period that were shown before it.
    EXPECT_EQ(d.updMinutes()->Value(), 30);
}

TEST_F(TaskManagerTest, AFailedRequestOrWriteClosesTheDialog) {
    GoOnline();
    // The simulator NACKs every frame of the task block command, so both the request and the write
    // fail.
    sim.SetNackCommand(CMD_TASK_BLOCK);
    frmTaskManager& d = Show();
    LoadFromModule(d);
    EXPECT_FALSE(d.isVisible());
    // After the first failure hides the dialog, a new one is opened to test the write.
    frmTaskManager& again = Show();
    Choose(again, 1, 1);
    SaveToModule(again);
    EXPECT_FALSE(again.isVisible());
    // A NACKed write is not counted as a task block write.
    EXPECT_EQ(sim.TaskBlockWrites(), 0);
}

TEST_F(TaskManagerTest, OffLineTheTaskGoesToAFileAndComesBack) {
    frmTaskManager& d = Show();
    Choose(d, 12, 5);
    Choose(d, 3, 1);
    d.updMinutes()->SetValue(10);
    // While offline, saving and loading go straight to the file prompt, with no module-or-file
    // question.
    const QString path = dir.filePath(QStringLiteral("poll.JTF"));
    prompts.QueueFile(path);
    d.cmdSaveTask()->click();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The poller section uses CRLF line ends. It holds the period as "0=" with three digits, then
    // one "station=output" line for each station, sorted, with three-digit and two-digit fields.
    EXPECT_TRUE(f.readAll().endsWith("[task_poller]\r\n0=010\r\n003=01\r\n012=05\r\n[end_task_poller]\r\n"));

    frmTaskManager& fresh = Show();
    // Station 40 is chosen first so the test can show that loading a file replaces it.
    Choose(fresh, 40, 40);
    prompts.QueueFile(path);
    fresh.cmdLoadTask()->click();
    EXPECT_EQ(Lines(fresh.lstCurrent()), (QStringList{"003      01", "012      05"}));
    EXPECT_EQ(fresh.updMinutes()->Value(), 10);
    EXPECT_EQ(fresh.cboStations()->currentIndex(), 2);
    // Only file prompts appear here; no message box is shown.
    for (const ShownBox& b : prompts.Shown()) EXPECT_NE(b.kind, ShownBox::Message) << b.text.toStdString();

    // A file not read whole (a period out of range, cut short) leaves the stations shown.
    const QByteArray text = TaskFileText(10, {});
    // The two bad files are one with a period of 99999 and one cut to its first 30 bytes. Either
    // leaves the list as the good file set it.
    for (const QByteArray& bad : {QByteArray(text).replace("0=010", "0=99999"), text.left(30)}) {
        ASSERT_TRUE(WriteFile(path, bad));
        prompts.QueueFile(path);
        fresh.cmdLoadTask()->click();
        EXPECT_EQ(Lines(fresh.lstCurrent()), (QStringList{"003      01", "012      05"}));
    }
}

TEST_F(TaskManagerTest, MinutesAreHeldToTheirRangeQuietlyAndAnEmptyBoxRefused) {
    frmTaskManager& d = Show();
    // Minutes is the default period, so the seconds box starts disabled.
    EXPECT_TRUE(d.optPeriod(POLL_MINUTES)->isChecked());
    EXPECT_FALSE(d.updSeconds()->isEnabled());
    d.updMinutes()->setFocus();
    // Leaving the box with 300 typed clamps it to 255 without any prompt.
    d.updMinutes()->SetText(QStringLiteral("300"));
    d.cboStations()->setFocus();
    EXPECT_EQ(d.updMinutes()->Value(), 255);
    EXPECT_EQ(d.updMinutes()->Text(), "255");
    EXPECT_TRUE(prompts.Shown().isEmpty());

    d.updMinutes()->setFocus();
    // Leaving the box empty shows the notice, puts 0 in the box and keeps the focus on it.
    d.updMinutes()->SetText(QString());
    d.cboStations()->setFocus();
    EXPECT_EQ(ShownTexts(prompts), QStringList{"Nothing was entered in the field, please enter valid data!"});
    EXPECT_EQ(d.updMinutes()->Text(), "0");
    EXPECT_TRUE(d.updMinutes()->hasFocus());

    // The manual option disables the minutes box and enables the manual input combo box.
    d.optManual()->click();
    EXPECT_FALSE(d.updMinutes()->isEnabled());
    EXPECT_TRUE(d.cboManual()->isEnabled());
}

TEST_F(TaskManagerTest, StartTaskAsksToSaveAnEditedTaskThenStartsThePoller) {
    frmTaskManager& d = Show();
    // With nothing edited, Start opens the poller at once.
    d.cmdStartTask()->click();  // nothing edited: no question
    EXPECT_TRUE(prompts.Shown().isEmpty());
    ASSERT_NE(frmPollerTask::Instance(), nullptr);
    frmPollerTask::Instance()->close();
    // Lets the close be processed before the next start is tried.
    QApplication::processEvents();

    d.optPeriod(POLL_SECONDS)->click();
    d.updSeconds()->SetValue(30);
    d.updMinutes()->SetValue(2);
    // Cancel at the save question starts nothing.
    prompts.QueueAnswer(vbCancel);
    d.cmdStartTask()->click();
    EXPECT_EQ(prompts.Shown().last().text, "The task was edited. Save the current task before running?");
    EXPECT_EQ(frmPollerTask::Instance(), nullptr);

    prompts.QueueAnswer(vbYes);
    // Offline, Yes leads to the file prompt, and cancelling that also leaves the poller unstarted.
    prompts.QueueFile(QString());  // the save is cancelled: the poller does not start
    d.cmdStartTask()->click();
    EXPECT_EQ(frmPollerTask::Instance(), nullptr);

    prompts.QueueAnswer(vbNo);
    d.cmdStartTask()->click();
    ASSERT_NE(frmPollerTask::Instance(), nullptr);
    // Both the seconds (30) and the minutes (2) are passed on to the poller even though the
    // seconds option is the one chosen.
    EXPECT_EQ(QList<int>(std::begin(taskState().PollerInterval), std::end(taskState().PollerInterval)),
              (QList<int>{30, 2, 0, 0}));
}

} // namespace
