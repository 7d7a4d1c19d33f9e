// The remote engine against a server that means harm or has lost its way:
// answers nested without end or larger than any document, a read-ahead
// that would hold every document in memory, downloads that are not the file,
// a server that drips its answer, waits the user stops, a search for an
// unknown note ID in a view that claims to have no end, views whose totals
// or entries are wrong. Each ends in a bounded time and memory, with a
// message that names the server and what failed.
#include "engine/das/dasobjects.h"
#include "engine/das/dassource.h"
#include "engine/session.h"
#include "fakehttp.h"
#include "testutil.h"
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>
#include <functional>

using testutil::errorOf;
using namespace engine::das;

namespace {

const QString kView = QString(32, u'A');

QString unidOf(int i) { return QStringLiteral("%1").arg(i + 1, 32, 16, QChar(u'0')).toUpper(); }
QString noteIdOf(int i) { return QString::number(0x100 + 4 * i, 16).toUpper(); }
int indexOf(const QString& unid) { return unid.toInt(nullptr, 16) - 1; }

QByteArray json(const QJsonValue& v)
{
    return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

// A database "db.nsf" with one flat view "V" of `total` documents; each part
// of the answer can be replaced by the test.
struct Server {
    int total = 20;
    int claimed = -1;                                              // the total Content-Range gives; -1: the real one
    std::function<FakeAnswer(int index, int request)> document;    // the document's JSON
    std::function<FakeAnswer(int index, int request)> attachment;  // the bytes of its a.txt
    std::function<QJsonObject(int index)> entry;                   // a view entry
    std::function<FakeAnswer(int start, int count)> entries;       // a page of entries
    QHash<QString, int> requests;                                  // per path

    static QJsonObject plainEntry(int i)
    {
        return QJsonObject{{"@unid", unidOf(i)},
                           {"@noteid", noteIdOf(i)},
                           {"@position", QString::number(i + 1)},
                           {"Subject", QStringLiteral("Doc %1").arg(i)}};
    }
    static FakeAnswer plainDocument(int i)
    {
        const QJsonObject body{
            {"type", "multipart"},
            {"content", QJsonArray{QJsonObject{{"contentType", "application/octet-stream; name=\"a.txt\""},
                                               {"contentDisposition", "attachment; filename=\"a.txt\""},
                                               {"contentTransferEncoding", "base64"}}}}};
        return FakeAnswer::json(json(QJsonObject{{"@unid", unidOf(i)},
                                                 {"@noteid", noteIdOf(i)},
                                                 {"Subject", QStringLiteral("Doc %1").arg(i)},
                                                 {"Body", body}}));
    }
    static FakeAnswer plainAttachment(int i)
    {
        FakeAnswer a;
        a.contentType = "application/octet-stream";
        a.body = "bytes of " + QByteArray::number(i) + "\n";
        return a;
    }

    FakeAnswer page(int start, int count)
    {
        if (entries)
            return entries(start, count);
        QJsonArray list;
        for (int i = start; i < std::min(total, start + count); ++i)
            list.append(entry ? entry(i) : plainEntry(i));
        FakeAnswer a = FakeAnswer::json(json(list));
        const int reported = claimed >= 0 ? claimed : total;
        if (reported > 0 && start < reported)
            a.headers << qMakePair(QByteArray("Content-Range"), QStringLiteral("items %1-%2/%3")
                                                                    .arg(start)
                                                                    .arg(std::min(reported - 1, start + count - 1))
                                                                    .arg(reported)
                                                                    .toLatin1());
        return a;
    }

    FakeAnswer operator()(const SeenRequest& r)
    {
        const QUrl url = QUrl::fromEncoded("http://x" + r.path);
        const QString path = url.path();
        const int n = ++requests[path];
        if (path == u"/api/data")
            return FakeAnswer::json(R"([{"@title":"T","@filepath":"db.nsf"}])");
        if (path == u"/db.nsf/api/data/collections")
            return FakeAnswer::json(json(QJsonArray{QJsonObject{{"@title", "V"}, {"@unid", kView}}}));
        if (path == u"/db.nsf/api/data/collections/unid/" + kView + "/design")
            return FakeAnswer::json(R"([{"@columnNumber":1,"@name":"Subject","@title":"主题"}])");
        if (path == u"/db.nsf/api/data/collections/unid/" + kView) {
            const QUrlQuery q(url);
            return page(q.queryItemValue("start").toInt(), q.queryItemValue("count").toInt());
        }
        const QString docs = QStringLiteral("/db.nsf/api/data/documents/unid/");
        if (path.startsWith(docs)) {
            const QStringList parts = path.mid(docs.size()).split(u'/');
            const int i = indexOf(parts[0]);
            if (parts.size() == 1)
                return document ? document(i, n) : plainDocument(i);
            return attachment ? attachment(i, n) : plainAttachment(i);
        }
        return FakeAnswer::json(R"({"code":404,"text":"Not Found","message":"not here"})", 404);
    }

    int count(const QString& pathPart) const
    {
        int k = 0;
        for (auto it = requests.begin(); it != requests.end(); ++it)
            k += it.key().contains(pathPart) ? it.value() : 0;
        return k;
    }
};

engine::EngineConfig config(int timeoutMs = 30000, qint64 maxAnswer = qint64(64) << 20)
{
    engine::EngineConfig c;
    c.dasTimeoutMs = timeoutMs;
    c.dasMaxAnswerBytes = maxAnswer;
    return c;
}

struct Client {
    explicit Client(const QString& url, const engine::EngineConfig& c = config()) : source(openServer(url, c))
    {
        db = source->open(QStringLiteral("db.nsf"));
        view = db->ViewByName(QStringLiteral("V"));
    }
    std::unique_ptr<engine::DatabaseSource> source;
    domino::DatabasePtr db;
    domino::ViewPtr view;
    DbState& state() { return *static_cast<DasDatabase&>(*db).state(); }
};

QByteArray nested(int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }

}  // namespace

class DasHostileTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nestingRefused_data();
    void nestingRefused();
    void answersAreBounded_data();
    void answersAreBounded();
    void readAheadHasAMemoryBudget();
    void readAheadFollowsViewOrder();
    void downloadsThatAreNotTheFile_data();
    void downloadsThatAreNotTheFile();
    void drippedAnswers_data();
    void drippedAnswers();
    void userStopsTheWait();
    void unknownNoteIdIsSearchedOnce();
    void readAheadAttachmentTriedAgain();
    void overstatedTotalEndsWithTheEntries();
    void lastPageEndsAtTheTotal();
    void entryWithoutUnid();
    void messagesNameTheCause_data();
    void messagesNameTheCause();
};

