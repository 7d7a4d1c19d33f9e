/*
 * Runs a loopback HTTP/1.1 server whose replies come from a test's handler. Each accepted socket's
 * bytes gather in buffers_ until a blank line ends a request head; serve then records the path and
 * lower-cased headers in seen_ and calls the handler. The answer's mode picks the reply: none, an
 * immediate close, raw bytes, or a head built by write followed by all of the body, half of it, or
 * timed pieces from drip.
 */
#include "fakehttp.h"
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

// Only status and body are set; the content type stays application/json and the mode Normal.
FakeAnswer FakeAnswer::json(const QByteArray& body, int status)
{
    FakeAnswer a;
    a.status = status;
    a.body = body;
    return a;
}

FakeHttp::FakeHttp(Handler handler) : handler_(std::move(handler))
{
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal can stand for several connections.
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
            // The buffer goes first so no bytes stay keyed by a pointer that a later socket may
            // reuse.
            connect(s, &QTcpSocket::disconnected, this, [this, s] {
                buffers_.remove(s);
                s->deleteLater();
            });
        }
    });
}

int FakeHttp::count(const QByteArray& pathPart) const
{
    int n = 0;
    for (const SeenRequest& r : seen_)
        n += r.path.contains(pathPart) ? 1 : 0;
    return n;
}

void FakeHttp::serve(QTcpSocket* socket)
{
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    // A read may hold several heads; an incomplete one waits in the buffer for more bytes.
    for (;;) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // For "GET /a?b=1 HTTP/1.1" the path is "/a?b=1", query kept.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.remove(0, end + 4);
        SeenRequest r;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // Recorded before the handler runs, so stalled requests count too.
        seen_ << r;
        const FakeAnswer a = handler_(r);
        if (a.mode == FakeAnswer::Stall)
            return;
        if (a.mode == FakeAnswer::CloseAtOnce) {
            socket->disconnectFromHost();
            return;
        }
        // The QPointer drops the delayed write if the socket is deleted meanwhile.
        if (a.delayMs > 0) {
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(a.delayMs, this, [this, guard, a] {
                if (guard)
                    write(guard, a);
            });
            continue;
        }
        write(socket, a);
    }
}

// Example: a 5-byte body in pieces of 2 goes out as bytes 0-1, 2-3 and 4, then stops since 4 + 2
// is not below 5.
void FakeHttp::drip(QTcpSocket* socket, const FakeAnswer& a, qsizetype at)
{
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(a.dripMs, this, [this, guard, a, at] {
        if (!guard || guard->state() != QAbstractSocket::ConnectedState)
            return;
        if (a.mode == FakeAnswer::Endless) {
            guard->write(QByteArray(a.dripBytes, 'x'));
            drip(guard, a, at);
            return;
        }
        guard->write(a.body.mid(at, a.dripBytes));
        if (at + a.dripBytes < a.body.size())
            drip(guard, a, at + a.dripBytes);
    });
}

void FakeHttp::write(QTcpSocket* socket, const FakeAnswer& a)
{
    if (a.mode == FakeAnswer::Raw) {
        socket->write(a.body);
        socket->flush();
        socket->disconnectFromHost();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\n";
    if (!a.contentType.isEmpty())
        out += "Content-Type: " + a.contentType + "\r\n";
    if (a.mode == FakeAnswer::Endless)
        out += "Connection: close\r\n";
    else
        out += "Content-Length: " + QByteArray::number(a.announce >= 0 ? a.announce : a.body.size()) + "\r\n";
    for (const auto& [name, value] : a.headers)
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    if (a.mode == FakeAnswer::Drip || a.mode == FakeAnswer::Endless) {
        socket->write(out);
        drip(socket, a, 0);
        return;
    }
    // A 28-byte body is cut to 14 bytes under a Content-Length of 28.
    if (a.mode == FakeAnswer::CloseMidBody) {
        socket->write(out + a.body.left(a.body.size() / 2));
        socket->flush();
        socket->disconnectFromHost();
        return;
    }
    socket->write(out + a.body);
    // Closing ends the response at what was sent, short of or past the announced length.
    if (a.announce >= 0 && a.announce != a.body.size()) {
        socket->flush();
        socket->disconnectFromHost();
    }
}
