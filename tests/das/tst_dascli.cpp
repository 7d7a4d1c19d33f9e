// quillet-cli with URL!!PATH against the DAS stand-in: views, page, doc and
// export print and write what they do for the same database read locally.
#include "dasserverprocess.h"
#include <QDirIterator>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <csignal>
#include <sys/resource.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The DAS server is started on this folder, so "URL!!demo.dxl" and kDemo name the same database
// read two ways.
const QString kData = QStringLiteral(QUILLET_SOURCE_DIR "/sample/data");
const QString kDemo = kData + QStringLiteral("/demo.dxl");

// status stays -1 when the run outlasts the wait and becomes -2 when the process crashed;
// otherwise it is the exit code.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

Run cli(const QStringList& args, const QString& password = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The inherited password is removed first, so a run given none never picks one up from the
    // tester's environment.
    env.remove("QUILLET_PASSWORD");
    if (!password.isEmpty())
        env.insert("QUILLET_PASSWORD", password);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUILLET_BINARY_DIR "/quillet-cli"), args);
    Run r;
    // Waits up to two minutes; a run still going then returns with status -1 and no output.
    if (!p.waitForFinished(120000))
        return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Reads a workbook through readworkbook.py and re-serialises its "sheets" array compactly, so two
// books compare byte for byte; a failed or non-zero run gives an empty QByteArray.
QByteArray cellsOf(const QString& book)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(QUILLET_SOURCE_DIR "/tests/export/readworkbook.py"), book, kWithoutFileItems});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {};
    return QJsonDocument(QJsonDocument::fromJson(p.readAllStandardOutput()).object().value("sheets").toArray())
        .toJson(QJsonDocument::Compact);
}

// Maps each file's path with the folder prefix cut off to its bytes, so trees under two different
// roots compare with ==.
QMap<QString, QByteArray> filesBelow(const QString& folder)
{
    QMap<QString, QByteArray> out;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        out.insert(path.mid(folder.size()), f.readAll());
    }
    return out;
}

// The day's log of a log folder, as text.
QString logText(const QString& folder)
{
    QString text;
    // Every log*.txt in the folder is decoded as GB18030 and appended; files that cannot be opened
    // are skipped.
    for (QDirIterator it(folder, {QStringLiteral("log*.txt")}, QDir::Files); it.hasNext();) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            text += QStringDecoder("GB18030").decode(f.readAll());
    }
    return text;
}

// The document IDs of a workbook's rows, in order.
QStringList idsIn(const QString& book)
{
    QStringList ids;
    // Keeps cells whose second entry is 1 and whose first entry is above 1, taking the third entry
    // as the ID.
    const QJsonArray sheets = QJsonDocument::fromJson(cellsOf(book)).array();
    for (const QJsonValue& sheet : sheets)
        for (const QJsonValue& cell : sheet.toObject().value("cells").toArray())
            if (cell.toArray()[1].toInt() == 1 && cell.toArray()[0].toInt() > 1)
                ids << cell.toArray()[2].toString();
    return ids;
}

}  // namespace

// server_ is started once in initTestCase and used by every test except interruptedExport and
// noCoreDumpWithCredentials, which start their own server.
class DasCliTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void commandsPrintAsLocally_data();
    void commandsPrintAsLocally();
    void exportWritesAsLocally();
    void refusedPassword();
    void interruptedExport_data();
    void interruptedExport();
    void noCoreDumpWithCredentials();

private:
    std::unique_ptr<DasServerProcess> server_;
    // "!!" separates the server URL from the database path on it.
    QString remoteDemo() const { return server_->url() + QStringLiteral("!!demo.dxl"); }
};

void DasCliTest::initTestCase()
{
    // The kinder answers carry what the local engine reads (zones, every $FILE).
    server_ = std::make_unique<DasServerProcess>(kData,
                                                 QStringList{"--user", "admin", "--password", "quillet", "--kinder"});
    // A server that fails to start fails the whole case with its own error text.
    QVERIFY2(server_->started(), qPrintable(server_->error()));
}

void DasCliTest::commandsPrintAsLocally_data()
{
    // Each row's %DB% is replaced once by the remote and once by the local database, so one
    // argument list drives both runs.
    QTest::addColumn<QStringList>("args");  // %DB% is the database
    QTest::newRow("views") << QStringList{"views", "%DB%"};
    QTest::newRow("first page") << QStringList{"page", "%DB%", QStringLiteral("全部文档")};
    // Starting at 150 with a count of 100 reads well past the first hundred entries of the view.
    QTest::newRow("past 100") << QStringList{"page",    "%DB%", QStringLiteral("全部文档"), "--start", "150",
                                             "--count", "100"};
    QTest::newRow("categorized") << QStringList{"page", "%DB%", QStringLiteral("按部门"), "--start", "90"};
    QTest::newRow("responses") << QStringList{"page",    "%DB%", QStringLiteral("讨论"), "--start", "200",
                                              "--count", "62"};
    QTest::newRow("doc") << QStringList{"doc", "%DB%", "926"};
}

