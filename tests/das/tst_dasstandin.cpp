// The remote engine against the DAS stand-in (quillet-das-server) serving the
// sample data directory, compared with the local engine reading the same
// files: the database list, every view walked, every document read (values,
// rich text, attachments' bytes), an export's workbook and files; then the
// stand-in's faults, each with its message, none with the password.
#include "dasserverprocess.h"
#include "refusedport.h"
#include "domino/notes.h"
#include "engine/das/dasobjects.h"
#include "engine/session.h"
#include "export/exportlog.h"
#include "export/viewexport.h"
#include "fakeexcel.h"
#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/scriptedprompts.h"
#include "testutil.h"
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using testutil::errorOf;

namespace {

const QString kData = QStringLiteral(QUILLET_SOURCE_DIR "/sample/data");
const QString kPassword = QStringLiteral("quillet");
const QStringList kLogin{"--user", "admin", "--password", "quillet"};

// Only the data-service timeout differs from a default config; faults() passes 500 ms so its stall
// and slow cases fail within half a second instead of 30.
engine::EngineConfig remoteConfig(int timeoutMs = 30000)
{
    engine::EngineConfig c;
    c.dasTimeoutMs = timeoutMs;
    return c;
}

// A session signed in at the stand-in.
std::unique_ptr<engine::Session> remote(const DasServerProcess& server, int timeoutMs = 30000)
{
    auto s = std::make_unique<engine::Session>(remoteConfig(timeoutMs));
    s->StartSessionOn(server.url(), QStringLiteral("admin"), kPassword);
    return s;
}

// The local engine gets the data directory and a user name in its config and is started with an
// empty string.
std::unique_ptr<engine::Session> local()
{
    auto s = std::make_unique<engine::Session>(
        engine::EngineConfig{kData, QStringLiteral("CN=Quillet Demo/O=Quillet")});
    s->StartSession(QString());
    return s;
}

// The path is the same relative path a remote directory entry carries, prefixed with kData, so
// remote and local databases can be opened in pairs.
domino::DatabasePtr localDb(engine::Session& s, const QString& path)
{
    return s.OpenDatabase(QString(), kData + u'/' + path, false);
}

// Joining with '|' makes two lists compare equal only with the same texts in the same order;
// values 1 and "a" give "1|a". An empty list and a list of one empty text both give "".
QString texts(const domino::NotesValueList& values)
{
    QStringList out;
    for (const domino::NotesValue& v : values)
        out << v.toText();
    return out.join(u'|');
}

// The stand-in's answers: as a real Domino 9.0.1 FP10 server's (the default),
// or the kinder ones of earlier builds.
enum class Shape { Real, Kinder };
// Where a value went: an item of a document, or a view entry's column.
enum class Place { Item, Entry };

// What a value is once it has travelled through a real server: a date-time
// with a date is a moment in UTC, shown in this machine's zone without its
// hundredths; in a view entry a date alone is that moment at midnight; a date
// range in a document has no form ("???").
domino::NotesValue carried(const domino::NotesValue& v, Place place)
{
    if (v.isList()) {
        const domino::NotesValueList& e = v.elements();
        if (place == Place::Item && e.size() == 2 && e[0].isDateTime() && e[1].isDateTime())
            return QStringLiteral("???");
        domino::NotesValueList out;
        for (const domino::NotesValue& x : e)
            out << carried(x, place);
        return domino::NotesValue::list(out);
    }
    // Values other than date-times pass through unchanged.
    if (!v.isDateTime())
        return v;
    domino::NotesDateTime dt = v.dateTime();
    // Rebuilding the time from hour, minute and second drops hundredths: 10:15:30.45 becomes
    // 10:15:30.
    if (dt.time.isValid())
        dt.time = QTime(dt.time.hour(), dt.time.minute(), dt.time.second());
    // A time without a date, or a date without a time in a document item, is returned as it is,
    // apart from that trimming.
    if (!dt.date.isValid() || (!dt.time.isValid() && place == Place::Item))
        return dt;
    // A date alone in an entry becomes that date at midnight. A known offset places the moment
    // exactly; without one it is read as local time.
    const QTime time = dt.time.isValid() ? dt.time : QTime(0, 0);
    const QDateTime moment = dt.time.isValid() && dt.offsetSeconds
                                 ? QDateTime(dt.date, time, Qt::OffsetFromUTC, *dt.offsetSeconds)
                                 : QDateTime(dt.date, time, Qt::LocalTime);
    // Shown in this machine's zone: 09:00 at +08:00 on a machine at UTC becomes 01:00 with offset
    // 0.
    const QDateTime here = moment.toLocalTime();
    return domino::NotesDateTime{here.date(), here.time(), here.offsetFromUtc()};
}

// Kinder answers carry values untouched, so only Real shape transforms them.
domino::NotesValueList carried(const domino::NotesValueList& values, Place place, Shape shape)
{
    if (shape == Shape::Kinder)
        return values;
    domino::NotesValueList out;
    for (const domino::NotesValue& v : values)
        out << carried(v, place);
    return out;
}

// The local document's items as a real server orders them, read by the
// client: the form first (a system key), the hidden items, then the others;
// $Fonts left out.
QStringList realOrder(const QStringList& items)
{
    // Form and $Fonts are matched case-insensitively, and order within each group is kept:
    // Subject, $Ref, Form, $Fonts gives Form, $Ref, Subject.
    QStringList form, hidden, others;
    for (const QString& i : items)
        if (i.compare(QLatin1String("$Fonts"), Qt::CaseInsensitive) == 0)
            continue;
        else if (i.compare(QLatin1String("Form"), Qt::CaseInsensitive) == 0)
            form << i;
        else
            (i.startsWith(u'$') ? hidden : others) << i;
    return form + hidden + others;
}

// A row per document of a walk of the view: its ID and column texts (as a
// real server carries them, when asked).
QStringList walk(const domino::ViewPtr& view, Shape carriedBy = Shape::Kinder)
{
    // Rows follow NextDocument until it returns null, so comparing two walks compares order as
    // well as content. The remote walk keeps the default Kinder shape so its values are not
    // transformed a second time.
    QStringList rows;
    for (domino::DocumentPtr d = view->NthDocument(1); d; d = view->NextDocument(d))
        rows << d->DocumentId() + u'\t' + texts(carried(d->ColumnValues(), Place::Entry, carriedBy));
    return rows;
}

// What the stand-in sends of a local document: every item that has a value,
// empty text included, and of the file items only the attachments (not an
// object's storage).
QStringList itemsSent(const domino::DocumentPtr& doc)
{
    // Items named $FILE in any case, and items whose value list is empty, are left out.
    QStringList out;
    for (const QString& name : doc->Items()) {
        const domino::NotesValueList v = doc->ItemValue(name);
        if (name.compare(QLatin1String("$FILE"), Qt::CaseInsensitive) == 0)
            continue;
        if (v.isEmpty())
            continue;
        out << name;
    }
    return out;
}

// removeAll is exact and case-sensitive, so only items named exactly $FILE are dropped.
QStringList withoutFileItems(QStringList items)
{
    items.removeAll(QStringLiteral("$FILE"));
    return items;
}

struct ExportResult {
    QJsonArray cells;
    QMap<QString, QByteArray> files;  // path below the attachment folder -> bytes
    // Stays Stopped when run() throws, with the thrown text kept in error.
    exporting::ExportOutcome outcome = exporting::ExportOutcome::Stopped;
    QString error;
    // The bytes of every file in the log folder, concatenated.
    QByteArray log;
    // The messages the export showed through the scripted prompts.
    QStringList messages;
};

// A Python script prints the workbook as JSON with a sheets array; each sheet's cells become one
// element here. A run past 120 s or a nonzero exit gives an empty array, which callers check with
// isEmpty.
QJsonArray workbookCells(const QString& book)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(QUILLET_SOURCE_DIR "/tests/export/readworkbook.py"), book, kWithoutFileItems});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {};
    QJsonArray all;
    for (const QJsonValue& sheet :
         QJsonDocument::fromJson(p.readAllStandardOutput()).object().value("sheets").toArray())
        all.append(sheet.toObject().value("cells"));
    return all;
}

