#include "engine/sources.h"
#include "domino/serverkinds.h"
#include "engine/das/dassource.h"
#include "engine/dbcache.h"
#include "engine/localsource.h"
#include "engine/objects.h"
#include "platform/error.h"
#include <QFileInfo>

namespace engine {

namespace {

// Database files of this machine by their paths: absolute, or relative to the
// data directory. The sign-in is the local one.
class FileSource final : public DatabaseSource {
public:
    explicit FileSource(const EngineConfig& config) : local_(config) {}
    QString signIn(const QString& userName, const QString& password) override
    {
        return local_.signIn(userName, password);
    }
    domino::DatabasePtr open(const QString& path) override
    {
        return std::make_shared<DatabaseObject>(openDatabaseFile(local_.localFile(path)));
    }
    bool holdsDatabase(const QString& path) override { return QFileInfo::exists(local_.localFile(path)); }
    // No server name names no server to list.
    domino::DbDirectory databases() override
    {
        local_.checkServer(QString());
        return {};
    }

private:
    LocalSource local_;
};

// This machine's Domino server under one of its names; any other name is a
// server out of reach, which the sign-in does not ask (it is the local one)
// but every later use tells.
class LocalServerSource final : public DatabaseSource {
public:
    LocalServerSource(const QString& server, const EngineConfig& config) : server_(server), local_(config) {}
    QString signIn(const QString& userName, const QString& password) override
    {
        return local_.signIn(userName, password);
    }
    domino::DatabasePtr open(const QString& path) override
    {
        return std::make_shared<DatabaseObject>(openDatabaseFile(local_.serverFile(server_, path)));
    }
    bool holdsDatabase(const QString& path) override { return QFileInfo::exists(local_.serverFile(server_, path)); }
    domino::DbDirectory databases() override
    {
        local_.checkServer(server_);
        return local_.databases();
    }

private:
    QString server_;
    LocalSource local_;
};

struct SourceEntry {
    domino::ServerKindId kind;
    std::unique_ptr<DatabaseSource> (*open)(const QString& server, const EngineConfig& config,
                                            das::WaitControlPtr waits);
};

const SourceEntry kSources[] = {
    {domino::ServerKindId::File,
     [](const QString&, const EngineConfig& config, das::WaitControlPtr) -> std::unique_ptr<DatabaseSource> {
         return std::make_unique<FileSource>(config);
     }},
    {domino::ServerKindId::RemoteServer, das::openServer},
    {domino::ServerKindId::LocalServer,
     [](const QString& server, const EngineConfig& config, das::WaitControlPtr) -> std::unique_ptr<DatabaseSource> {
         return std::make_unique<LocalServerSource>(server, config);
     }},
};

}  // namespace

std::unique_ptr<DatabaseSource> openSource(const QString& server, const EngineConfig& config, das::WaitControlPtr waits)
{
    const domino::ServerKind& kind = domino::serverKindOf(server);
    for (const SourceEntry& entry : kSources)
        if (entry.kind == kind.id)
            return entry.open(server, config, std::move(waits));
    throw platform::Error(
        QStringLiteral("无法连接服务器%1: 本引擎不能访问%2").arg(server.trimmed(), QLatin1String(kind.name)));
}

}  // namespace engine
