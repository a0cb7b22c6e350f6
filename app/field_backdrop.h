// A field whose text changes many times a second, drawn without repainting
// what lies beneath it.
//
// A line edit's rounded frame lets what lies beneath it (group boxes, tab
// panes) show at its corners, so every change of its text repaints all of
// those first. A FieldBackdrop keeps a picture of what lies beneath its field,
// as the widgets under it paint it, draws that picture before the field paints
// itself and marks the field opaque: a change of the text then repaints the
// field alone, and the screen shows the same pixels as before.
//
// The picture is taken again when the field or a widget beneath it moves or
// is resized; when the style, palette or enabled state of the field or a
// widget beneath it changes; when the window moves to another screen or the
// field's device pixel ratio is no longer the picture's (it is taken anew at
// the new ratio); when the window is activated or deactivated; and when the
// field or a widget beneath it gets a new parent (the widgets beneath are
// then those of the new chain of ancestors).
//
// Only the field's ancestors are drawn beneath it: siblings overlapping the
// field are not supported.
#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QVector>

class QWidget;

class FieldBackdrop : public QObject {
public:
    // Made a child of `field`, so it goes with the field.
    explicit FieldBackdrop(QWidget *field);

    // Pictures taken so far (for tests: a change of text takes none).
    int picturesTaken() const { return picturesTaken_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchBeneath();
    void takePicture();

    QWidget *field_;
    // The field's ancestors, its parent first, up to its window.
    QVector<QPointer<QWidget>> beneath_;
    QPixmap picture_;
    bool stale_ = true;
    int picturesTaken_ = 0;
};
