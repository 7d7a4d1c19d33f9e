// Peak memory of an export through the DAS stand-in of two documents with a
// 400 MB attachment each, against the same export of two documents without
// attachments: a file goes to disk as it comes, slowed down when the disk
// lags, never held whole. The target is within 64 MiB of the export without
// them.
#include "bench.h"
#include "domino/notes.h"
#include "engine/session.h"
#include "export/exportlog.h"
#include "quiet.h"
#include "standin.h"
#include <QDir>

namespace {

constexpr qint64 kAttachmentBytes = qint64(400) << 20;
const QString kView = QStringLiteral("全部文档");

// The peak memory the export of the database added to what the program held
// before it, in MiB.
double exportPeakMiB(bench::Context& ctx, domino::TNotesSession& session, const QString& url, const QString& file)
{
    domino::TNotesDatabase db;
    db.ConnectTo(session.OpenDatabase(url, file, false));
    const int docs = db.ViewByName(kView)->DocumentCount();
    const QString dir = ctx.workDir() + u'/' + file + QStringLiteral(".out");
    QDir().mkpath(dir);
    bench::QuietHost host;
    const exporting::ExportRequest r = bench::wholeViewExport(session, db, kView, docs, ctx.workDir(),
                                                              dir + QStringLiteral("/bench.xls"));
    bench::resetPeakRss();
    const double before = bench::currentRssMiB();
    const exporting::ExportOutcome outcome = exporting::ViewExport(host).run(r);
    const double peak = bench::peakRssMiB();
    if (outcome != exporting::ExportOutcome::Completed)
        ctx.note(file + QStringLiteral(": the export did not complete"));
    QDir(dir).removeRecursively();
    return peak - before;
}

}  // namespace

QUILLET_BENCH(das_files)
{
    const QString data = ctx.workDir() + QStringLiteral("/data");
    QDir().mkpath(data);
    bench::generateDatabase(ctx, data + QStringLiteral("/plain.dxl"),
                            {"--docs", "2", "--items", "10", "--attachment-bytes", "0"});
    bench::generateDatabase(ctx, data + QStringLiteral("/files.dxl"),
                            {"--docs", "2", "--items", "10", "--attachment-bytes", QString::number(kAttachmentBytes)});
    bench::StandIn server(data, 0);
    if (server.url().isEmpty()) {
        ctx.note(QStringLiteral("quillet-das-server did not start"));
        return;
    }
    const bench::QuietExports quiet(ctx.workDir());
    domino::TNotesSession session;
    session.ConnectTo(std::make_shared<engine::Session>(engine::EngineConfig{}));
    session.StartSession(QString());

    const double plain = exportPeakMiB(ctx, session, server.url(), QStringLiteral("plain.dxl"));
    const double files = exportPeakMiB(ctx, session, server.url(), QStringLiteral("files.dxl"));
    ctx.report(QStringLiteral("peak memory added by an export of 2 documents"), plain, QStringLiteral("MiB"));
    ctx.report(QStringLiteral("the same with a 400 MB attachment each"), files, QStringLiteral("MiB"));
    ctx.ratio(QStringLiteral("memory the two 400 MB attachments add"), files - plain, 64, QStringLiteral("MiB"));
    ctx.note(QStringLiteral("target: at most 64 MiB more than without them (ratio <= 1)"));
}
