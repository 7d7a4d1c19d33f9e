/*
 * Lists the database files under a data directory, resolves a URL path to one of them, gives each
 * view a UNID, and turns a view index into a flat tree of category and document rows. find accepts
 * a plain relative path directly and otherwise falls back to a case-insensitive match against
 * databases(). flatView keeps up to kKeptViews built views in a most-recently-used list guarded by
 * mutex_, and builds missing ones with buildFlatView outside the lock. Each FlatView holds its
 * database pointer, so a cached index stays readable after the caller drops the database.
 */
#include "catalog.h"
#include "domino/databasefiles.h"
#include "engine/dbcache.h"
#include "engine/localsource.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace dasserver {
namespace {

// Size limit of kept_; once a push goes past it, the least recently used view is dropped.
constexpr size_t kKeptViews = 16;

// Upper-case hex of the MD5 of the UTF-8 text, cut to its first digits characters: 16 for a
// replica ID, 32 for a view UNID.
QString md5Hex(const QString& text, int digits)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().toUpper())
        .left(digits);
}

// The replicaid attribute of the DXL file's <database> root, read from its
// first bytes; else 16 hex digits derived from the path.
QString replicaIdOf(const QString& file, const QString& path)
{
    QFile f(file);
    if (f.open(QIODevice::ReadOnly)) {
        // Only the first 64 KiB are searched, so a root element that starts later is not found and
        // the path hash is used instead.
        const QString head = QString::fromUtf8(f.read(64 * 1024));
        // The root pattern allows a namespace prefix and captures the attribute text up to the
        // first '>'. The id pattern is run only on that capture, so a replicaid on any other
        // element is ignored.
        static const QRegularExpression root(QStringLiteral("<(?:\\w+:)?database\\b([^>]*)>"));
        static const QRegularExpression id(QStringLiteral("\\breplicaid\\s*=\\s*['\"]([0-9A-Fa-f]{16})['\"]"));
        const QRegularExpressionMatch r = root.match(head);
        if (r.hasMatch()) {
            const QRegularExpressionMatch m = id.match(r.captured(1));
            if (m.hasMatch())
                return m.captured(1).toUpper();
        }
    }
    // Reached when the file cannot be opened or has no 16-digit replicaid; hashing the relative
    // path gives the same ID on every call.
    return md5Hex(path, 16);
}

}  // namespace

// Climbs parent links from the row to the top, putting each ordinal in front. A row that is 3rd
// under the 1st child of top row 2 gives "2.1.3"; a parent of -1 ends the loop.
QString FlatView::position(int row) const
{
    QString out;
    for (int r = row; r >= 0; r = entries[size_t(r)].parent)
        out = out.isEmpty() ? QString::number(entries[size_t(r)].ordinal)
                            : QString::number(entries[size_t(r)].ordinal) + u'.' + out;
    return out;
}

// For a top row the count is topLevel, otherwise the parent's children, which equals the highest
// ordinal given among them.
uint32_t FlatView::siblings(int row) const
{
    const int32_t parent = entries[size_t(row)].parent;
    return parent < 0 ? topLevel : entries[size_t(parent)].children;
}

// The root is made absolute and cleaned once, so every path joined to it later has the same form.
Catalog::Catalog(QString dataDirectory) : root_(QDir::cleanPath(QFileInfo(dataDirectory).absoluteFilePath())) {}

QList<DatabaseEntry> Catalog::databases() const
{
    // Each call builds its own LocalSource and reads every file's head for its replica ID; this
    // method keeps nothing between calls.
    engine::LocalSource local(engine::EngineConfig{root_, QString()});
    QList<DatabaseEntry> out;
    for (const domino::DbDirectoryEntry& d : local.databases()) {
        const QString file = root_ + u'/' + d.filePath;
        out.append({d.filePath, d.title, replicaIdOf(file, d.filePath), file});
    }
    return out;
}

