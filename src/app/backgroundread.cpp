#include "app/backgroundread.h"
#include "app/mainwindow.h"
#include "app/waitmsg.h"
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <exception>
#include <thread>

namespace app {
namespace {

constexpr int kPollMs = 40;

// A close of the main window asked for while the read runs is held back (the
// read's caller still works on the window) and carried out afterwards.
class CloseLater : public QObject {
public:
    explicit CloseLater(QWidget* window) : window_(window)
    {
        if (window_)
            window_->installEventFilter(this);
    }
    ~CloseLater() override
    {
        if (!window_)
            return;
        window_->removeEventFilter(this);
        if (asked_)
            QMetaObject::invokeMethod(window_.data(), &QWidget::close, Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Close) {
            asked_ = true;
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> window_;
    bool asked_ = false;
};

}  // namespace

void readInBackground(const std::function<void()>& work, const std::function<ReadStatus()>& status)
{
    QEventLoop loop;
    std::atomic<bool> finished{false};
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        finished.store(true, std::memory_order_release);
        // Delivered inside the loop below however early the work ends.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });

    CloseLater closeLater(frmMain);
    QElapsedTimer clock;
    clock.start();
    bool openedHere = false;
    QString shown;
    int shownPercent = -2;
    auto update = [&] {
        if (clock.elapsed() < kReadWindowDelayMs || finished.load(std::memory_order_acquire))
            return;
        const ReadStatus s = status ? status() : ReadStatus{};
        if (!openedHere && !waitState().open) {
            // A bar where the read can tell how far it has come.
            if (s.percent >= 0)
                ShowWait();
            else
                ShowWaitText(s.text);
            openedHere = true;
        }
        if (s.text != shown) {
            SetWaitText(s.text);
            shown = s.text;
        }
        if (s.percent >= 0 && s.percent != shownPercent) {
            SetWaitProgress(100, s.percent);
            shownPercent = s.percent;
        }
    };
    QTimer poll;
    poll.setInterval(kPollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, update);
    poll.start();
    // Paint events and timers go on; the user's input waits for the read.
    if (!finished.load(std::memory_order_acquire))
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    poll.stop();
    if (openedHere)
        CloseWait();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace app