ExportResult exportView(domino::INotesSession& sessionObject, const std::shared_ptr<domino::INotesSession>& session,
                        const domino::DatabasePtr& database, const QString& viewName, const QString& dir)
{
    (void)sessionObject;
    ExportResult r;
    // The prompts are installed globally so the export's messages are recorded; they are reset at
    // the end, because otherwise the global would still point at this stack object after return.
    platform::ScriptedPrompts prompts;
    platform::setPrompts(&prompts);
    QDir(dir).mkpath("log");
    // The log folder is global as well and is cleared again before returning.
    exporting::setLogFolder(dir + QStringLiteral("/log"));
    // The request takes pointers to these wrapper objects, so the request is usable only while
    // this function runs.
    domino::TNotesSession s;
    s.ConnectTo(session);
    domino::TNotesDatabase db;
    db.ConnectTo(database);
    fakes::RecordingHost host;
    exporting::ExportRequest request;
    request.session = &s;
    request.database = &db;
    request.viewName = viewName;
    request.docCount = database->ViewByName(viewName)->DocumentCount();
    // The export starts at the first document; the same start value finds the saved workbook
    // below.
    request.exportStart = QStringLiteral("1");
    request.fileName = dir + QStringLiteral("/out.xls");
    // Only platform::Error is caught, and its text is kept for the tests to compare; any other
    // exception leaves the test.
    try {
        r.outcome = exporting::ViewExport(host).run(request);
    } catch (const platform::Error& e) {
        r.error = e.text();
    }
    // The workbook is read even after a failed export, so the rows written before the failure can
    // be checked.
    const QString book = exporting::workbookPath(request.fileName, request.exportStart);
    r.cells = workbookCells(book);
    // Keys drop the folder prefix, so a local and a remote run in different directories give equal
    // keys for the same file.
    const QString folder = exporting::attachmentFolder(dir + u'/', viewName);
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        r.files.insert(path.mid(folder.size()), testutil::readAll(path));
    }
    for (QDirIterator it(dir + QStringLiteral("/log"), QDir::Files); it.hasNext();)
        r.log += testutil::readAll(it.next());
    r.messages = prompts.messages();
    platform::setPrompts(nullptr);
    exporting::setLogFolder({});
    return r;
}

}  // namespace

