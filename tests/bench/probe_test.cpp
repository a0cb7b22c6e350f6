// The preloaded probe in a program of its own (probe_target), started through
// the launcher as tools/bench starts Vornix.
#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>
#include <algorithm>

namespace {

constexpr int kRunLimitMs = 30000;

struct Session {
    bool finished = false;
    int exitCode = -1;
    QString output;
    QMap<QString, QString> results;

    QString value(const char *key) const { return results.value(QLatin1String(key)); }
    double number(const char *key) const {
        bool ok = false;
        const double n = value(key).toDouble(&ok);
        return ok ? n : -1;
    }
};

Session runProbe(const QString &script, const QStringList &targetArguments = {}) {
    Session session;
    QTemporaryDir folder;
    const QString resultsFile = folder.filePath(QStringLiteral("results.txt"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VORNIX_PROBE_LIBRARY));
    environment.insert(QStringLiteral("VORNIX_PROBE_OUT"), resultsFile);
    environment.insert(QStringLiteral("VORNIX_PROBE_SCRIPT"), script);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(VORNIX_LAUNCHER),
                  QStringList{QStringLiteral(VORNIX_PROBE_TARGET)} + targetArguments);
    session.finished = process.waitForFinished(kRunLimitMs);
    if (!session.finished) {
        process.kill();
        process.waitForFinished();
    }
    session.exitCode = process.exitCode();
    session.output = QString::fromUtf8(process.readAll());
    QFile file(resultsFile);
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n')) {
            const int equals = line.indexOf('=');
            if (equals > 0) {
                session.results.insert(QString::fromUtf8(line.left(equals)),
                                       QString::fromUtf8(line.mid(equals + 1)));
            }
        }
    }
    return session;
}

void expectCompleted(const Session &session) {
    EXPECT_TRUE(session.finished) << session.output.toStdString();
    EXPECT_EQ(session.exitCode, 0) << session.output.toStdString();
    EXPECT_EQ(session.value("error"), QString());
    EXPECT_EQ(session.value("quit"), QStringLiteral("1"));
}

// How long an event waited in each busy slot, in ms, as the target said it.
QVector<double> waitsInBusySlots(const Session &session) {
    QVector<double> waited;
    const QRegularExpression line(
        QStringLiteral("^busy slot took [0-9.]+ ms, an event waited ([0-9.]+) ms$"),
        QRegularExpression::MultilineOption);
    for (auto match = line.globalMatch(session.output); match.hasNext();) {
        waited << match.next().captured(1).toDouble();
    }
    return waited;
}

// The stamps are posted every millisecond from a thread of the probe's own;
// one posted while a busy slot holds the GUI thread waits until the slot
// ends. How soon after the slot began the first one is posted depends on the
// helper's wake-up, which on a loaded machine is no fixed small time (a slot
// of 22 ms once showed as 19.0). So the target's slot holds the thread until
// an event (a stamp: nothing else posts to that thread) has waited 30 ms, and
// says how long that was: the stamp's stall is at least that, however late
// it came. A probe that misses the stall, or takes part of it, sees less.
TEST(ProbeTest, ABusySlotShowsAsAStallOfItsLength) {
    const Session session =
        runProbe(QStringLiteral("wait 300; measure 1 busy; quit"), {"--busy-ms", "30"});
    expectCompleted(session);
    const QVector<double> waited = waitsInBusySlots(session);
    ASSERT_FALSE(waited.isEmpty()) << session.output.toStdString();
    QStringList texts;
    for (double ms : waited) {
        texts << QString::number(ms, 'f', 3);
    }
    EXPECT_GT(session.number("busy.stall_samples"), 0);
    EXPECT_GE(session.number("busy.stall_max_ms"), *std::min_element(waited.begin(), waited.end()))
        << "in the busy slots an event waited " << texts.join(QStringLiteral(", ")).toStdString()
        << " ms";
    EXPECT_GT(session.number("busy.cpu_s"), 0.0);
}

// Case tables name their cases.
const auto paramName = [](const auto &info) { return std::string(info.param.name); };

struct ScriptCase {
    const char *name;
    const char *script;
    const char *slotOutput;
};

void PrintTo(const ScriptCase &c, std::ostream *os) {
    *os << c.name;
}

class ProbeScriptTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ProbeScriptTest, AScriptedStepReachesItsSlot) {
    const Session session = runProbe(QString::fromUtf8(GetParam().script));
    expectCompleted(session);
    EXPECT_TRUE(session.output.contains(QLatin1String(GetParam().slotOutput)))
        << session.output.toStdString();
    EXPECT_EQ(session.value("steps_done"), QStringLiteral("2"));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ProbeScriptTest,
    ::testing::Values(ScriptCase{"Click",
                                 "click clickButton; waittext stateLabel clicked 5000; quit",
                                 "clicked\n"},
                      ScriptCase{"Select",
                                 "select choiceBox Second\n"
                                 "waittext stateLabel \"selected Second\" 5000\nquit",
                                 "selected Second\n"}),
    paramName);

TEST(ProbeTest, AModalBoxIsAnsweredAndLogged) {
    const Session session = runProbe(
        QStringLiteral("click boxButton; waittext stateLabel \"box answered\" 5000; quit"));
    expectCompleted(session);
    EXPECT_TRUE(session.output.contains(QLatin1String("box returned")))
        << session.output.toStdString();
    EXPECT_EQ(session.value("boxes"), QStringLiteral("1"));
    EXPECT_EQ(session.value("box.1.title"), QStringLiteral("Probe Box"));
    EXPECT_EQ(session.value("box.1.text"), QStringLiteral("Answer me"));
    EXPECT_FALSE(session.value("box.1.answer").isEmpty());
}

TEST(ProbeTest, TheFirstShowIsTimedFromTheLaunch) {
    const Session session = runProbe(QStringLiteral("wait 2200; quit"));
    expectCompleted(session);
    EXPECT_GT(session.number("show_ms"), 0.0);
    EXPECT_LT(session.number("show_ms"), kRunLimitMs);
    EXPECT_GT(session.number("show_rss_kb"), 0.0);
    EXPECT_GT(session.number("show_rss_2s_kb"), 0.0);
}

struct FailureCase {
    const char *name;
    const char *script;
    const char *error;
};

void PrintTo(const FailureCase &c, std::ostream *os) {
    *os << c.name;
}

class ProbeFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ProbeFailureTest, AStepThatCannotBeDoneEndsTheRunWithItsReason) {
    const Session session = runProbe(QString::fromUtf8(GetParam().script));
    EXPECT_TRUE(session.finished);
    EXPECT_EQ(session.exitCode, 3);
    EXPECT_TRUE(session.value("error").contains(QLatin1String(GetParam().error)))
        << session.value("error").toStdString();
    EXPECT_FALSE(session.output.contains(QLatin1String("clicked\n")));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ProbeFailureTest,
    ::testing::Values(FailureCase{"NoSuchButton", "click noSuchButton; click clickButton",
                                  "no button named \"noSuchButton\""},
                      FailureCase{"TextNeverShown",
                                  "waittext stateLabel never 100; click clickButton",
                                  "did not show \"never\" within 100 ms (it shows \"idle\")"},
                      FailureCase{"UnknownStep", "click clickButton; jump",
                                  "script step 2: unknown step \"jump\""}),
    paramName);

}  // namespace