void DasCliTest::commandsPrintAsLocally()
{
    QFETCH(QStringList, args);
    QStringList remote = args;
    remote.replaceInStrings("%DB%", remoteDemo());
    QStringList here = args;
    here.replaceInStrings("%DB%", kDemo);
    // The remote run signs in as admin with the password in the environment; the local run needs
    // neither.
    const Run got = cli(remote + QStringList{"--user", "admin"}, QStringLiteral("quillet"));
    const Run expected = cli(here);
    // The local result is checked first, so a failing local run is not reported as a remote
    // mismatch.
    QCOMPARE(expected.status, 0);
    QVERIFY2(got.status == 0, qPrintable(got.err));
    // Guards against two empty outputs comparing equal.
    QVERIFY(!expected.out.isEmpty());
    QCOMPARE(got.out, expected.out);
}

void DasCliTest::exportWritesAsLocally()
{
    QTemporaryDir dir;
    const QString view = QStringLiteral("全部文档");
    // Both exports log into the same folder.
    const Run here = cli({"export", kDemo, view, dir.filePath("local/out.xls"), "--log-folder", dir.filePath("log")});
    QVERIFY2(here.status == 0, qPrintable(here.err));
    const Run got = cli({"export", remoteDemo(), view, dir.filePath("remote/out.xls"), "--log-folder",
                         dir.filePath("log"), "--user", "admin"},
                        QStringLiteral("quillet"));
    QVERIFY2(got.status == 0, qPrintable(got.err));
    // The export names its workbook after out.xls with the number of its first document added,
    // here 1.
    const QString book = QStringLiteral("/out_开始为第1个文档.xls");
    const QByteArray cells = cellsOf(dir.filePath("local") + book);
    QVERIFY(!cells.isEmpty());
    QCOMPARE(cellsOf(dir.filePath("remote") + book), cells);
    const auto files = filesBelow(dir.filePath("local/") + view + QStringLiteral("附件"));
    // More than 40 files shows the attachments were really exported before the two trees are
    // compared.
    QVERIFY(files.size() > 40);
    QVERIFY(filesBelow(dir.filePath("remote/") + view + QStringLiteral("附件")) == files);
}

void DasCliTest::refusedPassword()
{
    // A wrong password must end with exit status 1, a message naming the server and HTTP 401, and
    // no trace of the password itself.
    const Run r = cli({"views", remoteDemo(), "--user", "admin"}, QStringLiteral("Wrong-Pw-9"));
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("登录服务器%1失败: 用户名或密码被拒绝(HTTP 401)").arg(server_->url())),
             qPrintable(r.err));
    QVERIFY(!r.err.contains(QStringLiteral("Wrong-Pw-9")));
}

void DasCliTest::interruptedExport_data()
{
    // SIGINT and SIGTERM can be caught by the program; SIGKILL cannot, so its row is checked
    // differently.
    QTest::addColumn<int>("signal");
    QTest::newRow("Ctrl-C") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("kill -9") << int(SIGKILL);
}

// An export interrupted while it waits for a slow server. A signal it can
// catch: the rows written are saved and it says where it stopped; the run
// it names continues to the end, and the two workbooks hold every document
// once. kill -9: what it leaves does not stop the same export again.
void DasCliTest::interruptedExport()
{
    QFETCH(int, signal);
    // --delay-ms 100 slows every answer so the export is still running when the signal arrives.
    DasServerProcess slow(kData, {"--user", "admin", "--password", "quillet", "--delay-ms", "100"});
    QVERIFY2(slow.started(), qPrintable(slow.error()));
    QTemporaryDir dir;
    const QString log = dir.filePath("log");
    const QStringList args{"export",
                           slow.url() + QStringLiteral("!!demo.dxl"),
                           QStringLiteral("全部文档"),
                           dir.filePath("out.xls"),
                           "--log-folder",
                           log,
                           "--user",
                           "admin"};
    // Started directly rather than through cli because the test must signal the process while it
    // runs.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUILLET_PASSWORD", "quillet");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUILLET_BINARY_DIR "/quillet-cli"), args);
    QElapsedTimer clock;
    clock.start();
    // Polls the log every 20 ms, for up to a minute, until it reports the fifth document written;
    // the check after it makes sure the process is still alive to receive the signal.
    while (!logText(log).contains(QStringLiteral("完成向excel写入第5个文档")) && clock.elapsed() < 60000)
        QTest::qWait(20);
    QVERIFY(p.state() == QProcess::Running);
    ::kill(pid_t(p.processId()), signal);
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    const QString book = dir.filePath(QStringLiteral("out_开始为第1个文档.xls"));
    // After SIGKILL the workbook has size 0; rerunning the same arguments must succeed, log that
    // it took over that empty file, and yield the same IDs as a whole local export.
    if (signal == SIGKILL) {
        // The name is still taken by what the killed export left; the rerun takes it over.
        QCOMPARE(QFileInfo(book).size(), 0);
        const Run again = cli(args, QStringLiteral("quillet"));
        QVERIFY2(again.status == 0, qPrintable(again.err));
        QVERIFY(logText(log).contains(QStringLiteral("是上次没有保存就中断的导出留下的空文件，已接管")));
        const Run whole = cli(
            {"export", kDemo, QStringLiteral("全部文档"), dir.filePath("whole.xls"), "--log-folder", log});
        QVERIFY2(whole.status == 0, qPrintable(whole.err));
        QCOMPARE(idsIn(book), idsIn(dir.filePath(QStringLiteral("whole_开始为第1个文档.xls"))));
        return;
    }
    // A caught signal ends with exit code 1 and a message giving the number to continue from,
    // captured by the expression.
    QCOMPARE(p.exitCode(), 1);
    static const QRegularExpression next(QStringLiteral("从第(\\d+)个文档开始导出可以继续"));
    const auto m = next.match(err);
    QVERIFY2(m.hasMatch() && err.contains(QStringLiteral("导出已按您的要求停止")), qPrintable(err));
    const int start = m.captured(1).toInt();
    QVERIFY2(start > 1 && start < 100, qPrintable(err));
    QVERIFY(logText(log).contains(m.captured(0)));
    // Every row written is saved: those complete, and the one the stop cut
    // short (written again by the run that continues).
    const QStringList first = idsIn(book);
    // Example: with start 7 the first workbook holds 6 IDs, or 7 when the row cut short was saved
    // as well.
    QVERIFY2(first.size() == start - 1 || first.size() == start, qPrintable(QString::number(first.size())));

    // The continuation gets --start and names its workbook after that number.
    const Run rest = cli(args + QStringList{"--start", QString::number(start)}, QStringLiteral("quillet"));
    QVERIFY2(rest.status == 0, qPrintable(rest.err));
    const QStringList second = idsIn(dir.filePath(QStringLiteral("out_开始为第%1个文档.xls").arg(start)));
    const Run whole = cli(
        {"export", kDemo, QStringLiteral("全部文档"), dir.filePath("whole.xls"), "--log-folder", log});
    QVERIFY2(whole.status == 0, qPrintable(whole.err));
    // The stopped run's first start-1 IDs followed by the continuation's must equal a whole local
    // export, so each document appears exactly once.
    QCOMPARE(first.mid(0, start - 1) + second, idsIn(dir.filePath(QStringLiteral("whole_开始为第1个文档.xls"))));
}

