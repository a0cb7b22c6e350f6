/*
 * Answers modal boxes on behalf of a running test in two steps. The event filter on the
 * application sees a box being shown, adds it to the list and picks its answer at that moment. A
 * 10 ms timer presses the button later, once the box is the active modal widget. The pending table
 * links the two steps by mapping a dialog to its place in the list. A QApplication must exist
 * first, and an event loop must run for the timer to fire.
 */
#include "box_catcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QPushButton>
#include <QTest>

BoxCatcher::BoxCatcher() {
    qApp->installEventFilter(this);
    // Timers also fire inside a box's own exec() loop.
    connect(&poll, &QTimer::timeout, this, &BoxCatcher::answerOpenBoxes);
    poll.start(10);
}

BoxCatcher::~BoxCatcher() {
    qApp->removeEventFilter(this);
}

void BoxCatcher::answerNext(QMessageBox::StandardButton answer) {
    queued.enqueue(answer);
}

// A box already on screen keeps the answer it got when it was shown.
void BoxCatcher::setDefaultAnswer(QMessageBox::StandardButton answer) {
    defaultAnswer = answer;
}

QStringList BoxCatcher::titles() const {
    QStringList list;
    for (const Box &box : caught) {
        list << box.title;
    }
    return list;
}

QStringList BoxCatcher::titledTexts() const {
    QStringList list;
    for (const Box &box : caught) {
        list << box.title + QLatin1Char('|') + box.text;
    }
    return list;
}

QStringList BoxCatcher::texts() const {
    QStringList list;
    for (const Box &box : caught) {
        list << box.text;
    }
    return list;
}

// A box counts from the moment it is shown, so this can return true before the box is answered.
// Boxes caught earlier count too, unless cleared.
bool BoxCatcher::waitForBoxes(int count, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (caught.size() < count && clock.elapsed() < timeoutMs) {
        QTest::qWait(10);
    }
    return caught.size() >= count;
}

bool BoxCatcher::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *dialog = qobject_cast<QDialog *>(watched);
        // An entry left by a deleted box may carry the same address.
        auto stale = pending.find(dialog);
        // The guard pointer turns null when its dialog is destroyed. Left in place, the entry
        // would keep the new dialog from being recorded.
        if (stale != pending.end() && stale.value().first.isNull()) {
            pending.erase(stale);
        }
        // The access-code screen is window-modal but shown with show(): it is
        // a screen the test works, not a box to answer.
        const bool accessCodeScreen =
            dialog != nullptr && qstrcmp(dialog->metaObject()->className(), "lockScreenW") == 0;
        if (dialog != nullptr && dialog->isWindow() && dialog->isModal() && !accessCodeScreen &&
            !pending.contains(dialog)) {
            Box box;
            box.title = dialog->windowTitle();
            box.className = QString::fromLatin1(dialog->metaObject()->className());
            if (auto *message = qobject_cast<QMessageBox *>(dialog)) {
                box.text = message->text();
            }
            // Taken at show time, so queued answers follow the order of appearance even when
            // stacked boxes are answered top first.
            const QMessageBox::StandardButton choice =
                queued.isEmpty() ? defaultAnswer : queued.dequeue();
            // The size before the append below is the index the new box will get.
            pending.insert(dialog, qMakePair(QPointer<QDialog>(dialog), caught.size()));
            box.answer = choice;
            caught.append(box);
        }
    }
    return QObject::eventFilter(watched, event);
}

void BoxCatcher::answerOpenBoxes() {
    // Answer the top-most box only: the ones below it wait in their own
    // loops until it is gone.
    QWidget *top = QApplication::activeModalWidget();
    auto *dialog = qobject_cast<QDialog *>(top);
    if (dialog == nullptr || !pending.contains(dialog)) {
        // Drop entries of boxes that closed by themselves.
        for (auto it = pending.begin(); it != pending.end();) {
            if (it.value().first.isNull() || !it.value().first->isVisible()) {
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
        return;
    }
    const int index = pending.value(dialog).second;
    // Removed before the click, so that the same dialog counts as a new box if it is shown again.
    pending.remove(dialog);
    answer(dialog, caught[index].answer);
    if (auto *message = qobject_cast<QMessageBox *>(dialog)) {
        // The button really pressed may differ from the chosen one: Yes asked of a box with only
        // Ok clicks Ok, and Ok is recorded.
        caught[index].answer = message->standardButton(message->clickedButton());
    }
}

void BoxCatcher::answer(QDialog *dialog, QMessageBox::StandardButton choice) {
    if (auto *message = qobject_cast<QMessageBox *>(dialog)) {
        QAbstractButton *button = message->button(choice);
        if (button == nullptr) {
            button = message->defaultButton();
        }
        if (button == nullptr) {
            button = message->escapeButton();
        }
        if (button == nullptr && !message->buttons().isEmpty()) {
            button = message->buttons().first();
        }
        if (button != nullptr) {
            button->click();
        } else {
            message->reject();
        }
        return;
    }
    switch (choice) {
        case QMessageBox::Yes:
        case QMessageBox::Ok:
        case QMessageBox::Save:
        case QMessageBox::Open:
            dialog->accept();
            break;
        default:
            dialog->reject();
            break;
    }
}
