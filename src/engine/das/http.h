#pragma once
// The HTTP side of a remote server: GET requests over two connection pools,
// the user's credentials sent up front with each, a time limit per request,
// and every failure turned into a text that names the server and what was
// asked, never the password.
//
// Everything runs on the thread that made the object (Qt moves the socket
// work to its own thread). A wait runs a local event loop that lets paint
// events and finished transfers through but no user input, so a window stays
// painted while a request is out and cannot start a second command meanwhile;
// a caller that guards against a second command itself (the export) lets the
// input through, so that the user can stop the wait (WaitControl).
//
// An answer is hostile until checked: its size, its nesting and its time are
// bounded (Limits), and a file's bytes are taken only when they are the file.
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace engine::das {

using Json = nlohmann::ordered_json;

// Who waits for a request: the user now, or a read-ahead that may wait its turn.
enum class Priority { Now, Later };

// How the waits for a server meet the user. One is shared by a session and
// every server it reaches.
struct WaitControl {
    bool userInput = false;    // a wait lets the user's input through
    bool interrupted = false;  // a wait, and every later one, ends at once as failed
    int cut = 0;               // waits so ended since interrupted was last set
};
using WaitControlPtr = std::shared_ptr<WaitControl>;

// The failure of a wait the user stopped.
QString stoppedText();

// The bounds every answer of a server is held to.
struct Limits {
    int silenceMs = 30000;  // the longest time without a byte of the answer
    // The largest JSON answer (bytes as they arrive, after decompression).
    qint64 maxAnswerBytes = qint64(64) << 20;
    // The slowest a body may come: a request may take silenceMs plus the time
    // its body (the size announced, or what has come) takes at this rate.
    qint64 minBytesPerSecond = 4096;
    // Deeper nesting than any real server sends: a document's JSON is about 5 deep.
    int maxJsonDepth = 64;
};

struct Request {
    Request(QByteArray path_, QString what_, Priority priority_ = Priority::Now)
        : path(std::move(path_)), what(std::move(what_)), priority(priority_)
    {
    }
    QByteArray path;  // encoded path and query below the server's URL, starting with "/"
    QString what;     // what is asked, for messages ("视图\"全部文档\"的第1-100条")
    Priority priority = Priority::Now;
    // When set, the body goes to the sink as it arrives instead of into body.
    // A sink that throws platform::Error ends the request with that text.
    std::function<void(const char*, qint64)> sink;
    qint64 maxBody = -1;            // a longer body is abandoned (abandoned = true); -1: no limit
    bool identityEncoding = false;  // no compression: Content-Length counts the bytes that come
    // The file a download is to save (sink set): an answer that cannot be its
    // bytes (a sign-in page, a JSON error, a compressed body) is refused
    // before any of it reaches the sink.
    QString fileName;
};

// One request and, once finished, its answer.
struct Transfer {
    explicit Transfer(Request r) : request(std::move(r)) {}
    Request request;
    bool finished = false;
    int status = 0;          // HTTP status; 0 when no answer came
    QByteArray contentType;  // as sent
    QByteArray body;
    qint64 announced = -1;    // Content-Length; -1 when not sent
    qint64 received = 0;      // body bytes received
    bool compressed = false;  // the body came with a Content-Encoding
    QString failure;          // why no complete answer came; empty when one did
    bool abandoned = false;   // given up for its size (maxBody)
    bool timedOut = false;    // given up for its time (silence or total)
    bool stopped = false;     // the user stopped the wait for it
    QStringList headerLines;  // "Name: value" of the answer, for tests and messages
    QByteArray header(const QByteArray& name) const;

private:
    friend class Http;
    std::vector<std::function<void()>> whenDone_;
    QPointer<QNetworkReply> reply_;
    QTimer* timer_ = nullptr;
    QTimer* total_ = nullptr;
    qint64 startedMs_ = 0;
    int manager_ = -1;
    bool sinkFailed_ = false;
    bool totalExceeded_ = false;
    int redirectError_ = 0;
    QString redirect_;
    QStringList sslErrors_;
};
using TransferPtr = std::shared_ptr<Transfer>;

class Http {
public:
    // serverUrl: http:// or https://, host, port, optional path prefix.
    // Throws platform::Error for anything else, and for a URL with
    // credentials in it (they would show in the process list).
    Http(const QString& serverUrl, Limits limits, WaitControlPtr control = {});
    ~Http();
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    // The server as messages name it: the URL without credentials.
    const QString& label() const { return label_; }
    // Credentials sent with every request from now on; an empty user: none.
    void setCredentials(const QString& user, const QString& password);
    bool hasUser() const { return !authorization_.isEmpty(); }
    // The path of the server's URL itself ("" or e.g. "/domino"), encoded.
    QByteArray pathPrefix() const { return base_.path(QUrl::FullyEncoded).toLatin1(); }
    int timeoutMs() const { return limits_.silenceMs; }
    const Limits& limits() const { return limits_; }

    // Starts a request; read-aheads wait while enough of them are out.
    TransferPtr start(Request request);
    // Calls f once the transfer has finished (at once when it has).
    void whenDone(const TransferPtr& transfer, std::function<void()> f);
    // Waits until the transfer has finished; a read-ahead waited for goes
    // first. A wait the user stops ends the transfer, failed (stopped set).
    void wait(const TransferPtr& transfer);
    // The answer's body when it is a 200 answer of the kind asked for;
    // otherwise throws platform::Error saying what failed.
    QByteArray expectOk(const Transfer& transfer, bool json = true) const;
    // expectOk and parsed.
    Json expectJson(const Transfer& transfer) const;
    // start + wait + expectJson.
    Json getJson(const QByteArray& path, const QString& what);

    // The text for a failure in reading what: "服务器URL: 读取WHAT出错: REASON".
    QString failureText(const QString& what, const QString& reason) const;
    // The reason an answer is not what was asked; empty for a 200 of that kind.
    QString answerProblem(const Transfer& transfer, bool json) const;
    // The reason a download is not the whole file; empty when it is.
    QString fileProblem(const Transfer& transfer) const;

    // Requests out now, and the most there were at one time (benchmarks).
    int running() const { return running_[0] + running_[1]; }
    int mostRunning() const { return mostRunning_; }
    qint64 requestsStarted() const { return started_; }

private:
    void pump();
    void issue(const TransferPtr& t);
    void finish(const TransferPtr& t);
    void arm(const TransferPtr& t);
    void abort(const TransferPtr& t, const QString& why);
    void done(const TransferPtr& t);
    QString transportProblem(const TransferPtr& t, int error) const;
    QString tooSlowText(const Transfer& t) const;

    QUrl base_;
    QByteArray baseEncoded_;  // scheme://host:port/prefix without a trailing "/"
    QString label_;
    QByteArray authorization_;
    Limits limits_;
    WaitControlPtr control_;
    std::unique_ptr<QNetworkAccessManager> managers_[2];
    int running_[2] = {0, 0};
    int runningLater_ = 0;
    int mostRunning_ = 0;
    qint64 started_ = 0;
    std::deque<TransferPtr> now_;
    std::deque<TransferPtr> later_;
    std::vector<TransferPtr> out_;
};

// A JSON answer parsed, nested no deeper than maxDepth; throws
// platform::Error with the reason alone (the caller names server and request).
Json parseJson(const QByteArray& body, int maxDepth);

// A path below the server: each segment of a database path percent-encoded
// (UTF-8; "+" as %2B), the "/" between them kept.
QByteArray encodePath(const QString& path);
QByteArray encodeSegment(const QString& segment);

}  // namespace engine::das