// Lets Shape be a column of QTest data tables.
Q_DECLARE_METATYPE(Shape)

class DasStandInTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void signIn_data();
    void signIn();
    void databaseList();
    // These three tests run once for each row that shapes() adds.
    void viewsWalkAsLocally_data() { shapes(); }
    void viewsWalkAsLocally();
    void documentsReadAsLocally_data() { shapes(); }
    void documentsReadAsLocally();
    void exportEqualsLocalExport_data() { shapes(); }
    void exportEqualsLocalExport();
    void faults_data();
    void faults();
    void serverGoesAway();
    void exportEndsAtAFailingDocument();
    void attachmentCutShort();
    void certificateRefused();

private:
    static void shapes()
    {
        QTest::addColumn<Shape>("shape");
        QTest::newRow("real") << Shape::Real;
        QTest::newRow("kinder") << Shape::Kinder;
    }
    // Real answers come from server_, kinder ones from kinder_; both are started in initTestCase.
    const DasServerProcess& serverFor(Shape shape) const { return shape == Shape::Real ? *server_ : *kinder_; }

    std::unique_ptr<DasServerProcess> server_;  // a real server's answers
    std::unique_ptr<DasServerProcess> kinder_;  // --kinder
};

void DasStandInTest::initTestCase()
{
    server_ = std::make_unique<DasServerProcess>(kData, kLogin);
    QVERIFY2(server_->started(), qPrintable(server_->error()));
    kinder_ = std::make_unique<DasServerProcess>(kData, kLogin + QStringList{"--kinder"});
    QVERIFY2(kinder_->started(), qPrintable(kinder_->error()));
}

void DasStandInTest::signIn_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    // An empty reason makes signIn() expect an empty error text.
    QTest::addColumn<QString>("reason");  // empty: signed in
    QTest::newRow("good") << kLogin << "admin" << kPassword << QString();
    QTest::newRow("bad password") << kLogin << "admin"
                                  << "Quillet" << QStringLiteral("用户名或密码被拒绝(HTTP 401)");
    // Empty user and password with the default options.
    QTest::newRow("login page")
        << kLogin << ""
        << "" << QStringLiteral("服务器返回的是登录页面，没有登录成功(用户名或密码不对，或服务器不接受这种登录方式)");
    // Basic authentication with no credentials sent.
    QTest::newRow("401 without credentials") << kLogin + QStringList{"--auth-mode", "basic"} << ""
                                             << "" << QStringLiteral("服务器要求登录(HTTP 401)");
    // These options leave out kLogin entirely.
    QTest::newRow("data service off") << QStringList{"--service-off"} << "admin" << kPassword
                                      << QStringLiteral("没有访问权限，或服务器没有开启Domino数据服务(HTTP 403)");
}

void DasStandInTest::signIn()
{
    QFETCH(QStringList, options);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, reason);
    // Each row starts its own server because the options differ from row to row.
    DasServerProcess server(kData, options);
    QVERIFY2(server.started(), qPrintable(server.error()));
    engine::Session session(remoteConfig());
    // errorOf returns the error's text, empty when sign-in succeeds; the expected text is the
    // sign-in prefix with the URL and the row's reason.
    const QString text = errorOf([&] { session.StartSessionOn(server.url(), user, password); });
    QCOMPARE(text, reason.isEmpty() ? QString() : QStringLiteral("登录服务器%1失败: %2").arg(server.url(), reason));
}

