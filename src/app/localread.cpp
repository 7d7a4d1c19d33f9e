// Long reads of the engine, on a worker thread where the database is on this
// machine (see app/backgroundread.h).
#include "app/backgroundread.h"
#include "app/mainwindow.h"
#include "domino/dominoobjects.h"

void TfrmMain::readLocally(domino::TNotesSession& session, const QString& text, const std::function<void()>& read,
                           const QString& server)
{
    if (domino::isServerUrl(server)) {
        read();
        return;
    }
    (void)session;
    app::readInBackground(read, [text] { return app::ReadStatus{text + QStringLiteral("..."), -1}; });
}
