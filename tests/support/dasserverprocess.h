#pragma once
// The DAS stand-in (quillet-das-server) in a child process, on a free port of
// 127.0.0.1, for tests that talk to a remote server:
//
//     DasServerProcess server(dataDir, {"--user", "admin", "--password", "quillet"});
//     QVERIFY2(server.started(), qPrintable(server.error()));
//     session.StartSessionOn(server.url(), "admin", "quillet");
//
// The server is stopped when the object goes. Its standard error goes to the
// test's standard error.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

// For tests/export/readworkbook.py: leave out the $FILE column. The local
// engine lists the $FILE items of an embedded object's storage among a
// document's items; the data service lists attachments only, so an export
// through it has no value for them.
inline const QString kWithoutFileItems = QStringLiteral("--without-title=$FILE");

class DasServerProcess {
public:
    // Starts the server on dataDir with the options given ("--port 0" is
    // added) and waits until it says which port it listens on.
    explicit DasServerProcess(const QString& dataDir, const QStringList& options = {});
    ~DasServerProcess();
    DasServerProcess(const DasServerProcess&) = delete;
    DasServerProcess& operator=(const DasServerProcess&) = delete;

    bool started() const { return port_ > 0; }
    // Why it did not start (with what the server wrote), empty when it did.
    const QString& error() const { return error_; }
    int port() const { return port_; }
    // "http://127.0.0.1:PORT" ("https://..." with --tls-cert), no trailing slash;
    // empty when the server did not start.
    const QString& url() const { return url_; }
    // Stops the server at once (a test of a server that went away).
    void stop();

    // The program started: the build's quillet-das-server.
    static QString program();

private:
    std::unique_ptr<QProcess> process_;
    int port_ = 0;
    QString url_;
    QString error_;
};
