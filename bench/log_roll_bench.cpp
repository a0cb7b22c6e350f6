// The log's check tick rolling today.log onto a dated file that already holds
// a day's worth of lines. A roll appends, so its time should stay the same
// whether the dated file is empty or 50 MB large.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

#include "log_sink.h"

namespace {

const QString kDatedPath = QStringLiteral("log/2024-03-05.log");

bool writeDatedFile(qint64 size) {
    QDir().mkpath(QStringLiteral("log"));
    QFile file(kDatedPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    QByteArray block;
    while (block.size() < (1 << 20)) {
        block += "2024-03-05 101502 - [DEBUG] (:0, ): an earlier line of the day\n";
    }
    for (qint64 left = size; left > 0; left -= block.size()) {
        const QByteArray piece = block.left(int(qMin<qint64>(left, block.size())));
        if (file.write(piece) != piece.size()) {
            return false;
        }
    }
    return true;
}

// range(0): bytes the dated file holds before each roll.
void BM_RollOntoDatedFile(benchmark::State &state) {
    const qint64 datedSize = state.range(0);
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    FILE *devNull = std::fopen("/dev/null", "w");
    if (!work.isValid() || !QDir::setCurrent(work.path()) || devNull == nullptr ||
        !writeDatedFile(datedSize)) {
        state.SkipWithError("no working folder for the log");
        return;
    }
    LogSink::setEchoStream(devNull);
    LogSink::setClock([] { return QDateTime(QDate(2024, 3, 5), QTime(10, 15, 2)); });
    LogSink &sink = LogSink::instance();
    sink.install();
    const QString line = QStringLiteral(
        "a line of about a hundred bytes, as the link and the "
        "simulator reader write them");

    for (auto _ : state) {
        state.PauseTiming();
        QFile::resize(kDatedPath, datedSize);
        for (int i = 0; i < 60; ++i) {  // a little over the 5120 bytes that roll
            qDebug().noquote() << line;
        }
        sink.runFlushTick();
        state.ResumeTiming();

        sink.runCheckTick();
    }

    sink.release();
    if (QFileInfo(QStringLiteral("log/today.log")).size() != 0) {
        state.SkipWithError("the check tick did not roll");
    }
    LogSink::setClock({});
    LogSink::setEchoStream(nullptr);
    std::fclose(devNull);
    QDir::setCurrent(previous);
    state.counters["dated_MB"] = double(datedSize) / (1 << 20);
}
BENCHMARK(BM_RollOntoDatedFile)->Arg(0)->Arg(1 << 20)->Arg(50 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    // The log's timers need an application object on this thread.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
