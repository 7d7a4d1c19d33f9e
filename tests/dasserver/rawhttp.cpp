#include "rawhttp.h"
#include <QDeadlineTimer>
#include <QHostAddress>

QByteArray RawResponse::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first == name)
            return h.second;
    return {};
}

QByteArray basicAuth(const QByteArray& user, const QByteArray& password)
{
    return "Basic " + QByteArray(user + ':' + password).toBase64();
}

RawClient::RawClient(int port, QByteArray authorization) : authorization_(std::move(authorization))
{
    socket_.connectToHost(QHostAddress::LocalHost, quint16(port));
    socket_.waitForConnected(10000);
}

RawResponse RawClient::get(const QByteArray& target, const QByteArray& method, const QList<QByteArray>& headers,
                           int timeoutMs)
{
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!authorization_.isEmpty())
        request += "Authorization: " + authorization_ + "\r\n";
    for (const QByteArray& h : headers)
        request += h + "\r\n";
    request += "\r\n";
    return exchange(request, method == "HEAD", timeoutMs);
}

void RawClient::send(const QByteArray& bytes)
{
    socket_.write(bytes);
    socket_.flush();
}

RawResponse RawClient::exchange(const QByteArray& bytes, bool head, int timeoutMs)
{
    send(bytes);
    return read(head, timeoutMs);
}

RawResponse RawClient::read(bool head, int timeoutMs)
{
    RawResponse r;
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray& buf = pending_;
    auto more = [&] {
        if (socket_.bytesAvailable() == 0 && socket_.state() == QAbstractSocket::ConnectedState)
            socket_.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        const QByteArray got = socket_.readAll();
        buf += got;
        if (socket_.state() != QAbstractSocket::ConnectedState && socket_.bytesAvailable() == 0)
            r.closed = true;
        return !got.isEmpty();
    };
    qsizetype end;
    while ((end = buf.indexOf("\r\n\r\n")) < 0) {
        if (!more() && (r.closed || deadline.hasExpired()))
            return r;
    }
    const QList<QByteArray> lines = buf.left(end).split('\n');
    buf.remove(0, end + 4);
    const QList<QByteArray> status = lines.first().trimmed().split(' ');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            r.headers.append({lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed()});
    }
    bool ok = false;
    r.contentLength = r.header("content-length").toLongLong(&ok);
    if (!ok)
        r.contentLength = -1;
    const qint64 wanted = head ? 0 : qMax<qint64>(0, r.contentLength);
    while (buf.size() < wanted) {
        if (!more() && (r.closed || deadline.hasExpired()))
            break;
    }
    r.body = buf.left(qsizetype(qMin<qint64>(wanted, buf.size())));
    buf.remove(0, r.body.size());
    r.status = status.value(1).toInt();
    r.complete = r.body.size() == wanted;
    if (!r.closed && r.header("connection") == "close")
        r.closed = waitForClose(2000);
    return r;
}

bool RawClient::waitForClose(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (socket_.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket_.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        pending_ += socket_.readAll();
    }
    return socket_.state() != QAbstractSocket::ConnectedState;
}
