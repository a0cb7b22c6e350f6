/*
 * Exercises the shared LogSink from install to release and compares log/today.log, the dated files
 * and the echo with what each step should leave. Rolling, pruning and flushing are mostly driven
 * by direct calls to the check and flush ticks, with the fixture's clock set beforehand, so the
 * outcome doesn't hang on real time. The sink outlives each test, so loops over several cases
 * release it and empty the log folder before installing again. Files made with put have a chosen
 * modification time, which lets a test present content from an earlier day.
 */
#include <QDebug>
#include <QFileInfo>
#include <QTest>
#include <QTextCodec>
#include <chrono>
#include <cstdlib>
#include <future>

#include "log_fixture.h"

namespace {

LogSink &sink() {
    return LogSink::instance();
}

TEST_F(LogTest, StartWithoutFolderCreatesEmptyLogOfToday) {
    sink().install();
    EXPECT_TRUE(QFileInfo(QStringLiteral("log")).isDir());
    ASSERT_TRUE(QFile::exists(QStringLiteral("log/today.log")));
    EXPECT_TRUE(read(QStringLiteral("log/today.log")).isEmpty());

    // The content belongs to today: the same day does not roll, the next one does.
    qDebug() << "first";
    sink().runCheckTick();
    EXPECT_EQ(QDir(QStringLiteral("log")).entryList(QDir::Files).size(), 1);
    setNow(at("2024-03-06 00:00:01"));
    sink().runCheckTick();
    // No flush tick ran, so the roll itself has to write out the pending line. The file is named
    // after the day of its content, not the day of the roll.
    EXPECT_TRUE(read(QStringLiteral("log/2024-03-05.log")).endsWith("first\n"));
    EXPECT_TRUE(read(QStringLiteral("log/today.log")).isEmpty());
}

TEST_F(LogTest, StartupRollKeepsYesterdayAndWhatTheDatedFileHeld) {
    struct Case {
        const char *datedBefore;  // null: no dated file yet
        QByteArray datedAfter;
    };
    const Case cases[] = {
        {nullptr, "old line\n"},
        {"earlier\n", "earlier\nold line\n"},
    };
    for (const Case &c : cases) {
        // The sink must let go of today.log before the folder is deleted; on the first pass this
        // runs before any install in the test.
        sink().release();
        QDir(QStringLiteral("log")).removeRecursively();
        if (c.datedBefore != nullptr) {
            put(QStringLiteral("2024-03-04.log"), c.datedBefore, at("2024-03-04 23:00:00"));
        }
        // Last modified on 4 March while the clock says 5 March, so install() must roll by itself;
        // no check tick follows.
        put(QStringLiteral("today.log"), "old line\n", at("2024-03-04 12:00:00"));
        sink().install();
        EXPECT_EQ(read(QStringLiteral("log/2024-03-04.log")), c.datedAfter);
        EXPECT_TRUE(read(QStringLiteral("log/today.log")).isEmpty());
    }
}

TEST_F(LogTest, MidnightRollTakesThePendingLines) {
    setNow(at("2024-03-05 23:59:59"));
    sink().install();
    qDebug() << "before midnight";  // still in the stream's buffer
    setNow(at("2024-03-06 00:00:01"));
    // The roll comes before any flush, so the buffered line must reach the old day's file and not
    // the new one.
    sink().runCheckTick();
    qDebug() << "after midnight";
    sink().runFlushTick();

    const QByteArray dated = read(QStringLiteral("log/2024-03-05.log"));
    const QByteArray today = read(QStringLiteral("log/today.log"));
    EXPECT_TRUE(dated.contains("before midnight")) << dated.constData();
    EXPECT_FALSE(dated.contains("after midnight"));
    // The new file opens with the line logged after the roll, stamped 00:00:01.
    EXPECT_TRUE(today.startsWith("2024-03-06 000001 - [DEBUG]")) << today.constData();
    EXPECT_FALSE(today.contains("before midnight"));
}

TEST_F(LogTest, SizeRollStartsAbove5120Bytes) {
    struct Case {
        int size;
        bool rolls;
    };
    // 5120 bytes is the largest size that stays; one byte more rolls.
    for (const Case c : {Case{5120, false}, Case{5121, true}}) {
        sink().release();
        QDir(QStringLiteral("log")).removeRecursively();
        const QByteArray content(c.size, 'x');
        // Dated today, so only the size can cause a roll, not a change of day.
        put(QStringLiteral("today.log"), content, fakeNow);
        sink().install();
        sink().runCheckTick();
        EXPECT_EQ(QFile::exists(QStringLiteral("log/2024-03-05.log")), c.rolls) << c.size;
        EXPECT_EQ(read(QStringLiteral("log/today.log")), c.rolls ? QByteArray() : content);
        if (c.rolls) {
            EXPECT_EQ(read(QStringLiteral("log/2024-03-05.log")), content);
        }
    }
}

TEST_F(LogTest, RepeatedSizeRollsLoseNoLine) {
    sink().install();
    constexpr int kLines = 600;
    for (int i = 0; i < kLines; ++i) {
        qDebug().noquote() << QStringLiteral("line %1 of the run").arg(i, 4, 10, QLatin1Char('0'));
        if (i % 7 == 0) {
            sink().runFlushTick();
            sink().runCheckTick();
        }
    }
    sink().release();

    const QByteArray dated = read(QStringLiteral("log/2024-03-05.log"));
    // Rolled lines are older, so the dated file goes first; line i must then stand at index i,
    // which exposes lost, doubled or reordered lines.
    const QByteArray all = dated + read(QStringLiteral("log/today.log"));
    EXPECT_GT(dated.size(), 4 * 5120);  // rolled onto the same dated file several times
    const QList<QByteArray> lines = all.split('\n');
    ASSERT_EQ(lines.size(), kLines + 1);  // the last split is the empty rest
    for (int i = 0; i < kLines; ++i) {
        EXPECT_TRUE(lines[i].endsWith(
            QStringLiteral("line %1 of the run").arg(i, 4, 10, QLatin1Char('0')).toUtf8()))
            << lines[i].constData();
    }
}

// A dated file that has grown large over the day: the roll adds today.log to
// its end, in place, and leaves every byte it held.
TEST_F(LogTest, RollAppendsToALargeDatedFileInPlace) {
    QByteArray old;
    old.reserve(4 << 20);
    for (int i = 0; old.size() < (4 << 20); ++i) {
        // The changing number makes each line different, so a block that was moved or overwritten
        // would fail the startsWith check.
        old += QByteArray::number(i * 7919) + " earlier line\n";
    }
    put(QStringLiteral("2024-03-05.log"), old, fakeNow);
    // One byte above the limit, so the first check tick rolls although the day is the same.
    const QByteArray today(5121, 't');
    put(QStringLiteral("today.log"), today, fakeNow);
    QFile openedBefore(QStringLiteral("log/2024-03-05.log"));
    ASSERT_TRUE(openedBefore.open(QIODevice::ReadOnly));

    sink().install();
    sink().runCheckTick();

    const QByteArray dated = read(QStringLiteral("log/2024-03-05.log"));
    ASSERT_EQ(dated.size(), old.size() + today.size());
    EXPECT_TRUE(dated.startsWith(old));
    EXPECT_TRUE(dated.endsWith(today));
    EXPECT_TRUE(read(QStringLiteral("log/today.log")).isEmpty());
    // Still the same file: one opened before the roll reads the new end.
    EXPECT_EQ(openedBefore.readAll(), dated);
}

// The append breaks off after part of today.log: the dated file goes back to
// what it was, today.log keeps its lines and takes new ones, and the next
// roll that succeeds moves everything across exactly once.
TEST_F(LogTest, FailedAppendCutsTheDatedFileBackAndKeepsTodayLog) {
    struct Case {
        const char *datedBefore;  // null: no dated file yet
    };
    for (const Case c : {Case{"earlier\n"}, Case{nullptr}}) {
        SCOPED_TRACE(c.datedBefore != nullptr ? "dated file exists" : "no dated file");
        sink().release();
        QDir(QStringLiteral("log")).removeRecursively();
        if (c.datedBefore != nullptr) {
            put(QStringLiteral("2024-03-05.log"), c.datedBefore, fakeNow);
        }
        QByteArray kept;
        // Stops just above 5120 bytes, which makes a roll due at the first check.
        for (int i = 0; kept.size() <= 5120; ++i) {
            kept += "kept line " + QByteArray::number(i) + "\n";
        }
        put(QStringLiteral("today.log"), kept, fakeNow);
        int attempts = 0;
        // Writes half of the piece before reporting failure, so there really are stray bytes to
        // cut away. The counter proves below that a roll was tried; otherwise an untouched dated
        // file would prove nothing.
        LogSink::setRollWriter([&attempts](QFile &dated, const QByteArray &piece) -> qint64 {
            ++attempts;
            dated.write(piece.left(piece.size() / 2));
            return -1;
        });

        sink().install();
        sink().runCheckTick();
        ASSERT_GT(attempts, 0);
        // A dated file created only for the failed roll must be gone again, not left behind empty.
        EXPECT_EQ(QFile::exists(QStringLiteral("log/2024-03-05.log")), c.datedBefore != nullptr);
        if (c.datedBefore != nullptr) {
            EXPECT_EQ(read(QStringLiteral("log/2024-03-05.log")), c.datedBefore);
        }
        // Logging must go on in the same today.log, behind the lines that couldn't be moved.
        qDebug() << "after the failed roll";
        sink().runFlushTick();
        const QByteArray today = read(QStringLiteral("log/today.log"));
        EXPECT_TRUE(today.startsWith(kept));
        EXPECT_TRUE(today.endsWith("after the failed roll\n")) << today.constData();

        // Ends the forced failure. The file is still above the limit, so the next check tries
        // again, and the expected content is the old dated text plus the snapshot of today.log,
        // including the new line.
        LogSink::setRollWriter({});
        sink().runCheckTick();
        EXPECT_EQ(read(QStringLiteral("log/2024-03-05.log")),
                  (c.datedBefore != nullptr ? QByteArray(c.datedBefore) : QByteArray()) + today);
        EXPECT_TRUE(read(QStringLiteral("log/today.log")).isEmpty());
    }
}

TEST_F(LogTest, PruningRemovesOnlyDatedLogsPastThirtyDays) {
    // Counted from 31 March, 1 March is 30 days back and goes, while 2 March is 29 days back and
    // stays.
    setNow(at("2024-03-31 10:00:00"));
    const QDateTime old = at("2024-01-01 10:00:00");
    // All these files share one old modification time, so the differing results must come from the
    // date in the name.
    put(QStringLiteral("2024-03-01.log"), "a", old);
    put(QStringLiteral("2023-12-25.log"), "b", old);
    put(QStringLiteral("2024-03-02.log"), "c", old);
    put(QStringLiteral("notes.txt"), "d", old);
    put(QStringLiteral("2024-01-01.txt"), "e", old);
    put(QStringLiteral("2024-01-01.log.bak"), "f", old);
    // 30 February has the right pattern but is no date, so the file stays.
    put(QStringLiteral("2024-02-30.log"), "g", old);
    // A folder stays too, even with the name of an expired log.
    QDir(QStringLiteral("log")).mkdir(QStringLiteral("2024-01-02.log"));
    sink().install();
    sink().runCheckTick();

    QStringList left =
        QDir(QStringLiteral("log")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    left.sort();
    // today.log is in the list because install() creates it.
    EXPECT_EQ(left, (QStringList{"2024-01-01.log.bak", "2024-01-01.txt", "2024-01-02.log",
                                 "2024-02-30.log", "2024-03-02.log", "notes.txt", "today.log"}));
}

TEST_F(LogTest, LineFormatAndLevelWords) {
    setNow(at("2024-03-05 07:08:09"));
    sink().install();
    qDebug("d %s", "one");
    qInfo("i");
    qWarning("w");
    // A %1 inside the message must come out unchanged, which would fail if the line were built by
    // filling placeholders after the text was inserted.
    qCritical() << "c %1";
    // Passes a context by hand to show that only the part of the path after the last slash is
    // logged.
    LogSink::handleMessage(QtDebugMsg,
                           QMessageLogContext("src/ui/window_view", 42, "void f()", "default"),
                           QStringLiteral("with context"));
    sink().runFlushTick();

    // Without a context the file and function are empty and the line number is 0. qCritical is
    // written as ERROR.
    EXPECT_EQ(read(QStringLiteral("log/today.log")),
              "2024-03-05 070809 - [DEBUG] (:0, ): d one\n"
              "2024-03-05 070809 - [INFO] (:0, ): i\n"
              "2024-03-05 070809 - [WARN] (:0, ): w\n"
              "2024-03-05 070809 - [ERROR] (:0, ): c %1\n"
              "2024-03-05 070809 - [DEBUG] (window_view:42, void f()): with context\n");
    // The echo carries the bare text, with no time, level or context.
    EXPECT_EQ(echoed(), "d one\ni\nw\nc %1\nwith context\n");
}

TEST_F(LogTest, EchoStopsAtZeroByteAndUsesGb2312) {
    sink().install();
    const QString withZero = QStringLiteral("ab") + QChar(0) + QStringLiteral("cd");
    LogSink::handleMessage(QtDebugMsg, QMessageLogContext(), withZero);
    const QString chinese = QString::fromUtf8("设备未应答");
    LogSink::handleMessage(QtDebugMsg, QMessageLogContext(), chinese);
    sink().runFlushTick();

    // GB2312 where the codec exists, the local 8-bit encoding otherwise.
    QTextCodec *gb = QTextCodec::codecForName("GB2312");
    // Five characters of two bytes each.
    const QByteArray encoded = gb != nullptr
                                   ? QByteArray("\xC9\xE8\xB1\xB8\xCE\xB4\xD3\xA6\xB4\xF0")
                                   : chinese.toLocal8Bit();
    // The echo ends the first message at the zero byte but still adds its newline.
    EXPECT_EQ(echoed(), "ab\n" + encoded + "\n");
    const QByteArray log = read(QStringLiteral("log/today.log"));
    // The explicit length of 6 keeps the zero byte and what follows; without it the array would
    // end after "ab". The log file keeps the whole message.
    EXPECT_TRUE(log.contains(QByteArray("ab\0cd\n", 6)));
    EXPECT_TRUE(log.contains(chinese.toUtf8()));
}

// Without a "GB2312" codec the echo uses the local 8-bit encoding.
TEST_F(LogTest, EchoFallsBackToTheLocalEncodingWithoutGb2312) {
    QTextCodec *const local = QTextCodec::codecForLocale();
    // Fixes the local encoding so that the expected bytes are the same on every machine. The
    // setting is process-wide, so the old codec is saved above and put back below.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QList<QByteArray> asked;
    LogSink::setCodecLookup([&asked](const QByteArray &name) -> QTextCodec * {
        asked << name;
        return nullptr;
    });
    sink().install();
    const QString chinese = QString::fromUtf8("设备未应答");
    qDebug().noquote() << chinese;
    qDebug().noquote() << chinese;
    // The lookup captures a local list, so it must be removed before this test returns.
    LogSink::setCodecLookup({});
    QTextCodec::setCodecForLocale(local);

    EXPECT_EQ(echoed(), chinese.toUtf8() + "\n" + chinese.toUtf8() + "\n");
    EXPECT_EQ(asked, QList<QByteArray>{"GB2312"});  // looked up once, not per message
}

TEST_F(LogTest, ReleaseWritesTheLastLineAndRestoresQtHandler) {
    sink().install();
    qDebug() << "End Time" << QStringLiteral("23:59:58");
    // No flush tick ran, so release() has to write the buffered line. The quotes expected below
    // come from QDebug, which puts them around a QString.
    sink().release();
    EXPECT_TRUE(read(QStringLiteral("log/today.log")).endsWith("End Time \"23:59:58\"\n"));

    qDebug() << "after release";
    EXPECT_FALSE(read(QStringLiteral("log/today.log")).contains("after release"));
    EXPECT_FALSE(echoed().contains("after release"));
}

TEST_F(LogTest, SecondInstallChangesNothing) {
    sink().install();
    qDebug() << "kept";
    // Installing again while a line is still buffered must neither drop it nor empty the file.
    sink().install();
    sink().release();
    EXPECT_TRUE(read(QStringLiteral("log/today.log")).contains("kept"));
}

TEST_F(LogTest, TimersFlushOnTheirOwn) {
    sink().install();
    qDebug() << "flushed by the timer";
    // qWaitFor runs the event loop, which lets timers fire, and returns as soon as the line is in
    // the file; ten seconds is only the upper bound.
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return read(QStringLiteral("log/today.log")).contains("flushed by the timer"); },
        10000));
}

