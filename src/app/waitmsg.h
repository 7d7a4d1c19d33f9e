#pragma once
// The progress window of long commands: a small borderless window on top of
// the others with a message, an optional progress bar and a running
// animation. There is at most one; these routines open, change and close it,
// and do nothing harmful when none is open. Every change repaints the window
// at once, because the command that calls them keeps the event loop waiting.
#include <QRect>
#include <QWidget>
#include <QString>
#include <functional>

void ShowWait();
void ShowWaitText(const QString& message);
void SetWaitText(const QString& message);
void SetWaitProgress(int max, int position);
void CloseWait();

namespace app {

// What the progress window shows, for tests and diagnostics.
struct WaitState {
    bool open = false;
    QString text;
    QString shownText;  // as painted: shortened in the middle when too long for the label
    QRect labelGeometry;
    bool barVisible = false;
    int barMinimum = 0;
    int barMaximum = 0;
    int barPosition = 0;
    bool animating = false;
    int animationFrame = -1;   // 0..7
    int serial = 0;            // which window: each new window gets the next number
    int paints = 0;            // how often the window has been painted since it opened
    bool stopVisible = false;  // the 停止 button is offered
    bool stopEnabled = false;  // ... and not yet pressed
};
WaitState waitState();

// The progress window while one is open; null otherwise.
QWidget* waitWindow();

// While one lives, the progress window (the one open and any opened
// meanwhile) has a 停止 button under its bar that calls stop once; the
// window grows by the button's row. Offers nest: the inner one holds until
// it ends. Only a command that can stop safely at any moment offers one.
class StopOffer {
public:
    explicit StopOffer(std::function<void()> stop);
    ~StopOffer();
    StopOffer(const StopOffer&) = delete;
    StopOffer& operator=(const StopOffer&) = delete;

private:
    std::function<void()> stop_;
    StopOffer* outer_ = nullptr;
    friend void pressStop();
};
// The 停止 button's click, for the window and for tests.
void pressStop();

// While one lives, the progress window is out of sight: a question asked
// meanwhile is not hidden under a window that stays on top of every other.
// The window comes back when the last of them ends, if it is still open.
class WaitWindowAside {
public:
    WaitWindowAside();
    ~WaitWindowAside();
    WaitWindowAside(const WaitWindowAside&) = delete;
    WaitWindowAside& operator=(const WaitWindowAside&) = delete;
};

}  // namespace app
