/*
 * Four threads each log 300 numbered lines through qDebug while the main thread keeps running the
 * sink's flush and check ticks. After the join and release, the two log files are read as one text
 * and split into lines. The total must be 1200, and each thread's numbers must rise from 0 without
 * a gap, so a lost, doubled, mixed or reordered line fails.
 */
#include <QDebug>
#include <atomic>
#include <thread>
#include <vector>

#include "log_fixture.h"

namespace {

// Several threads log while the GUI thread flushes and rolls: every line
// arrives whole and exactly once.
TEST_F(LogTest, LinesOfSeveralThreadsNeitherMixNorGetLost) {
    LogSink &sink = LogSink::instance();
    sink.install();
    constexpr int kThreads = 4;
    constexpr int kLinesEach = 300;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &running] {
            for (int i = 0; i < kLinesEach; ++i) {
                qDebug().noquote() << QStringLiteral("thread %1 line %2 end").arg(t).arg(i);
            }
            --running;
        });
    }
    while (running.load() > 0) {
        sink.runFlushTick();
        sink.runCheckTick();
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    sink.release();

    const QByteArray all =
        read(QStringLiteral("log/2024-03-05.log")) + read(QStringLiteral("log/today.log"));
    QList<QByteArray> lines = all.split('\n');
    // Text that ends in a newline splits into a last empty piece; anything else there is a cut-off
    // line.
    ASSERT_TRUE(lines.last().isEmpty());
    lines.removeLast();
    ASSERT_EQ(lines.size(), kThreads * kLinesEach);
    std::vector<int> next(kThreads, 0);
    for (const QByteArray &line : lines) {
        const int at = line.indexOf("): thread ");
        ASSERT_GT(at, 0) << line.constData();
        const QList<QByteArray> words = line.mid(at + 3).split(' ');
        ASSERT_EQ(words.size(), 5) << line.constData();
        const int t = words[1].toInt();
        ASSERT_TRUE(t >= 0 && t < kThreads);
        EXPECT_EQ(words[3].toInt(), next[t]) << line.constData();  // in order per thread
        next[t] = words[3].toInt() + 1;
    }
}

}  // namespace