void DasStandInTest::databaseList()
{
    auto session = remote(*server_);
    // The remote list is compared with the local one entry by entry and in order, by path and
    // title.
    const domino::DbDirectory list = session->GetDbDirectory(server_->url());
    auto here = local();
    const domino::DbDirectory expected = here->GetDbDirectory(QStringLiteral("localhost"));
    QCOMPARE(list.size(), expected.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        QCOMPARE(list[i].filePath, expected[i].filePath);
        QCOMPARE(list[i].title, expected[i].title);
    }
    // Two empty lists would compare equal, so a floor on the size is checked as well.
    QVERIFY(list.size() >= 6);
}

// Every view of every database: names, columns, counts, and a walk from the
// first document to the last (categorized views, responses, more than 100).
void DasStandInTest::viewsWalkAsLocally()
{
    QFETCH(Shape, shape);
    const DasServerProcess& server = serverFor(shape);
    auto session = remote(server);
    auto here = local();
    // Counted so a walk that finds no databases or views cannot pass; it must reach at least 12.
    int views = 0;
    for (const domino::DbDirectoryEntry& e : session->GetDbDirectory(server.url())) {
        if (e.filePath == u"names.dxl")
            continue;  // the names database is for signing in
        domino::DatabasePtr db = session->OpenDatabase(server.url(), e.filePath, false);
        domino::DatabasePtr ldb = localDb(*here, e.filePath);
        // View names are compared as ordered lists.
        QCOMPARE(db->Views(), ldb->Views());
        for (const QString& name : ldb->Views()) {
            domino::ViewPtr view = db->ViewByName(name);
            domino::ViewPtr lview = ldb->ViewByName(name);
            // A null remote view would crash on the next calls, so the test stops here and names
            // the database and view.
            QVERIFY2(view, qPrintable(e.filePath + u' ' + name));
            const QString where = e.filePath + u'!' + name;
            QVERIFY2(view->ColumnNames() == lview->ColumnNames(), qPrintable(where));
            QVERIFY2(view->DocumentCount() == lview->DocumentCount(), qPrintable(where));
            // The local walk is carried as the row's shape requires; the remote walk is compared
            // as received.
            QCOMPARE(walk(view), walk(lview, shape));
            ++views;
        }
    }
    QVERIFY(views >= 12);
    // An alias, which the service never lists, finds its view.
    domino::DatabasePtr demo = session->OpenDatabase(server.url(), QStringLiteral("demo.dxl"), false);
    QCOMPARE(demo->ViewByName(QStringLiteral("ByDepartment"))->DocumentCount(), 250);
}

