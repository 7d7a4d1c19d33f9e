// Long reads of the engine, on a worker thread where the database is on this
// machine (see app/backgroundread.h).
#include "app/backgroundread.h"
#include "app/mainwindow.h"
#include "domino/serverkinds.h"

void TfrmMain::readLocally(domino::TNotesSession* session, const QString& text, const std::function<void()>& read,
                           const QString& server)
{
    if (domino::serverKindOf(server).remote) {
        read();
        return;
    }
    app::readInBackground(read, [&] {
        // The count of the file read under way, as the session tells it.
        const qint64 documents = session ? session->DocumentsRead() : -1;
        QString shown = text + QStringLiteral("...");
        if (documents > 0)
            shown += QStringLiteral("已读取%1个文档").arg(documents);
        return app::ReadStatus{shown, -1};
    });
}
