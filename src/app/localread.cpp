// Long reads of the engine, on a worker thread where the database is on this
// machine (see app/backgroundread.h).
#include "app/backgroundread.h"
#include "app/mainwindow.h"
#include "domino/serverkinds.h"

void TfrmMain::readLocally(domino::TNotesSession& session, const QString& text, const std::function<void()>& read,
                           const QString& server)
{
    if (domino::serverKindOf(server).remote) {
        read();
        return;
    }
    (void)session;
    app::readInBackground(read, [text] { return app::ReadStatus{text + QStringLiteral("..."), -1}; });
}
