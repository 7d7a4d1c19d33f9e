// Opening a 100,000-document database in the main window as a user does:
// 打开文件 and a click on its first view, until the first page is painted;
// against quillet-cli page of the same file and view, which reads the file,
// builds the view's index and prints the page. Also when the progress window
// appears, how often it is painted while the file is read, and the longest
// time the window's event loop was held up (no paint possible meanwhile).
#include "app/mainwindow.h"
#include "app/treeview.h"
#include "app/waitmsg.h"
#include "bench.h"
#include "platform/registry.h"
#include "platform/scriptedprompts.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QTreeWidgetItem>
#include <algorithm>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

constexpr int kDocuments = 100000;
const QString kView = QStringLiteral("全部文档");

struct Opening {
    double openMs = 0;         // 打开文件 until the views are listed
    double pageMs = 0;         // and the first page of the view painted
    double shownAfterMs = -1;  // the progress window first seen open
    int paintsWhileReading = 0;
    double readMs = 0;  // the file read, as the progress window was open
    double longestStallMs = 0;
    double cpuMs = 0;  // processor time of all the program's threads
};

// Processor time (user and system) of this process or of its waited-for children.
double cpuMs(int who)
{
    rusage u{};
    ::getrusage(who, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The engine keeps databases it has read by file and time: a file touched
// is read again, as a file another program has just written is.
void touch(const QString& path) { ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0); }

Opening openInWindow(const QString& dir, const QString& path)
{
    TfrmMain w(dir);
    w.QuitApplication = [] {};
    w.resize(1200, 800);
    w.show();
    QCoreApplication::processEvents();
    touch(path);

    Opening o;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    int serial = -1;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        o.longestStallMs = std::max(o.longestStallMs, double(now - lastTick));
        lastTick = now;
        const app::WaitState s = app::waitState();
        if (s.open && o.shownAfterMs < 0) {
            o.shownAfterMs = double(now);
            serial = s.serial;
        }
        if (s.open && s.serial == serial) {
            o.paintsWhileReading = s.paints;
            o.readMs = double(now) - o.shownAfterMs;
        }
    });
    const double cpuBefore = cpuMs(RUSAGE_SELF);
    clock.start();
    probe.start();
    w.openDatabaseFile(path);
    o.openMs = clock.nsecsElapsed() / 1e6;
    QTreeWidgetItem* view = nullptr;
    if (QTreeWidgetItem* root = w.TreeView1->topLevelItem(0))
        for (int i = 0; i < root->childCount() && !view; ++i)
            if (TTreeView::nodeName(root->child(i)) == kView)
                view = root->child(i);
    if (view) {
        w.TreeView1->setSelected(view);
        w.TreeView1Click();
    }
    QCoreApplication::processEvents();
    w.repaint();
    o.pageMs = clock.nsecsElapsed() / 1e6;
    o.cpuMs = cpuMs(RUSAGE_SELF) - cpuBefore;
    // The stretch up to the end counts too.
    o.longestStallMs = std::max(o.longestStallMs, o.pageMs - double(lastTick));
    probe.stop();
    w.close();
    return o;
}

struct CliRun {
    double ms = 0;
    double cpuMs = 0;
};

CliRun cliPage(bench::Context& ctx, const QString& path)
{
    const double cpuBefore = cpuMs(RUSAGE_CHILDREN);
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/quillet-cli");
    QElapsedTimer clock;
    clock.start();
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(cli, {QStringLiteral("page"), path, kView});
    p.waitForFinished(-1);
    const double ms = clock.nsecsElapsed() / 1e6;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        ctx.note(QStringLiteral("quillet-cli page failed: ") + QString::fromLocal8Bit(p.readAllStandardError()));
    return {ms, cpuMs(RUSAGE_CHILDREN) - cpuBefore};
}

}  // namespace

QUILLET_BENCH(window_open)
{
    const QtMessageHandler previousHandler = qInstallMessageHandler(bench::quietOffscreenWarnings);
    const QString dir = ctx.workDir();
    const QString previousHive = platform::machineHivePath();
    platform::setMachineHivePath(bench::writeInstallationHive(dir));
    platform::ScriptedPrompts prompts;
    platform::setPrompts(&prompts);

    const QString path = dir + QStringLiteral("/big.dxl");
    bench::generateDatabase(ctx, path, {"--docs", QString::number(kDocuments)});
    (void)cliPage(ctx, path);  // the file in the page cache for both

    // Alternating, best of two each: the machine's other load falls on both.
    CliRun cli{1e300, 1e300};
    Opening best;
    best.pageMs = 1e300;
    for (int run = 0; run < 2; ++run) {
        const Opening o = openInWindow(dir, path);
        if (o.pageMs < best.pageMs)
            best = o;
        const CliRun c = cliPage(ctx, path);
        if (c.ms < cli.ms)
            cli = c;
    }
    ctx.report(QStringLiteral("quillet-cli page of the file (baseline)"), cli.ms, QStringLiteral("ms"));
    ctx.ratio(QStringLiteral("window: 打开文件 and the first page of the view (target <= 1.2)"), best.pageMs, cli.ms,
              QStringLiteral("ms"));
    ctx.ratio(QStringLiteral("window: 打开文件 until the views are listed"), best.openMs, cli.ms, QStringLiteral("ms"));
    // Processor time does not depend on what else the machine runs.
    ctx.ratio(QStringLiteral("processor time: the window's against quillet-cli page's"), best.cpuMs, cli.cpuMs,
              QStringLiteral("ms"));
    ctx.report(QStringLiteral("progress window open after (target < 500)"), best.shownAfterMs, QStringLiteral("ms"));
    ctx.report(QStringLiteral("progress window paints while the file is read, per second"),
               best.readMs > 0 ? best.paintsWhileReading * 1000.0 / best.readMs : 0, QString());
    ctx.report(QStringLiteral("longest time the window could not paint"), best.longestStallMs, QStringLiteral("ms"));
    if (!prompts.messages().isEmpty())
        ctx.note(QStringLiteral("messages: ") + prompts.messages().join(QStringLiteral(" | ")));

    platform::setPrompts(nullptr);
    platform::setMachineHivePath(previousHive);
    qInstallMessageHandler(previousHandler);
}
