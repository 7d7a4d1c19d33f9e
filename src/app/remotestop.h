#pragma once
// A command that waits for a remote server may be stopped by the user: while
// one of these lives, the progress window offers 停止 and Esc does the same,
// both cutting the wait short (it fails with the engine's "stopped" text and
// the command reports it as any failure). The user's other input waits, as
// it would behind a busy command, so that no second command starts meanwhile:
// it is handed on when the command has ended.
// For a database of this machine it does nothing: a local read cannot stop
// part way safely.
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace domino {
class TNotesSession;
}

namespace app {

class StopOffer;

class RemoteWaitStop : public QObject {
public:
    RemoteWaitStop(domino::TNotesSession* session, const QString& server);
    ~RemoteWaitStop() override;
    RemoteWaitStop(const RemoteWaitStop&) = delete;
    RemoteWaitStop& operator=(const RemoteWaitStop&) = delete;

    // Cuts the waits short, from now to the end of the command.
    void stop();
    bool stopped() const { return stopped_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    domino::TNotesSession* session_ = nullptr;  // null: nothing to stop
    std::unique_ptr<StopOffer> offer_;
    bool stopped_ = false;
    // The input held back, with whom it was for, in the order it came.
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held_;
};

}  // namespace app