void DasHostileTest::nestingRefused_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("document item") << "document";
    QTest::newRow("view entry") << "entry";
    QTest::newRow("database list") << "list";
}

// 50,000 levels in 100 KB: refused before anything walks them (the JSON
// library's dump() recursed once per level and ran off the stack).
void DasHostileTest::nestingRefused()
{
    QFETCH(QString, where);
    Server model;
    const QByteArray deep = nested(50000);
    FakeHttp server([&](const SeenRequest& r) {
        if (where == u"list" && r.path == "/api/data")
            return FakeAnswer::json(deep);
        if (where == u"entry" && r.path.contains("?start="))
            return FakeAnswer::json("[{\"@unid\":\"" + unidOf(0).toLatin1() + "\",\"Subject\":" + deep + "}]");
        if (where == u"document" && r.path.contains("/documents/"))
            return FakeAnswer::json("{\"@unid\":\"" + unidOf(0).toLatin1() + "\",\"Deep\":" + deep + "}");
        return model(r);
    });
    QString text;
    if (where == u"list") {
        text = errorOf([&] { openServer(server.url(), config())->databases(); });
    } else {
        Client c(server.url());
        text = errorOf([&] { c.view->NthDocument(1)->Items(); });
    }
    const QString what = where == u"list"    ? QStringLiteral("数据库列表")
                         : where == u"entry" ? QStringLiteral("视图\"V\"的第1-100条")
                                             : QStringLiteral("文档") + unidOf(0);
    QVERIFY2(text.startsWith(QStringLiteral("从服务器%1读取%2出错: 应答的JSON嵌套超过64层").arg(server.url(), what)),
             qPrintable(text));
}

void DasHostileTest::answersAreBounded_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("announced") << int(FakeAnswer::Normal);
    QTest::newRow("endless, no length") << int(FakeAnswer::Endless);
}

