#include "engine/das/dbstate.h"
#include "engine/das/values.h"
#include "platform/error.h"
#include <QRegularExpression>

namespace engine::das {

namespace {

QString textOf(const Json& o, const char* key)
{
    const auto it = o.find(key);
    return it == o.end() ? QString() : jsonText(*it);
}

bool flagOf(const Json& o, const char* key)
{
    const auto it = o.find(key);
    return it != o.end() && it->is_boolean() && it->get<bool>();
}

// More columns than a view can have: a column number beyond is no column's.
constexpr double kMaxColumns = 65535;
// Note IDs remembered per database: a page of the window records its rows'
// IDs so that their documents open without a search; past this many the
// memory is given back and recording starts over.
constexpr int kMaxKnownIds = 200000;
// Entries a search for an unknown note ID reads at most, over all views.
constexpr qint64 kMaxSearchEntries = 1000000;

[[noreturn]] void shapeError(Http& http, const QString& what, const QString& reason)
{
    throw platform::Error(http.failureText(what, reason));
}

}  // namespace

QString normalisedPath(const QString& path)
{
    return QString(path).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts).join(u'/');
}

domino::DbDirectory ServerState::listDatabases()
{
    const TransferPtr t = http->start({"/api/data", QStringLiteral("数据库列表")});
    http->wait(t);
    return listDatabases(*t);
}

domino::DbDirectory decodeDatabaseList(const Json& list)
{
    if (!list.is_array())
        throw platform::Error(QStringLiteral("应答不是数据库列表(应为JSON数组)"));
    domino::DbDirectory out;
    for (const Json& e : list) {
        if (!e.is_object())
            continue;
        const QString path = normalisedPath(textOf(e, "@filepath"));
        if (!path.isEmpty())
            out.append({path, textOf(e, "@title")});
    }
    return out;
}

DesignPtr decodeDesign(const Json& body)
{
    if (!body.is_array())
        throw platform::Error(QStringLiteral("应答不是列的列表(应为JSON数组)"));
    auto d = std::make_shared<Design>();
    std::vector<std::pair<int, Column>> numbered;
    for (const Json& c : body) {
        if (!c.is_object())
            continue;
        // The service writes "@columnNumber"; its published description "@columnnumber".
        int number = int(numbered.size()) + 1;
        for (const char* key : {"@columnNumber", "@columnnumber"}) {
            const auto it = c.find(key);
            if (it == c.end() || !it->is_number())
                continue;
            const double n = it->get<double>();
            if (!(n >= 0 && n <= kMaxColumns))
                throw platform::Error(QStringLiteral("列号%1无效").arg(QString::fromStdString(it->dump())));
            number = int(n);
        }
        Column col{textOf(c, "@name"), textOf(c, "@title"), flagOf(c, "@category")};
        numbered.emplace_back(number, std::move(col));
    }
    std::stable_sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [n, c] : numbered) {
        d->categorized = d->categorized || c.category;
        d->columns.push_back(std::move(c));
    }
    return d;
}

domino::DbDirectory ServerState::listDatabases(const Transfer& answer)
{
    const Json list = http->expectJson(answer);
    try {
        databases = decodeDatabaseList(list);
    } catch (const platform::Error& e) {
        shapeError(*http, answer.request.what, e.text());
    }
    return *databases;
}

std::shared_ptr<Catalog> ServerState::catalog(const QString& path)
{
    std::shared_ptr<Catalog>& c = catalogs[path];
    if (!c)
        c = std::make_shared<Catalog>();
    return c;
}

DbState::DbState(std::shared_ptr<ServerState> server, const QString& path)
    : server_(std::move(server)), path_(normalisedPath(path)), encoded_(encodePath(path_)),
      catalog_(server_->catalog(path_)),
      store_(std::make_shared<DocumentStore>(
          *server_->http, encoded_, server_->http->pathPrefix(),
          [this](const QString& noteId, const QString& unid) { noteSeen(noteId, unid); }))
{
}

const std::vector<ViewInfo>& DbState::views()
{
    std::optional<std::vector<ViewInfo>>& cached = catalog_->views;
    if (cached)
        return *cached;
    const QString what = QStringLiteral("数据库%1的视图列表").arg(path_);
    const Json list = http().getJson(encoded_ + "/api/data/collections", what);
    if (!list.is_array())
        shapeError(http(), what, QStringLiteral("应答不是视图列表(应为JSON数组)"));
    std::vector<ViewInfo> out;
    for (const Json& e : list) {
        if (!e.is_object())
            continue;
        ViewInfo v{textOf(e, "@title"), textOf(e, "@unid").toUpper(), flagOf(e, "@folder")};
        if (!v.unid.isEmpty())
            out.push_back(std::move(v));
    }
    cached = std::move(out);
    return *cached;
}

