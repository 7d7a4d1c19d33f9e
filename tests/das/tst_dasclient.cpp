// The remote engine against answers made in the test (fakehttp.h): sign-in,
// the database list, views and columns, paging (a page is one request, no
// page is asked twice), a categorized view, a document with every kind of
// value, attachments, the read-ahead, and each way a server can fail, each
// with its message (which names the server and never the password).
#include "browse/pagereader.h"
#include "domino/notes.h"
#include "engine/das/dasobjects.h"
#include "engine/das/dassource.h"
#include "engine/das/mime.h"
#include "engine/das/values.h"
#include "engine/formula/formula.h"
#include "engine/objects.h"
#include "engine/session.h"
#include "fakehttp.h"
#include "refusedport.h"
#include "testutil.h"
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>

using testutil::errorOf;
using namespace engine::das;

namespace {

// The password the tests sign in with; several checks make sure no error message contains it.
const QString kPassword = QStringLiteral("s3cr3t-Pw");
// Marks a dateTimes row with no offset; it is compared as an empty optional.
constexpr int kNone = 99999;
// View UNIDs of 32 repeated letters that the Model routes to the flat and the categorized view.
const QString kFlat = QString(32, u'F');
const QString kCats = QString(32, u'C');
// The UNID the Model answers with the fixture document.
const QString kFixture = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

// Document i gets i + 1 as 32 upper-case hex digits, so unidOf(0) ends in 1 and unidOf(249) in FA;
// Model::document decodes it back by the same rule.
QString unidOf(int i) { return QStringLiteral("%1").arg(i + 1, 32, 16, QChar(u'0')).toUpper(); }
// Note IDs go up in steps of 4 from hex 100: noteIdOf(0) is "100", noteIdOf(1) "104",
// noteIdOf(249) "4E4".
QString noteIdOf(int i) { return QString::number(0x100 + 4 * i, 16).toUpper(); }

// Compact JSON of an array, or else of the value read as an object; any non-object becomes "{}".
QByteArray json(const QJsonValue& v)
{
    return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

QByteArray readFixture()
{
    return testutil::readAll(QStringLiteral(QUILLET_SOURCE_DIR "/tests/das/data/document.json"));
}

// A database "db.nsf" as the data service shows it: a flat view of `flat`
// documents, a categorized view of 5 categories of 30 documents, and
// documents that each name one attachment.
struct Model {
    // Number of documents in the Flat view; its entries are built per request rather than stored.
    int flat = 250;
    // Right reports the true total in Content-Range, TotalPlus7 seven more than there are, Missing
    // leaves the header out.
    enum class Range { Right, TotalPlus7, Missing } range = Range::Right;
    int growFrom = -1;  // entry requests from this one on count 5 more entries
    // Counts calls to entries; tests reset it and compare it with the pages they expect.
    int entryRequests = 0;
    QByteArray fixture = readFixture();
    QByteArray attachment = "the bytes of a.txt\n";
    qint64 announce = -1;   // a Content-Length other than the attachment's
    bool withUser = false;  // answers need Authorization
    bool totals = false;    // the views end with a total row, counted in no Content-Range
    bool fileKey = true;    // documents list their attachments as $FILE
    QString htmlUnid;       // the document whose rich text comes in the older HTML form

    // The total row has no @unid and note ID "0", so it names no document.
    QJsonObject totalRow() const { return QJsonObject{{"@entryid", "0-"}, {"@noteid", "0"}, {"$2", 31125}}; }

    // position is the 1-based @position and also the prefix of @entryid; responses of a category
    // carry @indent 1.
    QJsonObject entry(int position, int i, bool responseOfCategory = false) const
    {
        QJsonObject e{{"@entryid", QStringLiteral("%1-%2").arg(position).arg(unidOf(i))},
                      {"@unid", unidOf(i)},
                      {"@noteid", noteIdOf(i)},
                      {"@position", QString::number(position)},
                      {"Subject", QStringLiteral("Doc %1").arg(i)},
                      {"$2", i}};
        if (responseOfCategory)
            e["@indent"] = 1;
        return e;
    }

    // Five category rows without UNID or note ID, each followed by 30 documents: 155 entries
    // holding documents 0 to 149 in order.
    QJsonArray categorized() const
    {
        QJsonArray all;
        int doc = 0;
        for (int c = 0; c < 5; ++c) {
            all.append(QJsonObject{{"@entryid", QStringLiteral("%1-").arg(c + 1)},
                                   {"@unid", ""},
                                   {"@noteid", ""},
                                   {"@position", QString::number(c + 1)},
                                   {"@category", true},
                                   {"Cat", QStringLiteral("Cat %1").arg(c)}});
            for (int j = 0; j < 30; ++j)
                all.append(entry(c + 1, doc++, true));
        }
        return all;
    }

    // Serves one page of a view from the 0-based start and the count of the query.
    FakeAnswer entries(const QUrlQuery& q, bool cats)
    {
        ++entryRequests;
        const int start = q.queryItemValue("start").toInt();
        const int count = q.queryItemValue("count").toInt();
        // A count above 100 is refused with 400 and a limit message, which any paging must stay
        // under.
        if (count > 100)
            return FakeAnswer::json(
                R"({"code":400,"text":"Bad Request","message":"Limit exceeded.  Cannot read more than 100 entries."})",
                400);
        // total is the number a Content-Range reports; rows is what pages are cut from. With
        // totals on, every entry is built, the total row appended, and rows exceeds total by one:
        // a flat view of 30 has 31 rows but reports 30.
        QJsonArray all = cats ? categorized() : QJsonArray();
        int total = cats ? int(all.size()) : flat;
        int rows = total;
        if (totals) {
            if (!cats)
                for (int p = 0; p < flat; ++p)
                    all.append(entry(p + 1, p));
            all.append(totalRow());
            rows = int(all.size());
        }
        QJsonArray page;
        // The page is rows start to start + count - 1, clipped at rows; a start past the end gives
        // [].
        for (int p = start; p < std::min(rows, start + count); ++p)
            page.append(cats || totals ? all[p] : QJsonValue(entry(p + 1, p)));
        // Growth changes only the reported total, not the entries: with growFrom 2 the first
        // request reports 250 and the second 255.
        if (growFrom >= 0 && entryRequests >= growFrom)
            total += 5;
        FakeAnswer a = FakeAnswer::json(json(page));
        // Empty views and pages starting at or past the total carry no Content-Range. Example:
        // flat 250, start 200, count 100 gives "items 200-249/250"; with TotalPlus7 it gives
        // "items 200-256/257".
        if (total > 0 && start < total && range != Range::Missing) {
            const int reported = range == Range::TotalPlus7 ? total + 7 : total;
            const int last = std::min(reported - 1, start + count - 1);
            a.headers << qMakePair(QByteArray("Content-Range"),
                                   QStringLiteral("items %1-%2/%3").arg(start).arg(last).arg(reported).toLatin1());
        }
        return a;
    }

    // Any index below the larger of flat and 150 is a document, so the 150 documents of the
    // categorized view exist even when flat is smaller; anything else, including hex too large for
    // an int, gets 404.
    FakeAnswer document(const QString& unid) const
    {
        if (unid == kFixture)
            return FakeAnswer::json(fixture);
        bool ok = false;
        const int i = unid.toInt(&ok, 16) - 1;
        if (!ok || i < 0 || i >= std::max(flat, 150))
            return FakeAnswer::json(R"({"code":404,"text":"Not Found","message":"Invalid universal id"})", 404);
        // Rich text as HTML with a link to report%20x.txt under $FILE, answered by the report
        // x.txt branch of operator(); this document gets no $FILE item.
        if (unid == htmlUnid) {
            const QJsonObject body{
                {"type", "richtext"},
                {"contentType", "text/html"},
                {"data", "<html><head><title>t</title></head><body><p>第一段 &amp; more</p>\n"
                         "<p>second<br>line&#20013;</p><script>x()</script></body></html>"},
                {"attachments",
                 QJsonArray{QJsonObject{
                     {"@href", QStringLiteral("/db.nsf/0/%1/$FILE/report%20x.txt?OpenElement").arg(unid)}}}}};
            return FakeAnswer::json(
                json(QJsonObject{{"@unid", unid}, {"@noteid", noteIdOf(i)}, {"@form", "Memo"}, {"Body", body}}));
        }
        // Multipart body: a plain-text part and an attachment part linking to /Body/a.txt; $FILE
        // is added only when fileKey is set.
        const QString link = QStringLiteral("/db.nsf/api/data/documents/unid/%1/Body/a.txt").arg(unid);
        const QJsonObject body{
            {"type", "multipart"},
            {"content", QJsonArray{QJsonObject{{"contentType", "text/plain; charset=UTF-8"},
                                               {"data", QStringLiteral("Body of %1").arg(i)}},
                                   QJsonObject{{"contentType", "application/octet-stream; name=\"a.txt\""},
                                               {"contentDisposition", "attachment; filename=\"a.txt\""},
                                               {"contentTransferEncoding", "base64"},
                                               {"attachment", QJsonObject{{"@href", link}}}}}}};
        QJsonObject doc{{"@unid", unid},
                        {"@noteid", noteIdOf(i)},
                        {"@form", "Memo"},
                        {"Subject", QStringLiteral("Doc %1").arg(i)},
                        {"Body", body}};
        if (fileKey)
            doc["$FILE"] = "a.txt";
        return FakeAnswer::json(json(doc));
    }

    // Routes a request by its path; FakeHttp holds the model through std::ref, so tests change
    // fields and read counters between requests.
    FakeAnswer operator()(const SeenRequest& r)
    {
        // A host is put in front so QUrl splits path from query; path() comes back
        // percent-decoded, which is why "report%20x.txt" is matched as "report x.txt".
        const QUrl url = QUrl::fromEncoded("http://x" + r.path);
        const QString path = url.path();
        const QUrlQuery q(url);
        // With withUser, any request without exactly Basic base64 of admin:kPassword gets a 401
        // HTML page with WWW-Authenticate.
        if (withUser
            && r.headers.value("authorization")
                   != "Basic " + (QStringLiteral("admin:") + kPassword).toUtf8().toBase64()) {
            FakeAnswer a;
            a.status = 401;
            a.contentType = "text/html";
            a.body = "<html><body><h1>Error 401</h1>You are not authorized to perform this operation</body></html>";
            a.headers << qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"/api/data\""));
            return a;
        }
        // The second database's path is written with backslashes, which databaseList expects back
        // as slashes.
        if (path == u"/api/data")
            return FakeAnswer::json(
                R"([{"@title":"演示数据库","@filepath":"db.nsf","@replicaid":"1","@template":"","@href":"/db.nsf/api/data/collections"},)"
                R"({"@title":"员工","@filepath":"apps\\hr\\staff.nsf"}])");
        // The third view has no @folder and a title with blanks at both ends.
        if (path == u"/db.nsf/api/data/collections")
            return FakeAnswer::json(
                json(QJsonArray{QJsonObject{{"@title", "Flat"}, {"@unid", kFlat}, {"@folder", false}},
                                QJsonObject{{"@title", "Cats"}, {"@unid", kCats}, {"@folder", false}},
                                QJsonObject{{"@title", " Spaced "}, {"@unid", QString(32, u'5')}}}));
        // Columns come out of their numbered order, and this design spells the key @columnnumber
        // where the Cats design below spells @columnNumber, so the client must read both.
        if (path == u"/db.nsf/api/data/collections/unid/" + kFlat + "/design"
            || path == u"/db.nsf/api/data/collections/unid/" + QString(32, u'5') + "/design"
            || path == u"/db.nsf/api/data/collections/name/AliasOfFlat/design")
            return FakeAnswer::json(R"([{"@columnnumber":2,"@name":"$2","@title":"编号","@category":false},)"
                                    R"({"@columnnumber":1,"@name":"Subject","@title":"主题","@category":false}])");
        if (path == u"/db.nsf/api/data/collections/unid/" + kCats + "/design")
            return FakeAnswer::json(R"([{"@columnNumber":1,"@name":"Cat","@title":"类别","@category":true},)"
                                    R"({"@columnNumber":2,"@name":"Subject","@title":"主题"}])");
        if (path == u"/db.nsf/api/data/collections/unid/" + kFlat
            || path == u"/db.nsf/api/data/collections/name/AliasOfFlat")
            return entries(q, false);
        if (path == u"/db.nsf/api/data/collections/unid/" + kCats)
            return entries(q, true);
        if (path.startsWith(u"/db.nsf/0/") && path.endsWith(u"/$FILE/report x.txt")) {
            FakeAnswer a;
            a.contentType = "application/octet-stream";
            a.body = "report\r\nbytes";
            return a;
        }
        // One segment after unid/ is a document; more is an attachment named by the third segment,
        // the one after Body. report.txt gets the fixture's bytes, any other name the model's
        // attachment with its announce.
        if (path.startsWith(u"/db.nsf/api/data/documents/unid/")) {
            const QStringList parts = path.mid(int(qstrlen("/db.nsf/api/data/documents/unid/"))).split(u'/');
            if (parts.size() == 1)
                return document(parts[0]);
            FakeAnswer a;
            a.contentType = "application/octet-stream";
            a.body = parts[2] == u"report.txt" ? QByteArray("report\r\nbytes") : attachment;
            a.announce = announce;
            return a;
        }
        // Every path not matched above gets a 404 body whose message the client quotes.
        return FakeAnswer::json(R"({"code":404,"text":"Not Found","message":"File not found or unable to read file"})",
                                404);
    }
};

