#include "engine/config.h"
#include "domino/installation.h"
#include "domino/notesini.h"
#include "platform/host.h"
#include "platform/userfolders.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>
#include <mutex>

namespace engine {
namespace {
std::mutex g_mutex;
std::optional<EngineConfig> g_config;
}  // namespace

EngineConfig readNotesIni(const QString& file)
{
    EngineConfig c;
    const QHash<QString, QString> values = domino::readNotesIni(file);
    if (QString dir = values.value(QStringLiteral("directory")); !dir.isEmpty()) {
        dir.replace(u'\\', u'/');
        c.dataDirectory = QDir::cleanPath(QFileInfo(file).absoluteDir().absoluteFilePath(dir));
    }
    c.serverName = values.value(QStringLiteral("servername"));
    bool ok = false;
    const double seconds = values.value(QStringLiteral("quilletdastimeout")).toDouble(&ok);
    if (ok && seconds > 0 && seconds <= 24 * 3600)
        c.dasTimeoutMs = int(seconds * 1000);
    const int mb = values.value(QStringLiteral("quilletdasmaxanswermb")).toInt(&ok);
    if (ok && mb >= 1 && mb <= 4096)
        c.dasMaxAnswerBytes = qint64(mb) << 20;
    return c;
}

QString modulePath()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&modulePath), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QFile::decodeName(info.dli_fname)).absoluteFilePath();
}

QString moduleDirectory() { return QFileInfo(modulePath()).absolutePath(); }

EngineConfig configuration()
{
    {
        std::lock_guard lock(g_mutex);
        if (g_config)
            return *g_config;
    }
    // The build tree's component has its notes.ini beside it; an installed
    // one is shared by every user, who each keep their own.
    QString file = moduleDirectory() + QStringLiteral("/notes.ini");
    if (!QFileInfo::exists(file))
        file = platform::userConfigFolder() + QStringLiteral("/notes.ini");
    EngineConfig config = readNotesIni(file);
    // A data directory given for one run (quillet-cli --data-dir).
    if (const QString dir = qEnvironmentVariable(domino::kDataDirVariable); !dir.isEmpty())
        config.dataDirectory = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    return config;
}

void setConfiguration(std::optional<EngineConfig> config)
{
    std::lock_guard lock(g_mutex);
    g_config = std::move(config);
}

QString abbreviatedName(const QString& name)
{
    QStringList parts = name.trimmed().split(u'/');
    for (QString& p : parts) {
        const qsizetype eq = p.indexOf(u'=');
        if (eq > 0 && eq <= 2)  // CN=, OU=, O=, C=
            p = p.mid(eq + 1);
        p = p.trimmed();
    }
    return parts.join(u'/');
}

QString commonName(const QString& name) { return abbreviatedName(name).section(u'/', 0, 0); }

bool isLocalServer(const EngineConfig& config, const QString& name)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return false;
    auto same = [&](const QString& other) { return !other.isEmpty() && n.compare(other, Qt::CaseInsensitive) == 0; };
    if (same(QStringLiteral("localhost")) || same(QStringLiteral("127.0.0.1")))
        return true;
    if (!config.serverName.isEmpty()
        && (same(config.serverName) || same(abbreviatedName(config.serverName)) || same(commonName(config.serverName))
            || abbreviatedName(n).compare(abbreviatedName(config.serverName), Qt::CaseInsensitive) == 0))
        return true;
    const QString host = platform::hostName();
    if (same(host) || same(host.section(u'.', 0, 0)))
        return true;
    const std::optional<QString> official = platform::resolveOfficialName(host);
    return official && same(*official);
}

}  // namespace engine
