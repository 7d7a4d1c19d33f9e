// What the DAS stand-in serves, against the local engine it serves from: the
// database list, every view's entries page by page in the local view's order
// (category rows of categorized views, responses below their documents),
// the paging limits, documents with every value type, attachment and object
// bytes, and the errors of things that are not there or closed.
#include "dasserverprocess.h"
#include "engine/dbcache.h"
#include "engine/objects.h"
#include "rawhttp.h"
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {

const QString kData = QStringLiteral(QUILLET_SOURCE_DIR "/sample/data");
const QByteArray kMemo912 = "BA73D7C5DB1A26950E98D75492C039D0";  // 图表007.png, readers, item "123"
const QByteArray kMemo926 = "C7DB5F77769831716EFC01E6498E2195";  // two attachments
const QByteArray kMemo94a = "C5D55E95C8A341FB2DCC14E250B82DCB";  // two embedded objects
const QByteArray kMemo90e = "EBB168A1E8A211A53E3DBA5E776DFEC9";  // a date-time range

QByteArray encoded(const QString& path)
{
    QStringList parts = path.split(u'/');
    for (QString& p : parts)
        p = QString::fromLatin1(QUrl::toPercentEncoding(p));
    return parts.join(u'/').toLatin1();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Quoted-printable decoded, as a client reads a text part.
QByteArray unquote(const QByteArray& qp)
{
    QByteArray out;
    for (qsizetype i = 0; i < qp.size(); ++i) {
        if (qp[i] != '=') {
            out += qp[i];
        } else if (qp.mid(i + 1, 2) == "\r\n") {
            i += 2;
        } else {
            out += char(qp.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        }
    }
    return out;
}

engine::DatabasePtr localDatabase(const QString& path) { return engine::openDatabaseFile(kData + u'/' + path); }

}  // namespace

class ResourcesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void databaseList();
    void entriesFollowTheLocalViews_data();
    void entriesFollowTheLocalViews();
    void totalRow();
    void categorizedView();
    void responses();
    void paging_data();
    void paging();
    void viewByNameOrAlias();
    void documentValues();
    void richTextAndAttachments();
    void realServerShape();
    void embeddedObjects();
    void notThere_data();
    void notThere();
    void closedToTheDataService_data();
    void closedToTheDataService();

private:
    RawResponse get(const QByteArray& path);
    QJsonArray array(const QByteArray& path);
    QJsonObject object(const QByteArray& path);
    QByteArray viewPath(const QString& db, const QString& viewName);
    // Every entry of the view, page by page; the Content-Range totals seen.
    QJsonArray allEntries(const QByteArray& view, QList<qint64>* totals = nullptr);

    // The answers of --kinder.
    QJsonObject kinderObject(const QByteArray& path);

    std::unique_ptr<DasServerProcess> server_;
    std::unique_ptr<DasServerProcess> kinder_;
    std::unique_ptr<RawClient> client_;
    QByteArray auth_ = basicAuth("admin", "quillet");
};

void ResourcesTest::initTestCase()
{
    server_ = std::make_unique<DasServerProcess>(kData, QStringList{"--user", "admin", "--password", "quillet",
                                                                    "--closed", "apps/hr/archive/2019.dxl",
                                                                    "--closed-view", "demo.dxl:Todo"});
    QVERIFY2(server_->started(), qPrintable(server_->error()));
    kinder_ = std::make_unique<DasServerProcess>(kData,
                                                 QStringList{"--user", "admin", "--password", "quillet", "--kinder"});
    QVERIFY2(kinder_->started(), qPrintable(kinder_->error()));
}

QJsonObject ResourcesTest::kinderObject(const QByteArray& path)
{
    RawClient client(kinder_->port(), auth_);
    return client.get(path).json().object();
}

RawResponse ResourcesTest::get(const QByteArray& path)
{
    if (!client_ || !client_->isConnected())
        client_ = std::make_unique<RawClient>(server_->port(), auth_);
    return client_->get(path);
}

QJsonArray ResourcesTest::array(const QByteArray& path)
{
    const RawResponse r = get(path);
    if (r.status != 200 || !r.json().isArray())
        qWarning("GET %s: %d %s", path.constData(), r.status, r.body.left(200).constData());
    return r.json().array();
}

QJsonObject ResourcesTest::object(const QByteArray& path)
{
    const RawResponse r = get(path);
    if (r.status != 200 || !r.json().isObject())
        qWarning("GET %s: %d %s", path.constData(), r.status, r.body.left(200).constData());
    return r.json().object();
}

QByteArray ResourcesTest::viewPath(const QString& db, const QString& viewName)
{
    const QByteArray base = '/' + encoded(db) + "/api/data/collections";
    for (const QJsonValue v : array(base))
        if (v[QLatin1String("@title")].toString() == viewName)
            return v[QLatin1String("@href")].toString().toUtf8();
    return {};
}

QJsonArray ResourcesTest::allEntries(const QByteArray& view, QList<qint64>* totals)
{
    QJsonArray out;
    for (int start = 0;; start += 100) {
        const RawResponse r = get(view + "?start=" + QByteArray::number(start) + "&count=100");
        const QJsonArray page = r.json().array();
        if (r.status != 200 || page.isEmpty())
            break;
        for (const QJsonValue e : page)
            out.append(e);
        // Past the end, the total row of a view with totals comes alone,
        // without a range: the end, as for a client.
        if (r.header("content-range").isEmpty())
            break;
        if (totals)
            *totals << r.header("content-range").mid(r.header("content-range").indexOf('/') + 1).toLongLong();
    }
    return out;
}

void ResourcesTest::databaseList()
{
    const QJsonArray list = array("/api/data");
    QStringList paths;
    for (const QJsonValue d : list)
        paths << d[QLatin1String("@filepath")].toString();
    QCOMPARE(paths, (QStringList{"apps/crm/customers.dxl", "apps/hr/archive/2019.dxl", "apps/hr/staff.dxl",
                                 "apps/销售 数据.dxl", "demo.dxl", "names.dxl", "noviews.dxl"}));
    const QJsonObject demo = list[4].toObject();
    QCOMPARE(demo[QLatin1String("@title")].toString(), QStringLiteral("演示数据库"));
    QCOMPARE(demo[QLatin1String("@replicaid")].toString(), QStringLiteral("482583B4002A2C10"));
    QCOMPARE(demo[QLatin1String("@template")].toString(), QString());
    // Every @href leads to the database's views, the space and Chinese of a path encoded.
    const QByteArray sales = list[3][QLatin1String("@href")].toString().toUtf8();
    QCOMPARE(sales, QByteArray("/apps/%E9%94%80%E5%94%AE%20%E6%95%B0%E6%8D%AE.dxl/api/data/collections"));
    QCOMPARE(get(sales).status, 200);
}

// Walked page by page, every view lists the local view's documents in its
// order, and the total counts what the walk meets.
void ResourcesTest::entriesFollowTheLocalViews_data()
{
    QTest::addColumn<QString>("db");
    QTest::addColumn<QString>("view");
    QTest::addColumn<bool>("categorized");
    QTest::addColumn<int>("totalRows");
    QTest::newRow("sorted, 250 documents, totals") << "demo.dxl"
                                                   << "全部文档" << false << 1;
    QTest::newRow("categorized") << "demo.dxl"
                                 << "按部门" << true << 0;
    QTest::newRow("descending dates") << "demo.dxl"
                                      << "按日期" << false << 0;
    QTest::newRow("categorized, separate values") << "demo.dxl"
                                                  << "按类别" << true << 0;
    QTest::newRow("responses") << "demo.dxl"
                               << "讨论" << false << 0;
    QTest::newRow("empty view") << "demo.dxl"
                                << "已归档" << false << 0;
    QTest::newRow("empty folder") << "demo.dxl"
                                  << "收藏夹" << false << 0;
    QTest::newRow("responses as $REF") << "apps/crm/customers.dxl"
                                       << "联系记录" << false << 0;
    QTest::newRow("categorized, descending") << "apps/hr/staff.dxl"
                                             << "按部门" << true << 0;
    QTest::newRow("trailing blank") << "apps/销售 数据.dxl"
                                    << "销售明细 " << false << 0;
    QTest::newRow("categorized, totals") << "apps/销售 数据.dxl"
                                         << "按地区" << true << 1;
}

void ResourcesTest::entriesFollowTheLocalViews()
{
    QFETCH(QString, db);
    QFETCH(QString, view);
    QFETCH(bool, categorized);
    QFETCH(int, totalRows);
    const QByteArray path = viewPath(db, view);
    QVERIFY2(!path.isEmpty(), qPrintable(view));
    QList<qint64> totals;
    const QJsonArray entries = allEntries(path, &totals);

    engine::DatabaseObject local(localDatabase(db));
    const domino::ViewPtr localView = local.ViewByName(view);
    QVERIFY(localView);
    QStringList expected, got;
    for (int i = 1; i <= localView->DocumentCount(); ++i)
        expected << localView->NthDocument(i)->UniversalID();
    int categories = 0, totalsSeen = 0;
    for (const QJsonValue e : entries) {
        if (e[QLatin1String("@category")].toBool()) {
            ++categories;
            QCOMPARE(e[QLatin1String("@unid")].toString(), QString());
            QVERIFY(e[QLatin1String("@entryid")].toString().endsWith(u'-'));
            continue;
        }
        const QString unid = e[QLatin1String("@unid")].toString();
        if (unid.isEmpty()) {
            ++totalsSeen;
            continue;
        }
        got << unid;
        QCOMPARE(e[QLatin1String("@entryid")].toString(), e[QLatin1String("@position")].toString() + u'-' + unid);
        QCOMPARE(e[QLatin1String("@noteid")].toString(), local.DocumentById(unid)->DocumentId().toUpper());
    }
    QCOMPARE(got, expected);
    QCOMPARE(categories > 0, categorized);
    QCOMPARE(totalsSeen, totalRows);
    for (qint64 t : totals)
        QCOMPARE(t, qint64(entries.size() - totalRows));
}

// The grand total a view with totals ends with: after the last entry on the
// page that reaches the end and alone past it, counted in no range, its
// totals column the sum over the view's documents. The kinder answers have
// none.
void ResourcesTest::totalRow()
{
    const QByteArray path = viewPath("demo.dxl", "全部文档");
    engine::DatabaseObject local(localDatabase("demo.dxl"));
    const domino::ViewPtr localView = local.ViewByName(QStringLiteral("全部文档"));
    double sum = 0;
    for (int i = 1; i <= localView->DocumentCount(); ++i)
        sum += localView->NthDocument(i)->ColumnValues().value(3).number();

    const RawResponse last = get(path + "?start=240&count=100");
    QCOMPARE(last.header("content-range"), QByteArray("items 240-249/250"));
    const QJsonArray lastPage = last.json().array();
    QCOMPARE(lastPage.size(), 11);
    const RawResponse past = get(path + "?start=250&count=100");
    QCOMPARE(past.header("content-range"), QByteArray());
    QCOMPARE(past.json().array().size(), 1);
    const QJsonObject total = past.json().array()[0].toObject();
    QCOMPARE(lastPage.last().toObject(), total);
    QCOMPARE(total[QLatin1String("@unid")].toString(), QString());
    QCOMPARE(total[QLatin1String("@noteid")].toString(), QStringLiteral("0"));
    QVERIFY(!total.contains(QLatin1String("@category")));
    QVERIFY2(qAbs(total[QLatin1String("Amount")].toDouble() - sum) < 0.005, qPrintable(QString::number(sum)));
    QCOMPARE(total[QLatin1String("Subject")].toString(), QString());

    RawClient kinder(kinder_->port(), auth_);
    QCOMPARE(kinder.get(path + "?start=240&count=100").json().array().size(), 10);
    QCOMPARE(kinder.get(path + "?start=250&count=100").json().array().size(), 0);
}

// Category rows stand where a categorized column's value changes, numbered
// as Notes numbers them, with their documents below them.
void ResourcesTest::categorizedView()
{
    const QJsonArray entries = allEntries(viewPath("demo.dxl", "按部门"));
    QString department;
    int categories = 0, inCategory = 0;
    for (const QJsonValue e : entries) {
        if (e[QLatin1String("@category")].toBool()) {
            department = e[QLatin1String("Department")].toString();
            ++categories;
            inCategory = 0;
            QCOMPARE(e[QLatin1String("@position")].toString(), QString::number(categories));
            QVERIFY(e[QLatin1String("@children")].toInt() > 0);
            QVERIFY(!e.toObject().contains(QLatin1String("@indent")));
            QVERIFY(!e.toObject().contains(QLatin1String("Subject")));
            continue;
        }
        ++inCategory;
        QCOMPARE(e[QLatin1String("Department")].toString(), department);
        QCOMPARE(e[QLatin1String("@position")].toString(), QStringLiteral("%1.%2").arg(categories).arg(inCategory));
        QCOMPARE(e[QLatin1String("@indent")].toInt(), 1);
        QCOMPARE(e[QLatin1String("@form")].toString(), QStringLiteral("Memo"));
    }
    QCOMPARE(entries.size(), 250 + categories);
    QVERIFY(categories > 1);
    // Every category knows how many categories stand beside it.
    QCOMPARE(entries[0][QLatin1String("@siblings")].toInt(), categories);

    // A document with three categories stands under each of them.
    const QJsonArray byCategory = allEntries(viewPath("demo.dxl", "按类别"));
    QStringList under;
    QString category;
    for (const QJsonValue e : byCategory) {
        if (e[QLatin1String("@category")].toBool())
            category = e[QLatin1String("Categories")].toString();
        else if (e[QLatin1String("@unid")].toString() == QLatin1String(kMemo912))
            under << category;
    }
    under.sort();
    QCOMPARE(under, (QStringList{"内部", "归档候选", "项目A"}));
}

// A response stands below its document: its position extends the parent's,
// it is indented and marked a response.
void ResourcesTest::responses()
{
    const QJsonArray entries = allEntries(viewPath("demo.dxl", "讨论"));
    QHash<QString, QString> unidAt;
    int responses = 0;
    for (const QJsonValue e : entries) {
        const QString position = e[QLatin1String("@position")].toString();
        unidAt.insert(position, e[QLatin1String("@unid")].toString());
        if (!e[QLatin1String("@response")].toBool()) {
            QVERIFY(!position.contains(u'.'));
            continue;
        }
        ++responses;
        const QString parentPosition = position.left(position.lastIndexOf(u'.'));
        QVERIFY2(unidAt.contains(parentPosition), qPrintable(position));
        QCOMPARE(e[QLatin1String("@indent")].toInt(), int(position.count(u'.')));
        const QJsonObject doc = object("/demo.dxl/api/data/documents/unid/"
                                       + e[QLatin1String("@unid")].toString().toLatin1());
        QCOMPARE(doc[QLatin1String("@parentid")].toString(), unidAt.value(parentPosition));
    }
    QCOMPARE(responses, 12);
}

void ResourcesTest::paging_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QByteArray>("range");  // the Content-Range, empty when none is sent
    QTest::newRow("defaults") << QByteArray("") << 200 << 10 << QByteArray("items 0-9/250");
    QTest::newRow("first page") << QByteArray("?start=0&count=100") << 200 << 100 << QByteArray("items 0-99/250");
    QTest::newRow("last page") << QByteArray("?start=200&count=100") << 200 << 50 << QByteArray("items 200-249/250");
    QTest::newRow("last entry") << QByteArray("?start=249&count=100") << 200 << 1 << QByteArray("items 249-249/250");
    QTest::newRow("past the end") << QByteArray("?start=250&count=100") << 200 << 0 << QByteArray();
    QTest::newRow("far past the end") << QByteArray("?start=2147483647&count=100") << 200 << 0 << QByteArray();
    QTest::newRow("ps and page") << QByteArray("?ps=20&page=3") << 200 << 20 << QByteArray("items 60-79/250");
    QTest::newRow("count 0") << QByteArray("?count=0") << 200 << 0 << QByteArray();
    QTest::newRow("no entry count") << QByteArray("?count=5&entrycount=false") << 200 << 5 << QByteArray();
    QTest::newRow("101 entries") << QByteArray("?start=0&count=101") << 400 << -1 << QByteArray();
    QTest::newRow("page of 101") << QByteArray("?ps=101") << 400 << -1 << QByteArray();
    QTest::newRow("negative start") << QByteArray("?start=-1") << 400 << -1 << QByteArray();
    QTest::newRow("start no number") << QByteArray("?start=abc") << 400 << -1 << QByteArray();
}

