#include "export/safefiles.h"
#include "platform/error.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exporting {

namespace {

QByteArray local(const QString& path) { return QFile::encodeName(path); }

bool lstatOf(const QString& path, struct stat& st) { return ::lstat(local(path).constData(), &st) == 0; }

}  // namespace

bool isSymLink(const QString& path)
{
    struct stat st;
    return lstatOf(path, st) && S_ISLNK(st.st_mode);
}

QString linkRefusalText() { return QStringLiteral("是符号链接，导出不会经由它写入文件!"); }

QString makeFolderNoFollow(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    if (::mkdir(local(p).constData(), 0777) == 0)
        return {};
    const int error = errno;
    struct stat st;
    if (error == EEXIST && lstatOf(p, st)) {
        if (S_ISLNK(st.st_mode))
            return p + linkRefusalText();
        if (S_ISDIR(st.st_mode))
            return {};
        return p + QStringLiteral("已存在且不是文件夹");
    }
    return QStringLiteral("无法创建文件夹 %1：%2").arg(p, platform::errnoText(error));
}

KnownFolder::KnownFolder(const QString& path) : path_(path)
{
    while (path_.size() > 1 && path_.endsWith(u'/'))
        path_.chop(1);
    local_ = local(path_);
}

QString KnownFolder::make()
{
    struct stat st;
    if (known_) {
        if (::lstat(local_.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == dev_ && st.st_ino == ino_)
            return {};
        known_ = false;
    }
    QString error = makeFolderNoFollow(path_);
    if (error.isEmpty() && ::lstat(local_.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
        known_ = true;
        dev_ = st.st_dev;
        ino_ = st.st_ino;
    }
    return error;
}

}  // namespace exporting
