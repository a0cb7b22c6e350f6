/*
 * Routes both file dialog hooks to one object, whose lambdas hold its address until the destructor
 * clears them. Scopes must not nest: the inner one's end would unhook the outer.
 */
#include "file_chooser.h"

ScopedFileChooser::ScopedFileChooser(const QString &answer) : answer(answer) {
    auto chooser = [this](bool save) {
        return [this, save](QWidget *, const QString &caption, const QString &dir,
                            const QString &filter) {
            asked.append(Request{save, caption, dir, filter});
            return this->answer;
        };
    };
    FileDialogs::setOpenChooser(chooser(false));
    FileDialogs::setSaveChooser(chooser(true));
}

ScopedFileChooser::~ScopedFileChooser() {
    FileDialogs::setOpenChooser(nullptr);
    FileDialogs::setSaveChooser(nullptr);
}
