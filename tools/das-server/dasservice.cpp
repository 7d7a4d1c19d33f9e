/*
 * Answers HTTP requests in the form of the Domino data service, using the catalog's databases.
 * handle checks the method, then the credentials when a user is configured, then whether the
 * service is off, and hands the request to route. route serves the service list and database list
 * itself and otherwise finds the database path, after which database, view, entries and document
 * each take the next path segments and leave the JSON to the writer helpers. Any exception thrown
 * under route becomes a 500 JSON error. entries turns paging parameters or a Range header into a
 * slice of the catalog's cached flat view and sets Content-Range.
 */
#include "dasservice.h"
#include "dasvalues.h"
#include "documentjson.h"
#include "entriesjson.h"
#include "filebytes.h"
#include "jsonwriter.h"
#include "listjson.h"
#include "mime.h"
#include "platform/error.h"
#include <QLocale>

namespace dasserver {
namespace {

// The highest count one entries request may ask for; asking for more gives a 400 instead of a
// shorter answer.
constexpr int kMaxEntries = 100;

const QString kNoDatabase = QStringLiteral("File not found or unable to read file");
const QString kNoView = QStringLiteral("The URI must refer to an existing view.");
const QString kNoDocument = QStringLiteral("Invalid universal id");

// Basic challenge whose realm is the raw request path; double quotes become %22 so the realm stays
// one quoted string.
HttpResponse unauthorized(const QByteArray& path)
{
    HttpResponse r;
    r.status = 401;
    QByteArray realm = path;
    realm.replace('"', "%22");
    r.setHeader("WWW-Authenticate", "Basic realm=\"" + realm + '"');
    r.setHeader("Content-Type", "text/html; charset=UTF-8");
    r.body = "<html><head><title>Error</title></head><body><h1>Error 401</h1>"
             "You are not authorized to perform this operation</body></html>\n";
    return r;
}

// Whether the Authorization header names the configured user and password.
bool signedIn(const QByteArray& authorization, const QString& user, const QString& password)
{
    // Needs exactly "Basic" and a token. Only the ends are trimmed, so two spaces between them
    // make three parts and fail.
    const QList<QByteArray> parts = authorization.trimmed().split(' ');
    if (parts.size() != 2 || parts[0].compare("Basic", Qt::CaseInsensitive) != 0)
        return false;
    // Strict decoding: a token with a character outside base64 is rejected, not partly decoded.
    const auto decoded = QByteArray::fromBase64Encoding(parts[1], QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    const QString pair = QString::fromUtf8(*decoded);
    const qsizetype colon = pair.indexOf(u':');
    // Splits at the first colon, so a password may hold colons: "Admin:a:b" matches user admin
    // with password "a:b". The user is compared ignoring case, the password exactly.
    return colon >= 0 && pair.left(colon).compare(user, Qt::CaseInsensitive) == 0 && pair.mid(colon + 1) == password;
}

bool isTrue(const QString& v) { return v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0; }

// A count or position parameter: a whole number from 0.
bool readNumber(const HttpRequest& request, const QString& name, qint64& out, QString& error)
{
    // An absent parameter leaves out at its default and counts as valid.
    if (!request.hasParameter(name))
        return true;
    const QString text = request.parameter(name);
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    // Only 0 to INT32_MAX pass; "-1", "1.5", "abc" or an empty value give an error naming the
    // parameter and its text.
    if (!ok || v < 0 || v > INT32_MAX) {
        error = QStringLiteral("Invalid parameter %1: %2").arg(name, text);
        return false;
    }
    out = v;
    return true;
}

// The fixed answer for "/api": one Data service, enabled, at "/api/data".
QByteArray servicesJson()
{
    JsonWriter json;
    json.beginObject();
    json.key(u"services");
    json.beginArray();
    json.beginObject();
    json.field(u"name", "Data");
    json.field(u"enabled", true);
    json.field(u"version", "9.0.1");
    json.field(u"href", "/api/data");
    json.endObject();
    json.endArray();
    json.endObject();
    return json.data();
}

QByteArray httpDate(const QDateTime& moment)
{
    // The C locale keeps day and month names in English whatever the system locale, as HTTP dates
    // need.
    return QLocale::c().toString(moment.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toLatin1();
}

}  // namespace

// A null message leaves the message field out, as for the 403 of a disabled service; an empty but
// non-null message still writes it.
HttpResponse jsonError(int status, const QString& message)
{
    JsonWriter json;
    json.beginObject();
    json.field(u"code", status);
    json.field(u"text", QString::fromLatin1(reasonPhrase(status)));
    if (!message.isNull())
        json.field(u"message", message);
    json.endObject();
    HttpResponse r = jsonResponse(json.data());
    r.status = status;
    return r;
}

HttpResponse jsonResponse(const QByteArray& body)
{
    HttpResponse r;
    r.setHeader("Content-Type", "application/json; charset=UTF-8");
    r.body = body;
    return r;
}

// Sent instead of a 401 when basic authentication is off; the requested path goes HTML-escaped
// into the hidden RedirectTo field.
HttpResponse loginPage(const QByteArray& path)
{
    HttpResponse r;
    r.setHeader("Content-Type", "text/html; charset=UTF-8");
    const QString target = QString::fromLatin1(path).toHtmlEscaped();
    r.body = QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n"
                            "<html><head><title>Server Login</title></head>\n"
                            "<body><form method=\"post\" action=\"/names.nsf?Login\" name=\"_DominoForm\">\n"
                            "<p>User name: <input name=\"Username\" type=\"text\"></p>\n"
                            "<p>Password: <input name=\"Password\" type=\"password\"></p>\n"
                            "<input name=\"RedirectTo\" value=\"%1\" type=\"hidden\">\n"
                            "<input type=\"submit\" value=\"Log In\"></form></body></html>\n")
                 .arg(target)
                 .toUtf8();
    return r;
}

// catalog_ reads config_, because the config parameter has already been moved from.
DasService::DasService(ServiceConfig config) : config_(std::move(config)), catalog_(config_.dataDirectory) {}

HttpResponse DasService::handle(const HttpRequest& request, const RequestExtras& extras) const
{
    // Any method but GET and HEAD gets a 405 whose Allow header lists both.
    if (request.method != "GET" && request.method != "HEAD") {
        HttpResponse r = jsonError(405, QStringLiteral("The stand-in serves GET and HEAD only."));
        r.setHeader("Allow", "GET, HEAD");
        return r;
    }
    // With no user configured nobody is asked to sign in. A missing header gets the challenge or
    // the login form, by basicAuth; a wrong one always gets 401.
    if (!config_.user.isEmpty()) {
        const QByteArray authorization = request.header("authorization");
        if (authorization.isEmpty())
            return config_.basicAuth ? unauthorized(request.rawPath) : loginPage(request.rawPath);
        if (!signedIn(authorization, config_.user, config_.password))
            return unauthorized(request.rawPath);
    }
    // Checked after sign-in, so a client without credentials gets 401 or the form before this 403.
    if (config_.serviceOff)
        return jsonError(403, QString());
    // Errors from opening a database or reading a view come back as 500 with their text.
    try {
        return route(request, extras);
    } catch (const std::exception& e) {
        return jsonError(500, platform::errorText(e));
    }
}

HttpResponse DasService::route(const HttpRequest& request, const RequestExtras& extras) const
{
    const QStringList& s = request.segments;
    // Exactly "/api" lists the services and "/api/data" the databases; anything deeper under
    // "api/data" names no database, so it is a 404.
    if (s == QStringList{QStringLiteral("api")})
        return jsonResponse(servicesJson());
    if (s.size() >= 2 && s[0] == QLatin1String("api") && s[1] == QLatin1String("data")) {
        if (s.size() == 2)
            return jsonResponse(databaseListJson(catalog_.databases()));
        return jsonError(404, kNoDatabase);
    }
    // "/{path}/api/data/...": the first "api/data" after a database's path.
    // An escaped '/' is data within its segment, and no file name holds one.
    qsizetype at = -1;
    // Starting at 1 keeps the database path non-empty. The first "api/data" is kept as fallback,
    // and a later one whose prefix finds a database wins. In
    // "a/api/data/b.nsf/api/data/collections", "a" finds nothing, so at stays 1, then
    // "a/api/data/b.nsf" is found and at becomes 4.
    for (qsizetype i = 1; i + 1 < s.size() && !s[i - 1].contains(u'/'); ++i)
        if (s[i] == QLatin1String("api") && s[i + 1] == QLatin1String("data")) {
            if (at < 0)
                at = i;
            if (catalog_.find(QStringList(s.mid(0, i)).join(u'/'))) {
                at = i;
                break;
            }
        }
    if (at < 0)
        return jsonError(404, kNoDatabase);
    const QStringList rest = s.mid(at + 2);
    // A path ending right after "api/data" is a 400.
    if (rest.isEmpty())
        return jsonError(400, QStringLiteral("URI path must not include a database."));
    return database(request, QStringList(s.mid(0, at)).join(u'/'), rest, extras);
}

HttpResponse DasService::database(const HttpRequest& request, const QString& path, const QStringList& rest,
                                  const RequestExtras& extras) const
{
    // The path is looked up again because the fallback in route may have picked a prefix that
    // names no database.
    const std::optional<DatabaseEntry> entry = catalog_.find(path);
    if (!entry)
        return jsonError(404, kNoDatabase);
    // Checked before open, so a closed database is never read.
    if (isClosed(*entry))
        return jsonError(403, QStringLiteral("The Domino data service is not enabled for this database."));
    const engine::DatabasePtr db = catalog_.open(*entry);
    if (rest[0] == QLatin1String("collections")) {
        if (rest.size() == 1)
            return jsonResponse(viewListJson(*entry, *db));
        // Either form needs an identifier segment; the segments after it go to view.
        if (rest.size() >= 3 && (rest[1] == QLatin1String("unid") || rest[1] == QLatin1String("name"))) {
            // By UNID uses the catalog's UNIDs, the note's or the derived one; by name uses the
            // database's own lookup. Either giving -1 means 404.
            const int v = rest[1] == QLatin1String("unid") ? Catalog::viewByUnid(*entry, *db, rest[2])
                                                           : db->viewIndexOf(rest[2]);
            if (v < 0)
                return jsonError(404, kNoView);
            return view(request, *entry, db, v, rest.mid(3), extras);
        }
        return jsonError(404, QStringLiteral("The query method %1 not supported").arg(rest.value(1)));
    }
    // Only "documents/unid/<unid>" and what follows it is served besides collections.
    if (rest[0] == QLatin1String("documents") && rest.size() >= 3 && rest[1] == QLatin1String("unid"))
        return document(request, *entry, db, rest.mid(2));
    return jsonError(404, QStringLiteral("The stand-in does not serve %1").arg(QString::fromLatin1(request.rawPath)));
}

HttpResponse DasService::view(const HttpRequest& request, const DatabaseEntry& entry, const engine::DatabasePtr& db,
                              int view, const QStringList& rest, const RequestExtras& extras) const
{
    const engine::ViewDesign& design = db->views[size_t(view)];
    // The view is closed when this database's list names it by name or alias.
    if (isClosed(entry, design))
        return jsonError(403,
                         QStringLiteral("The Domino data service is not enabled for this view [%1].").arg(design.name));
    if (rest.isEmpty())
        return entries(request, entry, db, view, extras);
    // Below a view only "design" is served; anything else is a 404.
    if (rest == QStringList{QStringLiteral("design")})
        return jsonResponse(viewDesignJson(design));
    return jsonError(404, QStringLiteral("The stand-in does not serve %1").arg(QString::fromLatin1(request.rawPath)));
}

HttpResponse DasService::entries(const HttpRequest& request, const DatabaseEntry& entry, const engine::DatabasePtr& db,
                                 int view, const RequestExtras& extras) const
{
    // Defaults are start 0 and count 10; -1 marks ps and page as not given.
    qint64 start = 0, count = 10, ps = -1, page = -1;
    QString error;
    if (!readNumber(request, QStringLiteral("start"), start, error)
        || !readNumber(request, QStringLiteral("count"), count, error)
        || !readNumber(request, QStringLiteral("ps"), ps, error)
        || !readNumber(request, QStringLiteral("page"), page, error))
        return jsonError(400, error);
    // ps replaces count, then page counts in units of it: ps=20 and page=3 give count 20 and start
    // 60. Swapping the two steps would use the old count.
    if (ps >= 0)
        count = ps;
    if (page >= 0)
        start = page * count;
    // "Range: items=S-L" stands for start and count.
    const QByteArray range = request.header("range").trimmed();
    if (range.startsWith("items=")) {
        const QList<QByteArray> ends = range.mid(6).split('-');
        bool okFirst = false, okLast = false;
        const qint64 first = ends.value(0).toLongLong(&okFirst);
        const qint64 last = ends.value(1).toLongLong(&okLast);
        if (ends.size() != 2 || !okFirst || !okLast || first < 0 || last < first)
            return jsonError(400, QStringLiteral("Invalid parameter Range: %1").arg(QString::fromLatin1(range)));
        start = first;
        count = last - first + 1;
    }
    // Checked after every override, so a wide Range fails too.
    if (count > kMaxEntries)
        return jsonError(400, QStringLiteral("Limit exceeded.  Cannot read more than %1 entries.").arg(kMaxEntries));

    const std::shared_ptr<const FlatView> flat = catalog_.flatView(db, view);
    const qint64 real = qint64(flat->entries.size());
    // extras.extraTotal is added only to the count in Content-Range; the body holds only the
    // view's own rows.
    const qint64 total = real + extras.extraTotal;
    // Past the last entry of a view with totals, a real server still sends
    // the total row, without a Content-Range.
    const qint64 sent = flat->rowsSent(config_.shape == Shape::Real);
    // A start past the rows that can be sent, or a count of 0, gives an empty JSON array.
    HttpResponse r = start < sent && count > 0 ? jsonResponse(
                         entriesJson(entry, *flat, columnNames(db->views[size_t(view)]),
                                     QString::fromLatin1(request.rawPath), int(start), int(count), config_.shape))
                                               : jsonResponse("[]");
    // Content-Range is sent unless entrycount equals "false", ignoring case.
    const bool entryCount =
        !request.hasParameter(QStringLiteral("entrycount"))
        || !(request.parameter(QStringLiteral("entrycount")).compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
    // last is clamped to total - 1: total 25, start 20, count 10 gives "items 20-24/25". A start
    // at or past total gets no header, even when the total row is sent.
    if (entryCount && total > 0 && start < total && count > 0) {
        const qint64 last = qMin(total - 1, start + count - 1);
        r.setHeader("Content-Range", "items " + QByteArray::number(start) + '-' + QByteArray::number(last) + '/'
                                         + QByteArray::number(total));
    }
    return r;
}

HttpResponse DasService::document(const HttpRequest& request, const DatabaseEntry& entry, const engine::DatabasePtr& db,
                                  const QStringList& rest) const
{
    // The UNID must be 32 characters after trimming; any other length is a 404 without a lookup.
    const QString unid = rest[0].trimmed();
    const int note = unid.size() == 32 ? db->noteByUnid(unid) : -1;
    if (note < 0)
        return jsonError(404, kNoDocument);
    if (rest.size() == 1) {
        // When present, markread must be "true" or "false" ignoring case, or the request is a 400.
        if (request.hasParameter(QStringLiteral("markread"))) {
            const QString v = request.parameter(QStringLiteral("markread"));
            if (!isTrue(v) && v.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0)
                return jsonError(400, QStringLiteral("Invalid parameter."));
        }
        DocumentOptions options;
        options.hidden = isTrue(request.parameter(QStringLiteral("hidden")));
        options.strongtype = isTrue(request.parameter(QStringLiteral("strongtype")));
        options.attachmentLinks = isTrue(request.parameter(QStringLiteral("attachmentlinks")));
        // Only multipart=false turns html on; a missing parameter is empty and leaves it off.
        options.html =
            request.parameter(QStringLiteral("multipart")).compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
        options.shape = config_.shape;
        HttpResponse r = jsonResponse(documentJson(entry, db, uint32_t(note), options));
        // Shifted to UTC by the note's offset: 10:00 with offset 3600 becomes 09:00 GMT. No offset
        // means the time is already UTC; an invalid date or time sends no Last-Modified.
        const domino::NotesDateTime modified = db->notes[size_t(note)].modified.unpack();
        if (modified.date.isValid() && modified.time.isValid()) {
            QDateTime moment(modified.date, modified.time, Qt::UTC);
            moment = moment.addSecs(-qint64(modified.offsetSeconds.value_or(0)));
            r.setHeader("Last-Modified", httpDate(moment));
        }
        return r;
    }
    if (rest.size() != 3)
        return jsonError(404,
                         QStringLiteral("The stand-in does not serve %1").arg(QString::fromLatin1(request.rawPath)));

    // An attachment's or embedded object's bytes.
    const QString& item = rest[1];
    const QString& name = rest[2];
    // "$FILE", in any case, is taken without a lookup; any other item must exist in the note.
    if (item.compare(QLatin1String("$FILE"), Qt::CaseInsensitive) != 0 && !db->findItem(uint32_t(note), item))
        return jsonError(404, QStringLiteral("Item %1 not found in the document").arg(item));
    int file = db->findFile(uint32_t(note), name, false);
    // A match hosted in ByteArrayPage is set aside, so the embedded-object search below runs.
    if (file >= 0 && db->files[size_t(file)].host == engine::FileHost::ByteArrayPage)
        file = -1;
    QString shown = file >= 0 ? fileNameOf(db, file) : QString();
    if (file < 0) {
        // An embedded object is also found by the name of the file it holds.
        const engine::NoteRecord& n = db->notes[size_t(note)];
        // Looks through the note's File items for a ByteArrayExt file whose name equals the
        // request; the first match ends the loop.
        for (uint32_t i = 0; i < n.itemCount && file < 0; ++i) {
            const engine::ItemRecord& it = db->items[n.firstItem + i];
            if (it.kind != engine::ValueKind::File)
                continue;
            // The file record's index, from its address within db->files.
            const int f = int(&db->fileOf(it) - db->files.data());
            if (db->files[size_t(f)].host == engine::FileHost::ByteArrayExt && fileNameOf(db, f) == name) {
                file = f;
                shown = name;
            }
        }
    }
    if (file < 0)
        return jsonError(404, QStringLiteral("Attachment %1 not found in the document").arg(name));
    HttpResponse r;
    r.setHeader("Content-Type", "application/octet-stream");
    // Named by fileNameOf for a direct match, by the requested name for an embedded object.
    r.setHeader("Content-Disposition", attachmentDisposition(shown));
    r.body = fileBytes(db, file);
    return r;
}

bool DasService::isClosed(const DatabaseEntry& entry) const
{
    // Compares each listed path with the entry's path, ignoring case.
    for (const QString& p : config_.closedDatabases)
        if (p.compare(entry.path, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool DasService::isClosed(const DatabaseEntry& entry, const engine::ViewDesign& view) const
{
    // Entries for other databases are skipped; names and aliases are compared trimmed and ignoring
    // case.
    for (const auto& [path, name] : config_.closedViews) {
        if (path.compare(entry.path, Qt::CaseInsensitive) != 0)
            continue;
        if (view.name.trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
        for (const QString& a : view.aliases)
            if (a.trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0)
                return true;
    }
    return false;
}

}  // namespace dasserver
