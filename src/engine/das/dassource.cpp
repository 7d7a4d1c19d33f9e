#include "engine/das/dassource.h"
#include "platform/error.h"

namespace engine::das {

std::unique_ptr<DatabaseSource> openServer(const QString& url, const EngineConfig&)
{
    throw platform::Error(QStringLiteral("无法连接服务器%1: 尚不支持远程服务器").arg(url.trimmed()));
}

} // namespace engine::das
