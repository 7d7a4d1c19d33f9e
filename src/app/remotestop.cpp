#include "app/remotestop.h"
#include "app/waitmsg.h"
#include "domino/notes.h"
#include "domino/serverkinds.h"
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace app {

RemoteWaitStop::RemoteWaitStop(domino::TNotesSession* session, const QString& server)
{
    if (!session || !domino::serverKindOf(server).remote)
        return;
    try {
        // A session not started yet has its object made now, so that the
        // wait of its start can be stopped too.
        session->DefaultInterface()->AllowInputWhileWaiting(true);
    } catch (const std::exception&) {
        return;  // no session object: its start fails and says why
    }
    session_ = session;
    qApp->installEventFilter(this);
    offer_ = std::make_unique<StopOffer>([this] { stop(); });
}

RemoteWaitStop::~RemoteWaitStop()
{
    if (!session_)
        return;
    offer_.reset();
    qApp->removeEventFilter(this);
    for (auto& [receiver, event] : held_)
        if (receiver)
            QCoreApplication::postEvent(receiver, event.release());
    try {
        session_->InterruptWaits(false);
        session_->AllowInputWhileWaiting(false);
    } catch (...) {
    }
}

void RemoteWaitStop::stop()
{
    if (!session_ || stopped_)
        return;
    stopped_ = true;
    session_->InterruptWaits(true);
}

bool RemoteWaitStop::eventFilter(QObject* watched, QEvent* event)
{
    // A question asked meanwhile takes its answer.
    if (QApplication::activeModalWidget())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            stop();
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        // The progress window's button takes its clicks.
        auto* widget = qobject_cast<QWidget*>(watched);
        QWidget* const progress = waitWindow();
        if (widget && progress && widget->window() == progress)
            return QObject::eventFilter(watched, event);
        break;
    }
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu: break;
    case QEvent::Drop: return true;  // the drag has ended: too late to hand on
    default: return QObject::eventFilter(watched, event);
    }
    held_.emplace_back(watched, std::unique_ptr<QEvent>(event->clone()));
    return true;
}

}  // namespace app