// Over the limit (1 MiB here, notes.ini QuilletDASMaxAnswerMB): refused as
// soon as it is known, whether announced or only counted as it comes.
void DasHostileTest::answersAreBounded()
{
    QFETCH(int, mode);
    FakeHttp server([&](const SeenRequest&) {
        FakeAnswer a = FakeAnswer::json("[" + QByteArray(2 << 20, ' ') + "]");
        a.mode = FakeAnswer::Mode(mode);
        a.dripBytes = 256 * 1024;
        a.dripMs = 1;
        return a;
    });
    QElapsedTimer clock;
    clock.start();
    const QString text = errorOf([&] { openServer(server.url(), config(30000, 1 << 20))->databases(); });
    QCOMPARE(text, QStringLiteral("从服务器%1读取数据库列表出错: 应答超过1MB，大于允许的上限(notes.ini的"
                                  "QuilletDASMaxAnswerMB)")
                       .arg(server.url()));
    QVERIFY(clock.elapsed() < 10000);

    QTemporaryDir dir;
    const QString ini = dir.filePath("notes.ini");
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Notes]\nQuilletDASMaxAnswerMB=3\n");
    f.close();
    QCOMPARE(engine::readNotesIni(ini).dasMaxAnswerBytes, qint64(3) << 20);
}

// Documents larger than a read-ahead may hold are read when needed; those
// read ahead never hold more than the budget, however large they are.
void DasHostileTest::readAheadHasAMemoryBudget()
{
    Server model;
    model.total = 24;
    auto bytesOf = [](int i) { return i == 5 ? 5 << 20 : 3 << 20; };
    model.document = [&](int i, int) {
        return FakeAnswer::json(json(QJsonObject{{"@unid", unidOf(i)},
                                                 {"@noteid", noteIdOf(i)},
                                                 {"Subject", QStringLiteral("Doc %1").arg(i)},
                                                 {"Filler", QString(bytesOf(i), u'x')}}));
    };
    FakeHttp server(std::ref(model));
    Client c(server.url());
    int n = 0;
    qint64 most = 0;
    for (domino::DocumentPtr d = c.view->NthDocument(1); d; d = c.view->NextDocument(d), ++n) {
        QCOMPARE(domino::firstValueText(d->ItemValue("Subject")), QStringLiteral("Doc %1").arg(n));
        QCOMPARE(d->ItemValue("Filler").first().toText().size(), bytesOf(n));
        most = std::max(most, c.state().store().documentBytesAhead());
    }
    QCOMPARE(n, 24);
    QVERIFY2(most <= DocumentStore::kDocBudget, qPrintable(QString::number(most)));
    // None is read more than twice: a read-ahead given up for its size, then the read.
    for (int i = 0; i < 24; ++i)
        QVERIFY(model.requests.value(QStringLiteral("/db.nsf/api/data/documents/unid/") + unidOf(i)) <= 2);
}

// The next documents are asked for in view order: while the read-ahead
// slots are full, the ones the walk needs next are among those out.
void DasHostileTest::readAheadFollowsViewOrder()
{
    Server model;
    model.document = [](int i, int) {
        FakeAnswer a = Server::plainDocument(i);
        a.delayMs = i == 0 ? 0 : 400;
        return a;
    };
    FakeHttp server(std::ref(model));
    Client c(server.url());
    domino::DocumentPtr first = c.view->NthDocument(1);
    QCOMPARE(domino::firstValueText(first->ItemValue("Subject")), QStringLiteral("Doc 0"));
    QTest::qWait(100);
    QSet<int> out;
    for (const SeenRequest& r : server.seen())
        if (r.path.contains("/documents/unid/"))
            out << indexOf(QString::fromLatin1(r.path.mid(r.path.lastIndexOf('/') + 1).split('?').first()));
    QVERIFY2(out.contains(1) && out.contains(2) && !out.contains(DasDocument::kReadAhead),
             qPrintable(QString::number(out.size())));
}

