// Answers every modal box or dialog as soon as it shows, so a program that
// waits in one goes on: a message box with its default button (or its escape
// button, or its first), any other dialog with reject. Each box is reported
// with its title and text before it is answered.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QDialog;

namespace probe {

class BoxAnswerer : public QObject {
    Q_OBJECT

public:
    struct Box {
        QString title;
        QString text;
        QString answer;  // the button's text, or "rejected"
    };
    using Report = std::function<void(int number, const Box &box)>;

    // Watches every widget of the application; report runs once per box,
    // numbered from 1, when it has been answered.
    BoxAnswerer(Report report, QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void answer(QDialog *dialog, const Box &box);

    Report report;
    int shown = 0;
};

}  // namespace probe