void ResourcesTest::paging()
{
    QFETCH(QByteArray, query);
    QFETCH(int, status);
    QFETCH(int, entries);
    QFETCH(QByteArray, range);
    // A view of the 250 memos without totals (totalRow has the one with).
    const RawResponse r = get(viewPath("demo.dxl", "按日期") + query);
    QCOMPARE(r.status, status);
    QCOMPARE(r.header("content-type"), QByteArray("application/json; charset=UTF-8"));
    QCOMPARE(r.header("content-range"), range);
    if (status == 200) {
        QCOMPARE(r.json().array().size(), entries);
        return;
    }
    const QJsonObject error = r.json().object();
    QCOMPARE(error[QLatin1String("code")].toInt(), 400);
    QCOMPARE(error[QLatin1String("text")].toString(), QStringLiteral("Bad Request"));
    const QString message = error[QLatin1String("message")].toString();
    if (query.contains("101"))
        QCOMPARE(message, QStringLiteral("Limit exceeded.  Cannot read more than 100 entries."));
    else if (query.contains("abc"))
        QCOMPARE(message, QStringLiteral("Invalid parameter start: abc"));
    else
        QCOMPARE(message, QStringLiteral("Invalid parameter start: -1"));
}

// By name, a view is found by its name or an alias (a view's UNID comes from
// its note), and its design names the columns' keys.
void ResourcesTest::viewByNameOrAlias()
{
    const QByteArray byUnid = viewPath("demo.dxl", "按部门");
    QCOMPARE(byUnid, QByteArray("/demo.dxl/api/data/collections/unid/1DAC4CEA1DC0DCAAB13A990CD7CD4BFB"));
    const QJsonArray design = array(byUnid + "/design");
    QCOMPARE(array("/demo.dxl/api/data/collections/name/ByDepartment/design"), design);
    QCOMPARE(array("/demo.dxl/api/data/collections/name/%E6%8C%89%E9%83%A8%E9%97%A8/design"), design);
    QCOMPARE(design.size(), 3);
    QCOMPARE(design[0][QLatin1String("@columnNumber")].toInt(), 1);
    QCOMPARE(design[0][QLatin1String("@name")].toString(), QStringLiteral("Department"));
    QCOMPARE(design[0][QLatin1String("@title")].toString(), QStringLiteral("部门"));
    QVERIFY(design[0][QLatin1String("@category")].toBool());
    QVERIFY(!design[1][QLatin1String("@category")].toBool());
    // A view's name with blanks around it is found as the tree shows it.
    QCOMPARE(get("/demo.dxl/api/data/collections/name/%E5%BE%85%E5%8A%9E%E4%BA%8B%E9%A1%B9/design").status, 403);
    // The entries by name carry @href under the URL asked for.
    const QJsonArray byName = array("/demo.dxl/api/data/collections/name/ByDepartment?start=1&count=1");
    QVERIFY(byName[0][QLatin1String("@href")].toString().startsWith(
        QLatin1String("/demo.dxl/api/data/collections/name/ByDepartment/unid/")));
}

