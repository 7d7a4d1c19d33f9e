#pragma once
// The databases of the data directory as the stand-in serves them: the list,
// a database by its path, its views by UNID or name, and each view's entries
// as a Notes view shows them (category rows included). Safe to use from
// several threads.
#include "engine/store.h"
#include "engine/viewindex.h"
#include <QDateTime>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

namespace dasserver {

struct DatabaseEntry {
    QString path;  // relative to the data directory, '/' separated, as listed
    QString title;
    QString replicaId;  // 16 hex digits
    QString file;       // absolute
};

// One row of a view: a category or a document (main or response).
struct FlatEntry {
    int32_t position = -1;  // in the view index; -1 for a category
    int32_t parent = -1;    // the row above it in the tree; -1 at the top
    uint32_t ordinal = 1;   // 1-based among its siblings
    uint32_t children = 0;
    uint32_t descendants = 0;
    uint16_t indent = 0;
    int16_t column = -1;  // a category's categorized column
    int32_t value = -1;   // a category's value, in FlatView::values
};

struct FlatView {
    engine::DatabasePtr db;  // keeps the database the index reads alive
    std::shared_ptr<const engine::ViewIndex> index;
    std::vector<FlatEntry> entries;
    std::vector<domino::NotesValue> values;
    uint32_t topLevel = 0;  // rows at the top, the siblings of a top row
    // A view with a totals column: per column, the sum over its documents
    // (empty text where the column shows no total). Empty otherwise.
    domino::NotesValueList totals;

    // "1", "2.1.3": the ordinals from the top down.
    QString position(int row) const;
    uint32_t siblings(int row) const;
    // The rows a real server sends: the entries, then the total row of a
    // view with totals (which no Content-Range counts).
    int rowsSent(bool withTotal) const { return int(entries.size()) + (withTotal && !totals.isEmpty()); }
};

class Catalog {
public:
    explicit Catalog(QString dataDirectory);

    // Every database below the data directory, sorted by path.
    QList<DatabaseEntry> databases() const;
    // The database a URL names (exactly, else ignoring case); nullopt when
    // none. Title and replica ID are left empty: only the list needs them.
    std::optional<DatabaseEntry> find(const QString& path) const;
    // Opens the database; throws platform::Error when it cannot be read.
    engine::DatabasePtr open(const DatabaseEntry& entry) const;
    // The file's modification time, for the views' @modified.
    static QDateTime modified(const DatabaseEntry& entry);

    // A view's UNID: the view note's, else derived from the path and the view.
    static QString viewUnid(const DatabaseEntry& entry, const engine::Database& db, int view);
    // The view with that UNID (case ignored), or -1.
    static int viewByUnid(const DatabaseEntry& entry, const engine::Database& db, const QString& unid);

    // The view's rows, built on first use and kept for the database read.
    // Throws platform::Error when the view cannot be read.
    std::shared_ptr<const FlatView> flatView(const engine::DatabasePtr& db, int view) const;

private:
    QString root_;
    mutable std::mutex mutex_;
    struct Kept {
        const engine::Database* db;
        int view;
        std::shared_ptr<const FlatView> flat;
    };
    mutable std::list<Kept> kept_;  // most recently used first
};

// The categories and documents of a view in the order a Notes view shows
// them: a category row wherever a categorized column's value changes,
// responses below their documents.
std::shared_ptr<FlatView> buildFlatView(const engine::DatabasePtr& db, int view);

}  // namespace dasserver