TEST_F(LogTest, MessageWhileTheLogIsBusyGoesToStandardOutputOnly) {
    // The clock is read while the log holds its lock; a message from there
    // comes back into the handler on the same thread.
    LogSink::setClock([this] {
        // Sent before clockMutex is taken, so the nested message never runs with the fixture's
        // lock held.
        qWarning("from inside");
        std::lock_guard<std::mutex> lock(clockMutex);
        return fakeNow;
    });
    sink().install();
    qDebug() << "outside";
    // Runs on another thread so that a deadlock shows up as a timeout instead of freezing the test
    // run.
    auto tick = std::async(std::launch::async, [] { sink().runCheckTick(); });
    if (tick.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "the check tick hangs on its own lock";
        // Returning would block as well: the future of std::async waits for its thread when
        // destroyed. Ending the process at once is the only way out of a hang.
        std::_Exit(1);
    }
    sink().release();
    EXPECT_TRUE(echoed().contains("from inside\n"));
    const QByteArray log = read(QStringLiteral("log/today.log"));
    EXPECT_TRUE(log.contains("outside"));
    EXPECT_FALSE(log.contains("from inside"));
}

TEST_F(LogTest, FatalMessageReachesTheFileBeforeAbort) {
    // The fast style forks the child from this point, so it shares the temporary folder. The
    // threadsafe style would start the test again in a new process with a folder of its own, and
    // the log read below would be missing.
    GTEST_FLAG_SET(death_test_style, "fast");
    // Only the child installs the sink and dies. The empty pattern accepts any error output, since
    // the proof is in the file.
    EXPECT_DEATH(
        {
            sink().install();
            qDebug() << "just before";
            qFatal("giving up");
        },
        "");
    const QByteArray log = read(QStringLiteral("log/today.log"));
    // The child made no flush tick or release() call, so handling the fatal message must also
    // write out the debug line buffered before it.
    EXPECT_TRUE(log.contains("[DEBUG] (:0, ): just before\n")) << log.constData();
    EXPECT_TRUE(log.contains("[FATAL] (:0, ): giving up\n")) << log.constData();
}

}  // namespace