// Every value type as a real server writes it: a date-time with a date as
// the UTC moment without hundredths, a date or a time alone as it is, a range
// as "???", numbers as numbers, Form as @form, no $FILE. The kinder answers
// keep the zone and hundredths, write a range as an interval and list $FILE.
void ResourcesTest::documentValues()
{
    const QByteArray base = "/demo.dxl/api/data/documents/unid/";
    const QJsonObject kind = kinderObject(base + kMemo912 + "?hidden=true&strongtype=true&attachmentlinks=true");
    QCOMPARE(kind[QLatin1String("PostedDate")].toObject(),
             (QJsonObject{{"type", "datetime"}, {"data", "2019-11-13T08:26:55.20-04:00"}}));
    QCOMPARE(kind[QLatin1String("$FILE")].toString(), QStringLiteral("图表007.png"));
    QCOMPARE(kinderObject(base + kMemo90e + "?strongtype=true")[QLatin1String("Period")]
                 .toObject()[QLatin1String("data")]
                 .toString(),
             QStringLiteral("2019-08-09T15:45:21.19+08:00/2019-08-12T15:45:21.19+08:00"));
    QCOMPARE(kinderObject(base + kMemo94a)[QLatin1String("PostedDate")].toString(),
             QStringLiteral("2019-02-21T15:01:10.19+08:00"));

    const QJsonObject doc = object(base + kMemo912 + "?hidden=true&strongtype=true&attachmentlinks=true");
    QCOMPARE(doc[QLatin1String("@unid")].toString(), QLatin1String(kMemo912));
    QCOMPARE(doc[QLatin1String("@noteid")].toString(), QStringLiteral("912"));
    QCOMPARE(doc[QLatin1String("@form")].toString(), QStringLiteral("Memo"));
    QVERIFY(!doc.contains(QLatin1String("Form")));
    QVERIFY(!doc.contains(QLatin1String("@parentid")));
    QCOMPARE(doc[QLatin1String("PostedDate")].toObject(),
             (QJsonObject{{"type", "datetime"}, {"data", "2019-11-13T12:26:55Z"}}));
    QCOMPARE(doc[QLatin1String("Amount")].toDouble(), 540.6);
    QCOMPARE(doc[QLatin1String("Quantity")].toInt(), 337);
    QCOMPARE(doc[QLatin1String("Categories")].toArray(), (QJsonArray{"内部", "项目A", "归档候选"}));
    QCOMPARE(doc[QLatin1String("123")].toString(), QStringLiteral("一二三 one two three"));
    QCOMPARE(doc[QLatin1String("DocReaders")].toArray().size(), 3);
    QVERIFY(!doc.contains(QLatin1String("$FILE")));
    QCOMPARE(doc[QLatin1String("$ConflictAction")].toString(), QStringLiteral("3"));

    // Every item the local engine has with a value is there, empty text
    // included, but Form and $FILE.
    engine::DatabaseObject local(localDatabase("demo.dxl"));
    const domino::DocumentPtr localDoc = local.DocumentById(QString::fromLatin1(kMemo912));
    for (const QString& item : localDoc->Items())
        if (item != QLatin1String("Form") && item != QLatin1String("$FILE") && !localDoc->ItemValue(item).isEmpty())
            QVERIFY2(doc.contains(item), qPrintable(item));

    const QJsonObject objects = object(base + kMemo94a + "?strongtype=true");
    QCOMPARE(objects[QLatin1String("DueDate")].toObject()[QLatin1String("data")].toString(),
             QStringLiteral("2019-10-09"));
    QCOMPARE(objects[QLatin1String("MeetingTime")].toObject()[QLatin1String("data")].toString(),
             QStringLiteral("09:30:00"));
    QCOMPARE(objects[QLatin1String("Reminders")].toObject()[QLatin1String("data")].toArray(),
             (QJsonArray{"2019-10-08", "2019-10-09"}));
    QCOMPARE(objects[QLatin1String("PostedDate")].toObject()[QLatin1String("data")].toString(),
             QStringLiteral("2019-02-21T07:01:10Z"));
    // Without hidden=true no $ item; without strongtype a date-time is a string.
    QVERIFY(!objects.contains(QLatin1String("$ConflictAction")));
    QCOMPARE(object(base + kMemo94a)[QLatin1String("PostedDate")].toString(), QStringLiteral("2019-02-21T07:01:10Z"));
    QCOMPARE(object(base + kMemo90e + "?strongtype=true")[QLatin1String("Period")]
                 .toObject()[QLatin1String("data")]
                 .toString(),
             QStringLiteral("???"));
}

