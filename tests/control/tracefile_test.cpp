/*
 * Tests the communications trace file. OpenTrace writes a two-line header, TraceWriteLine appends
 * frame lines only while the link's TraceOn flag is set, and CloseTrace writes a footer and closes
 * the file. TraceStatusBarClick asks, in debug mode only, whether to enable or close the trace,
 * and so opens or closes it. The fixture clears the program state, points the data folder at a
 * temporary folder and turns debug mode on. Click queues the answer before clicking, because the
 * click asks its question at once.
 */
#include "control/programstate.h"
#include "control/session.h"
#include "control/tracefile.h"
#include "link/linkstate.h"
#include "link/trace.h"
#include "platform/iohandler.h"
#include "platform/scriptedprompts.h"
#include "support/basefixture.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <unistd.h>

using namespace korvel;

namespace {

class TraceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        ASSERT_TRUE(dir.isValid());
        session().DataFolder = dir.path();
        session().DebugMode = true;
        SetPrompts(&prompts);
    }
    void TearDown() override {
        SetPrompts(nullptr);
        ResetProgramState();
    }

    QByteArray TraceBytes() {
        QFile f(TraceFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void Click(int answer) {
        prompts.QueueAnswer(answer);
        TraceStatusBarClick();
    }

    QTemporaryDir dir;
    ScriptedPrompts prompts;
};

TEST_F(TraceFileTest, HeaderAndFooterUseEnglishNamesAndTwelveHourTime) {
    const QLocale saved;
    // A German default locale is set so the header's English day and month names are seen not to
    // follow it. It is restored before any assertion, so a failure cannot leave it set. The times
    // show the twelve-hour clock: 21:05:03 becomes 09:05:03 PM, and 00:00:07 becomes 12:00:07 AM.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const bool opened = OpenTrace(QDateTime(QDate(2026, 12, 8), QTime(21, 5, 3)));
    TraceWriteLine("TX: 00");  // TraceOn is still off: no frame line, but the header is there
    CloseTrace(QDateTime(QDate(2027, 1, 1), QTime(0, 0, 7)));
    QLocale::setDefault(saved);

    ASSERT_TRUE(opened);
    EXPECT_FALSE(TraceFileOpen());
    EXPECT_EQ(TraceBytes(), QByteArray("TOVE Trace - Version 1.0.0\r\n"
                                       "Tuesday, December 08, 2026, 09:05:03 PM\r\n"
                                       "Trace stopped at Friday, January 01, 2027, 12:00:07 AM\r\n"));
    EXPECT_EQ(TraceDateTimeText(QDateTime(QDate(2026, 6, 1), QTime(12, 30, 0))),
              QStringLiteral("Monday, June 01, 2026, 12:30:00 PM"));
}

TEST_F(TraceFileTest, EachEnableStartsANewFileOfHeaderFramesAndFooter) {
    // Each pass enables, writes one frame and closes. Only that pass's frame is in the file
    // afterwards, so each enable starts the file afresh.
    for (const char* frame : {"TX: 01 02", "RX: 03"}) {
        Click(vbYes);
        EXPECT_TRUE(linkState().TraceOn);
        TraceWriteLine(frame);
        Click(vbYes);
        EXPECT_FALSE(linkState().TraceOn);
        EXPECT_FALSE(TraceFileOpen());
        TraceWriteLine("TX: late");  // goes nowhere

        const QList<QByteArray> lines = TraceBytes().split('\n');
        ASSERT_EQ(lines.size(), 5) << TraceBytes().constData();  // four lines and the empty rest
        EXPECT_EQ(lines[0], "TOVE Trace - Version 1.0.0\r");
        EXPECT_EQ(lines[2], QByteArray(frame) + '\r');
        EXPECT_TRUE(lines[3].startsWith("Trace stopped at ")) << lines[3].constData();
    }
    // Two questions per pass, enable and close, over two passes.
    ASSERT_EQ(prompts.Shown().size(), 4);
    const ShownBox& b = prompts.Shown()[1];
    EXPECT_EQ(prompts.Shown()[0].text, QStringLiteral("Enable communications trace ?"));
    EXPECT_EQ(b.text, QStringLiteral("Close communications trace ?"));
    EXPECT_EQ(b.title, QStringLiteral("Debug"));
    EXPECT_EQ(b.buttons + b.icon, vbYesNo + vbQuestion);
}

TEST_F(TraceFileTest, AnswerNoOrNoDebugModeChangesNothing) {
    // With debug mode off the click shows nothing. Answering No to enabling creates no file.
    session().DebugMode = false;
    TraceStatusBarClick();
    EXPECT_TRUE(prompts.Shown().isEmpty());
    session().DebugMode = true;
    Click(vbNo);
    EXPECT_FALSE(linkState().TraceOn);
    EXPECT_FALSE(QFile::exists(TraceFilePath()));

    // Answering No to the close question leaves the trace on and the file open, with no footer
    // written.
    Click(vbYes);
    Click(vbNo);
    EXPECT_TRUE(linkState().TraceOn);
    EXPECT_TRUE(TraceFileOpen());
    EXPECT_FALSE(TraceBytes().contains("Trace stopped"));
}

TEST_F(TraceFileTest, FileThatCannotBeCreatedIsReportedAndTraceStaysOff) {
    // A data folder that does not exist makes opening fail: an OK-only box naming the path is
    // shown and the trace stays off.
    session().DataFolder = dir.path() + "/missing";
    Click(vbYes);
    EXPECT_FALSE(linkState().TraceOn);
    ASSERT_EQ(prompts.Shown().size(), 2);
    EXPECT_EQ(prompts.Shown()[1].buttons, vbOKOnly);
    EXPECT_TRUE(prompts.Shown()[1].text.contains(TraceFilePath()));

    // A pipe in the file's place is refused, not waited on, whether or not it is read.
    session().DataFolder = dir.path();
    for (const bool read : {true, false}) {
        const int reader = test::MakePipe(TraceFilePath(), read);
        Click(vbYes);
        // With a reader, the reader end is closed and the pipe removed before the next pass.
        // Either way the open is refused as not a regular file.
        if (read) ::close(reader), QFile::remove(TraceFilePath());
        EXPECT_FALSE(linkState().TraceOn);
        EXPECT_TRUE(prompts.Shown().last().text.endsWith(TraceFilePath() + "\n\rNot a regular file"));
    }
}

TEST_F(TraceFileTest, AFailedWriteTurnsTheTraceOffAndSaysSoOnce) {
    Click(vbYes);
    const qint64 header = TraceBytes().size();
    // The limit allows only 4 bytes past the header, so the first frame line fails part way
    // through. The trace turns off at once, and the second line is not written.
    ASSERT_TRUE(test::WithFileSizeLimit(long(header) + 4, [] {
        TraceWriteLine("TX: 01 02");
        TraceWriteLine("TX: 03");
    }));
    EXPECT_FALSE(linkState().TraceOn || TraceFileOpen());
    // The failure box is queued, not shown during the write. It appears once, after the queued
    // jobs run, and the file keeps exactly the header and the 4 bytes.
    RunQueuedJobs();
    ASSERT_EQ(prompts.Shown().size(), 2);
    EXPECT_EQ(prompts.Shown()[1].text, "The communications trace file could not be written:\n\r" + TraceFilePath() +
                                           "\n\rFile too large\n\rThe trace is off.");
    EXPECT_EQ(TraceBytes().size(), header + 4);
}

} // namespace
