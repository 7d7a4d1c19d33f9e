#include "engine/das/http.h"
#include "platform/error.h"
#include "platform/secrets.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>
#include <algorithm>
#include <climits>

namespace engine::das {

namespace {

// Read-aheads out at one time. Qt opens at most six connections per host and
// manager; two managers leave room for the request the user waits for.
constexpr int kLaterSlots = 10;
// Of an error answer's body, what is kept for its message.
constexpr qint64 kErrorBodyBytes = 64 * 1024;
// What Qt holds of an answer we have not taken yet: past it, Qt stops
// reading the socket, so a sender faster than the disk is slowed down
// instead of being buffered in memory.
constexpr qint64 kReadBuffer = 1 << 20;
// Redirects followed (same origin only) before the chain counts as a loop.
constexpr int kMaxRedirects = 8;

bool isHttpStatusError(QNetworkReply::NetworkError e)
{
    const int code = int(e);
    return (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

QString secondsText(int ms) { return QString::number(ms / 1000.0, 'g', 3); }

// The server's message in a JSON error body ({"code","text","message"}).
QString jsonMessage(const QByteArray& body)
{
    const Json j = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (!j.is_object())
        return {};
    auto it = j.find("message");
    if (it != j.end() && it->is_string())
        return QString::fromStdString(it->get<std::string>()).trimmed();
    return {};
}

QByteArray mediaType(const QByteArray& contentType)
{
    const qsizetype semi = contentType.indexOf(';');
    return (semi < 0 ? contentType : contentType.left(semi)).trimmed().toLower();
}

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

bool endsWithAny(const QString& name, std::initializer_list<const char*> suffixes)
{
    for (const char* s : suffixes)
        if (name.endsWith(QLatin1String(s), Qt::CaseInsensitive))
            return true;
    return false;
}

// Why an answer to a download cannot be the file's bytes, judged by its head
// alone; empty when it may be.
QString notTheFile(const QString& fileName, const QByteArray& contentType, const QByteArray& contentEncoding)
{
    const QByteArray coding = contentEncoding.trimmed().toLower();
    if (!coding.isEmpty() && coding != "identity")
        return QStringLiteral("服务器以%1编码发送了文件，而请求的是原样的文件，没有保存")
            .arg(QString::fromLatin1(contentEncoding.trimmed()));
    const QByteArray media = mediaType(contentType);
    // The service sends a file with its own type; a sign-in form or an error
    // in the place of another kind of file is the server speaking, not the file.
    if (media == "text/html" && !endsWithAny(fileName, {".htm", ".html", ".xhtml", ".shtml"}))
        return QStringLiteral("服务器返回的是登录页面而不是文件，没有登录成功(用户名或密码不对，或登录已过期)");
    if (media.contains("json") && !endsWithAny(fileName, {".json"}))
        return QStringLiteral("服务器返回的是JSON数据而不是文件");
    return {};
}

}  // namespace

QString stoppedText() { return QStringLiteral("已按用户的要求停止"); }

Json parseJson(const QByteArray& body, int maxDepth)
{
    // The depth first, before anything is built: nesting is what makes a
    // small answer expensive (and recursion deep) for whoever walks it.
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0, n = body.size(); i < n; ++i) {
        const char c = body.at(i);
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                throw platform::Error(QStringLiteral("应答的JSON嵌套超过%1层(第%2字节处)，不是Domino数据服务的应答")
                                          .arg(maxDepth)
                                          .arg(i));
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    try {
        return Json::parse(body.constData(), body.constData() + body.size());
    } catch (const Json::parse_error& e) {
        if (body.trimmed().isEmpty())
            throw platform::Error(QStringLiteral("应答是空的"));
        if (e.byte >= size_t(body.size()))
            throw platform::Error(QStringLiteral("应答的JSON不完整(%1字节后中断)").arg(body.size()));
        throw platform::Error(QStringLiteral("应答不是有效的JSON(第%1字节处有错)").arg(e.byte));
    } catch (const Json::out_of_range&) {
        // A number no double holds (1e400).
        throw platform::Error(QStringLiteral("应答中有超出范围的数"));
    } catch (const Json::exception&) {
        throw platform::Error(QStringLiteral("应答不是有效的JSON"));
    }
}

QByteArray Transfer::header(const QByteArray& name) const
{
    for (const QString& line : headerLines) {
        const qsizetype colon = line.indexOf(u':');
        if (colon > 0 && line.left(colon).compare(QString::fromLatin1(name), Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed().toUtf8();
    }
    return {};
}

QByteArray encodeSegment(const QString& segment) { return QUrl::toPercentEncoding(segment); }

QByteArray encodePath(const QString& path)
{
    QByteArray out;
    for (const QString& s : QString(path).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts))
        out += '/' + encodeSegment(s);
    return out;
}

Http::Http(const QString& serverUrl, Limits limits, WaitControlPtr control)
    : limits_(limits), control_(control ? std::move(control) : std::make_shared<WaitControl>())
{
    if (limits_.silenceMs <= 0)
        limits_.silenceMs = 30000;
    const QString text = serverUrl.trimmed();
    QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
        // Named without what may be a password in it.
        const QString shown = QUrl(text, QUrl::TolerantMode).toString(QUrl::RemoveUserInfo);
        throw platform::Error(QStringLiteral("服务器地址%1无效: 应为http://或https://开头的地址，如http://server:8080")
                                  .arg(shown.isEmpty() ? QStringLiteral("\"\"") : shown));
    }
    url.setScheme(scheme);
    // Credentials typed into the address would stand in the process list and
    // in every place the address is kept; they go where a password goes.
    if (!url.userInfo().isEmpty() || text.section(u'/', 2, 2).contains(u'@'))
        throw platform::Error(QStringLiteral("服务器地址%1中不能写用户名或密码(地址会出现在进程列表和设置里): "
                                             "用户名和密码请填在连接对话框中，quillet-cli用--user和--password-file")
                                  .arg(url.toString(QUrl::RemoveUserInfo)));
    url.setQuery(QString());
    url.setFragment(QString());
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path);
    base_ = url;
    baseEncoded_ = url.toEncoded();
    label_ = url.toString();
    for (auto& m : managers_) {
        m = std::make_unique<QNetworkAccessManager>();
        m->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    }
}

Http::~Http()
{
    for (const TransferPtr& t : out_) {
        if (QNetworkReply* r = t->reply_) {
            QObject::disconnect(r, nullptr, nullptr, nullptr);
            r->abort();
        }
    }
    setCredentials({}, {});
}

void Http::setCredentials(const QString& user, const QString& password)
{
    // The old value is overwritten where it lies, not left to the allocator.
    platform::wipe(authorization_);
    if (user.isEmpty())
        return;
    QByteArray plain = (user + u':' + password).toUtf8();
    authorization_ = "Basic " + plain.toBase64();
    platform::wipe(plain);
}

TransferPtr Http::start(Request request)
{
    // Every JSON answer is bounded; a file streams to its sink instead.
    if (!request.sink && request.maxBody < 0)
        request.maxBody = limits_.maxAnswerBytes;
    auto t = std::make_shared<Transfer>(std::move(request));
    (t->request.priority == Priority::Now ? now_ : later_).push_back(t);
    pump();
    return t;
}

void Http::whenDone(const TransferPtr& transfer, std::function<void()> f)
{
    if (transfer->finished)
        f();
    else
        transfer->whenDone_.push_back(std::move(f));
}

void Http::pump()
{
    while (!now_.empty()) {
        TransferPtr t = std::move(now_.front());
        now_.pop_front();
        issue(t);
    }
    while (!later_.empty() && runningLater_ < kLaterSlots) {
        TransferPtr t = std::move(later_.front());
        later_.pop_front();
        issue(t);
    }
}

void Http::issue(const TransferPtr& t)
{
    QNetworkRequest req(QUrl::fromEncoded(baseEncoded_ + t->request.path, QUrl::StrictMode));
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    req.setMaximumRedirectsAllowed(kMaxRedirects);
    // No cookies either way: a server's session cookie could otherwise stand
    // in for the credentials, and one named DasToken makes DAS refuse requests.
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    const bool file = t->request.sink || !t->request.fileName.isEmpty();
    req.setRawHeader("Accept", file ? "*/*" : "application/json");
    if (t->request.identityEncoding)
        req.setRawHeader("Accept-Encoding", "identity");
    // Up front: a server with session sign-in answers without a challenge.
    if (!authorization_.isEmpty())
        req.setRawHeader("Authorization", authorization_);

    const int m = running_[0] <= running_[1] ? 0 : 1;
    t->manager_ = m;
    ++running_[m];
    if (t->request.priority == Priority::Later)
        ++runningLater_;
    mostRunning_ = std::max(mostRunning_, running());
    ++started_;
    t->status = 0;
    t->body.clear();
    t->received = 0;
    t->announced = -1;
    t->startedMs_ = nowMs();
    out_.push_back(t);

    QNetworkReply* reply = managers_[m]->get(req);
    reply->setReadBufferSize(kReadBuffer);
    t->reply_ = reply;
    std::weak_ptr<Transfer> weak = t;
    // The silence limit restarts with every byte; the total limit grows with
    // the body, so a server that drips its answer is still cut off.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setInterval(limits_.silenceMs);
    t->timer_ = timer;
    auto* total = new QTimer(reply);
    total->setSingleShot(true);
    t->total_ = total;
    QObject::connect(timer, &QTimer::timeout, reply, [weak, reply] {
        const TransferPtr t = weak.lock();
        if (!t || reply->isFinished())
            return;
        t->timedOut = true;
        reply->abort();
    });
    QObject::connect(total, &QTimer::timeout, reply, [weak, reply] {
        const TransferPtr t = weak.lock();
        if (!t || reply->isFinished())
            return;
        t->timedOut = true;
        t->totalExceeded_ = true;
        reply->abort();
    });
    timer->start();
    arm(t);

    auto take = [this, weak, reply] {
        const TransferPtr t = weak.lock();
        if (!t || t->sinkFailed_ || t->abandoned || !reply->isOpen())
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray data = reply->readAll();
        if (data.isEmpty())
            return;
        t->received += data.size();
        if (t->request.sink && status == 200) {
            try {
                t->request.sink(data.constData(), data.size());
            } catch (const platform::Error& e) {
                abort(t, e.text());
            }
            return;
        }
        if (t->request.sink && t->body.size() >= kErrorBodyBytes)
            return;
        t->body += data;
        if (t->request.maxBody >= 0 && t->received > t->request.maxBody) {
            t->abandoned = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this, weak, reply] {
        const TransferPtr t = weak.lock();
        if (!t)
            return;
        bool ok = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok)
            t->announced = length;
        if (ok && t->request.maxBody >= 0 && length > t->request.maxBody && !t->abandoned) {
            t->abandoned = true;
            reply->abort();
            return;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (t->request.sink && status == 200) {
            const QString problem = notTheFile(t->request.fileName, reply->rawHeader("Content-Type"),
                                               reply->rawHeader("Content-Encoding"));
            if (!problem.isEmpty()) {
                abort(t, problem);
                return;
            }
        }
        arm(t);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [this, weak, timer] {
        timer->start();
        if (const TransferPtr t = weak.lock())
            arm(t);
    });
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [weak](const QList<QSslError>& errors) {
        // Never ignored: the reply fails with the handshake, and the message says why.
        if (const TransferPtr t = weak.lock())
            for (const QSslError& e : errors)
                t->sslErrors_ << e.errorString();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, weak, take] {
        take();
        if (const TransferPtr t = weak.lock())
            finish(t);
    });
}

// The total limit: the silence limit plus the time the body takes at the
// slowest rate allowed, for the size announced or, while none is, for what
// has come so far (a body that comes slower than that rate falls behind).
void Http::arm(const TransferPtr& t)
{
    if (!t->total_)
        return;
    const qint64 bytes = std::max(t->announced, t->received);
    const qint64 allowed = limits_.silenceMs + bytes * 1000 / std::max<qint64>(1, limits_.minBytesPerSecond);
    const qint64 left = t->startedMs_ + allowed - nowMs();
    t->total_->start(int(std::clamp<qint64>(left, 0, INT_MAX)));
}

// Ends a transfer with a reason of our own: the reply is aborted (the reason
// stays), or a request still queued is taken off its queue.
void Http::abort(const TransferPtr& t, const QString& why)
{
    if (t->finished)
        return;
    t->sinkFailed_ = true;
    t->failure = why;
    if (QNetworkReply* r = t->reply_) {
        r->abort();
        return;
    }
    for (auto* queue : {&now_, &later_})
        queue->erase(std::remove(queue->begin(), queue->end(), t), queue->end());
    done(t);
}

// Marks the transfer finished and runs what waited for it.
void Http::done(const TransferPtr& t)
{
    t->finished = true;
    std::vector<std::function<void()>> callbacks;
    callbacks.swap(t->whenDone_);
    for (auto& f : callbacks) {
        try {
            f();
        } catch (...) {
            // A read-ahead's follow-up that fails is asked again when needed.
        }
    }
}

void Http::finish(const TransferPtr& t)
{
    QNetworkReply* reply = t->reply_;
    if (!reply)
        return;
    t->reply_ = nullptr;
    t->timer_ = nullptr;
    t->total_ = nullptr;
    --running_[t->manager_];
    if (t->request.priority == Priority::Later)
        --runningLater_;
    out_.erase(std::remove(out_.begin(), out_.end(), t), out_.end());

    t->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    t->contentType = reply->rawHeader("Content-Type");
    t->compressed = !reply->rawHeader("Content-Encoding").isEmpty();
    t->headerLines.clear();
    for (const auto& [name, value] : reply->rawHeaderPairs())
        t->headerLines << QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromLatin1(value);
    // Where a redirect led, named without what may be credentials in it.
    const QVariant location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (location.isValid())
        t->redirect_ = location.toUrl().toString(QUrl::RemoveUserInfo);
    else if (!reply->rawHeader("Location").isEmpty())
        t->redirect_ = QUrl(QString::fromLatin1(reply->rawHeader("Location"))).toString(QUrl::RemoveUserInfo);

    const QNetworkReply::NetworkError error = reply->error();
    reply->deleteLater();
    if (error != QNetworkReply::NoError && !t->sinkFailed_ && !t->abandoned) {
        if (t->timedOut) {
            // With nothing come yet both limits are the same silence: the
            // timer that fires first (a matter of milliseconds) must not decide.
            t->failure = t->totalExceeded_ && t->received > 0
                             ? tooSlowText(*t)
                             : QStringLiteral("超过%1秒没有应答").arg(secondsText(limits_.silenceMs));
        } else if (error == QNetworkReply::UnknownContentError && t->status == 200 && t->compressed) {
            // Qt gives up unpacking a body that grows far beyond its packed size.
            t->failure = QStringLiteral("应答解压失败: 压缩的数据已损坏，或解压后大得不合理(压缩炸弹)");
        } else if (isHttpStatusError(error) && t->status > 0) {
            // An answer: its status says what went wrong.
        } else {
            t->failure = transportProblem(t, int(error));
        }
    }
    done(t);
    pump();
}

QString Http::tooSlowText(const Transfer& t) const
{
    return QStringLiteral("服务器发送应答太慢，%1秒内只收到%2字节%3，已放弃")
        .arg(secondsText(int(std::min<qint64>(nowMs() - t.startedMs_, INT_MAX))))
        .arg(t.received)
        .arg(t.announced >= 0 ? QStringLiteral("(应有%1字节)").arg(t.announced) : QString());
}

QString Http::transportProblem(const TransferPtr& t, int code) const
{
    const QString where = t->redirect_.isEmpty() ? QString() : u'(' + t->redirect_ + u')';
    switch (QNetworkReply::NetworkError(code)) {
    case QNetworkReply::ConnectionRefusedError: return QStringLiteral("连接被拒绝(服务器没有运行，或端口不对)");
    case QNetworkReply::HostNotFoundError: return QStringLiteral("找不到主机%1").arg(base_.host());
    case QNetworkReply::RemoteHostClosedError:
        if (t->status == 0 && t->received == 0)
            return QStringLiteral("服务器没有应答就断开了连接");
        return QStringLiteral("服务器在应答完成前断开了连接(已收到%1字节%2)")
            .arg(t->received)
            .arg(t->announced >= 0 ? QStringLiteral("，应有%1字节").arg(t->announced) : QString());
    case QNetworkReply::TimeoutError: return QStringLiteral("超过%1秒没有应答").arg(secondsText(limits_.silenceMs));
    case QNetworkReply::SslHandshakeFailedError:
        if (!t->sslErrors_.isEmpty())
            return QStringLiteral("服务器的证书不被信任，已拒绝连接(%1)").arg(t->sslErrors_.join(QStringLiteral("; ")));
        return QStringLiteral("TLS握手失败，已拒绝连接");
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("服务器把请求转到了另一个地址%1，为保护登录信息没有跟随").arg(where);
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("服务器的转向超过%1次(转向形成了循环)，没有跟随%2").arg(kMaxRedirects).arg(where);
    case QNetworkReply::ProtocolUnknownError:
        if (!t->redirect_.isEmpty() || t->status >= 300)
            return QStringLiteral("服务器把请求转到了不是http或https的地址%1，没有跟随").arg(where);
        return QStringLiteral("不支持的协议");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: return QStringLiteral("网络不可用");
    default: break;
    }
    if (!t->sslErrors_.isEmpty())
        return QStringLiteral("服务器的证书不被信任，已拒绝连接(%1)").arg(t->sslErrors_.join(QStringLiteral("; ")));
    return QStringLiteral("通信出错(代码%1)").arg(code);
}

void Http::wait(const TransferPtr& t)
{
    if (t->finished)
        return;
    if (!QCoreApplication::instance())
        throw platform::Error(QStringLiteral("访问服务器%1需要Qt应用对象(QCoreApplication)").arg(label_));
    auto queued = std::find(later_.begin(), later_.end(), t);
    if (queued != later_.end()) {
        later_.erase(queued);
        now_.push_back(t);
        pump();
    }
    // Events are handled as they come, user input excepted unless the caller
    // takes it, until the answer (or a limit, or the user) ends the transfer.
    // Unlike a nested exec(), this also waits quietly after the application
    // was told to quit.
    while (!t->finished) {
        if (control_->interrupted) {
            ++control_->cut;
            t->stopped = true;
            abort(t, stoppedText());
            if (t->finished)
                break;
        }
        const auto flags = control_->userInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
        QCoreApplication::processEvents(flags | QEventLoop::WaitForMoreEvents);
    }
}

QString Http::failureText(const QString& what, const QString& reason) const
{
    return QStringLiteral("从服务器%1读取%2出错: %3").arg(label_, what, reason);
}

QString Http::answerProblem(const Transfer& t, bool json) const
{
    if (!t.failure.isEmpty())
        return t.failure;
    if (!t.finished)
        return QStringLiteral("请求没有完成");
    if (t.abandoned)
        return QStringLiteral("应答超过%1MB，大于允许的上限(notes.ini的QuilletDASMaxAnswerMB)")
            .arg(t.request.maxBody >> 20);
    const QString message = jsonMessage(t.body);
    const QString suffix = message.isEmpty() ? QString() : QStringLiteral(": ") + message;
    switch (t.status) {
    case 200: {
        const QByteArray media = mediaType(t.contentType);
        // A server that does not take the credentials answers with its sign-in form.
        if (json && media == "text/html")
            return QStringLiteral("服务器返回的是登录页面，没有登录成功(用户名或密码不对，或服务器不接受这种登录方式)");
        if (json && !media.contains("json"))
            return QStringLiteral("应答不是JSON数据(Content-Type: %1)")
                .arg(t.contentType.isEmpty() ? QStringLiteral("无") : QString::fromLatin1(t.contentType));
        return {};
    }
    case 401:
        return hasUser() ? QStringLiteral("用户名或密码被拒绝(HTTP 401)") : QStringLiteral("服务器要求登录(HTTP 401)");
    case 403:
        return message.isEmpty() ? QStringLiteral("没有访问权限，或服务器没有开启Domino数据服务(HTTP 403)")
                                 : QStringLiteral("没有访问权限(HTTP 403)") + suffix;
    case 404: return QStringLiteral("找不到(HTTP 404)") + suffix;
    default: break;
    }
    if (t.status >= 300 && t.status < 400)
        return QStringLiteral("服务器把请求转到了另一个地址%1，为保护登录信息没有跟随(HTTP %2)")
            .arg(t.redirect_.isEmpty() ? QString() : u'(' + t.redirect_ + u')')
            .arg(t.status);
    return QStringLiteral("服务器出错(HTTP %1)").arg(t.status) + suffix;
}

QString Http::fileProblem(const Transfer& t) const
{
    if (t.status == 200 && t.failure.isEmpty()) {
        const QString head = notTheFile(t.request.fileName, t.contentType, t.header("Content-Encoding"));
        if (!head.isEmpty())
            return head;
    }
    if (t.status == 200 && !t.stopped && t.announced >= 0 && !t.compressed && t.received != t.announced)
        return QStringLiteral("收到的长度与服务器声明的不符(声明%1字节，收到%2字节)").arg(t.announced).arg(t.received);
    const QString problem = answerProblem(t, false);
    if (!problem.isEmpty())
        return problem;
    // Qt takes a chunk size it cannot read for the last chunk: a body whose
    // framing broke at once arrives as nothing. An empty file is sent with
    // its length (0); nothing, and no length, is no file.
    if (t.announced < 0 && t.received == 0)
        return QStringLiteral("服务器没有发送文件的内容(没有声明长度，也没有收到数据)");
    return {};
}

QByteArray Http::expectOk(const Transfer& t, bool json) const
{
    const QString problem = answerProblem(t, json);
    if (!problem.isEmpty())
        throw platform::Error(failureText(t.request.what, problem));
    return t.body;
}

Json Http::expectJson(const Transfer& t) const
{
    const QByteArray body = expectOk(t, true);
    try {
        return parseJson(body, limits_.maxJsonDepth);
    } catch (const platform::Error& e) {
        throw platform::Error(failureText(t.request.what, e.text()));
    }
}

Json Http::getJson(const QByteArray& path, const QString& what)
{
    const TransferPtr t = start({path, what});
    wait(t);
    return expectJson(*t);
}

}  // namespace engine::das