std::optional<DatabaseEntry> Catalog::find(const QString& path) const
{
    // Only what the list offers is served: a database file below the data
    // directory, reached without a hidden name or a linked folder on the way.
    const QStringList parts = path.split(u'/');
    // The direct path needs a database file name last, and every segment must be non-empty, must
    // not start with '.' and must hold no backslash. Each directory on the way must not be a
    // symbolic link. "a//b.nsf" or a leading '/' fails.
    bool plain = domino::isDatabaseFileName(parts.last());
    QString dir = root_;
    for (qsizetype i = 0; plain && i < parts.size(); ++i) {
        const QString& p = parts[i];
        plain = !p.isEmpty() && !p.startsWith(u'.') && !p.contains(u'\\');
        dir += u'/' + p;
        if (plain && i + 1 < parts.size())
            plain = !QFileInfo(dir).isSymLink();
    }
    if (plain) {
        const QFileInfo info(root_ + u'/' + path);
        // The file must exist, and so must a regular file at its canonical path, so a link that
        // points nowhere fails.
        if (info.isFile() && QFileInfo(info.canonicalFilePath()).isFile())
            return DatabaseEntry{path, QString(), QString(), info.filePath()};
    }
    // Any path that fails the checks, a differently cased one included, is compared ignoring case
    // against the full list. A match here comes with title and replica ID.
    for (const DatabaseEntry& d : databases())
        if (d.path.compare(path, Qt::CaseInsensitive) == 0)
            return d;
    return std::nullopt;
}

engine::DatabasePtr Catalog::open(const DatabaseEntry& entry) const { return engine::openDatabaseFile(entry.file); }

QDateTime Catalog::modified(const DatabaseEntry& entry) { return QFileInfo(entry.file).lastModified(); }

// The derived UNID hashes path, view number and name joined by newlines, so it changes when the
// file moves or the view's index changes.
QString Catalog::viewUnid(const DatabaseEntry& entry, const engine::Database& db, int view)
{
    const engine::ViewDesign& v = db.views[size_t(view)];
    if (!v.unid.isEmpty())
        return v.unid;
    return md5Hex(entry.path + u'\n' + QString::number(view) + u'\n' + v.name, 32);
}

// Computes every view's UNID in turn; the first equal one wins.
int Catalog::viewByUnid(const DatabaseEntry& entry, const engine::Database& db, const QString& unid)
{
    for (size_t v = 0; v < db.views.size(); ++v)
        if (viewUnid(entry, db, int(v)).compare(unid, Qt::CaseInsensitive) == 0)
            return int(v);
    return -1;
}

std::shared_ptr<const FlatView> Catalog::flatView(const engine::DatabasePtr& db, int view) const
{
    {
        // The cache key is the Database pointer plus the view number; a hit moves the entry to the
        // front so it is the last to be dropped.
        std::lock_guard lock(mutex_);
        for (auto it = kept_.begin(); it != kept_.end(); ++it)
            if (it->db == db.get() && it->view == view) {
                kept_.splice(kept_.begin(), kept_, it);
                return kept_.front().flat;
            }
    }
    // Built with mutex_ released, so a slow view does not block lookups of others; if the build
    // throws, the cache is left as it was.
    std::shared_ptr<const FlatView> built = buildFlatView(db, view);
    std::lock_guard lock(mutex_);
    kept_.push_front({db.get(), view, built});
    // Callers still holding the dropped view's shared_ptr keep it alive.
    if (kept_.size() > kKeptViews)
        kept_.pop_back();
    return built;
}

namespace {

// Notes adds up the numbers a totals column shows in every document of the
// view, responses included; a list adds each of its numbers, and text adds
// nothing.
double numbersIn(const domino::NotesValue& v)
{
    // A plain number is taken as is. Otherwise only numeric elements are summed: a list of 2, "x"
    // and 3.5 gives 5.5.
    if (v.isNumber())
        return v.number();
    double sum = 0;
    for (const domino::NotesValue& e : v.elements())
        sum += e.isNumber() ? e.number() : 0;
    return sum;
}

domino::NotesValueList columnTotals(const engine::ViewIndex& index, const engine::ViewDesign& design)
{
    const auto& columns = design.columns;
    // With no totals column the result is empty, so rowsSent adds no total row.
    if (std::none_of(columns.begin(), columns.end(), [](const engine::ColumnDesign& c) { return c.totals; }))
        return {};
    std::vector<double> sums(columns.size(), 0.0);
    // Every index position counts. A row with fewer values than columns leaves the missing
    // columns' sums unchanged.
    for (int p = 0; p < index.count(); ++p) {
        const domino::NotesValueList values = index.columnValues(p);
        for (size_t c = 0; c < columns.size() && c < size_t(values.size()); ++c)
            if (columns[c].totals)
                sums[c] += numbersIn(values[qsizetype(c)]);
    }
    domino::NotesValueList totals;
    for (size_t c = 0; c < columns.size(); ++c)
        totals.append(columns[c].totals ? domino::NotesValue(sums[c]) : domino::NotesValue());
    return totals;
}

}  // namespace