int DbState::findView(const QString& name)
{
    const std::vector<ViewInfo>& list = views();
    // As the local engine: exactly, then ignoring case, then ignoring blanks around the names.
    for (int pass = 0; pass < 3; ++pass) {
        const QString want = pass == 2 ? name.trimmed() : name;
        for (size_t i = 0; i < list.size(); ++i) {
            const QString& title = list[i].title;
            if (pass == 0 ? title == want
                          : (pass == 1 ? title : title.trimmed()).compare(want, Qt::CaseInsensitive) == 0)
                return int(i);
        }
    }
    return -1;
}

DesignPtr DbState::readDesign(const Json& body, const QString& viewName)
{
    try {
        return decodeDesign(body);
    } catch (const platform::Error& e) {
        shapeError(http(), QStringLiteral("视图\"%1\"的列").arg(viewName), e.text());
    }
}

DesignPtr DbState::design(const QByteArray& collection, const QString& viewName)
{
    QHash<QByteArray, DesignPtr>& designs = catalog_->designs;
    if (DesignPtr d = designs.value(collection))
        return d;
    const Json body = http().getJson(encoded_ + "/api/data" + collection + "/design",
                                     QStringLiteral("视图\"%1\"的列").arg(viewName));
    DesignPtr d = readDesign(body, viewName);
    designs.insert(collection, d);
    return d;
}

DesignPtr DbState::designByName(const QString& name, QByteArray* collection)
{
    QHash<QByteArray, DesignPtr>& designs = catalog_->designs;
    *collection = "/collections/name/" + encodeSegment(name);
    if (DesignPtr d = designs.value(*collection))
        return d;
    const TransferPtr t = http().start(
        {encoded_ + "/api/data" + *collection + "/design", QStringLiteral("视图\"%1\"的列").arg(name)});
    http().wait(t);
    if (t->status == 404 && t->failure.isEmpty())
        return nullptr;  // no view has that name or alias
    DesignPtr d = readDesign(http().expectJson(*t), name);
    designs.insert(*collection, d);
    return d;
}

void DbState::noteSeen(const QString& noteId, const QString& unid)
{
    if (noteId.isEmpty() || unid.isEmpty())
        return;
    QHash<QString, QString>& unids = catalog_->unids;
    if (unids.size() >= kMaxKnownIds && !unids.contains(noteId.toUpper()))
        unids = {};
    unids.insert(noteId.toUpper(), unid);
}

QString DbState::searchNoteId(const QString& noteId)
{
    // Each view once, page by page to the end its Content-Range gives; the IDs
    // met are remembered within the catalog's bound, so that a view of any
    // size (or a server that claims one) costs one pass and bounded memory.
    const QString id = noteId.toUpper();
    const std::vector<ViewInfo>& list = views();
    size_t searchView = 0;
    int searchStart = 0;
    qint64 read = 0;
    while (searchView < list.size() && read < kMaxSearchEntries) {
        const ViewInfo& v = list[searchView];
        const QString what =
            QStringLiteral("视图\"%1\"的第%2-%3条").arg(v.title).arg(searchStart + 1).arg(searchStart + 100);
        const TransferPtr t = http().start({encoded_ + "/api/data/collections/unid/" + encodeSegment(v.unid)
                                                + "?start=" + QByteArray::number(searchStart) + "&count=100",
                                            what});
        http().wait(t);
        auto nextView = [&] {
            ++searchView;
            searchStart = 0;
        };
        // A view closed to the service holds nothing we can read: the next one may.
        if (t->failure.isEmpty() && (t->status == 403 || t->status == 404)) {
            nextView();
            continue;
        }
        const Json body = http().expectJson(*t);
        if (!body.is_array())
            shapeError(http(), what, QStringLiteral("应答不是条目列表(应为JSON数组)"));
        QString found;
        for (const Json& e : body) {
            if (!e.is_object())
                continue;
            const QString seen = textOf(e, "@noteid").toUpper();
            const QString unid = textOf(e, "@unid").toUpper();
            noteSeen(seen, unid);
            if (seen == id && !unid.isEmpty())
                found = unid;
        }
        read += qint64(body.size());
        if (!found.isEmpty())
            return found;
        // The view goes on while the answer says so: a full page that starts
        // where asked, below the total.
        static const QRegularExpression range(QStringLiteral(R"(^items\s+(\d{1,9})-(\d{1,9})/(\d{1,9})$)"));
        const auto m = range.match(QString::fromLatin1(t->header("Content-Range")).trimmed());
        const bool more = body.size() >= 100 && m.hasMatch() && m.captured(1).toInt() == searchStart
                          && m.captured(2).toLongLong() + 1 < m.captured(3).toLongLong();
        if (more)
            searchStart += 100;
        else
            nextView();
    }
    return {};
}

}  // namespace engine::das
