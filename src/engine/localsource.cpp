#include "engine/localsource.h"
#include "engine/dbcache.h"
#include "engine/objects.h"
#include "engine/people.h"
#include "engine/readers.h"
#include "engine/session.h"
#include "domino/databasefiles.h"
#include "platform/error.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace engine {

QString LocalSource::signIn(const QString& userName, const QString& password)
{
    const QString wanted = userName.trimmed();
    if (wanted.isEmpty())
        throw platform::Error(QStringLiteral("没有给出用户名"));
    if (config_.dataDirectory.isEmpty())
        throw platform::Error(QStringLiteral("没有配置Domino数据目录(notes.ini的Directory)，无法验证用户"));
    QString file;
    for (const char* name : {"names.dxl", "names.nsf", "names.xml"}) {
        const QString f = QDir(config_.dataDirectory).filePath(QString::fromLatin1(name));
        if (QFileInfo(f).isFile()) {
            file = f;
            break;
        }
    }
    // A data directory without a names database is a user's own files, and
    // like the local databases of Notes it asks for no password.
    if (file.isEmpty())
        return wanted;
    const DatabasePtr names = openDatabaseFile(QFileInfo(file).absoluteFilePath());
    const std::optional<uint32_t> n = findPerson(*names, wanted);
    if (!n)
        throw platform::Error(QStringLiteral("名称库中没有用户\"%1\"").arg(wanted));
    const ItemRecord* pw = names->findItem(*n, QStringLiteral("HTTPPassword"));
    const QString stored = pw ? names->itemValues(*pw).value(0).toText() : QString();
    if (!verifyPassword(stored, password, wanted))
        throw platform::Error(QStringLiteral("用户\"%1\"的密码不正确").arg(wanted));
    const ItemRecord* full = names->findItem(*n, QStringLiteral("FullName"));
    return full ? names->itemValues(*full).value(0).toText() : wanted;
}

QString LocalSource::localFile(const QString& path) const
{
    QString p = path.trimmed();
    p.replace(u'\\', u'/');
    if (p.isEmpty())
        throw platform::Error(QStringLiteral("没有给出数据库文件名"));
    if (QDir::isAbsolutePath(p) || config_.dataDirectory.isEmpty())
        return QFileInfo(p).absoluteFilePath();
    return QDir::cleanPath(QDir(config_.dataDirectory).filePath(p));
}

void LocalSource::checkServer(const QString& server) const
{
    if (!isLocalServer(config_, server))
        throw platform::Error(QStringLiteral("无法连接服务器%1: 找不到该服务器，只能访问本机的Domino服务器%2")
                                  .arg(server.trimmed(), config_.serverName));
}

QString LocalSource::serverFile(const QString& server, const QString& path) const
{
    checkServer(server);
    if (config_.dataDirectory.isEmpty())
        throw platform::Error(QStringLiteral("服务器%1没有配置数据目录(notes.ini的Directory)").arg(server.trimmed()));
    return dataFile(path, server.trimmed());
}

QString LocalSource::dataFile(const QString& path, const QString& server) const
{
    QString p = path.trimmed();
    p.replace(u'\\', u'/');
    if (p.isEmpty())
        throw platform::Error(QStringLiteral("没有给出数据库文件名"));
    const QString root = QDir::cleanPath(config_.dataDirectory);
    const QString full = QDir::isAbsolutePath(p) ? QDir::cleanPath(p) : QDir::cleanPath(root + u'/' + p);
    // A server serves its data directory only.
    if (config_.dataDirectory.isEmpty() || (full != root && !full.startsWith(root + u'/')))
        throw platform::Error(QStringLiteral("数据库路径%1不在服务器%2的数据目录中").arg(path, server));
    return full;
}

domino::DatabasePtr LocalSource::open(const QString& path)
{
    return std::make_shared<DatabaseObject>(openDatabaseFile(dataFile(path, config_.serverName)));
}

domino::DbDirectory LocalSource::databases()
{
    domino::DbDirectory out;
    if (config_.dataDirectory.isEmpty())
        return out;
    const QDir root(config_.dataDirectory);
    // Links to folders are not followed, so a link back up cannot loop.
    QDirIterator it(config_.dataDirectory, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString rel = root.relativeFilePath(info.filePath());
        if (!domino::isDatabaseFileName(info.fileName()))
            continue;
        bool hidden = false;
        for (const QString& part : rel.split(u'/'))
            hidden = hidden || part.startsWith(u'.');
        if (hidden || !QFileInfo(info.canonicalFilePath()).isFile())
            continue;
        out.append({rel, peekDatabaseTitle(info.filePath())});
    }
    std::sort(out.begin(), out.end(), [](const domino::DbDirectoryEntry& a, const domino::DbDirectoryEntry& b) {
        return a.filePath.compare(b.filePath, Qt::CaseInsensitive) < 0;
    });
    return out;
}

}  // namespace engine
