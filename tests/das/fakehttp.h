#pragma once
// A small HTTP/1.1 server inside the test, on 127.0.0.1: each request is
// answered by a function of the test, so that a test can hand the client
// exactly the answer it is about (a page whose Content-Range disagrees, a
// body cut short, no answer at all). Every request is kept for the checks.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <functional>

class QTcpSocket;

struct SeenRequest {
    QByteArray path;                        // as sent, with the query
    QHash<QByteArray, QByteArray> headers;  // lower-case names
};

struct FakeAnswer {
    enum Mode {
        Normal,
        CloseAtOnce,   // the connection is closed without a byte
        CloseMidBody,  // the head and half the body, then closed
        Stall,         // never answered
        Raw,           // body is the whole response, head and all, written as it is
        Drip,          // the head, then the body in pieces of dripBytes every dripMs
        Endless,       // the head without a length, then blocks until the client goes
    };
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    Mode mode = Normal;
    qint64 announce = -1;  // a Content-Length other than the body's
    int delayMs = 0;       // the answer is written this much later
    int dripMs = 100;
    int dripBytes = 1;
    static FakeAnswer json(const QByteArray& body, int status = 200);
};

class FakeHttp : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<FakeAnswer(const SeenRequest&)>;
    explicit FakeHttp(Handler handler);
    int port() const { return int(server_.serverPort()); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    const QList<SeenRequest>& seen() const { return seen_; }
    void clearSeen() { seen_.clear(); }
    int count(const QByteArray& pathPart) const;

private:
    void serve(QTcpSocket* socket);
    void write(QTcpSocket* socket, const FakeAnswer& a);
    void drip(QTcpSocket* socket, const FakeAnswer& a, qsizetype at);
    Handler handler_;
    QList<SeenRequest> seen_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    QTcpServer server_;  // last: its sockets go first, while what they use is still there
};