void DasHostileTest::downloadsThatAreNotTheFile_data()
{
    QTest::addColumn<QByteArray>("response");  // the whole answer, as sent
    QTest::addColumn<QString>("reason");
    QTest::newRow("sign-in page") << QByteArray(
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 46\r\n\r\n"
        "<html><form action=\"names.nsf?Login\"></form>x\n")
                                  << QStringLiteral("服务器返回的是登录页面而不是文件，没有登录成功(用户名或密码不对，"
                                                    "或登录已过期)");
    QTest::newRow("JSON error") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                              "32\r\n\r\n{\"code\":500,\"message\":\"locked\"}\n")
                                << QStringLiteral("服务器返回的是JSON数据而不是文件");
    QTest::newRow("compressed unasked") << QByteArray(
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Encoding: gzip\r\n"
        "Content-Length: 4\r\n\r\nabcd")
                                        << QStringLiteral("服务器以gzip编码发送了文件，而请求的是原样的文件，没有保存");
    QTest::newRow("broken chunks") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                                 "Transfer-Encoding: chunked\r\n\r\nzz\r\nabcdef\r\n")
                                   << QStringLiteral("服务器没有发送文件的内容(没有声明长度，也没有收到数据)");
    QTest::newRow("cut short") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                             "Content-Length: 100\r\n\r\nabcd")
                               << QStringLiteral("收到的长度与服务器声明的不符(声明100字节，收到4字节)");
}

// Each is that file's failure, whether the file was read ahead or is read
// when extracted; nothing is left where the file was to go.
void DasHostileTest::downloadsThatAreNotTheFile()
{
    QFETCH(QByteArray, response);
    QFETCH(QString, reason);
    for (const bool ahead : {false, true}) {
        Server model;
        model.attachment = [&](int, int) {
            FakeAnswer a;
            a.mode = FakeAnswer::Raw;
            a.body = response;
            return a;
        };
        FakeHttp server(std::ref(model));
        Client c(server.url());
        domino::DocumentPtr doc = c.view->NthDocument(1);
        if (ahead) {
            doc->Items();  // the next documents and their files are read ahead now
            doc = c.view->NextDocument(doc);
        }
        QTemporaryDir dir;
        const QString target = dir.filePath("a.txt");
        const QString text = errorOf([&] { doc->Attachment("a.txt")->ExtractTo(target); });
        QCOMPARE(text, QStringLiteral("从服务器%1读取附件\"a.txt\"出错: %2").arg(server.url(), reason));
        QVERIFY(!QFileInfo::exists(target));
    }
}

void DasHostileTest::drippedAnswers_data()
{
    QTest::addColumn<int>("dripMs");
    QTest::addColumn<int>("dripBytes");
    QTest::addColumn<bool>("cut");
    // One byte every 0.1 s keeps the silence limit (0.3 s) from ever running
    // out; the total limit, which grows only with what comes, cuts it off.
    QTest::newRow("one byte at a time") << 100 << 1 << true;
    // Pieces each within the silence limit and fast enough overall: taken
    // whole, although the answer takes longer than that limit.
    QTest::newRow("pieces, fast enough") << 150 << 1024 << false;
}

void DasHostileTest::drippedAnswers()
{
    QFETCH(int, dripMs);
    QFETCH(int, dripBytes);
    QFETCH(bool, cut);
    const QByteArray list = R"([{"@title":"T","@filepath":"a.nsf","pad":")" + QByteArray(6000, 'p') + "\"}]";
    FakeHttp server([&](const SeenRequest&) {
        FakeAnswer a = FakeAnswer::json(list);
        a.mode = FakeAnswer::Drip;
        a.dripMs = dripMs;
        a.dripBytes = dripBytes;
        return a;
    });
    QElapsedTimer clock;
    clock.start();
    domino::DbDirectory dbs;
    const QString text = errorOf([&] { dbs = openServer(server.url(), config(300))->databases(); });
    if (cut) {
        QVERIFY2(text.startsWith(QStringLiteral("从服务器%1读取数据库列表出错: 服务器发送应答太慢").arg(server.url())),
                 qPrintable(text));
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    } else {
        QCOMPARE(text, QString());
        QCOMPARE(dbs.size(), 1);
        QVERIFY(clock.elapsed() > 600);
    }
}

// The user's stop ends the wait in progress and every later one at once,
// until it is lifted; each says so, and names the server.
void DasHostileTest::userStopsTheWait()
{
    bool stall = true;
    FakeHttp server([&](const SeenRequest&) {
        FakeAnswer a = FakeAnswer::json(R"([{"@title":"T","@filepath":"a.nsf"}])");
        if (stall)
            a.mode = FakeAnswer::Stall;
        return a;
    });
    engine::Session session(config());
    QTimer::singleShot(100, [&] { session.InterruptWaits(true); });
    const QString stopped = QStringLiteral("从服务器%1读取数据库列表出错: 已按用户的要求停止").arg(server.url());
    QCOMPARE(errorOf([&] { session.GetDbDirectory(server.url()); }), stopped);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(errorOf([&] { session.GetDbDirectory(server.url()); }), stopped);
    QVERIFY(clock.elapsed() < 1000);
    QCOMPARE(session.InterruptWaits(false), 2);
    stall = false;
    QCOMPARE(session.GetDbDirectory(server.url()).size(), 1);
    QCOMPARE(session.InterruptWaits(false), 0);
}