// A real server's order and forms: the hidden items with the system keys,
// before the others; a view entry's date alone as the UTC moment of its
// midnight in the server's zone, an empty column value as ""; with
// multipart=false, rich text as HTML with links to its files.
void ResourcesTest::realServerShape()
{
    const QByteArray base = "/demo.dxl/api/data/documents/unid/";
    const RawResponse r = get(base + kMemo926 + "?hidden=true");
    QCOMPARE(r.status, 200);
    const QByteArray body = r.body;
    const qsizetype firstHidden = body.indexOf("\"$");
    const qsizetype firstItem = body.indexOf("\"Subject\"");
    QVERIFY(firstHidden > 0 && firstItem > firstHidden);
    QVERIFY(!body.contains("\"$FILE\""));
    QVERIFY(!body.contains("\"$Fonts\""));

    const QJsonObject html = object(base + kMemo926 + "?multipart=false");
    const QJsonObject rich = html[QLatin1String("Body")].toObject();
    QCOMPARE(rich[QLatin1String("type")].toString(), QStringLiteral("richtext"));
    QCOMPARE(rich[QLatin1String("contentType")].toString(), QStringLiteral("text/html"));
    QVERIFY(rich[QLatin1String("data")].toString().startsWith(QLatin1String("<html>")));
    const QJsonArray links = rich[QLatin1String("attachments")].toArray();
    QCOMPARE(links.size(), 2);
    for (const QJsonValue& l : links)
        QCOMPARE(get(l[QLatin1String("@href")].toString().toUtf8()).status, 200);

    // 按日期 sorts by a date-time; a view of dates alone is the Reminders of a todo.
    engine::DatabaseObject local(localDatabase("demo.dxl"));
    const domino::ViewPtr view = local.ViewByName(QStringLiteral("按日期"));
    const QJsonArray entries = array(viewPath("demo.dxl", "按日期") + "?start=0&count=5");
    QCOMPARE(entries.size(), 5);
    const domino::NotesValueList first = view->NthDocument(1)->ColumnValues();
    const domino::NotesDateTime when = first.value(0).dateTime();
    const QDateTime moment = when.offsetSeconds
                                 ? QDateTime(when.date, when.time, Qt::OffsetFromUTC, *when.offsetSeconds)
                                 : QDateTime(when.date, when.time.isValid() ? when.time : QTime(0, 0), Qt::LocalTime);
    const QString name = entries[0].toObject().keys().filter(QRegularExpression(QStringLiteral("^[^@]"))).value(0);
    QVERIFY(!name.isEmpty());
    bool isUtc = false;
    for (const QString& key : entries[0].toObject().keys())
        if (!key.startsWith(u'@') && entries[0][key].toString().endsWith(u'Z')) {
            QCOMPARE(entries[0][key].toString(), moment.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
            isUtc = true;
        }
    QVERIFY(isUtc);
}

// Rich text is multipart content: its plain text quoted-printable, and a part
// for each attachment it refers to, linked or inline; the bytes are those the
// local engine extracts.
void ResourcesTest::richTextAndAttachments()
{
    engine::DatabaseObject local(localDatabase("demo.dxl"));
    const domino::DocumentPtr localDoc = local.DocumentById(QString::fromLatin1(kMemo926));
    QTemporaryDir dir;
    const QByteArray base = "/demo.dxl/api/data/documents/unid/" + kMemo926;
    for (const bool links : {true, false}) {
        const QJsonObject doc = object(base + (links ? "?hidden=true&attachmentlinks=true" : "?hidden=true"));
        const QJsonObject body = doc[QLatin1String("Body")].toObject();
        QCOMPARE(body[QLatin1String("type")].toString(), QStringLiteral("multipart"));
        const QJsonArray parts = body[QLatin1String("content")].toArray();
        QVERIFY(parts[0][QLatin1String("contentType")].toString().startsWith(QLatin1String("multipart/alternative")));
        QCOMPARE(parts[1][QLatin1String("contentType")].toString(), QStringLiteral("text/plain; charset=UTF-8"));
        const QByteArray plain = unquote(parts[1][QLatin1String("data")].toString().toLatin1());
        QCOMPARE(QString::fromUtf8(plain).replace(QLatin1String("\r\n"), QLatin1String("\n")),
                 localDoc->ItemValue(QStringLiteral("Body")).value(0).toText());
        QCOMPARE(parts[2][QLatin1String("contentType")].toString(), QStringLiteral("text/html; charset=UTF-8"));
        QStringList files;
        for (qsizetype i = 3; i < parts.size(); ++i) {
            const QJsonObject part = parts[i].toObject();
            QVERIFY(
                part[QLatin1String("contentDisposition")].toString().startsWith(QLatin1String("attachment; filename")));
            const QString name = QUrl::fromPercentEncoding(
                part[QLatin1String("contentType")].toString().section(QLatin1String("''"), 1).toLatin1());
            const QString file = name.isEmpty() ? part[QLatin1String("contentType")].toString().section(u'"', 1, 1)
                                                : name;
            files << file;
            const QString target = dir.filePath(file);
            localDoc->Attachment(file)->ExtractTo(target);
            QByteArray bytes;
            if (links) {
                QVERIFY(!part.contains(QLatin1String("data")));
                const RawResponse r = get(
                    part[QLatin1String("attachment")][QLatin1String("@href")].toString().toUtf8());
                QCOMPARE(r.status, 200);
                QCOMPARE(r.header("content-type"), QByteArray("application/octet-stream"));
                QVERIFY(r.header("content-disposition").contains("filename*=UTF-8''"));
                bytes = r.body;
            } else {
                bytes = QByteArray::fromBase64(part[QLatin1String("data")].toString().toLatin1());
            }
            QCOMPARE(bytes, readFile(target));
        }
        QCOMPARE(files, (QStringList{"会议纪要.txt", "chart-012.png"}));
        QVERIFY(!doc.contains(QLatin1String("$FILE")));  // a real server's answer
        QCOMPARE(kinderObject(base + "?hidden=true")[QLatin1String("$FILE")].toArray(),
                 (QJsonArray{"会议纪要.txt", "chart-012.png"}));
    }
}

// An embedded object is an inline part named after the file it holds, its
// object name as content ID; its bytes are what ExtractTo writes, by the
// linked URL or by the file's name.
void ResourcesTest::embeddedObjects()
{
    engine::DatabaseObject local(localDatabase("demo.dxl"));
    const domino::ItemPtr body = local.DocumentById(QString::fromLatin1(kMemo94a))->ItemByName(QStringLiteral("Body"));
    const QJsonObject doc = object("/demo.dxl/api/data/documents/unid/" + kMemo94a
                                   + "?hidden=true&attachmentlinks=true");
    const QJsonArray parts = doc[QLatin1String("Body")][QLatin1String("content")].toArray();
    QCOMPARE(parts.size(), 5);
    QTemporaryDir dir;
    for (qsizetype i = 3; i < parts.size(); ++i) {
        const QJsonObject part = parts[i].toObject();
        const QString name = part[QLatin1String("contentID")].toString().mid(1).chopped(1);
        const domino::EmbeddedObjectPtr object = body->AsRichText()->EmbeddedObject(name);
        QVERIFY2(object, qPrintable(name));
        QCOMPARE(part[QLatin1String("contentDisposition")].toString(),
                 QStringLiteral("inline; filename=\"%1\"").arg(object->FileName()));
        object->ExtractTo(dir.filePath(name));
        const QByteArray href = part[QLatin1String("attachment")][QLatin1String("@href")].toString().toUtf8();
        QCOMPARE(get(href).body, readFile(dir.filePath(name)));
        const QByteArray byFile = href.left(href.lastIndexOf('/') + 1) + QUrl::toPercentEncoding(object->FileName());
        QCOMPARE(get(byFile).body, readFile(dir.filePath(name)));
    }
    QVERIFY(!doc.contains(QLatin1String("$FILE")));  // objects are no attachments
}

void ResourcesTest::notThere_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("message");
    const QByteArray doc = "/demo.dxl/api/data/documents/unid/" + kMemo912;
    QTest::newRow("database") << QByteArray("/nosuch.nsf/api/data/collections")
                              << "File not found or unable to read file";
    QTest::newRow("no database file") << QByteArray("/names/api/data/collections")
                                      << "File not found or unable to read file";
    QTest::newRow("out of the data directory")
        << QByteArray("/../sample/data/demo.dxl/api/data/collections") << "File not found or unable to read file";
    QTest::newRow("hidden folder") << QByteArray("/.git/x.dxl/api/data/collections")
                                   << "File not found or unable to read file";
    QTest::newRow("view by UNID") << QByteArray("/demo.dxl/api/data/collections/unid/0123456789ABCDEF0123456789ABCDEF")
                                  << "The URI must refer to an existing view.";
    QTest::newRow("view by name") << QByteArray("/demo.dxl/api/data/collections/name/Nothing/design")
                                  << "The URI must refer to an existing view.";
    QTest::newRow("document") << QByteArray("/demo.dxl/api/data/documents/unid/0123456789ABCDEF0123456789ABCDEF")
                              << "Invalid universal id";
    QTest::newRow("note ID for UNID") << QByteArray("/demo.dxl/api/data/documents/unid/912") << "Invalid universal id";
    QTest::newRow("attachment") << doc + "/Body/nosuch.png"
                                << "Attachment nosuch.png not found in the document";
    QTest::newRow("object page") << doc + "/Body/STG00001"
                                 << "Attachment STG00001 not found in the document";
    QTest::newRow("item") << doc + "/Nothing/%E5%9B%BE%E8%A1%A8007.png"
                          << "Item Nothing not found in the document";
}

