#pragma once
// What the engine keeps of a remote server and of each database opened on
// it: the database list, a database's views and their designs, the note IDs
// seen, and the documents read ahead.
#include "domino/dominoobjects.h"
#include "engine/das/docstore.h"
#include "engine/das/http.h"
#include <QHash>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace engine::das {

struct ViewInfo {
    QString title;
    QString unid;
    bool folder = false;
};

struct Column {
    QString name;  // programmatic name: the key of entry values
    QString title;
    bool category = false;
};

struct Design {
    std::vector<Column> columns;
    bool categorized = false;
};
using DesignPtr = std::shared_ptr<const Design>;

// What a session learns of one database's design and identities. It outlives
// each opening: the program opens a database again on every click, and the
// view list, the designs and the note IDs already met must not be asked for
// again (a document's detail is found by the note ID its page showed).
struct Catalog {
    std::optional<std::vector<ViewInfo>> views;
    QHash<QByteArray, DesignPtr> designs;
    QHash<QString, QString> unids;  // note ID (upper case) -> UNID
};

struct ServerState {
    std::shared_ptr<Http> http;
    std::optional<domino::DbDirectory> databases;          // as last listed
    std::map<QString, std::shared_ptr<Catalog>> catalogs;  // by normalised path

    // The server's database list (GET /api/data); throws platform::Error.
    domino::DbDirectory listDatabases();
    // The same from an answer to that request.
    domino::DbDirectory listDatabases(const Transfer& answer);
    // The catalog of a database, made on first use.
    std::shared_ptr<Catalog> catalog(const QString& path);
};

class DbState {
public:
    DbState(std::shared_ptr<ServerState> server, const QString& path);

    Http& http() { return *server_->http; }
    const std::shared_ptr<ServerState>& server() const { return server_; }
    // The path as given, "/" between folders; its encoded form below the server's URL.
    const QString& path() const { return path_; }
    const QByteArray& encoded() const { return encoded_; }

    // The views and folders, in database order, read once.
    const std::vector<ViewInfo>& views();
    // The index of the view named so (name, then ignoring case, then ignoring
    // blanks around it); -1 when none is.
    int findView(const QString& name);
    // A view's design, read once per view; collection: "/collections/unid/X".
    DesignPtr design(const QByteArray& collection, const QString& viewName);
    // A design read for a name the view list lacks (an alias); nullptr when
    // the server knows no such view.
    DesignPtr designByName(const QString& name, QByteArray* collection);

    // Note IDs met in entries and documents, to their UNIDs.
    void noteSeen(const QString& noteId, const QString& unid);
    QString unidOf(const QString& noteId) const { return catalog_->unids.value(noteId.toUpper()); }
    // Reads each view page by page, once, until the note ID is met; empty
    // when no view has it (or a million entries were read without it).
    QString searchNoteId(const QString& noteId);

    DocumentStore& store() { return *store_; }

private:
    DesignPtr readDesign(const Json& body, const QString& viewName);

    std::shared_ptr<ServerState> server_;
    QString path_;
    QByteArray encoded_;
    std::shared_ptr<Catalog> catalog_;
    std::shared_ptr<DocumentStore> store_;
};
using DbStatePtr = std::shared_ptr<DbState>;

// The database path as the client writes it: "/" between folders, no "/" at either end.
QString normalisedPath(const QString& path);

// The answers' shapes, decoded; each throws platform::Error with the reason
// alone (the caller names server and request).
domino::DbDirectory decodeDatabaseList(const Json& list);  // GET /api/data
DesignPtr decodeDesign(const Json& columns);               // .../design

}  // namespace engine::das
