#include "export/exportlog.h"
#include "platform/userfolders.h"
#include "export/logtext.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/files.h"
#include <QDir>
#include <QFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exporting {

namespace {

struct FolderSetting {
    QString folder;
};
// Counts the changes of the folder, so that a log notices one without
// looking at the folder's text on every line.
int folderGeneration = 0;

QString withSlash(QString folder)
{
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

FolderSetting& folderSetting()
{
    static FolderSetting s{withSlash(defaultLogFolder())};
    return s;
}

[[noreturn]] void throwFileError(int error, const QByteArray& file)
{
    QString cause;
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: cause = QStringLiteral("File access denied"); break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: cause = QStringLiteral("Disk full"); break;
    default: cause = QStringLiteral("I/O error %1").arg(error);
    }
    throw platform::Error(cause + QStringLiteral(": ") + QFile::decodeName(file));
}

[[noreturn]] void throwLink(const QByteArray& path)
{
    throw platform::Error(QStringLiteral("File access denied: ") + QFile::decodeName(path) + linkRefusalText());
}

// The log file, opened for appending: neither the folder nor the file through
// a link, a new file readable by its owner only. A FIFO in its place fails at
// once instead of waiting for a reader.
platform::FileDescriptor openLog(const QByteArray& file)
{
    const qsizetype slash = file.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? file.left(slash) : QByteArray(slash == 0 ? "/" : ".");
    const QByteArray name = file.mid(slash + 1);
    platform::FileDescriptor dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid() && errno == ENOENT) {
        try {
            platform::makePrivateFolder(QFile::decodeName(folder));
        } catch (const platform::Error&) {
            // the open below names the cause as the log words its failures
        }
        dir = platform::FileDescriptor(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!dir.valid()) {
        const int error = errno;
        struct stat st;
        if ((error == ELOOP || error == ENOTDIR) && ::lstat(folder.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            throwLink(folder);
        throwFileError(error, file);
    }
    int fd;
    do
        fd = ::openat(dir.get(), name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                      0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        struct stat st;
        if (error == ELOOP && ::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISLNK(st.st_mode))
            throwLink(file);
        throwFileError(error, file);
    }
    platform::FileDescriptor out(fd);
    // A file of ours left readable to others by an earlier build becomes private.
    if (struct stat st;
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
        (void)::fchmod(fd, st.st_mode & 0700);
    return out;
}

// The rest of a line after its first write(2), which returned n: one write
// takes the whole line unless the system takes part of it. On failure the
// part written is taken back, since a line cut short would run into the next
// one, and the file is closed.
void appendRest(platform::FileDescriptor& fd, const QByteArray& file, const char* bytes, qsizetype size, ssize_t n)
{
    const char* p = bytes;
    qsizetype left = size;
    for (;;) {
        if (n > 0) {
            p += n;
            left -= n;
            if (left == 0)
                return;
        } else if (n < 0 && errno == EINTR) {
        } else {
            const int error = n < 0 ? errno : ENOSPC;  // a file that takes nothing more is full
            if (const qsizetype written = size - left; written > 0) {
                const off_t end = ::lseek(fd.get(), 0, SEEK_END);
                if (end >= written)
                    (void)::ftruncate(fd.get(), end - written);
            }
            fd.reset();
            throwFileError(error, file);
        }
        n = ::write(fd.get(), p, size_t(left));
    }
}

void appendTo(platform::FileDescriptor& fd, const QByteArray& file, const char* bytes, qsizetype size)
{
    if (size > 0)
        appendRest(fd, file, bytes, size, ::write(fd.get(), bytes, size_t(size)));
}

// The short date of a Chinese system ("2009/5/12"), whatever locale this
// process runs in: the log is read by tools and people that expect one form.
QString shortDate(const QDate& date)
{
    return QString::number(date.year()) + u'/' + QString::number(date.month()) + u'/' + QString::number(date.day());
}

// H:mm:ss without going through a format parser for every line.
void appendClock(QString& out, const QTime& t)
{
    out += QString::number(t.hour());
    const int parts[2] = {t.minute(), t.second()};
    for (int v : parts) {
        out += u':';
        out += QChar(u'0' + v / 10);
        out += QChar(u'0' + v % 10);
    }
}

const QByteArray kLineEnd("\r\n", 2);

}  // namespace

QString defaultLogFolder() { return platform::userStateFolder(); }

QString logFolder() { return folderSetting().folder; }

void setLogFolder(const QString& folder)
{
    FolderSetting& s = folderSetting();
    s.folder = withSlash(folder.isEmpty() ? defaultLogFolder() : folder);
    ++folderGeneration;
}

void WriteLog(const QString& path, const QString& line)
{
    const QByteArray file = QFile::encodeName(logFolder() + platform::fileNamePart(path));
    std::vector<char> bytes(size_t(line.size() * kMaxLogBytesPerChar + kLineEnd.size()));
    char* end = encodeLogText(bytes.data(), line);
    std::memcpy(end, kLineEnd.constData(), size_t(kLineEnd.size()));
    end += kLineEnd.size();
    platform::FileDescriptor fd = openLog(file);
    appendTo(fd, file, bytes.data(), end - bytes.data());
    if (const int error = fd.reset())
        throwFileError(error, file);
}

QString logFileName(const QDate& date)
{
    return QStringLiteral("log") + date.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".txt");
}

QString logTimeStamp(const QDateTime& when)
{
    QString s = shortDate(when.date());
    s += u' ';
    appendClock(s, when.time());
    return s;
}

ExportLog::ExportLog() = default;

void ExportLog::refresh(const QDateTime& when)
{
    const QDate day = when.date();
    const QTime time = when.time();
    if (day != day_ || folderGeneration_ != folderGeneration) {
        day_ = day;
        folderGeneration_ = folderGeneration;
        dateText_ = shortDate(day);
        const QByteArray file = QFile::encodeName(logFolder() + logFileName(day));
        if (file != file_) {
            file_ = file;
            reopen_ = true;
        }
        second_ = -1;
    }
    const qint64 second = day.toJulianDay() * 86400 + time.msecsSinceStartOfDay() / 1000;
    if (second != second_) {
        second_ = second;
        QString s = dateText_;
        s += u' ';
        appendClock(s, time);
        stamp_ = platform::toCp936(s);
        endSize_ = stamp_.size() + kLineEnd.size() <= kEndRoom ? stamp_.size() + kLineEnd.size() : -1;
        if (endSize_ >= 0) {
            std::memcpy(end_.data(), stamp_.constData(), size_t(stamp_.size()));
            std::memcpy(end_.data() + stamp_.size(), kLineEnd.constData(), size_t(kLineEnd.size()));
        }
    }
}

void ExportLog::write(const QString& text) { write({LogPart(text)}); }

void ExportLog::write(std::initializer_list<LogPart> parts)
{
    // The local time costs a look at the zone file on every call; within one
    // second of the system clock the stamp and the day cannot change, so the
    // clock is asked once a second (a replaced clock is asked every time).
    timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    lineMs_ = qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    if (platform::clockReplaced()) {
        refresh(platform::now());
        utcSecond_ = -1;
    } else if (ts.tv_sec != utcSecond_ || folderGeneration_ != folderGeneration) {
        refresh(platform::now());
        utcSecond_ = ts.tv_sec;
    }
    // Before each part, room for the most bytes it can give and for the
    // stamp and CR LF that end the line.
    const qsizetype tail = std::max(kEndRoom, stamp_.size() + kLineEnd.size());
    if (qsizetype(line_.size()) < tail)
        line_.resize(size_t(tail));
    char* p = line_.data();
    for (const LogPart& part : parts) {
        const qsizetype most = part.kind() == LogPart::Kind::Number
                                   ? 20
                                   : part.text().size() * kMaxLogBytesPerChar + kLogLiteralSlack;
        if (line_.data() + line_.size() - p < most + tail) {
            const qsizetype at = p - line_.data();
            line_.resize(size_t(std::max(2 * qsizetype(line_.size()), at + most + tail)));
            p = line_.data() + at;
        }
        switch (part.kind()) {
        case LogPart::Kind::Text: p = encodeLogText(p, part.text()); break;
        case LogPart::Kind::Literal: p = encodeLogLiteral(p, part.text()); break;
        case LogPart::Kind::Number: p = encodeLogNumber(p, part.number()); break;
        }
    }
    if (endSize_ >= 0) {
        std::memcpy(p, end_.data(), size_t(kEndRoom));
        p += endSize_;
    } else {
        std::memcpy(p, stamp_.constData(), size_t(stamp_.size()));
        p += stamp_.size();
        *p++ = '\r';
        *p++ = '\n';
    }
    try {
        if (!fd_.valid() || reopen_) {
            fd_.reset();
            reopen_ = false;
            fd_ = openLog(file_);
        }
        const qsizetype size = p - line_.data();
        if (const ssize_t n = ::write(fd_.get(), line_.data(), size_t(size)); n != size)
            appendRest(fd_, file_, line_.data(), size, n);
    } catch (...) {
        ++failures_;
        throw;
    }
}

QString ExportLog::filePath() const { return QFile::decodeName(file_); }

}  // namespace exporting
