// quillet-cli with URL!!PATH against the DAS stand-in: views, page, doc and
// export print and write what they do for the same database read locally.
#include "dasserverprocess.h"
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kData = QStringLiteral(QUILLET_SOURCE_DIR "/sample/data");
const QString kDemo = kData + QStringLiteral("/demo.dxl");

struct Run {
    int status = -1;
    QString out;
    QString err;
};

Run cli(const QStringList& args, const QString& password = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QUILLET_PASSWORD");
    if (!password.isEmpty())
        env.insert("QUILLET_PASSWORD", password);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUILLET_BINARY_DIR "/quillet-cli"), args);
    Run r;
    if (!p.waitForFinished(120000))
        return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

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

}  // namespace

class DasCliTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void commandsPrintAsLocally_data();
    void commandsPrintAsLocally();
    void exportWritesAsLocally();
    void refusedPassword();

private:
    std::unique_ptr<DasServerProcess> server_;
    QString remoteDemo() const { return server_->url() + QStringLiteral("!!demo.dxl"); }
};

void DasCliTest::initTestCase()
{
    // The kinder answers carry what the local engine reads (zones, every $FILE).
    server_ = std::make_unique<DasServerProcess>(kData,
                                                 QStringList{"--user", "admin", "--password", "quillet", "--kinder"});
    QVERIFY2(server_->started(), qPrintable(server_->error()));
}

void DasCliTest::commandsPrintAsLocally_data()
{
    QTest::addColumn<QStringList>("args");  // %DB% is the database
    QTest::newRow("views") << QStringList{"views", "%DB%"};
    QTest::newRow("first page") << QStringList{"page", "%DB%", QStringLiteral("全部文档")};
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
    const Run got = cli(remote + QStringList{"--user", "admin"}, QStringLiteral("quillet"));
    const Run expected = cli(here);
    QCOMPARE(expected.status, 0);
    QVERIFY2(got.status == 0, qPrintable(got.err));
    QVERIFY(!expected.out.isEmpty());
    QCOMPARE(got.out, expected.out);
}

void DasCliTest::exportWritesAsLocally()
{
    QTemporaryDir dir;
    const QString view = QStringLiteral("全部文档");
    const Run here = cli({"export", kDemo, view, dir.filePath("local/out.xls"), "--log-folder", dir.filePath("log")});
    QVERIFY2(here.status == 0, qPrintable(here.err));
    const Run got = cli({"export", remoteDemo(), view, dir.filePath("remote/out.xls"), "--log-folder",
                         dir.filePath("log"), "--user", "admin"},
                        QStringLiteral("quillet"));
    QVERIFY2(got.status == 0, qPrintable(got.err));
    const QString book = QStringLiteral("/out_开始为第1个文档.xls");
    const QByteArray cells = cellsOf(dir.filePath("local") + book);
    QVERIFY(!cells.isEmpty());
    QCOMPARE(cellsOf(dir.filePath("remote") + book), cells);
    const auto files = filesBelow(dir.filePath("local/") + view + QStringLiteral("附件"));
    QVERIFY(files.size() > 40);
    QVERIFY(filesBelow(dir.filePath("remote/") + view + QStringLiteral("附件")) == files);
}

void DasCliTest::refusedPassword()
{
    const Run r = cli({"views", remoteDemo(), "--user", "admin"}, QStringLiteral("Wrong-Pw-9"));
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("登录服务器%1失败: 用户名或密码被拒绝(HTTP 401)").arg(server_->url())),
             qPrintable(r.err));
    QVERIFY(!r.err.contains(QStringLiteral("Wrong-Pw-9")));
}

QTEST_GUILESS_MAIN(DasCliTest)
#include "tst_dascli.moc"
