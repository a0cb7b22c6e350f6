// The access-code screen in front of the factory settings dialog. Its form
// and login land with the access-code code; until then it only carries the
// signal that the main window listens to.
#pragma once

#include <QDialog>

class lockScreenW : public QDialog {
    Q_OBJECT

public:
    explicit lockScreenW(QWidget *parent = nullptr);

signals:
    // Emitted once per accepted code, after the screen has closed.
    void sendShowSetting();
};