// Every document: its items and values, rich text, the files of its
// attachments and embedded objects.
void DasStandInTest::documentsReadAsLocally()
{
    QFETCH(Shape, shape);
    const DasServerProcess& server = serverFor(shape);
    auto session = remote(server);
    auto here = local();
    // Each extraction overwrites the files named local and remote, which are compared straight
    // after.
    QTemporaryDir dir;
    int documents = 0, files = 0;
    for (const QString& path : {QStringLiteral("demo.dxl"), QStringLiteral("apps/crm/customers.dxl")}) {
        domino::DatabasePtr db = session->OpenDatabase(server.url(), path, false);
        domino::DatabasePtr ldb = localDb(*here, path);
        // The local database's first view decides which documents are read; each is then fetched
        // remotely by its ID.
        domino::ViewPtr lview = ldb->ViewByName(ldb->Views().first());
        for (domino::DocumentPtr ld = lview->NthDocument(1); ld; ld = lview->NextDocument(ld)) {
            const QString id = ld->DocumentId();
            domino::DocumentPtr d = db->DocumentById(id);
            const QString where = path + u'!' + id;
            QCOMPARE(d->UniversalID(), ld->UniversalID());
            // The remote list loses $FILE because itemsSent leaves attachments out too; with a
            // real server the expected order is Form, hidden items, then the rest.
            QCOMPARE(withoutFileItems(d->Items()), shape == Shape::Real ? realOrder(itemsSent(ld)) : itemsSent(ld));
            for (const QString& item : ld->Items()) {
                if (item == u"$FILE")
                    continue;  // the attachments are compared below
                QVERIFY2(texts(d->ItemValue(item)) == texts(carried(ld->ItemValue(item), Place::Item, shape)),
                         qPrintable(where + u' ' + item));
                domino::ItemPtr li = ld->ItemByName(item);
                // Rich text items are also compared by plain text and by their embedded objects'
                // names, file names and bytes.
                if (li->ItemType() != domino::ItemTypes::RichText)
                    continue;
                domino::RichTextItemPtr lr = li->AsRichText();
                domino::RichTextItemPtr r = d->ItemByName(item)->AsRichText();
                // Both sides render with the same arguments, so only the text itself can differ.
                QVERIFY2(r->PlainText(true, 80) == lr->PlainText(true, 80), qPrintable(where + u' ' + item));
                QCOMPARE(r->EmbeddedObjects(), lr->EmbeddedObjects());
                for (const QString& object : lr->EmbeddedObjects()) {
                    domino::EmbeddedObjectPtr lo = lr->EmbeddedObject(object);
                    domino::EmbeddedObjectPtr o = r->EmbeddedObject(object);
                    QCOMPARE(o->FileName(), lo->FileName());
                    lo->ExtractTo(dir.filePath("local"));
                    o->ExtractTo(dir.filePath("remote"));
                    QVERIFY2(testutil::readAll(dir.filePath("remote")) == testutil::readAll(dir.filePath("local")),
                             qPrintable(where + u' ' + object));
                    ++files;
                }
            }
            // A real server lists only the attachments the rich text shows
            // and says so; the kinder answers list every one.
            QCOMPARE(d->AttachmentsListed(), shape == Shape::Kinder);
            // The same @AttachmentNames formula is evaluated by each engine on its own document,
            // and the names are joined with '|'.
            auto names = [&](engine::Session& s, const domino::DocumentPtr& doc) {
                return texts(s.EvaluateFormula(QStringLiteral("@AttachmentNames"), doc));
            };
            const QString attachments = names(*here, ld);
            const QString sent = names(*session, d);
            if (shape == Shape::Kinder) {
                QCOMPARE(d->HasAttachments(), ld->HasAttachments());
                QCOMPARE(sent, attachments);
            } else {
                // With a real server each attachment name it sends must exist locally; local
                // attachments it leaves out are allowed.
                for (const QString& name : sent.split(u'|', Qt::SkipEmptyParts))
                    QVERIFY2(attachments.split(u'|').contains(name), qPrintable(where + u' ' + name));
            }
            // SkipEmptyParts means a document without attachments, whose names text is "",
            // extracts nothing.
            for (const QString& name : sent.split(u'|', Qt::SkipEmptyParts)) {
                ld->Attachment(name)->ExtractTo(dir.filePath("local"));
                d->Attachment(name)->ExtractTo(dir.filePath("remote"));
                QVERIFY2(testutil::readAll(dir.filePath("remote")) == testutil::readAll(dir.filePath("local")),
                         qPrintable(where + u' ' + name));
                ++files;
            }
            ++documents;
        }
    }
    // Floors on both counters stop an empty run from passing.
    QVERIFY(documents >= 290);
    QVERIFY(files >= 50);
}

// The cells of a workbook read back: the document's ID and the column's
// title to the cell's text.
QMap<QPair<QString, QString>, QString> cellsByName(const QJsonArray& sheets)
{
    QMap<QPair<QString, QString>, QString> out;
    for (const QJsonValue& sheet : sheets) {
        QMap<int, QString> titles, ids;
        QList<QJsonArray> cells;
        for (const QJsonValue& v : sheet.toArray()) {
            const QJsonArray c = v.toArray();
            const int row = c.at(0).toInt(), column = c.at(1).toInt();
            if (row == 1)
                titles[column] = c.at(2).toString();
            else if (column == 1)
                ids[row] = c.at(2).toString();
            else
                cells << c;
        }
        for (const QJsonArray& c : cells)
            out[{ids.value(c.at(0).toInt()), titles.value(c.at(1).toInt())}] = c.at(2).toString();
    }
    return out;
}