// Only the DAS time limit differs from the defaults.
engine::EngineConfig config(int timeoutMs = 30000)
{
    engine::EngineConfig c;
    c.dasTimeoutMs = timeoutMs;
    return c;
}

// The engine's Domino Objects of db.nsf on the fake server.
struct Client {
    // Opens the fake server as a database source and db.nsf on it; state() casts the database to
    // DasDatabase to reach its read state.
    explicit Client(const QString& url, int timeoutMs = 30000) : source(openServer(url, config(timeoutMs)))
    {
        db = source->open(QStringLiteral("db.nsf"));
    }
    std::unique_ptr<engine::DatabaseSource> source;
    domino::DatabasePtr db;
    DbState& state() { return *static_cast<DasDatabase&>(*db).state(); }
};

// Walks a view from NthDocument(1) through NextDocument until null, collecting note IDs; count,
// when given, receives how many.
QStringList idsOfWalk(const domino::ViewPtr& view, int* count = nullptr)
{
    QStringList ids;
    for (domino::DocumentPtr d = view->NthDocument(1); d; d = view->NextDocument(d))
        ids << d->DocumentId();
    if (count)
        *count = int(ids.size());
    return ids;
}

}  // namespace

class DasClientTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signIn_data();
    void signIn();
    void databaseList();
    void pathsAreEncodedBySegment();
    void viewsAndColumns();
    void pagingBothEndsAndPast100();
    void windowPageIsOneRequest();
    void nthDocumentFarIntoBigView();
    void categorizedView();
    void pagesThatDisagree_data();
    void pagesThatDisagree();
    void documentWithEveryKindOfValue();
    void documentById();
    void reopenedDatabaseKnowsWhatWasRead();
    void attachmentLengthDiffers();
    void readAheadAsksForEachDocumentOnce();
    void failures_data();
    void failures();
    void refusedAndUnreachable();
    void redirectToAnotherHostKeepsCredentials();
    void waitingLetsEventsThrough();
    void timeLimitFromNotesIni();
    void dateTimes_data();
    void dateTimes();
    void mimeDecoding();
    void totalRowsAreNoDocuments_data();
    void totalRowsAreNoDocuments();
    void htmlRichText();
    void attachmentsNotListed();
};

