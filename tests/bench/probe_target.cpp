// The program the probe's tests measure: a main window with a button whose
// slot reports that it ran, a combo box, a button that opens a modal box, and
// with --busy-ms N a timer whose slot keeps the GUI thread busy N ms every
// 100 ms and says how long each slot really took. What the slots do is printed on standard output.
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

namespace {

void say(const QString &line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Holds the thread for ms and says how long it really held it: "busy slot
// took X ms" (a slot the system held up takes longer).
void keepBusy(int ms) {
    const auto begin = std::chrono::steady_clock::now();
    const auto end = begin + std::chrono::milliseconds(ms);
    auto now = begin;
    while (now < end) {
        now = std::chrono::steady_clock::now();
    }
    const std::chrono::duration<double, std::milli> took = now - begin;
    say(QStringLiteral("busy slot took %1 ms").arg(took.count(), 0, 'f', 3));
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