// A view that claims 10^8 entries and answers every page with its first
// 100: the search reads it once (its pages stop making sense at once) and
// says the ID is not there, in bounded requests.
void DasHostileTest::unknownNoteIdIsSearchedOnce()
{
    Server model;
    model.entries = [](int, int) {
        QJsonArray list;
        for (int i = 0; i < 100; ++i)
            list.append(Server::plainEntry(i));
        FakeAnswer a = FakeAnswer::json(json(list));
        a.headers << qMakePair(QByteArray("Content-Range"), QByteArray("items 0-99/100000000"));
        return a;
    };
    FakeHttp server(std::ref(model));
    Client c(server.url());
    QCOMPARE(errorOf([&] { c.db->DocumentById(QStringLiteral("ABCD")); }),
             QStringLiteral("数据库中没有文档ID为ABCD的文档"));
    auto pages = [&] {
        int k = 0;
        for (const SeenRequest& r : server.seen())
            k += r.path.contains("?start=") ? 1 : 0;
        return k;
    };
    QVERIFY2(pages() <= 2, qPrintable(QString::number(pages())));
    // A note ID met on the way is found without another request.
    const int before = pages();
    QCOMPARE(c.db->DocumentById(noteIdOf(7))->UniversalID(), unidOf(7));
    QCOMPARE(pages(), before);
}

// A file read ahead that timed out behind the others is read once more,
// on its own; a second failure is the file's failure.
void DasHostileTest::readAheadAttachmentTriedAgain()
{
    for (const int stalls : {1, 2}) {
        Server model;
        model.attachment = [&](int i, int request) {
            FakeAnswer a = Server::plainAttachment(i);
            if (i == 1 && request <= stalls)
                a.mode = FakeAnswer::Stall;
            return a;
        };
        FakeHttp server(std::ref(model));
        Client c(server.url(), config(300));
        domino::DocumentPtr doc = c.view->NthDocument(1);
        doc->Items();
        doc = c.view->NextDocument(doc);
        QTemporaryDir dir;
        const QString text = errorOf([&] { doc->Attachment("a.txt")->ExtractTo(dir.filePath("a.txt")); });
        const int asked = model.requests.value(
            QStringLiteral("/db.nsf/api/data/documents/unid/%1/Body/a.txt").arg(unidOf(1)));
        QCOMPARE(asked, 2);
        if (stalls == 1) {
            QCOMPARE(text, QString());
            QCOMPARE(testutil::readAll(dir.filePath("a.txt")), QByteArray("bytes of 1\n"));
        } else {
            QCOMPARE(text, QStringLiteral("从服务器%1读取附件\"a.txt\"出错: 超过0.3秒没有应答").arg(server.url()));
        }
    }
}

// A total 7 too high: the view ends where its entries end.
void DasHostileTest::overstatedTotalEndsWithTheEntries()
{
    Server model;
    model.total = 250;
    model.claimed = 257;
    FakeHttp server(std::ref(model));
    Client c(server.url());
    QCOMPARE(c.view->DocumentCount(), 257);
    int n = 0;
    for (domino::DocumentPtr d = c.view->NthDocument(1); d; d = c.view->NextDocument(d))
        QCOMPARE(d->DocumentId(), noteIdOf(n++));
    QCOMPARE(n, 250);
    QCOMPARE(c.view->DocumentCount(), 250);
    QCOMPARE(c.view->NthDocument(251), domino::DocumentPtr());
}

// Entries that end exactly at the total: the last page is the last request.
void DasHostileTest::lastPageEndsAtTheTotal()
{
    Server model;
    model.total = 200;
    FakeHttp server(std::ref(model));
    Client c(server.url());
    int n = 0;
    for (domino::DocumentPtr d = c.view->NthDocument(1); d; d = c.view->NextDocument(d))
        QCOMPARE(d->DocumentId(), noteIdOf(n++));
    QCOMPARE(n, 200);
    QStringList starts;
    for (const SeenRequest& r : server.seen())
        if (r.path.contains("?start="))
            starts << QUrlQuery(QUrl::fromEncoded("http://x" + r.path)).queryItemValue("start");
    QCOMPARE(starts, (QStringList{"0", "100"}));
}