// Each row gives the server's one reply to sign-in and the reason the message must carry; an empty
// reason means sign-in succeeds.
void DasClientTest::signIn_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("error");  // empty: signed in
    QTest::newRow("good") << "admin" << kPassword << 200 << QByteArray("application/json") << QString();
    QTest::newRow("bad password") << "admin"
                                  << "wrong" << 401 << QByteArray("text/html")
                                  << QStringLiteral("用户名或密码被拒绝(HTTP 401)");
    // A 200 with an HTML body is a login form, not data, and must count as a failed sign-in.
    QTest::newRow("login page")
        << "admin" << kPassword << 200 << QByteArray("text/html; charset=UTF-8")
        << QStringLiteral("服务器返回的是登录页面，没有登录成功(用户名或密码不对，或服务器不接受这种登录方式)");
    QTest::newRow("no data service") << "admin" << kPassword << 403 << QByteArray("application/json")
                                     << QStringLiteral("没有访问权限，或服务器没有开启Domino数据服务(HTTP 403)");
    // With no user and no password the server still asks for login.
    QTest::newRow("anonymous refused") << ""
                                       << "" << 401 << QByteArray("text/html")
                                       << QStringLiteral("服务器要求登录(HTTP 401)");
}

void DasClientTest::signIn()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, error);
    // Every request gets the same reply: HTML rows get a login form, 403 an error object, the
    // others a database list.
    FakeHttp server([&](const SeenRequest&) {
        FakeAnswer a;
        a.status = status;
        a.contentType = contentType;
        a.body = contentType.startsWith("text/html")
                     ? QByteArray("<html><form action=\"/names.nsf?Login\"></form></html>")
                 : status == 403 ? QByteArray(R"({"code":403,"text":"Forbidden"})")
                                 : QByteArray(R"([{"@title":"T","@filepath":"a.nsf"}])");
        return a;
    });
    engine::Session session(config());
    const QString text = errorOf([&] { session.StartSessionOn(server.url(), user, password); });
    if (error.isEmpty()) {
        QCOMPARE(text, QString());
        QCOMPARE(session.userName(), user);
    } else {
        QCOMPARE(text, QStringLiteral("登录服务器%1失败: %2").arg(server.url(), error));
        // An empty password is contained in any text, hence the exception.
        QVERIFY(!text.contains(password) || password.isEmpty());
    }
    // Credentials go up front, with the first request; none without a user.
    QCOMPARE(server.seen().size(), 1);
    QCOMPARE(server.seen().first().path, QByteArray("/api/data"));
    QCOMPARE(server.seen().first().headers.value("authorization"),
             user.isEmpty() ? QByteArray() : "Basic " + (user + u':' + password).toUtf8().toBase64());
    QVERIFY(!server.seen().first().headers.contains("cookie"));
}

void DasClientTest::databaseList()
{
    Model model;
    // Every request must carry the credentials, or the model answers 401.
    model.withUser = true;
    FakeHttp server(std::ref(model));
    engine::Session session(config());
    session.StartSessionOn(server.url() + u'/', QStringLiteral("admin"), kPassword);
    const domino::DbDirectory list = session.GetDbDirectory(server.url() + u'/');
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].filePath, QStringLiteral("db.nsf"));
    QCOMPARE(list[0].title, QStringLiteral("演示数据库"));
    QCOMPARE(list[1].filePath, QStringLiteral("apps/hr/staff.nsf"));
    // The trailing slash of the address and the leading slash of /db.nsf are both accepted; the
    // path reads back as db.nsf.
    domino::DatabasePtr db = session.OpenDatabase(server.url() + u'/', QStringLiteral("/db.nsf"), false);
    QCOMPARE(db->FilePath(), QStringLiteral("db.nsf"));
    QCOMPARE(db->Title(), QStringLiteral("演示数据库"));
    // A database the server does not have is named in the message.
    QCOMPARE(
        errorOf([&] { session.OpenDatabase(server.url() + u'/', QStringLiteral("nosuch.nsf"), false); }),
        QStringLiteral(
            "从服务器%1读取数据库nosuch.nsf的视图列表出错: 找不到(HTTP 404): File not found or unable to read file")
            .arg(server.url()));
    for (const SeenRequest& r : server.seen())
        QVERIFY(r.headers.contains("authorization"));
}

void DasClientTest::pathsAreEncodedBySegment()
{
    // Every request gets an empty list, so open succeeds and only the request path matters.
    FakeHttp server([](const SeenRequest&) { return FakeAnswer::json("[]"); });
    auto source = openServer(server.url() + QStringLiteral("/prefix/"), config());
    source->open(QStringLiteral("apps\\销售 数据+1.nsf"));
    // The prefix stays, the backslash becomes a slash, and each segment is percent-encoded as
    // UTF-8 with the blank as %20 and + as %2B.
    QCOMPARE(server.seen().last().path,
             QByteArray("/prefix/apps/%E9%94%80%E5%94%AE%20%E6%95%B0%E6%8D%AE%2B1.nsf/api/data/collections"));
}

void DasClientTest::viewsAndColumns()
{
    Model model;
    FakeHttp server(std::ref(model));
    Client c(server.url());
    // The view list keeps titles as the server gives them, blanks included.
    QCOMPARE(c.db->Views(), (QStringList{"Flat", "Cats", " Spaced "}));
    // Lookup ignores case, and below also the blanks around " Spaced ".
    domino::ViewPtr flat = c.db->ViewByName(QStringLiteral("flat"));
    QVERIFY(flat);
    QCOMPARE(flat->Name(), QStringLiteral("Flat"));
    // Columns in their numbered order, whichever spelling the number has.
    QCOMPARE(flat->ColumnCount(), 2);
    // Sorted by column number: the design lists column 2 first, yet column 1's title leads.
    QCOMPARE(flat->ColumnNames(), (QStringList{"主题", "编号"}));
    QCOMPARE(c.db->ViewByName(QStringLiteral("Spaced"))->Name(), QStringLiteral(" Spaced "));
    // An alias, which the view list never shows, is asked of the server by name.
    domino::ViewPtr alias = c.db->ViewByName(QStringLiteral("AliasOfFlat"));
    QVERIFY(alias);
    // The alias goes through the name/AliasOfFlat route; its second document is noteIdOf(1).
    QCOMPARE(alias->NthDocument(2)->DocumentId(), noteIdOf(1));
    QVERIFY(!c.db->ViewByName(QStringLiteral("Other")));
    // The list and each design are read once.
    c.db->ViewByName(QStringLiteral("Flat"));
    // Every request so far went to the collections API, none to documents, and Flat's design was
    // fetched once despite two lookups.
    QCOMPARE(server.count("/api/data/collections"), server.seen().size());
    QCOMPARE(server.count("/unid/" + kFlat.toLatin1() + "/design"), 1);
}

