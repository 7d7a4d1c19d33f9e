#include "platform/userfolders.h"
#include "platform/error.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>

namespace platform {

namespace {

QString baseFolder(const char* variable, const QString& belowHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + u'/' + belowHome;
}

}  // namespace

QString userConfigHome() { return baseFolder("XDG_CONFIG_HOME", QStringLiteral(".config")); }
QString userStateHome() { return baseFolder("XDG_STATE_HOME", QStringLiteral(".local/state")); }
QString userConfigFolder() { return userConfigHome() + QStringLiteral("/quillet"); }
QString userStateFolder() { return userStateHome() + QStringLiteral("/quillet"); }

void makePrivateFolder(const QString& folder)
{
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QString path;
    for (const QString& part : absolute.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
            throw Error(QStringLiteral("无法创建文件夹%1：%2").arg(path, errnoText(errno)));
    }
    if (!QFileInfo(absolute).isDir())
        throw Error(QStringLiteral("%1不是文件夹").arg(absolute));
}

}  // namespace platform
