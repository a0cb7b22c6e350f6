// Catches every modal message box or dialog while a test runs: records its
// title and text in the order they were shown, and answers it from inside its
// own event loop, so code that blocks in exec() goes on. Stacked boxes and
// boxes that appear late are caught as long as the catcher lives.
#pragma once

#include <QHash>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

class QDialog;

class BoxCatcher : public QObject {
    Q_OBJECT

public:
    struct Box {
        QString title;
        QString text;
        QString className;
        // The button the catcher pressed (NoButton for a plain dialog).
        QMessageBox::StandardButton answer = QMessageBox::NoButton;
    };

    BoxCatcher();
    ~BoxCatcher() override;

    // The answer to the next box shown; later boxes take the next queued
    // answer, then the default. A message box without that button gets its
    // default (or escape, or first) button. A plain dialog is accepted for
    // Yes/Ok/Save/Open and rejected otherwise.
    void answerNext(QMessageBox::StandardButton answer);
    void setDefaultAnswer(QMessageBox::StandardButton answer);

    const QVector<Box> &boxes() const { return caught; }
    QStringList titles() const;
    QStringList texts() const;
    // "title|text" of each box, in order.
    QStringList titledTexts() const;
    int count() const { return caught.size(); }
    void clear() { caught.clear(); }

    // Runs the event loop until at least count boxes were caught.
    bool waitForBoxes(int count, int timeoutMs = 5000);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void answerOpenBoxes();
    void answer(QDialog *dialog, QMessageBox::StandardButton answer);

    QVector<Box> caught;
    QQueue<QMessageBox::StandardButton> queued;
    QMessageBox::StandardButton defaultAnswer = QMessageBox::NoButton;
    // Boxes shown but not yet answered, with the answer chosen for them.
    QHash<QDialog *, QPair<QPointer<QDialog>, int>> pending;
    QTimer poll;
};