// The same export through both engines. With the kinder answers: the same
// cells and files. With a real server's: every value the service carries
// under its column (date-times as it carries them), the files it lists, and
// the log and the closing message say what it could not carry.
void DasStandInTest::exportEqualsLocalExport()
{
    QFETCH(Shape, shape);
    const DasServerProcess& server = serverFor(shape);
    // Each database is exported through the view named with it.
    for (const auto& [path, view] : {std::pair{QStringLiteral("demo.dxl"), QStringLiteral("全部文档")},
                                     std::pair{QStringLiteral("apps/crm/customers.dxl"), QStringLiteral("客户")}}) {
        // One temporary directory per database holds the local and the remote run side by side.
        QTemporaryDir dir;
        std::shared_ptr<engine::Session> here = local();
        const domino::DatabasePtr ldb = localDb(*here, path);
        const ExportResult expected = exportView(*here, here, ldb, view, dir.filePath("local"));
        std::shared_ptr<engine::Session> session = remote(server);
        const ExportResult got = exportView(*session, session, session->OpenDatabase(server.url(), path, false), view,
                                            dir.filePath("remote"));
        QCOMPARE(expected.outcome, exporting::ExportOutcome::Completed);
        QCOMPARE(got.outcome, exporting::ExportOutcome::Completed);
        // An empty workbook would also mean the reading script failed, and would make every
        // comparison below vacuous.
        QVERIFY(!expected.cells.isEmpty());
        QVERIFY(!got.log.contains(kPassword.toUtf8()));
        if (shape == Shape::Kinder) {
            QCOMPARE(got.cells.size(), expected.cells.size());
            for (qsizetype s = 0; s < expected.cells.size(); ++s) {
                const QJsonArray a = got.cells[s].toArray(), b = expected.cells[s].toArray();
                // Cells are compared one by one first so a failure prints the first differing
                // cell; the counts are compared after.
                for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
                    QVERIFY2(
                        a[i] == b[i],
                        qPrintable(QString::fromUtf8(QJsonDocument(a[i].toArray()).toJson(QJsonDocument::Compact))
                                   + " != "
                                   + QString::fromUtf8(QJsonDocument(b[i].toArray()).toJson(QJsonDocument::Compact))));
                QCOMPARE(a.size(), b.size());
            }
            // Keys are compared first for a readable failure, then the bytes.
            QCOMPARE(got.files.keys(), expected.files.keys());
            QVERIFY(got.files == expected.files);
            // The log is written in CP936, so the text searched for is encoded the same way.
            QVERIFY(!got.log.contains(platform::toCp936(QStringLiteral("附件可能没有全部列出"))));
            continue;
        }
        // Each local value as the service carries it, under its column.
        const auto cells = cellsByName(got.cells);
        int compared = 0;
        domino::ViewPtr lview = ldb->ViewByName(view);
        for (domino::DocumentPtr ld = lview->NthDocument(1); ld; ld = lview->NextDocument(ld)) {
            for (const QString& item : ld->Items()) {
                // $FILE and $Fonts never reach a cell, so they are not looked for.
                if (item == u"$FILE" || item.compare(QLatin1String("$Fonts"), Qt::CaseInsensitive) == 0)
                    continue;
                domino::ItemPtr li = ld->ItemByName(item);
                const domino::NotesValueList values = ld->ItemValue(item);
                // Rich text is expected as its plain text; other items as a real server carries
                // them, joined by allValuesText.
                QString want = li->ItemType() == domino::ItemTypes::RichText
                                   ? li->AsRichText()->PlainText(true, 80)
                                   : domino::allValuesText(carried(values, Place::Item, Shape::Real));
                // The result keeps kMaxCellChars characters exactly, its tail replaced by the
                // marker.
                if (want.size() > xls::kMaxCellChars) {  // cut and marked, as the export does
                    const QString marker = QString::fromUtf8(exporting::kCutMarker);
                    want = want.left(xls::kMaxCellChars - marker.size()) + marker;
                }
                const auto key = qMakePair(ld->DocumentId(), item);
                // A local item with values but no cell fails here unless its text is empty.
                if (!cells.contains(key)) {
                    // An item without values is not sent; its cell stays empty.
                    QVERIFY2(values.isEmpty() || want.isEmpty(), qPrintable(key.first + u' ' + item));
                    continue;
                }
                QVERIFY2(cells.value(key) == want,
                         qPrintable(key.first + u' ' + item + u": " + cells.value(key) + " != " + want));
                ++compared;
            }
        }
        // More than 100 compared values are required so a workbook keyed wrongly cannot pass by
        // comparing nothing.
        QVERIFY(compared > 100);
        // The files it lists, and no others; what it could not list is said.
        for (auto it = got.files.cbegin(); it != got.files.cend(); ++it)
            QVERIFY2(expected.files.value(it.key()) == it.value(), qPrintable(it.key()));
        const QString log = platform::fromCp936(got.log);
        QVERIFY(log.contains(QStringLiteral("个文档的附件可能没有全部列出(服务器只列出正文中引用的附件")));
        QVERIFY(log.contains(QStringLiteral("日期时间以UTC给出，存储时的时区和百分之一秒已丢失")));
        // The closing message is the last prompt shown.
        QVERIFY2(got.messages.last().contains(QStringLiteral("个文档的附件可能没有全部列出")),
                 qPrintable(got.messages.last()));
    }
}

