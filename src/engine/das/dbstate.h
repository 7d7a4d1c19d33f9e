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

struct ServerState {
    std::shared_ptr<Http> http;
    std::optional<domino::DbDirectory> databases;  // as last listed

    // The server's database list (GET /api/data); throws platform::Error.
    domino::DbDirectory listDatabases();
    // The same from an answer to that request.
    domino::DbDirectory listDatabases(const Transfer& answer);
};

struct ViewInfo {
    QString title;
    QString unid;
    bool folder = false;
};

struct Column {
    QString name;    // programmatic name: the key of entry values
    QString title;
    bool category = false;
};

struct Design {
    std::vector<Column> columns;
    bool categorized = false;
};
using DesignPtr = std::shared_ptr<const Design>;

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
    QString unidOf(const QString& noteId) const { return unids_.value(noteId.toUpper()); }
    // Reads the views page by page until the note ID is met; empty when no view has it.
    QString searchNoteId(const QString& noteId);

    DocumentStore& store() { return *store_; }

private:
    DesignPtr readDesign(const Json& body, const QString& viewName);

    std::shared_ptr<ServerState> server_;
    QString path_;
    QByteArray encoded_;
    std::optional<std::vector<ViewInfo>> views_;
    QHash<QByteArray, DesignPtr> designs_;
    QHash<QString, QString> unids_;
    std::shared_ptr<DocumentStore> store_;
    // How far the search for unseen note IDs has read: view, next start.
    size_t searchView_ = 0;
    int searchStart_ = 0;
};
using DbStatePtr = std::shared_ptr<DbState>;

// The database path as the client writes it: "/" between folders, no "/" at either end.
QString normalisedPath(const QString& path);

} // namespace engine::das
