#pragma once
// The data API's resources over the data directory: routing, sign-in,
// databases and views closed to the data service, and the JSON errors a
// Domino server answers with. handle() may run on any thread.
#include "dasvalues.h"
#include "catalog.h"
#include "httpmessage.h"
#include <QSet>

namespace dasserver {

struct ServiceConfig {
    QString dataDirectory;
    QString user;  // empty: every request is served anonymously
    QString password;
    bool basicAuth = false;                      // without credentials: 401 instead of the login page
    bool serviceOff = false;                     // the data service is not enabled on the server: 403 for everything
    QStringList closedDatabases;                 // paths
    QList<QPair<QString, QString>> closedViews;  // database path, view name or alias
    Shape shape = Shape::Real;                   // answers as a real server, or kinder
};

// What a request gets besides itself: entries a view's total gains from
// injected faults.
struct RequestExtras {
    int extraTotal = 0;
};

class DasService {
public:
    explicit DasService(ServiceConfig config);
    HttpResponse handle(const HttpRequest& request, const RequestExtras& extras) const;

private:
    HttpResponse route(const HttpRequest& request, const RequestExtras& extras) const;
    HttpResponse database(const HttpRequest& request, const QString& path, const QStringList& rest,
                          const RequestExtras& extras) const;
    HttpResponse view(const HttpRequest& request, const DatabaseEntry& entry, const engine::DatabasePtr& db, int view,
                      const QStringList& rest, const RequestExtras& extras) const;
    HttpResponse entries(const HttpRequest& request, const DatabaseEntry& entry, const engine::DatabasePtr& db,
                         int view, const RequestExtras& extras) const;
    HttpResponse document(const HttpRequest& request, const DatabaseEntry& entry, const engine::DatabasePtr& db,
                          const QStringList& rest) const;
    bool isClosed(const DatabaseEntry& entry) const;
    bool isClosed(const DatabaseEntry& entry, const engine::ViewDesign& view) const;

    ServiceConfig config_;
    Catalog catalog_;
};

// {"code":N,"text":"<reason>","message":"..."} with that status (no message when it is null).
HttpResponse jsonError(int status, const QString& message);
// A response with a JSON body.
HttpResponse jsonResponse(const QByteArray& body);
// The server's HTML login form, with status 200.
HttpResponse loginPage(const QByteArray& path);

}  // namespace dasserver