void DasClientTest::pagingBothEndsAndPast100()
{
    Model model;
    FakeHttp server(std::ref(model));
    Client c(server.url());
    domino::ViewPtr view = c.db->ViewByName(QStringLiteral("Flat"));
    // The count comes from the first page's Content-Range.
    QCOMPARE(view->DocumentCount(), 250);
    domino::DocumentPtr first = view->NthDocument(1);
    QCOMPARE(first->DocumentId(), noteIdOf(0));
    QCOMPARE(first->UniversalID(), unidOf(0));
    QCOMPARE(first->ColumnValues().size(), 2);
    QCOMPARE(first->ColumnValues()[0].toText(), QStringLiteral("Doc 0"));
    QCOMPARE(first->ColumnValues()[1].number(), 0.0);
    // NthDocument is 1-based: 250 is the last, 0 and 251 give null, and 101 needs entries beyond
    // the first hundred.
    QCOMPARE(view->NthDocument(250)->DocumentId(), noteIdOf(249));
    QVERIFY(!view->NthDocument(251));
    QVERIFY(!view->NthDocument(0));
    QVERIFY(!view->NextDocument(view->NthDocument(250)));
    QCOMPARE(view->NthDocument(101)->DocumentId(), noteIdOf(100));

    // A whole walk asks for no page twice and never for more than 100 entries.
    model.entryRequests = 0;
    domino::ViewPtr again = c.db->ViewByName(QStringLiteral("Flat"));
    QStringList expected;
    for (int i = 0; i < 250; ++i)
        expected << noteIdOf(i);
    QCOMPARE(idsOfWalk(again), expected);
    QCOMPARE(model.entryRequests, 3);
    QCOMPARE(static_cast<DasView&>(*again).state()->entryRequests(), 3);
    // Any request with a count asks for at most 100 entries.
    for (const SeenRequest& r : server.seen())
        QVERIFY(!r.path.contains("count=")
                || QUrlQuery(QUrl::fromEncoded("http://x" + r.path)).queryItemValue("count").toInt() <= 100);

    // An empty view: no Content-Range, no document.
    model.flat = 0;
    domino::ViewPtr empty = c.db->ViewByName(QStringLiteral("Flat"));
    QCOMPARE(empty->DocumentCount(), 0);
    QVERIFY(!empty->NthDocument(1));
}

void DasClientTest::windowPageIsOneRequest()
{
    Model model;
    FakeHttp server(std::ref(model));
    Client c(server.url());
    domino::TNotesDatabase db;
    // The window's PageReader reads through a TNotesDatabase connected to the engine database.
    db.ConnectTo(c.db);
    c.db->ViewByName(QStringLiteral("Flat"));  // the design is known from the view's first page
    // Starts of 0, 100, 150 and 200 read 100, 100, 100 and 50 rows of the 250.
    for (int start : {0, 100, 150, 200}) {
        server.clearSeen();
        browse::PageReader reader(db, QStringLiteral("Flat"));
        reader.seek(start);
        int rows = 0;
        while (rows < 100 && reader.hasMore()) {
            const browse::PageRow row = reader.readRow();
            QCOMPARE(row.documentId, noteIdOf(start + rows));
            QCOMPARE(row.values.value(0), QStringLiteral("Doc %1").arg(start + rows));
            ++rows;
            reader.advance();
        }
        QCOMPARE(rows, std::min(100, 250 - start));
        // One request of entries; no document is read for a page.
        QCOMPARE(server.seen().size(), 1);
        QVERIFY(server.seen().first().path.contains(QStringLiteral("start=%1&count=100").arg(start).toLatin1()));
    }
}

void DasClientTest::nthDocumentFarIntoBigView()
{
    Model model;
    // With 100000 entries, NthDocument(50000) must be one request starting at entry 49999, not a
    // walk from the start.
    model.flat = 100000;
    FakeHttp server(std::ref(model));
    Client c(server.url());
    domino::ViewPtr view = c.db->ViewByName(QStringLiteral("Flat"));
    server.clearSeen();
    QCOMPARE(view->NthDocument(50000)->DocumentId(), noteIdOf(49999));
    QCOMPARE(server.seen().size(), 1);
    QVERIFY(server.seen().first().path.endsWith("?start=49999&count=100"));
    QCOMPARE(view->DocumentCount(), 100000);
    // The page from 49999 holds entries 49999 to 50098, so document 50098 and the next one, index
    // 50098, need no new request.
    QCOMPARE(view->NextDocument(view->NthDocument(50098))->DocumentId(), noteIdOf(50098));
    QCOMPARE(server.seen().size(), 1);
}

void DasClientTest::categorizedView()
{
    Model model;
    FakeHttp server(std::ref(model));
    Client c(server.url());
    domino::ViewPtr view = c.db->ViewByName(QStringLiteral("Cats"));
    // Category entries are no documents: 155 entries, 150 documents.
    QCOMPARE(view->NthDocument(1)->DocumentId(), noteIdOf(0));
    // The first document's category column is empty, since a document entry carries no Cat value.
    QCOMPARE(view->NthDocument(1)->ColumnValues().at(0).toText(), QString());
    QCOMPARE(view->NthDocument(31)->DocumentId(), noteIdOf(30));
    QCOMPARE(view->NthDocument(150)->DocumentId(), noteIdOf(149));
    // 155 entries but 150 documents: category rows are not counted as documents.
    QVERIFY(!view->NthDocument(151));
    QCOMPARE(view->DocumentCount(), 150);
    QStringList expected;
    for (int i = 0; i < 150; ++i)
        expected << noteIdOf(i);
    QCOMPARE(idsOfWalk(view), expected);
    // 155 entries take two pages of up to 100.
    QCOMPARE(static_cast<DasView&>(*view).state()->entryRequests(), 2);
}

void DasClientTest::pagesThatDisagree_data()
{
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("growFrom");
    QTest::addColumn<QString>("error");
    // Without Content-Range the first page already fails, since the count is unknown.
    QTest::newRow("no Content-Range")
        << int(Model::Range::Missing) << -1
        << QStringLiteral("视图\"Flat\"的第1-100条出错: 应答没有Content-Range，无法知道视图的条目数");
    // growFrom 2: the first page says 250 entries and the second 255, and the walk must stop
    // naming both numbers.
    QTest::newRow("count grows while paging")
        << int(Model::Range::Right) << 2
        << QStringLiteral(
               "视图\"Flat\"的第101-200条出错: 视图的条目数在翻页时改变了(先是250条，现在是255条)，请重新打开视图");
}

void DasClientTest::pagesThatDisagree()
{
    QFETCH(int, range);
    QFETCH(int, growFrom);
    QFETCH(QString, error);
    Model model;
    model.range = Model::Range(range);
    model.growFrom = growFrom;
    FakeHttp server(std::ref(model));
    Client c(server.url());
    domino::ViewPtr view = c.db->ViewByName(QStringLiteral("Flat"));
    // Each message starts with the server's URL, followed by the view and its rows.
    QCOMPARE(errorOf([&] { idsOfWalk(view); }), QStringLiteral("从服务器%1读取").arg(server.url()) + error);
}

