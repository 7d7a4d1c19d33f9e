// The DAS stand-in on the wire: sign-in as a Domino server answers it,
// persistent connections, malformed requests, the artificial delay that lets
// parallel requests overlap, every injected fault, and HTTPS.
#include "dasserverprocess.h"
#include "rawhttp.h"
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

const QString kData = QStringLiteral(QUILLET_SOURCE_DIR "/sample/data");
const QByteArray kAdmin = basicAuth("admin", "quillet");
const QStringList kSignIn{"--user", "admin", "--password", "quillet"};
const QByteArray kAllDocs = "/demo.dxl/api/data/collections/name/AllDocs";
const QByteArray kAttachment =
    "/demo.dxl/api/data/documents/unid/BA73D7C5DB1A26950E98D75492C039D0/Body/%E5%9B%BE%E8%A1%A8007.png";

QByteArray total(const RawResponse& r)
{
    const QByteArray range = r.header("content-range");
    return range.mid(range.indexOf('/') + 1);
}

}  // namespace

class HttpTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void signIn_data();
    void signIn();
    void keepAlive();
    void headAndOtherMethods();
    void malformedRequests_data();
    void malformedRequests();
    void pathDecoding_data();
    void pathDecoding();
    void delayOverlaps();
    void faults_data();
    void faults();
    void faultCounts_data();
    void faultCounts();
    void https();

private:
    std::unique_ptr<DasServerProcess> server_;
};

void HttpTest::initTestCase()
{
    server_ = std::make_unique<DasServerProcess>(kData, kSignIn);
    QVERIFY2(server_->started(), qPrintable(server_->error()));
}

void HttpTest::signIn_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::newRow("no credentials: login page") << kSignIn << QByteArray() << 200 << QByteArray("text/html");
    QTest::newRow("signed in") << kSignIn << kAdmin << 200 << QByteArray("application/json");
    QTest::newRow("user name in another case")
        << kSignIn << basicAuth("Admin", "quillet") << 200 << QByteArray("application/json");
    QTest::newRow("wrong password") << kSignIn << basicAuth("admin", "Quillet") << 401 << QByteArray("text/html");
    QTest::newRow("unknown user") << kSignIn << basicAuth("zhangwei", "quillet") << 401 << QByteArray("text/html");
    QTest::newRow("no password") << kSignIn << QByteArray("Basic YWRtaW4=") << 401 << QByteArray("text/html");
    QTest::newRow("not base64") << kSignIn << QByteArray("Basic !!!") << 401 << QByteArray("text/html");
    QTest::newRow("other scheme") << kSignIn << QByteArray("Bearer abc") << 401 << QByteArray("text/html");
    QTest::newRow("basic mode, no credentials")
        << kSignIn + QStringList{"--auth-mode", "basic"} << QByteArray() << 401 << QByteArray("text/html");
    QTest::newRow("basic mode, signed in")
        << kSignIn + QStringList{"--auth-mode", "basic"} << kAdmin << 200 << QByteArray("application/json");
    QTest::newRow("anonymous server") << QStringList() << QByteArray() << 200 << QByteArray("application/json");
    QTest::newRow("data service off") << kSignIn + QStringList{"--service-off"} << kAdmin << 403
                                      << QByteArray("application/json");
}

void HttpTest::signIn()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, authorization);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    DasServerProcess server(kData, options);
    QVERIFY2(server.started(), qPrintable(server.error()));
    RawClient client(server.port(), authorization);
    const RawResponse r = client.get("/api/data");
    QCOMPARE(r.status, status);
    QVERIFY2(r.header("content-type").startsWith(contentType), r.header("content-type").constData());
    if (contentType == "text/html")
        QVERIFY(r.body.contains("<form") || r.body.contains("Error 401"));
    if (status == 200 && contentType == "text/html")
        QVERIFY(r.body.contains("<form"));
    QCOMPARE(r.header("www-authenticate"), status == 401 ? QByteArray("Basic realm=\"/api/data\"") : QByteArray());
    if (status == 200 && contentType == "application/json")
        QCOMPARE(r.json().array().size(), 7);
    if (status == 403)  // as the server's servlet answers it: no message
        QCOMPARE(r.json().object(), (QJsonObject{{"code", 403}, {"text", "Forbidden"}}));
    QVERIFY(client.isConnected());  // sign-in failures keep the connection
}

