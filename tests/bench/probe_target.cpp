// The program the probe's tests measure: a main window with a button whose
// slot reports that it ran, a combo box, a button that opens a modal box, and
// with --busy-ms N a timer whose slot, every 100 ms, keeps the GUI thread busy
// until an event has waited N ms for it, and says how long that took. What
// the slots do is printed on standard output.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

// The number of events posted to this thread and not yet handled: QtCore
// exports it for its event dispatchers, and no public header declares it.
uint qGlobalPostedEventsCount();

namespace {

void say(const QString &line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Holds the thread from the start of the slot until an event posted during it
// has waited ms, and says how long it held the thread and for how long of
// that the event waited: "busy slot took X ms, an event waited Y ms". Only
// the probe's stall watch posts to this thread from another (its stamps), so
// the probe must see a stall of at least Y ms, however late the machine let
// the stamp be posted. When none comes within a second, "no event waited".
void keepBusy(int ms) {
    const auto begin = std::chrono::steady_clock::now();
    const auto giveUp = begin + std::chrono::seconds(1);
    const uint queuedBefore = qGlobalPostedEventsCount();
    std::optional<std::chrono::steady_clock::time_point> seen;
    auto now = begin;
    while (seen ? now < *seen + std::chrono::milliseconds(ms) : now < giveUp) {
        if (!seen && qGlobalPostedEventsCount() > queuedBefore) {
            seen = now;
        }
        now = std::chrono::steady_clock::now();
    }
    using Ms = std::chrono::duration<double, std::milli>;
    const QString took = QString::number(Ms(now - begin).count(), 'f', 3);
    say(seen ? QStringLiteral("busy slot took %1 ms, an event waited %2 ms")
                   .arg(took, QString::number(Ms(now - *seen).count(), 'f', 3))
             : QStringLiteral("busy slot took %1 ms, no event waited").arg(took));
}

}  // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    int busyMs = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--busy-ms") == 0 && i + 1 < argc) {
            busyMs = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: probe_target [--busy-ms N]\n");
            return 2;
        }
    }

    QMainWindow window;
    auto *central = new QWidget(&window);
    auto *layout = new QVBoxLayout(central);
    auto *state = new QLabel(QStringLiteral("idle"), central);
    state->setObjectName(QStringLiteral("stateLabel"));
    auto *clickButton = new QPushButton(QStringLiteral("Click"), central);
    clickButton->setObjectName(QStringLiteral("clickButton"));
    auto *choice = new QComboBox(central);
    choice->setObjectName(QStringLiteral("choiceBox"));
    choice->addItems({QStringLiteral("First"), QStringLiteral("Second")});
    auto *boxButton = new QPushButton(QStringLiteral("Box"), central);
    boxButton->setObjectName(QStringLiteral("boxButton"));
    for (QWidget *widget : {static_cast<QWidget *>(state), static_cast<QWidget *>(clickButton),
                            static_cast<QWidget *>(choice), static_cast<QWidget *>(boxButton)}) {
        layout->addWidget(widget);
    }
    window.setCentralWidget(central);

    QObject::connect(clickButton, &QPushButton::clicked, [state] {
        say(QStringLiteral("clicked"));
        state->setText(QStringLiteral("clicked"));
    });
    QObject::connect(choice, &QComboBox::currentTextChanged, [state](const QString &text) {
        say(QStringLiteral("selected ") + text);
        state->setText(QStringLiteral("selected ") + text);
    });
    QObject::connect(boxButton, &QPushButton::clicked, [&window, state] {
        const int answer =
            QMessageBox::warning(&window, QStringLiteral("Probe Box"), QStringLiteral("Answer me"));
        say(QStringLiteral("box returned %1").arg(answer));
        state->setText(QStringLiteral("box answered"));
    });

    QTimer busy;
    if (busyMs > 0) {
        QObject::connect(&busy, &QTimer::timeout, [busyMs] { keepBusy(busyMs); });
        busy.start(100);
    }

    window.show();
    return app.exec();
}