// A quillet-cli that holds a password (waiting for a server that does not
// answer) leaves no core dump when it crashes, where a program that does not
// take care leaves one in the same place.
void DasCliTest::noCoreDumpWithCredentials()
{
    // The stall fault leaves requests to api/data unanswered, so quillet-cli sits waiting while it
    // holds the password.
    DasServerProcess stalled(kData, {"--user", "admin", "--password", "quillet", "--fault", "stall:api/data"});
    QVERIFY2(stalled.started(), qPrintable(stalled.error()));
    QTemporaryDir dir;
    // Runs a program with an unlimited core limit and the temp folder as working directory, then
    // sends SIGSEGV and returns the last /proc limits text it read.
    auto crash = [&](const QString& program, const QStringList& args, bool waitForLimits) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUILLET_PASSWORD", "quillet");
        env.remove("QUILLET_CORE_DUMPS");
        p.setProcessEnvironment(env);
        // The modifier runs in the forked child, so only that process gets the raised limit.
        p.setChildProcessModifier([] {
            const rlimit all{RLIM_INFINITY, RLIM_INFINITY};
            ::setrlimit(RLIMIT_CORE, &all);
        });
        p.start(program, args);
        if (!p.waitForStarted())
            return QString();
        QString limits;
        QElapsedTimer clock;
        clock.start();
        // Until the program has taken care (or, for one that does not, a moment).
        do {
            QTest::qWait(50);
            QFile f(QStringLiteral("/proc/%1/limits").arg(p.processId()));
            if (f.open(QIODevice::ReadOnly))
                limits = QString::fromLatin1(f.readAll());
        } while (waitForLimits && !limits.contains(QRegularExpression(QStringLiteral("Max core file size\\s+0\\s+0")))
                 && clock.elapsed() < 20000);
        ::kill(pid_t(p.processId()), SIGSEGV);
        p.waitForFinished(30000);
        return limits;
    };
    auto cores = [&] { return QDir(dir.path()).entryList({QStringLiteral("core*")}, QDir::Files); };
    // A control run: sleep does nothing about cores, so if none appears the machine writes none
    // and the test is skipped; any cores are deleted before the real run.
    crash(QStringLiteral("/bin/sleep"), {"30"}, false);
    if (cores().isEmpty())
        QSKIP("this machine writes no core files (core_pattern, or a sandbox)");
    for (const QString& core : cores())
        QFile::remove(dir.filePath(core));
    const QString limits = crash(QStringLiteral(QUILLET_BINARY_DIR "/quillet-cli"),
                                 {"views", stalled.url() + QStringLiteral("!!demo.dxl"), "--user", "admin"}, true);
    // quillet-cli must have lowered both core limits to 0, and its crash must leave no core file.
    QVERIFY2(limits.contains(QRegularExpression(QStringLiteral("Max core file size\\s+0\\s+0"))), qPrintable(limits));
    QCOMPARE(cores(), QStringList());
}

QTEST_GUILESS_MAIN(DasCliTest)
#include "tst_dascli.moc"