// Several requests on one connection, in order, each with its length; a
// request that asks to close is the last.
void HttpTest::keepAlive()
{
    RawClient client(server_->port(), kAdmin);
    const RawResponse first = client.get("/api/data");
    QCOMPARE(first.status, 200);
    QCOMPARE(first.header("connection"), QByteArray("keep-alive"));
    QCOMPARE(first.contentLength, first.body.size());
    QVERIFY(client.isConnected());
    QCOMPARE(client.get(kAllDocs + "?count=1").status, 200);

    // Pipelined: both answered, in the order asked.
    const QByteArray two = "GET /api/data HTTP/1.1\r\nAuthorization: " + kAdmin
                           + "\r\n\r\n"
                             "GET /nosuch.nsf/api/data/collections HTTP/1.1\r\nAuthorization: "
                           + kAdmin + "\r\n\r\n";
    QCOMPARE(client.exchange(two).status, 200);
    QCOMPARE(client.read(false, 10000).status, 404);

    const RawResponse last = client.get("/api/data", "GET", {"Connection: close"});
    QCOMPARE(last.status, 200);
    QCOMPARE(last.header("connection"), QByteArray("close"));
    QVERIFY(last.closed);

    RawClient old(server_->port());
    const RawResponse r = old.exchange("GET /api/data HTTP/1.0\r\nAuthorization: " + kAdmin + "\r\n\r\n");
    QCOMPARE(r.status, 200);
    QVERIFY(r.closed);
}

void HttpTest::headAndOtherMethods()
{
    RawClient client(server_->port(), kAdmin);
    const RawResponse get = client.get(kAllDocs);
    const RawResponse head = client.get(kAllDocs, "HEAD");
    QCOMPARE(head.status, 200);
    QCOMPARE(head.contentLength, get.body.size());
    QCOMPARE(head.header("content-range"), get.header("content-range"));
    QVERIFY(head.body.isEmpty());

    // A body sent with another method is read past: the connection stays in step.
    const RawResponse post = client.exchange("POST /demo.dxl/api/data/documents HTTP/1.1\r\nAuthorization: " + kAdmin
                                             + "\r\nContent-Length: 9\r\n\r\n{\"a\":\"b\"}");
    QCOMPARE(post.status, 405);
    QCOMPARE(post.header("allow"), QByteArray("GET, HEAD"));
    QCOMPARE(post.json().object()[QLatin1String("code")].toInt(), 405);
    QCOMPARE(client.get("/api/data").status, 200);
}

void HttpTest::malformedRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::newRow("no request line") << QByteArray("HELLO\r\n\r\n") << 400;
    QTest::newRow("no path") << QByteArray("GET api/data HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("malformed escape") << QByteArray("GET /demo%ZZ.dxl/api/data/collections HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("cut escape") << QByteArray("GET /demo.dxl%4 HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("no UTF-8") << QByteArray("GET /%FF%FE.dxl/api/data/collections HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("NUL") << QByteArray("GET /demo.dxl%00/api/data/collections HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("escape in the query") << QByteArray("GET /api/data?x=%G1 HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("other HTTP") << QByteArray("GET /api/data HTTP/2.0\r\n\r\n") << 505;
    QTest::newRow("header without colon") << QByteArray("GET /api/data HTTP/1.1\r\nHost 127.0.0.1\r\n\r\n") << 400;
    QTest::newRow("folded header") << QByteArray("GET /api/data HTTP/1.1\r\nX-A: 1\r\n  2\r\n\r\n") << 400;
    QTest::newRow("two lengths") << QByteArray(
        "GET /api/data HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n")
                                 << 400;
    QTest::newRow("length no number") << QByteArray("GET /api/data HTTP/1.1\r\nContent-Length: -1\r\n\r\n") << 400;
    QTest::newRow("body too large") << QByteArray("GET /api/data HTTP/1.1\r\nContent-Length: 999999999\r\n\r\n") << 413;
    QTest::newRow("chunked") << QByteArray("GET /api/data HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
                             << 501;
    QTest::newRow("head too large") << "GET /api/data HTTP/1.1\r\nX-Fill: " + QByteArray(20000, 'a') + "\r\n\r\n"
                                    << 431;
    QTest::newRow("head without end") << "GET /api/data HTTP/1.1\r\nX-Fill: " + QByteArray(20000, 'a') << 431;
}

// A request the server cannot read gets its status and the connection is
// closed; the server goes on serving others.
void HttpTest::malformedRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    RawClient client(server_->port(), kAdmin);
    const RawResponse r = client.exchange(request);
    QCOMPARE(r.status, status);
    QCOMPARE(r.json().object()[QLatin1String("code")].toInt(), status);
    QVERIFY(r.closed);
    QCOMPARE(RawClient(server_->port(), kAdmin).get("/api/data").status, 200);
}

void HttpTest::pathDecoding_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("blank as %20") << QByteArray(
        "/apps/%E9%94%80%E5%94%AE%20%E6%95%B0%E6%8D%AE.dxl/api/data/collections")
                                  << 200;
    QTest::newRow("blank as +") << QByteArray("/apps/%E9%94%80%E5%94%AE+%E6%95%B0%E6%8D%AE.dxl/api/data/collections")
                                << 200;
    QTest::newRow("lower-case escapes") << QByteArray(
        "/apps/%e9%94%80%e5%94%ae+%e6%95%b0%e6%8d%ae.dxl/api/data/collections")
                                        << 200;
    QTest::newRow("%2B is a plus") << QByteArray(
        "/apps/%E9%94%80%E5%94%AE%2B%E6%95%B0%E6%8D%AE.dxl/api/data/collections")
                                   << 404;
    QTest::newRow("escaped slash stays in its segment")
        << QByteArray("/apps%2Fhr%2Fstaff.dxl/api/data/collections") << 404;
    QTest::newRow("doubled slashes") << QByteArray("//apps//hr/staff.dxl//api/data/collections") << 200;
    QTest::newRow("absolute form") << QByteArray("http://127.0.0.1/demo.dxl/api/data/collections") << 200;
}

void HttpTest::pathDecoding()
{
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    RawClient client(server_->port(), kAdmin);
    QCOMPARE(client.get(path).status, status);
}

// The delay is waited on a timer: eight requests in parallel take about one
// delay, not eight.
void HttpTest::delayOverlaps()
{
    constexpr int kDelay = 400;
    constexpr int kParallel = 8;
    DasServerProcess server(kData, kSignIn + QStringList{"--delay-ms", QString::number(kDelay)});
    QVERIFY2(server.started(), qPrintable(server.error()));
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < kParallel; ++i)
        clients.push_back(std::make_unique<RawClient>(server.port(), kAdmin));
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kParallel; ++i) {
        const QByteArray request = "GET " + kAllDocs + "?start=" + QByteArray::number(i * 10)
                                   + " HTTP/1.1\r\nAuthorization: " + kAdmin + "\r\n\r\n";
        QVERIFY(clients[size_t(i)]->isConnected());
        clients[size_t(i)]->send(request);
    }
    for (auto& c : clients)
        QCOMPARE(c->read(false, 10000).status, 200);
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(elapsed >= kDelay, qPrintable(QString::number(elapsed)));
    QVERIFY2(elapsed < kDelay * kParallel / 2, qPrintable(QString::number(elapsed)));
}

