#include "platform/files.h"
#include "platform/error.h"
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool canOpenExclusively(const QString& path)
{
    // Non-blocking: a FIFO would otherwise hold the open until a writer comes.
    const FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid())
        return false;  // what cannot be opened counts as held by someone else
    // A fresh descriptor conflicts even with a lock this process holds on
    // another one, as an exclusive open would on Windows.
    const bool free = ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
    if (free)
        ::flock(fd.get(), LOCK_UN);
    return free;
}

QString fileNamePart(const QString& path)
{
    qsizetype i = path.size();
    while (i > 0) {
        const QChar c = path.at(i - 1);
        if (c == u'/' || c == u'\\' || c == u':')
            break;
        --i;
    }
    return path.mid(i);
}

FileReplacement::FileReplacement(QString target) : target_(std::move(target)) {}

FileReplacement::~FileReplacement() { discard(); }

bool FileReplacement::fail(int code)
{
    error_ = errnoText(code);
    discard();
    return false;
}

void FileReplacement::discard()
{
    device_.reset();
    fd_.reset();
    if (!part_.isEmpty())
        ::unlink(part_.constData());
    part_.clear();
}

bool FileReplacement::open(int newFileMode, bool keepMode)
{
    discard();
    error_.clear();
    QFileInfo info(target_);
    // Followed as far as a chain of links can sensibly go; a longer one is
    // replaced as it stands, as a loop would be.
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    final_ = QFile::encodeName(info.isSymLink() ? target_ : info.filePath());
    struct stat existing {};
    const bool exists = ::stat(final_.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return fail(EISDIR);
    if (exists && ::access(final_.constData(), W_OK) != 0)
        return fail(errno);
    // A fresh name beside the target, made with the mode a new file gets.
    for (int attempt = 0;; ++attempt) {
        part_ = final_ + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd_ = FileDescriptor(::open(part_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (fd_.valid())
            break;
        const int error = errno;
        part_.clear();
        if ((error != EEXIST && error != EINTR) || attempt == 100)
            return fail(error);
    }
    const int mode = exists && keepMode ? int(existing.st_mode & 07777) : newFileMode;
    if (mode >= 0 && ::fchmod(fd_.get(), mode_t(mode)) != 0)
        return fail(errno);
    device_ = std::make_unique<QFile>();
    if (!device_->open(fd_.get(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return fail(EBADF);
    return true;
}

bool FileReplacement::commit()
{
    if (!fd_.valid())
        return fail(EBADF);
    if (!device_->flush() || device_->error() != QFileDevice::NoError) {
        error_ = device_->errorString();
        discard();
        return false;
    }
    device_.reset();
    // On disk before it takes the target's place: after a crash the target is
    // the old file or the whole new one.
    if (::fsync(fd_.get()) != 0 && errno != EINVAL)
        return fail(errno);
    if (const int error = fd_.reset())
        return fail(error);
    if (::rename(part_.constData(), final_.constData()) != 0)
        return fail(errno);
    part_.clear();
    return true;
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, int newFileMode, bool forceMode, QString* why)
{
    FileReplacement file(path);
    QString cause;
    if (!file.open(newFileMode, !forceMode))
        cause = file.errorString();
    else if (file.device().write(bytes) != bytes.size())
        cause = file.device().errorString();
    else if (!file.commit())
        cause = file.errorString();
    else
        return true;
    if (why)
        *why = cause;
    return false;
}

}  // namespace platform
