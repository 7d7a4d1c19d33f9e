#include "export/claims.h"
#include "platform/error.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exporting {

using platform::FileDescriptor;

namespace {

constexpr const char* kFolderClaim = ".quillet-export";
// Folders tried after the preferred one: "名称附件(2)" to "(100)".
constexpr int kMaxFolders = 100;
// A claim file's text is one owner's name; more is not a claim we wrote.
constexpr qint64 kMaxOwnerBytes = 64 * 1024;

QByteArray local(const QString& path) { return QFile::encodeName(path); }

int openRetrying(const char* path, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool lockNow(int fd)
{
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

QString cannotCreate(const QString& path, int error)
{
    return QStringLiteral("无法创建文件 %1：%2").arg(path, qt_error_string(error));
}

// A new, empty, locked file that has no name yet in the folder of `path`,
// then linked to `path` without replacing what may be there. Returns the
// descriptor (invalid with errno set when the link failed).
FileDescriptor linkedClaim(const QString& path)
{
    const QByteArray name = local(path);
    const QByteArray folder = local(QFileInfo(path).path());
    // Without a name at all until linked: nothing is left if we die first.
    FileDescriptor fd(openRetrying(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd.valid()) {
        lockNow(fd.get());
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd.get());
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return fd;
        if (errno == EEXIST)
            return FileDescriptor();
    }
    // File systems without unnamed files: a hidden name of our own for the
    // moment it takes to link it.
    QByteArray temp = folder + "/." + local(QFileInfo(path).fileName()) + ".claim-XXXXXX";
    fd = FileDescriptor(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.valid())
        throw platform::Error(cannotCreate(path, errno));
    lockNow(fd.get());
    const int linked = ::link(temp.constData(), name.constData());
    const int error = errno;
    ::unlink(temp.constData());
    if (linked != 0) {
        if (error != EEXIST)
            throw platform::Error(cannotCreate(path, error));
        errno = EEXIST;
        return FileDescriptor();
    }
    return fd;
}

}  // namespace

WorkbookClaim::Result WorkbookClaim::claim(const QString& path)
{
    release();
    const QString folder = QFileInfo(path).path();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw platform::Error(cannotCreate(path, errno ? errno : ENOENT));
    FileDescriptor fd = linkedClaim(path);
    Result result = Result::Claimed;
    if (!fd.valid()) {
        // The name is taken. Empty and unlocked, it is a claim whose export
        // ended without saving (killed, crashed): ours now. Locked, it is
        // another export's, running now.
        const QByteArray name = local(path);
        struct stat st;
        if (::lstat(name.constData(), &st) != 0)
            throw platform::Error(cannotCreate(path, errno));
        if (S_ISLNK(st.st_mode))
            return Result::Link;
        if (!S_ISREG(st.st_mode) || st.st_size != 0)
            return Result::Exists;
        fd = FileDescriptor(openRetrying(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat held;
        if (!fd.valid() || ::fstat(fd.get(), &held) != 0 || held.st_ino != st.st_ino || held.st_dev != st.st_dev)
            return Result::Exists;
        if (!lockNow(fd.get()))
            return Result::InUse;
        // Still the same empty file, now that it is locked.
        if (::lstat(name.constData(), &st) != 0 || st.st_ino != held.st_ino || st.st_dev != held.st_dev
            || st.st_size != 0)
            return Result::InUse;
        result = Result::TookOver;
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        throw platform::Error(cannotCreate(path, errno));
    path_ = path;
    fd_ = std::move(fd);
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    return result;
}

bool WorkbookClaim::ours(bool mustBeEmpty) const
{
    struct stat st;
    return !path_.isEmpty() && ::lstat(local(path_).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == dev_
           && st.st_ino == ino_ && (!mustBeEmpty || st.st_size == 0);
}

void WorkbookClaim::checkStillOurs() const
{
    if (path_.isEmpty() || ours(false))
        return;
    if (isSymLink(path_))
        throw platform::Error(path_ + linkRefusalText());
    throw platform::Error(QStringLiteral("保存工作簿 %1 失败：导出开始后这个文件被换掉了").arg(path_));
}

void WorkbookClaim::keep()
{
    path_.clear();
    fd_.reset();
}

void WorkbookClaim::release()
{
    if (ours(true))
        ::unlink(local(path_).constData());
    path_.clear();
    fd_.reset();
}

QString exportOwner(const QString& database, const QString& viewName)
{
    return QStringLiteral("数据库 %1 视图 %2").arg(database, viewName);
}

const char* FolderClaim::fileName() { return kFolderClaim; }

FolderClaim::Try FolderClaim::tryFolder(const QString& folder, const QString& owner)
{
    const QByteArray dir = local(folder);
    const bool made = ::mkdir(dir.constData(), 0777) == 0;
    if (!made) {
        const int error = errno;
        struct stat st;
        if (error != EEXIST)
            throw platform::Error(QStringLiteral("无法创建文件夹 %1：%2").arg(folder, qt_error_string(error)));
        if (::lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return Try::Busy;  // a file or a link has the name
    }
    const QByteArray claimPath = dir + '/' + kFolderClaim;
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    bool created = true;
    FileDescriptor fd(openRetrying(claimPath.constData(), flags | O_CREAT | O_EXCL, 0666));
    if (!fd.valid() && errno == EEXIST) {
        created = false;
        fd = FileDescriptor(openRetrying(claimPath.constData(), flags));
    }
    auto giveUp = [&] {
        if (created && fd.valid())
            ::unlink(claimPath.constData());
        fd.reset();
        if (made)
            ::rmdir(dir.constData());
        return Try::Busy;
    };
    if (!fd.valid() || !lockNow(fd.get()))
        return giveUp();  // unreadable, a link, or an export writing there now
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxOwnerBytes)
        return giveUp();
    QByteArray text(qsizetype(st.st_size), '\0');
    if (st.st_size > 0 && ::pread(fd.get(), text.data(), size_t(st.st_size), 0) != st.st_size)
        return giveUp();
    const QByteArray mine = owner.toUtf8() + '\n';
    Try result = Try::Owned;
    if (text.isEmpty()) {
        // A folder without an owner: taken only while it holds nothing, so
        // that no file put there before (by hand, by an older build) is replaced.
        const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                                           | QDir::System);
        if (!made && (entries.size() > 1 || (entries.size() == 1 && entries.first() != QLatin1String(kFolderClaim))))
            return giveUp();
        if (::pwrite(fd.get(), mine.constData(), size_t(mine.size()), 0) != mine.size())
            throw platform::Error(cannotCreate(QFile::decodeName(claimPath), errno));
        result = Try::Taken;
    } else if (text != mine) {
        return giveUp();  // another database's or view's
    }
    folder_ = folder;
    fd_ = std::move(fd);
    made_ = made;
    return result;
}

QString FolderClaim::claim(const QString& preferred, const QString& owner)
{
    release();
    for (int n = 1; n <= kMaxFolders; ++n) {
        const QString folder = n == 1 ? preferred : preferred + QStringLiteral("(%1)").arg(n);
        if (tryFolder(folder, owner) != Try::Busy)
            return folder;
    }
    throw platform::Error(QStringLiteral("附件文件夹%1以及它的(2)到(%2)都已属于别的导出，请换一个位置保存工作簿")
                              .arg(preferred)
                              .arg(kMaxFolders));
}

void FolderClaim::release()
{
    if (folder_.isEmpty())
        return;
    if (made_) {
        // Made for this export and given nothing: it goes again.
        const QStringList entries = QDir(folder_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                                            | QDir::System);
        if (entries == QStringList{QString::fromLatin1(kFolderClaim)}) {
            ::unlink(local(folder_ + u'/' + QLatin1String(kFolderClaim)).constData());
            ::rmdir(local(folder_).constData());
        }
    }
    fd_.reset();
    folder_.clear();
    made_ = false;
}

}  // namespace exporting