void DasClientTest::documentWithEveryKindOfValue()
{
    Model model;
    FakeHttp server(std::ref(model));
    Client c(server.url());
    domino::DocumentPtr doc = c.db->DocumentById(kFixture);
    // The fixture's note ID; a document opened by ID has no column values.
    QCOMPARE(doc->DocumentId(), QStringLiteral("8F6"));
    QCOMPARE(doc->UniversalID(), kFixture);
    QCOMPARE(doc->ColumnValues().size(), 0);
    // Items in the fixture's order, with $FILE listed twice.
    QCOMPARE(doc->Items(), (QStringList{"Form", "$UpdatedBy", "Subject", "From", "SendTo", "Amount", "Scores",
                                        "PostedDate", "Utc", "DueDate", "MeetingTime", "Reminders", "Period", "Empty",
                                        "Body", "Notes", "$FILE", "$FILE"}));
    auto first = [&](const char* name) { return domino::firstValueText(doc->ItemValue(QString::fromUtf8(name))); };
    auto type = [&](const char* name) { return doc->ItemByName(QString::fromUtf8(name))->ItemType(); };
    QCOMPARE(first("Form"), QStringLiteral("Memo"));
    // Item names match ignoring case.
    QCOMPARE(first("subject"), QStringLiteral("你好 \"quoted\""));
    QCOMPARE(doc->ItemValue("SendTo").size(), 2);
    QCOMPARE(first("Amount"), QStringLiteral("13546.29"));
    QCOMPARE(type("Amount"), domino::ItemTypes::Number);
    QCOMPARE(doc->ItemValue("Scores").size(), 3);
    QCOMPARE(doc->ItemValue("Scores")[1].number(), 2.5);
    QCOMPARE(type("Subject"), domino::ItemTypes::Text);
    // A time with its zone is kept as stored; one in UTC is shown in this machine's zone.
    const domino::NotesDateTime posted = doc->ItemValue("PostedDate").first().dateTime();
    QCOMPARE(posted.toText(), QStringLiteral("2019-12-25 15:30:09.37"));
    // The stored +08:00 stays as offsetSeconds, 28800.
    QCOMPARE(posted.offsetSeconds, std::optional<int>(8 * 3600));
    QCOMPARE(type("PostedDate"), domino::ItemTypes::DateTime);
    const QDateTime utc(QDate(2019, 12, 25), QTime(7, 30, 9), Qt::UTC);
    // The expected text is built from the UTC time, so the check holds under any TZ the test runs
    // in.
    QCOMPARE(first("Utc"), utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    QCOMPARE(first("DueDate"), QStringLiteral("2020-03-01"));
    QCOMPARE(first("MeetingTime"), QStringLiteral("09:30:00"));
    QCOMPARE(doc->ItemValue("Reminders").size(), 2);
    QCOMPARE(doc->ItemValue("Reminders")[1].dateTime().offsetSeconds, std::optional<int>(-4 * 3600));
    QCOMPARE(doc->ItemValue("Period").first().elements().size(), 2);
    QCOMPARE(first("Empty"), QString());
    QCOMPARE(doc->ItemValue("NoSuchItem").size(), 0);
    QVERIFY(!doc->ItemByName("NoSuchItem"));
    QCOMPARE(first("$FILE"), QStringLiteral("report.txt"));
    QCOMPARE(type("$FILE"), domino::ItemTypes::Attachment);

    // Rich text: the plain-text part, its transfer encoding and charset undone.
    domino::ItemPtr body = doc->ItemByName("Body");
    QCOMPARE(body->ItemType(), domino::ItemTypes::RichText);
    domino::RichTextItemPtr rich = body->AsRichText();
    // With true and 0 the tab between "two" and "with" is gone, as the expected text shows, while
    // ItemValue below keeps it.
    QCOMPARE(rich->PlainText(true, 0), QStringLiteral("Tilføjet til test5 body\nline twowith tab"));
    QCOMPARE(rich->PlainText(false, 12),
             engine::wrapPlainText(QStringLiteral("Tilføjet til test5 body\nline two\twith tab"), false, 12));
    QCOMPARE(first("Body"), QStringLiteral("Tilføjet til test5 body\nline two\twith tab"));
    QCOMPARE(doc->ItemByName("Notes")->AsRichText()->PlainText(true, 0), QStringLiteral("中文第一行\n第二行"));
    QCOMPARE(errorOf([&] { doc->ItemByName("Subject")->AsRichText(); }), QStringLiteral("域\"Subject\"不是RichText域"));
    // The item's files in its order: an attachment and an embedded object.
    QCOMPARE(rich->EmbeddedObjects(), (QStringList{"report.txt", "EXT12345"}));
    QCOMPARE(rich->EmbeddedObject("ext12345")->FileName(), QStringLiteral("plan.pdf"));
    QVERIFY(!rich->EmbeddedObject("nothing"));

    // Attachments: the $FILE names and the attachment parts; objects are none.
    QVERIFY(doc->HasAttachments());
    auto* subject = dynamic_cast<engine::FormulaSubject*>(doc.get());
    QVERIFY(subject);
    // @AttachmentNames gives the two attachments and not the embedded plan.pdf, which Attachment
    // does not find either.
    const domino::NotesValueList names = subject->evaluate(engine::Formula::compile("@AttachmentNames"));
    QCOMPARE(names.size(), 2);
    QCOMPARE(names[0].toText(), QStringLiteral("report.txt"));
    QCOMPARE(names[1].toText(), QStringLiteral("合同 2019.pdf"));
    QVERIFY(!doc->Attachment("plan.pdf"));
    const QDateTime created(QDate(2019, 1, 2), QTime(1, 36, 30), Qt::UTC);
    QCOMPARE(domino::firstValueText(subject->evaluate(engine::Formula::compile("@Created"))),
             created.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // Amount 13546.29 doubled through the formula engine gives 27092.58.
    QCOMPARE(domino::firstValueText(subject->evaluate(engine::Formula::compile("Amount * 2"))),
             QStringLiteral("27092.58"));

    QTemporaryDir dir;
    server.clearSeen();
    // Extracting report.txt is one request to the Body/report.txt path, asking for identity
    // encoding so the bytes arrive as stored.
    doc->Attachment("report.txt")->ExtractTo(dir.filePath("r.txt"));
    QCOMPARE(testutil::readAll(dir.filePath("r.txt")), QByteArray("report\r\nbytes"));
    QCOMPARE(server.seen().size(), 1);
    QCOMPARE(server.seen().first().path, "/db.nsf/api/data/documents/unid/" + kFixture.toLatin1() + "/Body/report.txt");
    QCOMPARE(server.seen().first().headers.value("accept-encoding"), QByteArray("identity"));
    // Sent within the document (RFC 2231 name): no request.
    doc->Attachment(QStringLiteral("合同 2019.pdf"))->ExtractTo(dir.filePath("c.pdf"));
    QCOMPARE(testutil::readAll(dir.filePath("c.pdf")), QByteArray("PDF BYTES"));
    // Still one request: the second attachment's bytes came inside the document JSON.
    QCOMPARE(server.seen().size(), 1);
    // Never through a link.
    QVERIFY(QFile::link(dir.filePath("elsewhere"), dir.filePath("link.txt")));
    QVERIFY(errorOf([&] { doc->Attachment("report.txt")->ExtractTo(dir.filePath("link.txt")); }).contains("符号链接"));
    QVERIFY(!QFileInfo::exists(dir.filePath("elsewhere")));
}

void DasClientTest::documentById()
{
    Model model;
    FakeHttp server(std::ref(model));
    Client c(server.url());
    // A note ID met in a view, one never met (found by reading the views), a UNID.
    domino::ViewPtr view = c.db->ViewByName(QStringLiteral("Flat"));
    QCOMPARE(view->NthDocument(3)->DocumentId(), noteIdOf(2));
    QCOMPARE(c.db->DocumentById(noteIdOf(2))->UniversalID(), unidOf(2));
    // noteIdOf(240) is on no page read so far and is given in lower case.
    QCOMPARE(c.db->DocumentById(noteIdOf(240).toLower())->UniversalID(), unidOf(240));
    QCOMPARE(c.db->DocumentById(unidOf(7).toLower())->DocumentId(), noteIdOf(7));
    const QString none = QStringLiteral("数据库中没有文档ID为%1的文档");
    // A note ID in no view, a UNID the server answers with 404, and an ID with slashes all get the
    // same not-found message.
    QCOMPARE(errorOf([&] { c.db->DocumentById(QStringLiteral("FFFFF")); }), none.arg("FFFFF"));
    QCOMPARE(errorOf([&] { c.db->DocumentById(QString(32, u'E')); }), none.arg(QString(32, u'E')));
    QCOMPARE(errorOf([&] { c.db->DocumentById(QStringLiteral("x/../1")); }), none.arg("x/../1"));
}

// The window opens a database again on every click: its views, a view's
// design and the note IDs a page showed are not asked for again, so the
// detail of a listed document is one request for the document.
void DasClientTest::reopenedDatabaseKnowsWhatWasRead()
{
    Model model;
    FakeHttp server(std::ref(model));
    Client c(server.url());
    // Document 101 loads the page from entry 100, which holds note ID noteIdOf(150) as well.
    QCOMPARE(c.db->ViewByName(QStringLiteral("Flat"))->NthDocument(101)->DocumentId(), noteIdOf(100));
    server.clearSeen();
    // The same source opens db.nsf again and keeps what it read before.
    domino::DatabasePtr again = c.source->open(QStringLiteral("db.nsf"));
    domino::ViewPtr view = again->ViewByName(QStringLiteral("Flat"));
    // Neither the view list nor the design is fetched again.
    QCOMPARE(server.seen().size(), 0);
    domino::DocumentPtr doc = again->DocumentById(noteIdOf(150));
    QCOMPARE(doc->UniversalID(), unidOf(150));
    QVERIFY(!doc->Items().isEmpty());
    QCOMPARE(server.seen().size(), 1);  // the document, and no view read to find its note ID
    QVERIFY(server.seen().first().path.contains(QByteArray(QByteArray("/documents/unid/") + unidOf(150).toLatin1())));
}

void DasClientTest::attachmentLengthDiffers()
{
    Model model;
    // The body "the bytes of a.txt\n" is 19 bytes, so the server announces 29 and closes after 19.
    model.announce = model.attachment.size() + 10;
    FakeHttp server(std::ref(model));
    Client c(server.url());
    domino::DocumentPtr doc = c.db->DocumentById(unidOf(0));
    QTemporaryDir dir;
    QCOMPARE(errorOf([&] { doc->Attachment("a.txt")->ExtractTo(dir.filePath("a.txt")); }),
             QStringLiteral("从服务器%1读取附件\"a.txt\"出错: 收到的长度与服务器声明的不符(声明29字节，收到19字节)")
                 .arg(server.url()));
    QVERIFY(!QFileInfo::exists(dir.filePath("a.txt")));  // nothing half-written stays
}

void DasClientTest::readAheadAsksForEachDocumentOnce()
{
    Model model;
    FakeHttp server(std::ref(model));
    Client c(server.url());
    domino::ViewPtr view = c.db->ViewByName(QStringLiteral("Flat"));
    QTemporaryDir dir;
    int n = 0;
    // Walks all 250 documents, reading Subject and extracting a.txt from each.
    for (domino::DocumentPtr d = view->NthDocument(1); d; d = view->NextDocument(d), ++n) {
        QCOMPARE(domino::firstValueText(d->ItemValue("Subject")), QStringLiteral("Doc %1").arg(n));
        if (n == 0) {
            // While the first is written, the next ones are on their way.
            for (int k = 1; k <= DasDocument::kReadAhead; ++k)
                QVERIFY(c.state().store().wanted(unidOf(k)));
            QVERIFY(!c.state().store().wanted(unidOf(DasDocument::kReadAhead + 1)));
        }
        d->Attachment("a.txt")->ExtractTo(dir.filePath(QString::number(n)));
        QCOMPARE(testutil::readAll(dir.filePath(QString::number(n))), model.attachment);
    }
    QCOMPARE(n, 250);
    // Each document and each attachment once, each page of entries once.
    QCOMPARE(server.count("/documents/unid/"), 500);
    QCOMPARE(server.count("/a.txt"), 250);
    QCOMPARE(model.entryRequests, 3);
    // At some point at least 8 requests were in flight at once.
    QVERIFY(c.state().http().mostRunning() >= 8);
    // Nothing read ahead is still held once the walk ends.
    QCOMPARE(c.state().store().heldBytes(), 0);
}

void DasClientTest::failures_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("reason");
    // requests is how many requests the server must have seen.
    QTest::addColumn<int>("requests");
    // A close with no answer is met by one more attempt, so two requests; every other row fails
    // after one.
    QTest::newRow("closed before answering") << int(FakeAnswer::CloseAtOnce) << 200 << QByteArray() << QByteArray()
                                             << QStringLiteral("服务器没有应答就断开了连接") << 2;
    // The body is 28 bytes and CloseMidBody sends 14, both numbers named in the message.
    QTest::newRow("closed mid-response") << int(FakeAnswer::CloseMidBody) << 200 << QByteArray("application/json")
                                         << QByteArray(R"([{"@title":"a","@unid":"1"}])")
                                         << QStringLiteral("服务器在应答完成前断开了连接(已收到14字节，应有28字节)")
                                         << 1;
    // Stall under the 300 ms limit, shown as 0.3 s.
    QTest::newRow("slow beyond the limit")
        << int(FakeAnswer::Stall) << 200 << QByteArray() << QByteArray() << QStringLiteral("超过0.3秒没有应答") << 1;
    QTest::newRow("html") << int(FakeAnswer::Normal) << 200 << QByteArray("text/html")
                          << QByteArray("<html><form></form></html>")
                          << QStringLiteral(
                                 "服务器返回的是登录页面，没有登录成功(用户名或密码不对，或服务器不接受这种登录方式)")
                          << 1;
    QTest::newRow("malformed json") << int(FakeAnswer::Normal) << 200 << QByteArray("application/json")
                                    << QByteArray(R"([{"@title":"a",}])")
                                    << QStringLiteral("应答不是有效的JSON(第16字节处有错)") << 1;
    // The 19-byte body ends inside a key, reported as incomplete JSON rather than invalid JSON.
    QTest::newRow("truncated json") << int(FakeAnswer::Normal) << 200 << QByteArray("application/json")
                                    << QByteArray(R"([{"@title":"a","@un)")
                                    << QStringLiteral("应答的JSON不完整(19字节后中断)") << 1;
    QTest::newRow("500 with a message")
        << int(FakeAnswer::Normal) << 500 << QByteArray("application/json")
        << QByteArray(R"({"code":500,"text":"Internal Server Error","message":"Database is locked"})")
        << QStringLiteral("服务器出错(HTTP 500): Database is locked") << 1;
    QTest::newRow("view closed to the service")
        << int(FakeAnswer::Normal) << 403 << QByteArray("application/json")
        << QByteArray(
               R"({"code":403,"text":"Forbidden","message":"The Domino data service is not enabled for this database."})")
        << QStringLiteral("没有访问权限(HTTP 403): The Domino data service is not enabled for this database.") << 1;
    // A JSON body under text/plain is refused for its Content-Type.
    QTest::newRow("not json") << int(FakeAnswer::Normal) << 200 << QByteArray("text/plain") << QByteArray("[]")
                              << QStringLiteral("应答不是JSON数据(Content-Type: text/plain)") << 1;
}

void DasClientTest::failures()
{
    QFETCH(int, mode);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, reason);
    QFETCH(int, requests);
    FakeHttp server([&](const SeenRequest&) {
        FakeAnswer a;
        a.mode = FakeAnswer::Mode(mode);
        a.status = status;
        a.contentType = contentType;
        a.body = body;
        return a;
    });
    // A 300 ms limit so the stall row fails quickly.
    auto source = openServer(server.url(), config(300));
    const QString text = errorOf([&] { source->databases(); });
    QCOMPARE(text, QStringLiteral("从服务器%1读取数据库列表出错: %2").arg(server.url(), reason));
    QCOMPARE(server.seen().size(), requests);
}

