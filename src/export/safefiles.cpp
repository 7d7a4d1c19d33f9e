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

WorkbookReservation::Result WorkbookReservation::reserve(const QString& path)
{
    release();
    const QByteArray name = local(path);
    const auto create = [&] {
        int fd;
        do
            fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        while (fd < 0 && errno == EINTR);
        return platform::FileDescriptor(fd);
    };
    platform::FileDescriptor fd = create();
    if (!fd.valid() && errno == ENOENT && QDir().mkpath(QFileInfo(path).path()))
        fd = create();
    if (!fd.valid()) {
        const int error = errno;
        if (error == EEXIST)
            return isSymLink(path) ? Result::Link : Result::Exists;
        throw platform::Error(QStringLiteral("无法创建文件 %1：%2").arg(path, platform::errnoText(error)));
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        throw platform::Error(QStringLiteral("无法创建文件 %1：%2").arg(path, platform::errnoText(errno)));
    path_ = path;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    return Result::Reserved;
}

bool WorkbookReservation::ours(bool mustBeEmpty) const
{
    struct stat st;
    return !path_.isEmpty() && lstatOf(path_, st) && S_ISREG(st.st_mode) && st.st_dev == dev_ && st.st_ino == ino_
           && (!mustBeEmpty || st.st_size == 0);
}

void WorkbookReservation::checkStillOurs() const
{
    if (path_.isEmpty() || ours(false))
        return;
    if (isSymLink(path_))
        throw platform::Error(path_ + linkRefusalText());
    throw platform::Error(QStringLiteral("保存工作簿 %1 失败：导出开始后这个文件被换掉了").arg(path_));
}

void WorkbookReservation::release()
{
    if (ours(true))
        ::unlink(local(path_).constData());
    path_.clear();
}

}  // namespace exporting
