// The remote engine against the DAS stand-in (quillet-das-server) answering
// each request 20 ms late, as a distant server would: a page of 100 as the
// window loads it, NthDocument far into a view of 100,000 documents, and the
// export of 1,000 documents with an attachment each against the same export
// from the local engine.
#include "bench.h"
#include "browse/pagereader.h"
#include "domino/notes.h"
#include "engine/das/dasobjects.h"
#include "engine/session.h"
#include "export/exportlog.h"
#include "quiet.h"
#include "standin.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <memory>

namespace {

constexpr int kDelayMs = 20;
const QString kView = QStringLiteral("全部文档");

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 2) : QStringLiteral("?");
}

engine::das::Http& httpOf(const domino::DatabasePtr& db)
{
    return static_cast<engine::das::DasDatabase&>(*db).state()->http();
}

// What LoadViewPage asks of the view for one page.
void loadPage(domino::TNotesDatabase& db, int start)
{
    browse::PageReader reader(db, kView);
    (void)reader.titles();
    reader.seek(start);
    (void)reader.documentCount();
    for (int i = 0; i < 100 && reader.hasMore(); ++i) {
        (void)reader.readRow();
        reader.advance();
        (void)reader.documentCount();
    }
}

double exportMs(bench::Context& ctx, domino::TNotesSession& session, domino::TNotesDatabase& db, int docCount,
                const QString& name)
{
    bench::QuietHost host;
    const QString dir = ctx.workDir() + u'/' + name;
    QDir().mkpath(dir);
    const exporting::ExportRequest r = bench::wholeViewExport(session, db, kView, docCount, ctx.workDir(),
                                                              dir + QStringLiteral("/bench.xls"));
    exporting::ExportOutcome outcome = exporting::ExportOutcome::Stopped;
    const double ms = bench::bestMs(1, [&] { outcome = exporting::ViewExport(host).run(r); });
    if (outcome != exporting::ExportOutcome::Completed)
        ctx.note(name + QStringLiteral(": the export did not complete"));
    QDir(dir).removeRecursively();
    return ms;
}

}  // namespace

QUILLET_BENCH(das)
{
    ctx.note(QStringLiteral("load average before: ") + loadAverage());
    const QString data = ctx.workDir() + QStringLiteral("/data");
    QDir().mkpath(data);
    bench::generateDatabase(ctx, data + QStringLiteral("/export.dxl"),
                            {"--docs", "1000", "--items", "20", "--attachment-bytes", "4096"});
    bench::generateDatabase(ctx, data + QStringLiteral("/big.dxl"),
                            {"--docs", "100000", "--items", "7", "--attachment-bytes", "0"});
    bench::StandIn server(data, kDelayMs);
    if (server.url().isEmpty()) {
        ctx.note(QStringLiteral("quillet-das-server did not start"));
        return;
    }
    const bench::QuietExports quiet(ctx.workDir());

    domino::TNotesSession session;
    session.ConnectTo(std::make_shared<engine::Session>(engine::EngineConfig{}));
    session.StartSession(QString());
    // One round trip: the database list, a small answer.
    session.GetDbDirectory(server.url());
    const double roundTrip = bench::bestMs(5, [&] { session.GetDbDirectory(server.url()); });
    ctx.report(QStringLiteral("one round trip (delay %1 ms)").arg(kDelayMs), roundTrip, QStringLiteral("ms"));

    // A page as the window loads it: the view opened by name, its first
    // page, then a page further on (the database stays open, as in the window).
    {
        domino::TNotesDatabase db;
        db.ConnectTo(session.OpenDatabase(server.url(), QStringLiteral("export.dxl"), false));
        engine::das::Http& http = httpOf(db.DefaultInterface());
        const double target = 2 * roundTrip + kDelayMs;
        qint64 before = http.requestsStarted();
        const double first = bench::bestMs(1, [&] { loadPage(db, 0); });
        ctx.ratio(QStringLiteral("first page of a view opened (%1 requests)").arg(http.requestsStarted() - before),
                  first, target, QStringLiteral("ms"));
        before = http.requestsStarted();
        const double next = bench::bestMs(1, [&] { loadPage(db, 350); });
        ctx.ratio(QStringLiteral("page 351-450 (%1 requests)").arg(http.requestsStarted() - before), next, target,
                  QStringLiteral("ms"));
        ctx.note(QStringLiteral("target: 2 round trips + %1 ms").arg(kDelayMs));
    }

    // NthDocument far into a view of 100,000.
    {
        domino::DatabasePtr db = session.OpenDatabase(server.url(), QStringLiteral("big.dxl"), false);
        engine::das::Http& http = httpOf(db);
        const int count = db->ViewByName(kView)->DocumentCount();  // the server reads the file and sorts the view
        domino::ViewPtr view = db->ViewByName(kView);
        const qint64 before = http.requestsStarted();
        QString id;
        const double ms = bench::bestMs(1, [&] { id = view->NthDocument(50000)->DocumentId(); });
        ctx.report(QStringLiteral("NthDocument(50000) of %1: requests").arg(count),
                   double(http.requestsStarted() - before), QStringLiteral("requests"));
        ctx.ratio(QStringLiteral("NthDocument(50000) of %1").arg(count), ms, roundTrip, QStringLiteral("ms"));
    }

    // The export of 1,000 documents, locally and through the stand-in.
    {
        domino::TNotesSession localSession;
        localSession.ConnectTo(engine::newSession());
        localSession.StartSession(QString());
        domino::TNotesDatabase localDb;
        localDb.ConnectTo(localSession.OpenDatabase(QString(), data + QStringLiteral("/export.dxl"), false));
        const int docs = localDb.ViewByName(kView)->DocumentCount();
        double local = 1e300, remote = 1e300;
        int most = 0;
        for (int i = 0; i < 2; ++i) {
            local = std::min(local, exportMs(ctx, localSession, localDb, docs, QStringLiteral("local%1").arg(i)));
            domino::TNotesDatabase db;  // opened afresh: nothing read before
            db.ConnectTo(session.OpenDatabase(server.url(), QStringLiteral("export.dxl"), false));
            remote = std::min(remote, exportMs(ctx, session, db, docs, QStringLiteral("remote%1").arg(i)));
            most = std::max(most, httpOf(db.DefaultInterface()).mostRunning());
        }
        ctx.report(QStringLiteral("local export of %1 documents").arg(docs), local, QStringLiteral("ms"));
        const double target = 1.5 * (local + docs * 2.0 * kDelayMs / 8);
        ctx.ratio(QStringLiteral("export of %1 documents through the stand-in").arg(docs), remote, target,
                  QStringLiteral("ms"));
        ctx.note(QStringLiteral("target: 1.5 x (local export + %1 x 2 requests x %2 ms / 8)").arg(docs).arg(kDelayMs));
        ctx.report(QStringLiteral("requests out at once, at most"), most, QStringLiteral("requests"));
    }
    ctx.note(QStringLiteral("load average after: ") + loadAverage());
}