void DasClientTest::refusedAndUnreachable()
{
    // RefusedPort gives a local port where connections are refused.
    const RefusedPort refused;
    QVERIFY(refused.ok());
    const int port = refused.port();
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(port);
    engine::Session session(config());
    const QString text = errorOf([&] { session.StartSessionOn(url, QString(), QString()); });
    QCOMPARE(text,
             QStringLiteral("登录服务器http://127.0.0.1:%1失败: 连接被拒绝(服务器没有运行，或端口不对)").arg(port));
    QCOMPARE(errorOf([&] { session.GetDbDirectory(url); }),
             QStringLiteral("从服务器http://127.0.0.1:%1读取数据库列表出错: 连接被拒绝(服务器没有运行，或端口不对)")
                 .arg(port));
    // A non-HTTP scheme is rejected, and the address in the message has its credentials stripped.
    QCOMPARE(errorOf([&] { openServer(QStringLiteral("ftp://admin:%1@host/").arg(kPassword), config()); }),
             QStringLiteral("服务器地址ftp://host/无效: 应为http://或https://开头的地址，如http://server:8080"));
    // Credentials written into the address would show in the process list:
    // refused, with where they go instead, and never shown.
    const QString withCredentials = QStringLiteral("http://admin:%1@127.0.0.1:%2").arg(kPassword).arg(port);
    // The message points to --password-file and leaves the password out.
    const QString refusal = errorOf([&] { session.StartSessionOn(withCredentials, QString(), QString()); });
    QVERIFY2(refusal.startsWith(QStringLiteral("服务器地址http://127.0.0.1:%1中不能写用户名或密码").arg(port)),
             qPrintable(refusal));
    QVERIFY(refusal.contains(QStringLiteral("--password-file")));
    QVERIFY(!refusal.contains(kPassword));
}

