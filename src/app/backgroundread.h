#pragma once
// A long read of the local engine (a database file of 100,000 documents takes
// seconds) runs on a thread of its own while the window goes on painting: the
// progress window shows what is read and how far it has come, the animation
// runs, a window uncovered or restored meanwhile is drawn again. The user's
// input waits until the read is over, as it would behind a busy command, and
// a request to close the main window is carried out after it.
//
// Remote servers are not read this way: their waits already let the window
// paint, and their network objects belong to the thread that made them.
#include <QString>
#include <functional>

namespace app {

struct ReadStatus {
    QString text;      // what the progress window says, count included
    int percent = -1;  // how far, 0-100; -1 when not known (no bar)
};

// Runs work on a worker thread and returns once it has ended; what it threw
// is thrown here. The progress window opens if the work is still going after
// a moment, and shows status(), asked again every few tens of milliseconds
// on this thread (it must not touch what the work is changing, except
// through atomics). The work must not touch widgets.
void readInBackground(const std::function<void()>& work, const std::function<ReadStatus()>& status);

// How long a read may take before the progress window shows (milliseconds).
inline constexpr int kReadWindowDelayMs = 150;

}  // namespace app
