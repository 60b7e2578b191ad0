#pragma once

class QWidget;

namespace korvo {

struct RememberedFolders;

// Shows the recorder window (modeless), or brings the one that is open to the front. The
// window belongs to owner; its save dialog starts in folders.exportAudio, which must outlive
// it. Closing the returned window stops a running recording cleanly first.
QWidget* showRecorderWindow(QWidget* owner, QWidget* open, const RememberedFolders& folders);

// Closes the recorder window (if any) as the program ends: a running recording is finished and
// an MP3 target converted, without messages that nobody would answer.
void closeRecorderWindow(QWidget* window);

} // namespace korvo