void DasStandInTest::faults_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("reason");
    // Most rows fail on the first page of view entries, which the message names.
    const QString entries = QStringLiteral("视图\"全部文档\"的第1-100条");
    QTest::newRow("refused") << QStringList{"--fault", "refuse:count="} << entries
                             << QStringLiteral("服务器没有应答就断开了连接");
    QTest::newRow("closed in the head") << QStringList{"--fault", "close:count="} << entries
                                        << QStringLiteral("服务器没有应答就断开了连接");
    QTest::newRow("html") << QStringList{"--fault", "html:count="} << entries
                          << QStringLiteral(
                                 "服务器返回的是登录页面，没有登录成功(用户名或密码不对，或服务器不接受这种登录方式)");
    QTest::newRow("malformed json") << QStringList{"--fault", "badjson:count="} << entries
                                    << QStringLiteral("应答的JSON不完整(35字节后中断)");
    QTest::newRow("truncated json") << QStringList{"--fault", "truncate:count="} << entries
                                    << QStringLiteral("服务器在应答完成前断开了连接(已收到");
    // This row fails on the second page instead, when the entry count reported changes between
    // pages.
    QTest::newRow("count grows") << QStringList{"--fault", "grow:start=100:1"}
                                 << QStringLiteral("视图\"全部文档\"的第101-200条")
                                 << QStringLiteral(
                                        "视图的条目数在翻页时改变了(先是250条，现在是255条)，请重新打开视图");
    QTest::newRow("500") << QStringList{"--fault", "500:count="} << entries
                         << QStringLiteral(
                                "服务器出错(HTTP 500): The server could not process the request (injected fault).");
    // The half second in the message follows from remoteConfig(500) in faults().
    QTest::newRow("stall") << QStringList{"--fault", "stall:count="} << entries << QStringLiteral("超过0.5秒没有应答");
    // The closed view fails when its columns are read, before any entries.
    QTest::newRow("view closed to the service")
        << QStringList{"--closed-view", QStringLiteral("demo.dxl:全部文档")} << QStringLiteral("视图\"全部文档\"的列")
        << QStringLiteral("没有访问权限(HTTP 403): The Domino data service is not enabled for this view [全部文档].");
    QTest::newRow("slow") << QStringList{"--delay-ms", "1500"} << QStringLiteral("数据库列表")
                          << QStringLiteral("超过0.5秒没有应答");
}

// Each row's options are added to kLogin so sign-in can still succeed.
void DasStandInTest::faults()
{
    QFETCH(QStringList, options);
    QFETCH(QString, what);
    QFETCH(QString, reason);
    DasServerProcess server(kData, kLogin + options);
    QVERIFY2(server.started(), qPrintable(server.error()));
    engine::Session session(remoteConfig(500));
    // A fault may strike during sign-in, so either message prefix is accepted below.
    const QString text = errorOf([&] {
        session.StartSessionOn(server.url(), QStringLiteral("admin"), kPassword);
        domino::DatabasePtr db = session.OpenDatabase(server.url(), QStringLiteral("demo.dxl"), false);
        walk(db->ViewByName(QStringLiteral("全部文档")));
    });
    const QString start = QStringLiteral("从服务器%1读取%2出错: %3").arg(server.url(), what, reason);
    const QString signIn = QStringLiteral("登录服务器%1失败: %2").arg(server.url(), reason);
    QVERIFY2(text.startsWith(start) || text.startsWith(signIn), qPrintable(text));
    // No message may carry the password.
    QVERIFY(!text.contains(kPassword));
}

void DasStandInTest::serverGoesAway()
{
    DasServerProcess server(kData, kLogin);
    QVERIFY2(server.started(), qPrintable(server.error()));
    auto session = remote(server);
    // The database is opened while the server runs, so the later failure comes from the view
    // request.
    domino::DatabasePtr db = session->OpenDatabase(server.url(), QStringLiteral("demo.dxl"), false);
    server.stop();
    // Holding the port keeps another process from answering there, so the request is refused
    // rather than answered.
    const RefusedPort down(server.port());  // nothing else may answer there meanwhile
    QVERIFY(down.ok());
    QCOMPARE(errorOf([&] { db->ViewByName(QStringLiteral("全部文档")); }),
             QStringLiteral("从服务器%1读取视图\"全部文档\"的列出错: 连接被拒绝(服务器没有运行，或端口不对)")
                 .arg(server.url()));
}