void DasClientTest::redirectToAnotherHostKeepsCredentials()
{
    // other answers everything, so a followed redirect would show as a request there.
    FakeHttp other([](const SeenRequest&) { return FakeAnswer::json("[]"); });
    FakeHttp server([&](const SeenRequest& r) {
        FakeAnswer a;
        // Paths under /moved get 200; every other path gets a 302: /api/data to the other server,
        // anything else to /moved/api/data here.
        a.status = r.path.startsWith("/moved") ? 200 : 302;
        a.body = "[]";
        // Within the server: followed. Elsewhere (another port is another origin): not.
        a.headers << qMakePair(QByteArray("Location"), r.path == "/api/data" ? (other.url() + "/api/data").toLatin1()
                                                                             : QByteArray("/moved/api/data"));
        return a;
    });
    auto source = openServer(server.url(), config());
    // signIn asks for /api/data, the path redirected to the other server.
    const QString text = errorOf([&] { source->signIn(QStringLiteral("admin"), kPassword); });
    // The cross-origin redirect is not followed and is named in the message, and other receives
    // nothing.
    QCOMPARE(text, QStringLiteral("登录服务器%1失败: 服务器把请求转到了另一个地址(%2/api/data)，为保护登录信息没有跟随")
                       .arg(server.url(), other.url()));
    QCOMPARE(other.seen().size(), 0);
    // Within the same server the redirect is followed, credentials and all.
    server.clearSeen();
    // x.nsf is read from a path other than /api/data, so its redirect stays within the server.
    auto db = source->open(QStringLiteral("x.nsf"));
    // The request and its redirect; Qt may send one again on a connection
    // that closed under it, which a busy machine sometimes sees.
    QVERIFY2(server.seen().size() >= 2, qPrintable(QString::number(server.seen().size())));
    // The last request is the followed one, to /moved/api/data, and it still carries Basic
    // credentials.
    QCOMPARE(server.seen().last().path, QByteArray("/moved/api/data"));
    QVERIFY(server.seen().last().headers.value("authorization").startsWith("Basic "));
}

void DasClientTest::waitingLetsEventsThrough()
{
    FakeHttp server([](const SeenRequest&) {
        // Every reply is delayed 300 ms.
        FakeAnswer a = FakeAnswer::json("[]");
        a.delayMs = 300;
        return a;
    });
    auto source = openServer(server.url(), config());
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(source->databases().size(), 0);
    // The request took about the 300 ms delay, and a 20 ms timer must have ticked at least 5 times
    // meanwhile.
    QVERIFY(clock.elapsed() >= 290);
    // A window's timers and paint events go on while the request is out.
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
}

void DasClientTest::timeLimitFromNotesIni()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("notes.ini");
    // QuilletDASTimeout is read in seconds: 2.5 becomes 2500 ms.
    testutil::writeAll(ini, "[Notes]\nDirectory=data\nQuilletDASTimeout=2.5\n");
    QCOMPARE(engine::readNotesIni(ini).dasTimeoutMs, 2500);
    testutil::writeAll(ini, "[Notes]\nQuilletDASTimeout=soon\n");
    // A value that is not a number leaves the default of 30000 ms.
    QCOMPARE(engine::readNotesIni(ini).dasTimeoutMs, 30000);
}

