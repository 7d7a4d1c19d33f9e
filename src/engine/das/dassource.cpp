#include "engine/das/dassource.h"
#include "engine/das/dasobjects.h"
#include "platform/error.h"

namespace engine::das {

namespace {

class DasSource : public DatabaseSource {
public:
    DasSource(const QString& url, const EngineConfig& config, WaitControlPtr control)
        : server_(std::make_shared<ServerState>())
    {
        server_->http = std::make_shared<Http>(url, limitsOf(config), std::move(control));
        anonymous_ = !server_->http->hasUser();
    }

    QString signIn(const QString& userName, const QString& password) override
    {
        Http& http = *server_->http;
        // Without a name, the credentials typed into the address (if any) stay.
        if (!userName.isEmpty() || anonymous_)
            http.setCredentials(userName, password);
        const TransferPtr t = http.start({"/api/data", QStringLiteral("数据库列表")});
        http.wait(t);
        const QString problem = http.answerProblem(*t, true);
        if (!problem.isEmpty())
            throw platform::Error(QStringLiteral("登录服务器%1失败: %2").arg(http.label(), problem));
        server_->listDatabases(*t);
        return userName;
    }

    domino::DatabasePtr open(const QString& path) override
    {
        auto db = std::make_shared<DbState>(server_, path);
        if (db->path().isEmpty())
            throw platform::Error(QStringLiteral("没有给出服务器%1上的数据库路径").arg(server_->http->label()));
        db->views();  // a database that is not there, or closed to the service, says so now
        return std::make_shared<DasDatabase>(std::move(db));
    }

    domino::DbDirectory databases() override { return server_->listDatabases(); }

private:
    std::shared_ptr<ServerState> server_;
    bool anonymous_ = true;
};

}  // namespace

Limits limitsOf(const EngineConfig& config)
{
    Limits l;
    l.silenceMs = config.dasTimeoutMs;
    l.maxAnswerBytes = config.dasMaxAnswerBytes;
    return l;
}

std::unique_ptr<DatabaseSource> openServer(const QString& url, const EngineConfig& config, WaitControlPtr control)
{
    return std::make_unique<DasSource>(url, config, std::move(control));
}

}  // namespace engine::das
