// quillet-das-server: a stand-in for a Domino server's Domino Access Services
// data API, serving the DXL databases of a data directory through the local
// engine, with the limits and failures of a real server and faults on request.
#include "dasservice.h"
#include "faults.h"
#include "httpserver.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <csignal>
#include <cstdio>

namespace {

[[noreturn]] void usageError(const QString& text)
{
    std::fprintf(stderr, "quillet-das-server: %s\n", qUtf8Printable(text));
    std::exit(2);
}

// "apps/crm/customers.dxl:按城市": the path ends at its .nsf or .dxl.
QPair<QString, QString> splitClosedView(const QString& text)
{
    qsizetype at = -1;
    for (const char* ext : {".nsf:", ".dxl:"}) {
        const qsizetype i = text.indexOf(QLatin1String(ext), 0, Qt::CaseInsensitive);
        if (i >= 0 && (at < 0 || i < at))
            at = i + 4;
    }
    if (at < 0)
        at = text.indexOf(u':');
    if (at <= 0 || at + 1 >= text.size())
        usageError(QStringLiteral("--closed-view %1: expected DBPATH:VIEWNAME").arg(text));
    return {text.left(at), text.mid(at + 1)};
}

QString cleanDatabasePath(QString path)
{
    path.replace(u'\\', u'/');
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    return path;
}

}  // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillet-das-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral(
            "Serves the DXL databases of DATA_DIR over HTTP on 127.0.0.1 as a Domino server's Domino Access\n"
            "Services data API does (/api/data, /{db}/api/data/collections, .../documents/unid/{unid}),\n"
            "for tests and for trying Quillet against a remote server. Once it listens it prints one line:\n"
            "  quillet-das-server listening on http://127.0.0.1:PORT\n\n"
            "--fault KIND:SUBSTRING[:N] (repeatable) disturbs the N-th request (1-based; every one without N)\n"
            "whose path and query contain SUBSTRING (as sent, or with the path decoded). Kinds:\n")
        + dasserver::faultHelp().chopped(1));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("DATA_DIR"), QStringLiteral("The Domino data directory to serve."));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: a free one)."),
                                  QStringLiteral("N"));
    const QCommandLineOption user(
        QStringLiteral("user"),
        QStringLiteral("The one user name accepted; without it every request is served anonymously."),
        QStringLiteral("U"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("That user's password."),
                                      QStringLiteral("P"));
    const QCommandLineOption delay(QStringLiteral("delay-ms"),
                                   QStringLiteral("Delay of every response, in milliseconds (requests overlap)."),
                                   QStringLiteral("D"), QStringLiteral("0"));
    const QCommandLineOption authMode(
        QStringLiteral("auth-mode"),
        QStringLiteral("Request without credentials: \"login\" answers 200 with the HTML login page (session "
                       "authentication, the default), \"basic\" answers 401."),
        QStringLiteral("login|basic"), QStringLiteral("login"));
    const QCommandLineOption serviceOff(
        QStringLiteral("service-off"),
        QStringLiteral("The data service is not enabled on the server: every request signed in gets 403."));
    const QCommandLineOption closed(QStringLiteral("closed"),
                                    QStringLiteral("A database closed to the data service (403); repeatable."),
                                    QStringLiteral("DBPATH"));
    const QCommandLineOption closedView(
        QStringLiteral("closed-view"),
        QStringLiteral("A view closed to the data service (403), by name or alias; repeatable."),
        QStringLiteral("DBPATH:VIEWNAME"));
    const QCommandLineOption fault(
        QStringLiteral("fault"), QStringLiteral("A fault to inject (see above); repeatable."), QStringLiteral("SPEC"));
    const QCommandLineOption cert(QStringLiteral("tls-cert"), QStringLiteral("PEM certificate: serve HTTPS."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption key(QStringLiteral("tls-key"), QStringLiteral("PEM private key of the certificate."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption kinder(
        QStringLiteral("kinder"),
        QStringLiteral(
            "Answer more kindly than a real Domino 9.0.1 FP10 server, as earlier builds did: date-times with\n"
            "their zone and hundredths, every attachment listed as $FILE, date ranges as intervals."));
    parser.addOptions({port, user, password, delay, authMode, serviceOff, closed, closedView, fault, cert, key});
    parser.addOption(kinder);
    parser.process(app);

    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        usageError(QStringLiteral("give one DATA_DIR (see --help)"));
    if (!QFileInfo(positional.first()).isDir())
        usageError(QStringLiteral("%1 is no directory").arg(positional.first()));
    if (!parser.isSet(port))
        usageError(QStringLiteral("--port is required (0 for a free port)"));
    bool ok = false;
    const uint portNumber = parser.value(port).toUInt(&ok);
    if (!ok || portNumber > 65535)
        usageError(QStringLiteral("--port %1: not a port number").arg(parser.value(port)));
    const int delayMs = parser.value(delay).toInt(&ok);
    if (!ok || delayMs < 0)
        usageError(QStringLiteral("--delay-ms %1: not a number of milliseconds").arg(parser.value(delay)));
    if (parser.isSet(user) != parser.isSet(password))
        usageError(QStringLiteral("--user and --password go together"));
    const QString mode = parser.value(authMode);
    if (mode != QLatin1String("login") && mode != QLatin1String("basic"))
        usageError(QStringLiteral("--auth-mode %1: login or basic").arg(mode));

    dasserver::ServiceConfig config;
    config.dataDirectory = QFileInfo(positional.first()).absoluteFilePath();
    config.user = parser.value(user);
    config.password = parser.value(password);
    config.basicAuth = mode == QLatin1String("basic");
    config.serviceOff = parser.isSet(serviceOff);
    config.shape = parser.isSet(kinder) ? dasserver::Shape::Kinder : dasserver::Shape::Real;
    for (const QString& p : parser.values(closed))
        config.closedDatabases << cleanDatabasePath(p);
    for (const QString& v : parser.values(closedView)) {
        const auto [path, view] = splitClosedView(v);
        config.closedViews.append({cleanDatabasePath(path), view});
    }
    dasserver::FaultPlan faults;
    for (const QString& f : parser.values(fault)) {
        QString error;
        std::optional<dasserver::FaultSpec> spec = dasserver::parseFault(f, &error);
        if (!spec)
            usageError(error);
        faults.add(std::move(*spec));
    }

    const dasserver::DasService service(config);
    dasserver::HttpServer server(service, std::move(faults), delayMs);
    QString error;
    if (!server.listen(quint16(portNumber), parser.value(cert), parser.value(key), &error)) {
        std::fprintf(stderr, "quillet-das-server: %s\n", qUtf8Printable(error));
        return 1;
    }
    std::printf("quillet-das-server listening on %s://127.0.0.1:%u\n", server.isTls() ? "https" : "http",
                unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
