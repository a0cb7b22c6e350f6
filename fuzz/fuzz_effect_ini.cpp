// The effect settings read from any Effect.ini: the first run or the stored
// set, the default and the stored custom set, and the simulator choice.
// QSettings keeps a parsed file per path and reloads it only when its size
// or time changed, so each input is written into a fresh folder.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "fuzz_support.h"
#include "setini.h"

namespace {

// Saving settings syncs the file to disk; on a memory file system, where
// there is one, that costs nothing and the fuzzer keeps its pace.
QString workBase() {
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    return shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
}

QTemporaryDir &workRoot() {
    static QTemporaryDir root(workBase() + QStringLiteral("/vornix-fuzz-ini-XXXXXX"));
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzSetUp();
    static unsigned long inputNumber = 0;
    const QString folder = workRoot().path() + QStringLiteral("/%1").arg(++inputNumber);
    FUZZ_CHECK(workRoot().isValid() && QDir().mkpath(folder));
    {
        QFile file(folder + QStringLiteral("/Effect.ini"));
        FUZZ_CHECK(file.open(QIODevice::WriteOnly));
        FUZZ_CHECK(file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) ==
                   static_cast<qint64>(size));
    }
    const QString previous = QDir::currentPath();
    FUZZ_CHECK(QDir::setCurrent(folder));
    {
        setini conf;
        const int state = conf.init();
        conf.loadDefaultConf();
        if (state == 2) {
            conf.loadUserConf(QString::number(conf.serial_num));
        }
        const int simulator = conf.readSimulator();
        (void)simulator;
    }
    FUZZ_CHECK(QDir::setCurrent(previous));
    QDir(folder).removeRecursively();
    return 0;
}