void HttpTest::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");  // 0: no whole response head
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("complete");  // as many body bytes as announced
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("json");  // the body is JSON
    QTest::newRow("close") << "close:/api/data" << QByteArray("/api/data") << 0 << QByteArray() << false << true
                           << false;
    QTest::newRow("refuse") << "refuse:/api/data" << QByteArray("/api/data") << 0 << QByteArray() << false << true
                            << false;
    QTest::newRow("html") << "html:collections" << QByteArray("/demo.dxl/api/data/collections") << 200
                          << QByteArray("text/html") << true << false << false;
    QTest::newRow("badjson") << "badjson:collections" << QByteArray("/demo.dxl/api/data/collections") << 200
                             << QByteArray("application/json") << true << false << false;
    QTest::newRow("truncate") << "truncate:AllDocs" << kAllDocs + "?count=100" << 200 << QByteArray("application/json")
                              << false << true << false;
    QTest::newRow("500") << "500:AllDocs" << kAllDocs << 500 << QByteArray("application/json") << true << false << true;
    QTest::newRow("shortattach") << "shortattach:007.png" << kAttachment << 200
                                 << QByteArray("application/octet-stream") << false << true << false;
    QTest::newRow("stall") << "stall:AllDocs" << kAllDocs << 0 << QByteArray() << false << false << false;
}

// Each fault, on the request it names; the server goes on serving others.
void HttpTest::faults()
{
    QFETCH(QString, fault);
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(bool, complete);
    QFETCH(bool, closed);
    QFETCH(bool, json);
    DasServerProcess server(kData, kSignIn + QStringList{"--fault", fault});
    QVERIFY2(server.started(), qPrintable(server.error()));
    RawClient client(server.port(), kAdmin);
    const RawResponse r = client.get(path, "GET", {}, fault.startsWith(QLatin1String("stall")) ? 1500 : 10000);
    QCOMPARE(r.status, status);
    QVERIFY2(r.header("content-type").startsWith(contentType), r.header("content-type").constData());
    QCOMPARE(r.complete, complete);
    QCOMPARE(r.closed, closed);
    QCOMPARE(!r.json().isNull(), json);
    if (fault.startsWith(QLatin1String("refuse")))
        QVERIFY(r.body.isEmpty());
    if (fault.startsWith(QLatin1String("500")))
        QCOMPARE(r.json().object()[QLatin1String("code")].toInt(), 500);
    if (fault.startsWith(QLatin1String("shortattach")))
        QCOMPARE(r.body.size(), r.contentLength - 1024);
    if (fault.startsWith(QLatin1String("stall")))
        QVERIFY(client.isConnected());
    QCOMPARE(RawClient(server.port(), kAdmin).get("/api").status, 200);
}

