#include "engine/session.h"
#include "engine/dbcache.h"
#include "engine/formula/formula.h"
#include "engine/notecontext.h"
#include "engine/objects.h"
#include "engine/sources.h"
#include "platform/error.h"
#include <QDir>
#include <QFileInfo>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace engine {
namespace {

constexpr const char* kPbkdf2Prefix = "{PBKDF2-SHA256}";
constexpr int kMaxIterations = 5000000;  // a higher count would let a names file stall the sign-in

QByteArray pbkdf2(const QString& password, const QByteArray& salt, int iterations, int length)
{
    QByteArray out(length, '\0');
    const QByteArray pw = password.toUtf8();
    if (PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), length,
                          reinterpret_cast<unsigned char*>(out.data()))
        != 1)
        throw platform::Error(QStringLiteral("密码校验失败(OpenSSL)"));
    return out;
}

}  // namespace

QString hashPassword(const QString& password, const QByteArray& salt, int iterations)
{
    return QString::fromLatin1(kPbkdf2Prefix) + QString::number(iterations) + u'$'
           + QString::fromLatin1(salt.toBase64()) + u'$'
           + QString::fromLatin1(pbkdf2(password, salt, iterations, 32).toBase64());
}

bool verifyPassword(const QString& stored, const QString& password, const QString& user)
{
    const QString s = stored.trimmed();
    if (s.isEmpty())
        throw platform::Error(QStringLiteral("用户\"%1\"没有设置Internet密码，无法登录").arg(user));
    if (!s.startsWith(QLatin1String(kPbkdf2Prefix), Qt::CaseInsensitive))
        throw platform::Error(
            QStringLiteral("用户\"%1\"的密码以不支持的格式保存，只支持{PBKDF2-SHA256}格式").arg(user));
    const QStringList parts = s.mid(int(qstrlen(kPbkdf2Prefix))).split(u'$');
    bool ok = false;
    const int iterations = parts.size() == 3 ? parts[0].toInt(&ok) : 0;
    const auto saltResult = QByteArray::fromBase64Encoding(parts.value(1).toLatin1(),
                                                           QByteArray::AbortOnBase64DecodingErrors);
    const auto hashResult = QByteArray::fromBase64Encoding(parts.value(2).toLatin1(),
                                                           QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray* salt = &saltResult.decoded;
    const QByteArray* hash = &hashResult.decoded;
    if (!ok || iterations < 1 || iterations > kMaxIterations || !saltResult || !hashResult || salt->isEmpty()
        || hash->size() < 16 || hash->size() > 64)
        throw platform::Error(QStringLiteral("用户\"%1\"保存的密码格式已损坏").arg(user));
    const QByteArray got = pbkdf2(password, *salt, iterations, int(hash->size()));
    return CRYPTO_memcmp(got.constData(), hash->constData(), size_t(got.size())) == 0;
}

Session::Session(EngineConfig config)
    : config_(config), local_(std::move(config)), waits_(std::make_shared<das::WaitControl>())
{
}

Session::~Session() = default;

void Session::StartSession(const QString&)
{
    user_.clear();
    sources_.clear();
}

void Session::StartSessionAs(const QString& userName, const QString& password)
{
    user_ = local_.signIn(userName, password);
}

void Session::StartSessionOn(const QString& server, const QString& userName, const QString& password)
{
    // Whatever went before stays as it was when the sign-in is refused.
    std::unique_ptr<DatabaseSource> source = openSource(server, config_, waits_);
    const QString user = source->signIn(userName, password);
    sources_.clear();
    sources_[server.trimmed()] = std::move(source);
    user_ = user;
}

DatabaseSource& Session::sourceFor(const QString& server)
{
    std::unique_ptr<DatabaseSource>& source = sources_[server.trimmed()];
    if (!source)
        source = openSource(server, config_, waits_);
    return *source;
}

domino::DbDirectory Session::GetDbDirectory(const QString& server) { return sourceFor(server).databases(); }

domino::DatabasePtr Session::OpenDatabase(const QString& server, const QString& path, bool createIfMissing)
{
    DatabaseSource& source = sourceFor(server);
    if (createIfMissing && !source.holdsDatabase(path))
        throw platform::Error(QStringLiteral("不能创建数据库%1: 本引擎只读").arg(path));
    // A file read on the way counts its documents for the window's progress.
    const ReadProgressScope counting(reading_);
    return source.open(path);
}

domino::NotesValueList Session::EvaluateFormula(const QString& formula, const domino::DocumentPtr& document)
{
    if (formula != lastSource_ || lastSource_.isNull()) {
        last_ = Formula::compile(formula);
        lastSource_ = formula;
    }
    const Formula f = last_;
    auto* doc = dynamic_cast<FormulaSubject*>(document.get());
    if (!doc)
        throw platform::Error(QStringLiteral("EvaluateFormula: 没有给出文档"));
    return doc->evaluate(f);
}

void Session::AllowInputWhileWaiting(bool allow) { waits_->userInput = allow; }

int Session::InterruptWaits(bool interrupt)
{
    const int cut = waits_->interrupted ? waits_->cut : 0;
    if (!waits_->interrupted || !interrupt)
        waits_->cut = 0;
    waits_->interrupted = interrupt;
    return cut;
}

std::unique_ptr<Session> newSession() { return std::make_unique<Session>(configuration()); }

}  // namespace engine