void ResourcesTest::notThere()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, message);
    const RawResponse r = get(path);
    QCOMPARE(r.status, 404);
    QCOMPARE(r.header("content-type"), QByteArray("application/json; charset=UTF-8"));
    QCOMPARE(r.json().object(), (QJsonObject{{"code", 404}, {"text", "Not Found"}, {"message", message}}));
}

void ResourcesTest::closedToTheDataService_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("message");
    const QString db = QStringLiteral("The Domino data service is not enabled for this database.");
    const QString view = QStringLiteral("The Domino data service is not enabled for this view [ 待办事项 ].");
    QTest::newRow("database's views") << QByteArray("/apps/hr/archive/2019.dxl/api/data/collections") << db;
    QTest::newRow("database, other case") << QByteArray("/APPS/hr/archive/2019.DXL/api/data/collections") << db;
    QTest::newRow("database's document") << QByteArray("/apps/hr/archive/2019.dxl/api/data/documents/unid/" + kMemo912)
                                         << db;
    QTest::newRow("view's entries by alias") << QByteArray("/demo.dxl/api/data/collections/name/Todo") << view;
    QTest::newRow("view's design") << QByteArray("/demo.dxl/api/data/collections/name/Todo/design") << view;
}

void ResourcesTest::closedToTheDataService()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, message);
    const RawResponse r = get(path);
    QCOMPARE(r.status, 403);
    QCOMPARE(r.json().object(), (QJsonObject{{"code", 403}, {"text", "Forbidden"}, {"message", message}}));
    // Closed, but listed as a real server lists them.
    QVERIFY(!viewPath("demo.dxl", QStringLiteral(" 待办事项 ")).isEmpty());
    QVERIFY(array("/api/data").size() == 7);
}

QTEST_GUILESS_MAIN(ResourcesTest)
#include "tst_resources.moc"
