// Start-up of the main window: from constructing TfrmMain to its first paint,
// and the share of it that the installation probes, the registration check and
// reading the settings take.
#include "bench.h"
#include "app/listview.h"
#include "app/mainwindow.h"
#include "domino/dominointerface.h"
#include "domino/settings.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/scriptedprompts.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace {

// Notes when the first paint of the window (or of any of its children) arrives.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~FirstPaint() override { qApp->removeEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (!painted && e->type() == QEvent::Paint && o->isWidgetType()
            && (o == window_ || window_->isAncestorOf(static_cast<QWidget*>(o))))
            painted = true;
        return false;
    }

private:
    QWidget* window_;
};

}  // namespace

QUILLET_BENCH(startup)
{
    const QString dir = ctx.workDir();
    const QString hivePath = bench::writeInstallationHive(dir);
    const QString previousHive = platform::machineHivePath();
    platform::setMachineHivePath(hivePath);
    // A server name in the settings, as after the first connection (no host lookup).
    platform::WriteProfileString(dir + QStringLiteral("/system.ini"), QStringLiteral("domino"),
                                 QStringLiteral("server"), QStringLiteral("SRV1"));
    platform::ScriptedPrompts prompts;
    platform::setPrompts(&prompts);
    const QString cwd = QDir::currentPath();

    constexpr int kRuns = 15;
    double bestTotal = 1e300, bestShown = 1e300, firstTotal = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        TfrmMain w(dir);
        w.QuitApplication = [] {};
        FirstPaint paint(&w);
        w.show();
        const double shown = t.nsecsElapsed() / 1e6;
        while (!paint.painted && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double total = t.nsecsElapsed() / 1e6;
        if (run == 0)
            firstTotal = total;
        bestTotal = std::min(bestTotal, total);
        bestShown = std::min(bestShown, shown);
        w.hide();
    }
    ctx.report(QStringLiteral("construct to first paint, first window of the process"), firstTotal,
               QStringLiteral("ms"));
    ctx.report(QStringLiteral("construct to first paint, best of later windows"), bestTotal, QStringLiteral("ms"));
    ctx.report(QStringLiteral("construct and show (FormShow included)"), bestShown, QStringLiteral("ms"));

    // The start-up calls on their own, as FormShow makes them.
    const double probes = bench::bestMs(kRuns, [] {
        (void)domino::NotesInstalled();
        (void)domino::DominoInstalled();
        if (domino::NotesInstalled())
            (void)domino::NotesPath();
        if (domino::DominoInstalled())
            (void)domino::DominoPath();
    });
    // At a real start the hive is read from its file once: a fresh copy per
    // run makes the probes pay for that, as the program does.
    int copy = 0;
    double probesCold = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        const QString fresh = dir + QStringLiteral("/hklm-%1.reg").arg(++copy);
        QFile::copy(hivePath, fresh);
        platform::setMachineHivePath(fresh);
        probesCold = std::min(probesCold, bench::bestMs(1, [] {
                                  (void)domino::NotesInstalled();
                                  (void)domino::DominoInstalled();
                                  if (domino::NotesInstalled())
                                      (void)domino::NotesPath();
                                  if (domino::DominoInstalled())
                                      (void)domino::DominoPath();
                              }));
    }
    platform::setMachineHivePath(hivePath);
    const QString installDir = domino::DominoPath();
    const double registration = bench::bestMs(kRuns, [&] { domino::CheckComponentRegistration(installDir); });
    const double settings = bench::bestMs(kRuns, [&] { (void)domino::ReadSettings(dir); });
    ctx.ratio(QStringLiteral("installation probes, hive read from its file"), probesCold, bestTotal,
              QStringLiteral("ms"));
    ctx.ratio(QStringLiteral("installation probes, hive already read"), probes, bestTotal, QStringLiteral("ms"));
    ctx.ratio(QStringLiteral("registration check"), registration, bestTotal, QStringLiteral("ms"));
    ctx.ratio(QStringLiteral("reading the settings"), settings, bestTotal, QStringLiteral("ms"));
    if (!prompts.messages().isEmpty())
        ctx.note(QStringLiteral("messages during start-up: ") + prompts.messages().join(QStringLiteral(" | ")));

    platform::setPrompts(nullptr);
    platform::setMachineHivePath(previousHive);
    QDir::setCurrent(cwd);
}

// A page of the document list: 100 rows of 10 columns filled in one batch and
// painted, as a page load does.
QUILLET_BENCH(listview_fill)
{
    TListView list;
    list.resize(900, 600);
    list.setViewStyle(vsReport);
    list.setGridLines(true);
    list.setRowSelect(true);
    list.show();
    QCoreApplication::processEvents();
    const double ms = bench::bestMs(20, [&] {
        list.BeginUpdate();
        list.clearItems();
        list.clearColumns();
        for (int c = 0; c < 10; ++c)
            list.addColumn(QStringLiteral("Column %1").arg(c), 90);
        for (int r = 0; r < 100; ++r) {
            const int item = list.addItem(QString::number(0x2F6 + r, 16).toUpper());
            for (int c = 1; c < 10; ++c)
                list.addSubItem(item, QStringLiteral("value %1.%2").arg(r).arg(c));
        }
        list.EndUpdate();
        list.repaint();
    });
    ctx.report(QStringLiteral("100 rows x 10 columns, filled and repainted"), ms, QStringLiteral("ms"));
}
