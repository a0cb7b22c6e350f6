/*
 * Turns the Show event of a modal dialog into an automatic answer. The application-wide filter
 * copies the title and text, then leaves the answering to a zero timer, which fires in whichever
 * event loop runs next. The report follows once the click or reject has returned.
 */
#include "box_answerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace probe {

namespace {

QAbstractButton *answerButton(QMessageBox *box) {
    if (QAbstractButton *button = box->defaultButton()) {
        return button;
    }
    if (QAbstractButton *button = box->escapeButton()) {
        return button;
    }
    const auto buttons = box->buttons();
    return buttons.isEmpty() ? nullptr : buttons.first();
}

}  // namespace

BoxAnswerer::BoxAnswerer(Report report, QObject *parent)
    : QObject(parent), report(std::move(report)) {
    qApp->installEventFilter(this);
}

bool BoxAnswerer::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) {
        return false;
    }
    auto *dialog = qobject_cast<QDialog *>(watched);
    if (!dialog || !dialog->isModal()) {
        return false;
    }
    Box box;
    box.title = dialog->windowTitle();
    if (auto *message = qobject_cast<QMessageBox *>(dialog)) {
        box.text = message->text();
    }
    // The box's own loop runs from here on: answer from inside it.
    QPointer<QDialog> guarded(dialog);
    QTimer::singleShot(0, this, [this, guarded, box] {
        if (guarded && guarded->isVisible()) {
            answer(guarded, box);
        }
    });
    // False lets the Show event go on to the dialog.
    return false;
}

void BoxAnswerer::answer(QDialog *dialog, const Box &shownBox) {
    Box box = shownBox;
    auto *message = qobject_cast<QMessageBox *>(dialog);
    QAbstractButton *button = message ? answerButton(message) : nullptr;
    if (button) {
        // Read before the click, whose slots may destroy the button.
        box.answer = button->text();
        button->click();
    } else {
        box.answer = QStringLiteral("rejected");
        dialog->reject();
    }
    // Counted after the click: if that click opens a second box with its own loop, the second is
    // number 1 and this one 2.
    report(++shown, box);
}

}  // namespace probe