// An entry of a flat view without a UNID (and no category) is a row of
// totals, no document: the view's documents end before it, and the server is
// never asked for a document with an empty UNID.
void DasHostileTest::entryWithoutUnid()
{
    Server model;
    model.total = 3;
    model.entry = [](int i) {
        QJsonObject e = Server::plainEntry(i);
        if (i == 2)
            e.remove("@unid");
        return e;
    };
    FakeHttp server(std::ref(model));
    Client c(server.url());
    QStringList ids;
    for (domino::DocumentPtr d = c.view->NthDocument(1); d; d = c.view->NextDocument(d))
        ids << d->DocumentId();
    QCOMPARE(ids, (QStringList{noteIdOf(0), noteIdOf(1)}));
    QVERIFY(!c.view->NthDocument(3));
    for (const SeenRequest& r : server.seen())
        QVERIFY(!r.path.contains("/documents/unid/?") && !r.path.endsWith("/documents/unid/"));
}

void DasHostileTest::messagesNameTheCause_data()
{
    QTest::addColumn<QByteArray>("path");  // the request answered so
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("header");  // "Name: value", or empty
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a number no double holds") << QByteArray("/api/data") << 200 << QByteArray()
                                              << QByteArray(R"([{"@title":"a","@filepath":1e400}])") << "数据库列表"
                                              << "应答中有超出范围的数";
    QTest::newRow("a column number no int holds")
        << QByteArray("/design") << 200 << QByteArray()
        << QByteArray(R"([{"@columnNumber":1e300,"@name":"Subject","@title":"主题"}])") << "视图\"V\"的列"
        << "列号1e+300无效";
    // 100 MB of blanks in 100 KB: refused while it is unpacked, not read whole.
    const QByteArray bomb = qCompress(QByteArray(100 << 20, ' '), 9).mid(4);
    QTest::newRow("decompression bomb") << QByteArray("/api/data") << 200 << QByteArray("Content-Encoding: deflate")
                                        << bomb << "数据库列表"
                                        << "应答解压失败: 压缩的数据已损坏，或解压后大得不合理(压缩炸弹)";
    QTest::newRow("redirect to file:") << QByteArray("/api/data") << 302 << QByteArray("Location: file:///etc/passwd")
                                       << QByteArray() << "数据库列表"
                                       << "服务器把请求转到了不是http或https的地址(file:///etc/passwd)，没有跟随";
    QTest::newRow("redirect to data:") << QByteArray("/api/data") << 301 << QByteArray("Location: data:text/plain,hi")
                                       << QByteArray() << "数据库列表"
                                       << "服务器把请求转到了不是http或https的地址(data:text/plain,hi)，没有跟随";
    QTest::newRow("redirect loop") << QByteArray("/api/data") << 302 << QByteArray("Location: /api/data")
                                   << QByteArray() << "数据库列表"
                                   << "服务器的转向超过8次(转向形成了循环)，没有跟随";
    // Where another host was, named without the credentials in its address.
    QTest::newRow("redirect elsewhere") << QByteArray("/api/data") << 302
                                        << QByteArray("Location: http://user:secret@127.0.0.2:9/x") << QByteArray()
                                        << "数据库列表"
                                        << "服务器把请求转到了另一个地址(http://127.0.0.2:9/x)，为保护登录信息没有跟随";
}

void DasHostileTest::messagesNameTheCause()
{
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, body);
    QFETCH(QString, what);
    QFETCH(QString, reason);
    Server model;
    FakeHttp server([&](const SeenRequest& r) {
        if (!r.path.endsWith(path))
            return model(r);
        FakeAnswer a = FakeAnswer::json(body, status);
        if (!header.isEmpty())
            a.headers << qMakePair(header.left(header.indexOf(':')), header.mid(header.indexOf(':') + 2));
        return a;
    });
    const QString text = errorOf([&] {
        if (path == "/api/data")
            openServer(server.url(), config())->databases();
        else
            Client c(server.url());
    });
    QVERIFY2(text.startsWith(QStringLiteral("从服务器%1读取%2出错: %3").arg(server.url(), what, reason)),
             qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("secret")));
}

QTEST_GUILESS_MAIN(DasHostileTest)
#include "tst_dashostile.moc"