// A fault with N applies to the N-th matching request only; range changes the
// total once, grow from then on; SUBSTRING matches the path decoded too.
void HttpTest::faultCounts_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QList<QByteArray>>("paths");
    QTest::addColumn<QList<QByteArray>>("answers");  // status, or the Content-Range total after "/"
    const QByteArray sales = "/apps/%E9%94%80%E5%94%AE%20%E6%95%B0%E6%8D%AE.dxl/api/data/collections";
    QTest::newRow("500 on the second") << "500:collections:2" << QList<QByteArray>{sales, sales, sales}
                                       << QList<QByteArray>{"200", "500", "200"};
    QTest::newRow("decoded path") << "500:销售 数据" << QList<QByteArray>{"/api/data", sales, sales}
                                  << QList<QByteArray>{"200", "500", "500"};
    QTest::newRow("range once") << "range:AllDocs:2"
                                << QList<QByteArray>{kAllDocs, kAllDocs + "?start=10", kAllDocs + "?start=20"}
                                << QList<QByteArray>{"/250", "/257", "/250"};
    QTest::newRow("grow from then on") << "grow:start=100"
                                       << QList<QByteArray>{kAllDocs + "?start=0&count=100",
                                                            kAllDocs + "?start=100&count=100",
                                                            kAllDocs + "?start=0&count=100",
                                                            kAllDocs + "?start=250&count=100"}
                                       << QList<QByteArray>{"/250", "/255", "/255", "/255"};
}

void HttpTest::faultCounts()
{
    QFETCH(QString, fault);
    QFETCH(QList<QByteArray>, paths);
    QFETCH(QList<QByteArray>, answers);
    DasServerProcess server(kData, kSignIn + QStringList{"--fault", fault});
    QVERIFY2(server.started(), qPrintable(server.error()));
    RawClient client(server.port(), kAdmin);
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const RawResponse r = client.get(paths[i]);
        if (answers[i].startsWith('/')) {
            QCOMPARE(r.status, 200);
            QCOMPARE('/' + total(r), answers[i]);
        } else {
            QCOMPARE(QByteArray::number(r.status), answers[i]);
        }
    }
    // Past the real end a grown view still sends the range, with no
    // document (the view's total row at most).
    if (fault.startsWith(QLatin1String("grow")))
        for (const QJsonValue e : client.get(kAllDocs + "?start=250&count=100").json().array())
            QCOMPARE(e[QLatin1String("@unid")].toString(), QString());
}

// Over TLS with the certificate given; a client that checks certificates
// refuses a self-signed one.
void HttpTest::https()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS backend");
    QTemporaryDir dir;
    const QString cert = dir.filePath("cert.pem"), key = dir.filePath("key.pem");
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                              "-keyout", key, "-out", cert});
    if (!openssl.waitForStarted())
        QSKIP("no openssl program");
    QVERIFY(openssl.waitForFinished(60000));
    QCOMPARE(openssl.exitCode(), 0);
    DasServerProcess server(kData, kSignIn + QStringList{"--tls-cert", cert, "--tls-key", key});
    QVERIFY2(server.started(), qPrintable(server.error()));
    QCOMPARE(server.url(), QStringLiteral("https://127.0.0.1:%1").arg(server.port()));

    QSslSocket trusting;
    trusting.setPeerVerifyMode(QSslSocket::VerifyNone);
    trusting.connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(server.port()));
    QVERIFY(trusting.waitForEncrypted(10000));
    trusting.write("GET /api/data HTTP/1.1\r\nAuthorization: " + kAdmin + "\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    while (trusting.waitForReadyRead(10000))
        answer += trusting.readAll();
    answer += trusting.readAll();
    QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\n"), answer.left(100).constData());
    QVERIFY(answer.contains("demo.dxl"));

    QSslSocket checking;
    checking.connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(server.port()));
    QVERIFY(!checking.waitForEncrypted(10000));
    bool selfSigned = false;
    for (const QSslError& e : checking.sslHandshakeErrors())
        selfSigned = selfSigned || e.error() == QSslError::SelfSignedCertificate;
    QVERIFY(selfSigned);
}

QTEST_GUILESS_MAIN(HttpTest)
#include "tst_http.moc"
