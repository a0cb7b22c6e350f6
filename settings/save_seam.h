// Saving a file whole or not at all; every file the program writes goes
// through saveFile. The bytes go to a temporary file beside the target,
// which takes the target's place only when every write and the flush went
// through. Where the folder takes no new file but the file itself may be
// changed, the bytes are written in place, and a failure puts the earlier
// bytes back. A full disk shows only at the flush, so the flush is checked
// before the commit.
//
// The seam: a test makes one step of a save fail through setFailure, since
// file permissions do not stop a test that runs as root. GUI thread only.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QFileDevice;

namespace SaveSeam {

enum class Step {
    Temporary,  // the folder refuses the temporary file: written in place
    Write,      // the write takes only part of the bytes
    Flush,      // the bytes do not reach the disk
    Commit,     // the file does not take its new content
};

// Asked at each step with the target's absolute path; true fails that step.
using Failure = std::function<bool(Step step, const QString &absolutePath)>;

// Why a write or flush on file failed, given the errno it left (cleared
// before the call): the system's reason where it gave one, since Qt says only
// "Unknown error" for a write the disk took part of.
QString reasonOf(const QFileDevice &file, int systemError);

// An empty failure brings back the real world's.
void setFailure(Failure failure);

// True when the file holds exactly bytes afterwards. False: the file keeps
// its earlier bytes (no file stays none), and error, when given, says why.
bool saveFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

}  // namespace SaveSeam