std::shared_ptr<FlatView> buildFlatView(const engine::DatabasePtr& db, int view)
{
    auto flat = std::make_shared<FlatView>();
    flat->db = db;
    flat->index = db->viewIndex(view);
    const engine::ViewIndex& index = *flat->index;
    const engine::ViewDesign& design = db->views[size_t(view)];
    // Categorized columns that are not responses-only give the category levels in column order;
    // the first such column is level 0.
    std::vector<int> categories;
    for (size_t c = 0; c < design.columns.size(); ++c)
        if (design.columns[c].categorized && !design.columns[c].responsesOnly)
            categories.push_back(int(c));

    std::vector<FlatEntry>& rows = flat->entries;
    rows.reserve(size_t(index.count()));
    // Maps an index position to its row, so a response can find its parent document's row. This
    // depends on the index listing a parent before its responses.
    std::vector<int32_t> rowOf(size_t(index.count()), -1);
    std::vector<int32_t> open;  // the category rows a document goes below, one per level
    // Numbers the new row 1-based among its siblings by raising topLevel or the parent's children
    // count, then appends it and returns its row number.
    auto add = [&](FlatEntry e) {
        e.ordinal = e.parent < 0 ? ++flat->topLevel : ++rows[size_t(e.parent)].children;
        rows.push_back(e);
        return int32_t(rows.size() - 1);
    };
    for (int p = 0; p < index.count(); ++p) {
        const engine::ViewIndex::Entry& e = index.at(p);
        // Responses take no category rows: they go one level below their parent document's row,
        // whatever their column values.
        if (e.parent >= 0) {
            const int32_t parent = rowOf[size_t(e.parent)];
            FlatEntry r;
            r.position = p;
            r.parent = parent;
            r.indent = uint16_t(rows[size_t(parent)].indent + 1);
            rowOf[size_t(p)] = add(r);
            continue;
        }
        if (!categories.empty()) {
            const domino::NotesValueList values = index.columnValues(p);
            size_t level = 0;
            // Open categories are kept while their values match this document's, level by level.
            // At the first difference deeper ones are closed and new rows opened. Open A then X
            // with values A and Y keeps A, closes X, adds Y under A.
            while (level < open.size()
                   && flat->values[size_t(rows[size_t(open[level])].value)] == values.value(categories[level]))
                ++level;
            open.resize(level);
            for (; level < categories.size(); ++level) {
                FlatEntry c;
                c.parent = open.empty() ? -1 : open.back();
                c.indent = uint16_t(level);
                c.column = int16_t(categories[level]);
                c.value = int32_t(flat->values.size());
                flat->values.push_back(values.value(categories[level]));
                open.push_back(add(c));
            }
        }
        FlatEntry r;
        r.position = p;
        r.parent = open.empty() ? -1 : open.back();
        // A main document sits one level below its deepest category; without categories its indent
        // is 0.
        r.indent = uint16_t(open.size());
        rowOf[size_t(p)] = add(r);
    }
    // Rows follow the row above them, so one backward pass sums the subtrees.
    for (size_t i = rows.size(); i-- > 0;)
        if (rows[i].parent >= 0)
            rows[size_t(rows[i].parent)].descendants += 1 + rows[i].descendants;
    flat->totals = columnTotals(index, design);
    return flat;
}

}  // namespace dasserver