void DasClientTest::dateTimes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");  // empty: not a time
    QTest::addColumn<int>("offset");     // kNone: none
    // Hundredths and the +08:00 offset are kept as given.
    QTest::newRow("offset and hundredths") << "2019-07-20T13:31:08.24+08:00"
                                           << "2019-07-20 13:31:08.24" << 8 * 3600;
    QTest::newRow("negative offset") << "2019-07-20T13:31:08-04:00"
                                     << "2019-07-20 13:31:08" << -4 * 3600;
    // +0530 without a colon is 5.5 hours, 19800 seconds.
    QTest::newRow("half-hour offset, no colon") << "2019-07-20T13:31:08+0530"
                                                << "2019-07-20 13:31:08" << 19800;
    QTest::newRow("stored without a zone") << "2019-07-20T13:31:08"
                                           << "2019-07-20 13:31:08" << kNone;
    QTest::newRow("date only") << "2020-02-29"
                               << "2020-02-29" << kNone;
    // Half a second is shown as two digits of hundredths.
    QTest::newRow("time only") << "09:05:00.5"
                               << "09:05:00.50" << kNone;
    // 30 February parses as no time at all.
    QTest::newRow("no such day") << "2019-02-30"
                                 << "" << kNone;
    QTest::newRow("text") << "not a date"
                          << "" << kNone;
    QTest::newRow("what a server writes for a range") << "???"
                                                      << "" << kNone;
    // A time in UTC is shown in this machine's zone, with that zone's offset
    // (the test also runs under TZ=Asia/Shanghai and Pacific/Honolulu).
    struct Zone {
        const char* tz;
        const char* shown;
        int offset;
    };
    const Zone zones[] = {{"Asia/Shanghai", "2019-12-25 15:30:09", 8 * 3600},
                          {"Pacific/Honolulu", "2019-12-24 21:30:09", -10 * 3600},
                          {"UTC", "2019-12-25 07:30:09", 0}};
    // Only the row for the TZ the test runs under is added, UTC when TZ is unset; an unlisted zone
    // adds none.
    const QByteArray tz = qgetenv("TZ").isEmpty() ? QByteArray("UTC") : qgetenv("TZ");
    for (const Zone& z : zones)
        if (tz == z.tz)
            QTest::newRow("UTC, in this zone") << "2019-12-25T07:30:09Z" << z.shown << z.offset;
}

void DasClientTest::dateTimes()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(int, offset);
    const auto dt = parseDateTime(text);
    // A row with an empty shown expects no value.
    QCOMPARE(dt.has_value(), !shown.isEmpty());
    if (!dt)
        return;
    QCOMPARE(dt->toText(), shown);
    QCOMPARE(dt->offsetSeconds, offset == kNone ? std::optional<int>() : std::optional<int>(offset));
}

void DasClientTest::mimeDecoding()
{
    // Soft line breaks, escapes, "=" not followed by hex.
    QCOMPARE(decodeQuotedPrintable("a=3Db=\r\nc =\nd=XY=4"), QByteArray("a=bc d=XY=4"));
    QCOMPARE(decodeText(decodeQuotedPrintable("Tilf=F8jet"), "ISO-8859-1"), QStringLiteral("Tilføjet"));
    QCOMPARE(decodeText(QByteArray::fromHex("c4e3bac3"), "GB2312"), QStringLiteral("你好"));
    QCOMPARE(
        headerParameter("attachment; filename*=UTF-8''%E5%90%88%E5%90%8C%202019.pdf; filename=\"x.pdf\"", "filename"),
        QStringLiteral("合同 2019.pdf"));
    // An RFC 2047 encoded word inside the quoted name is decoded.
    QCOMPARE(headerParameter("application/pdf; name=\"=?UTF-8?B?5ZCI5ZCM?= 2019.pdf\"", "name"),
             QStringLiteral("合同 2019.pdf"));
    // A ';' inside quotes belongs to the value.
    QCOMPARE(headerParameter("text/plain; charset=\"a;b\"; x=1", "charset"), QStringLiteral("a;b"));
    QCOMPARE(headerParameter("attachment", "filename"), QString());
    // Blanks between two encoded words go; beside plain text they stay.
    QCOMPARE(headerParameter("attachment; filename=\"=?UTF-8?B?5ZCI?= =?UTF-8?Q?=E5=90=8C?= 2019.pdf\"", "filename"),
             QStringLiteral("合同 2019.pdf"));
    QCOMPARE(headerParameter("attachment; filename=\"a =?UTF-8?Q?b_c?=\"", "filename"), QStringLiteral("a b c"));
}

// A view with totals ends with a total row: no UNID, no category, counted in
// no Content-Range. It is no document in a flat view or a categorized one,
// and the last page, the page past the end (the total row alone, no range)
// and the counts allow for it.
void DasClientTest::totalRowsAreNoDocuments_data()
{
    // With totals on and flat set to 30, the flat view's first page holds all 30 documents and the
    // total row.
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("documents");
    QTest::newRow("flat") << "Flat" << 30;  // the first page holds the total row
    QTest::newRow("categorized") << "Cats" << 150;
}

void DasClientTest::totalRowsAreNoDocuments()
{
    QFETCH(QString, view);
    QFETCH(int, documents);
    Model model;
    model.totals = true;
    model.flat = 30;
    FakeHttp server(std::ref(model));
    Client c(server.url());
    domino::ViewPtr v = c.db->ViewByName(view);
    QVERIFY(!v->NthDocument(documents + 1));  // past the end first: the total row alone
    QCOMPARE(v->DocumentCount(), documents);
    int walked = 0;
    const QStringList ids = idsOfWalk(v, &walked);
    QCOMPARE(walked, documents);
    QCOMPARE(ids.last(), noteIdOf(documents - 1));
    // The total row's note ID "0" never appears as a document.
    QVERIFY(!ids.contains(QStringLiteral("0")));
    QVERIFY(!v->NthDocument(documents + 1));
    QCOMPARE(v->NthDocument(documents)->DocumentId(), noteIdOf(documents - 1));
    // The page reader of the window shows the documents only.
    for (const SeenRequest& r : server.seen())
        QVERIFY2(!r.path.contains("/documents/unid/?") && !r.path.endsWith("/documents/unid/"), r.path.constData());
}

// The older form of rich text: HTML and links to its files. The cell gets
// the text, the linked file is an attachment that extracts; with no $FILE
// the document says its attachments may not all be listed.
void DasClientTest::htmlRichText()
{
    Model model;
    // Document 3 comes in the HTML form, without $FILE.
    model.htmlUnid = unidOf(3);
    FakeHttp server(std::ref(model));
    Client c(server.url());
    domino::DocumentPtr doc = c.db->DocumentById(unidOf(3));
    domino::RichTextItemPtr body = doc->ItemByName(QStringLiteral("Body"))->AsRichText();
    // Tags and the script go, paragraphs and the br become line breaks, &amp; and &#20013; are
    // decoded, and the title is dropped.
    QCOMPARE(body->PlainText(true, 80), QStringLiteral("第一段 & more\nsecond\nline中"));
    QCOMPARE(doc->ItemValue(QStringLiteral("Body")).value(0).toText(), QStringLiteral("第一段 & more\nsecond\nline中"));
    // The file name comes from the link, its %20 decoded.
    QCOMPARE(body->EmbeddedObjects(), QStringList{QStringLiteral("report x.txt")});
    QVERIFY(doc->HasAttachments());
    QVERIFY(!doc->AttachmentsListed());
    QTemporaryDir dir;
    // Extraction follows the $FILE link, answered by the report x.txt branch of the model.
    doc->Attachment(QStringLiteral("report x.txt"))->ExtractTo(dir.filePath("r"));
    QCOMPARE(testutil::readAll(dir.filePath("r")), QByteArray("report\r\nbytes"));
}

// A server that sends no $FILE lists only the attachments its rich text
// shows; one that sends it lists them all.
void DasClientTest::attachmentsNotListed()
{
    // The same document with and without $FILE: AttachmentsListed follows fileKey, while the
    // attachment is found either way through the rich text.
    for (const bool fileKey : {true, false}) {
        Model model;
        model.fileKey = fileKey;
        FakeHttp server(std::ref(model));
        Client c(server.url());
        domino::DocumentPtr doc = c.db->DocumentById(unidOf(0));
        QCOMPARE(doc->AttachmentsListed(), fileKey);
        QVERIFY(doc->HasAttachments());
        QVERIFY(doc->Attachment(QStringLiteral("a.txt")));
    }
}

QTEST_GUILESS_MAIN(DasClientTest)
#include "tst_dasclient.moc"