// A document the server fails in the middle of an export: the rows before it
// stay in the saved workbook, the log says where the export stopped, and
// the failure names the server and the document.
void DasStandInTest::exportEndsAtAFailingDocument()
{
    // The local view supplies the fifth document's UNID for the fault and the fourth's ID for the
    // expected message.
    auto here = local();
    domino::ViewPtr lview = localDb(*here, QStringLiteral("demo.dxl"))->ViewByName(QStringLiteral("全部文档"));
    const QString unid = lview->NthDocument(5)->UniversalID();
    const QString id = lview->NthDocument(4)->DocumentId();
    // Only the request for the fifth document's UNID answers with HTTP 500.
    DasServerProcess server(kData, kLogin + QStringList{"--fault", QStringLiteral("500:documents/unid/%1").arg(unid)});
    QVERIFY2(server.started(), qPrintable(server.error()));
    std::shared_ptr<engine::Session> session = remote(server);
    QTemporaryDir dir;
    const ExportResult r = exportView(*session, session,
                                      session->OpenDatabase(server.url(), QStringLiteral("demo.dxl"), false),
                                      QStringLiteral("全部文档"), dir.path());
    // The error starts with the server and the failing document and ends with where the export
    // stopped and how to resume.
    QVERIFY2(
        r.error.startsWith(QStringLiteral("从服务器%1读取文档%2出错: 服务器出错(HTTP 500)").arg(server.url(), unid)),
        qPrintable(r.error));
    QVERIFY2(r.error.endsWith(
                 QStringLiteral("导出在第5个文档处中断，最后完整写入的是第4个文档（%1）；从第5个文档开始导出可以继续。")
                     .arg(id)),
             qPrintable(r.error));
    // The log names the failing document as well as where the export stopped.
    QVERIFY(r.log.contains(platform::toCp936(
        QStringLiteral("从第5个文档开始导出可以继续。原因：从服务器%1读取文档%2出错").arg(server.url(), unid))));
    // Neither the log nor the error may carry the password.
    QVERIFY(!r.log.contains(kPassword.toUtf8()));
    // The header, the four rows written, and the fifth document's ID, written
    // before its files were asked for.
    QVERIFY(!r.cells.isEmpty());
    // Cells of the first sheet are counted per row: row 1 is the header, rows 2 to 5 documents 1
    // to 4, and row 6 holds only the fifth document's ID.
    QMap<int, int> cellsOfRow;
    for (const QJsonValue& c : r.cells[0].toArray())
        ++cellsOfRow[c.toArray().at(0).toInt()];
    QCOMPARE(cellsOfRow.lastKey(), 6);
    QCOMPARE(cellsOfRow.value(6), 1);
    QVERIFY(cellsOfRow.value(5) > 1);
    QVERIFY(!r.error.contains(kPassword));
}

void DasStandInTest::attachmentCutShort()
{
    // The fault cuts short attachment downloads whose request path contains /Body/.
    DasServerProcess server(kData, kLogin + QStringList{"--fault", QStringLiteral("shortattach:/Body/")});
    QVERIFY2(server.started(), qPrintable(server.error()));
    auto session = remote(server);
    domino::DocumentPtr doc =
        session->OpenDatabase(server.url(), QStringLiteral("demo.dxl"), false)->DocumentById("926");
    QTemporaryDir dir;
    const QString name = QStringLiteral("会议纪要.txt");
    // The extraction must fail, with the declared length named in the message.
    const QString text = errorOf([&] { doc->Attachment(name)->ExtractTo(dir.filePath("a.txt")); });
    QVERIFY2(
        text.startsWith(
            QStringLiteral("从服务器%1读取附件\"%2\"出错: 收到的长度与服务器声明的不符(声明").arg(server.url(), name)),
        qPrintable(text));
    // A failed extraction leaves no file at the target path.
    QVERIFY(!QFileInfo::exists(dir.filePath("a.txt")));
}

void DasStandInTest::certificateRefused()
{
    // Without openssl no certificate can be made, so the test is skipped rather than failed.
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        QSKIP("openssl is not installed");
    QTemporaryDir dir;
    QProcess make;
    make.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                         "-keyout", dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
    QVERIFY(make.waitForFinished(60000));
    QCOMPARE(make.exitCode(), 0);
    DasServerProcess server(
        kData, kLogin + QStringList{"--tls-cert", dir.filePath("cert.pem"), "--tls-key", dir.filePath("key.pem")});
    QVERIFY2(server.started(), qPrintable(server.error()));
    QVERIFY(server.url().startsWith("https://"));
    engine::Session session(remoteConfig());
    const QString text = errorOf([&] { session.StartSessionOn(server.url(), QStringLiteral("admin"), kPassword); });
    QVERIFY2(text.startsWith(QStringLiteral("登录服务器%1失败: 服务器的证书不被信任，已拒绝连接(").arg(server.url())),
             qPrintable(text));
    QVERIFY(!text.contains(kPassword));
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(DasStandInTest)
#include "tst_dasstandin.moc"
