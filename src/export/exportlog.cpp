#include "export/exportlog.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/error.h"
#include <QDir>
#include <QFile>
#include <QLocale>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exporting {

namespace {

QString homeStateFolder()
{
    // Relative values are to be ignored, as the base directory rules say.
    const QString xdg = qEnvironmentVariable("XDG_STATE_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return QDir::homePath() + QStringLiteral("/.local/state");
}

struct FolderSetting {
    QString folder;
    int generation = 0;
};

QString withSlash(QString folder)
{
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

FolderSetting& folderSetting()
{
    static FolderSetting s{withSlash(defaultLogFolder()), 0};
    return s;
}

[[noreturn]] void throwFileError(int error, const QByteArray& file)
{
    QString cause;
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
        cause = QStringLiteral("File access denied");
        break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        cause = QStringLiteral("Disk full");
        break;
    default:
        cause = QStringLiteral("I/O error %1").arg(error);
    }
    throw platform::Error(cause + QStringLiteral(": ") + QFile::decodeName(file));
}

[[noreturn]] void throwLink(const QByteArray& path)
{
    throw platform::Error(QStringLiteral("File access denied: ") + QFile::decodeName(path) + linkRefusalText());
}

// The folder and every missing parent, private to the user.
void makeFolders(const QByteArray& folder)
{
    for (qsizetype at = 1; at <= folder.size(); ++at) {
        if (at < folder.size() && folder.at(at) != '/')
            continue;
        const QByteArray part = folder.left(at);
        if (part.endsWith('/'))
            continue;
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return;  // the open below reports why
    }
}

// The log file, opened for appending: neither the folder nor the file through
// a link, a new file readable by its owner only. A FIFO in its place fails at
// once instead of waiting for a reader.
FileDescriptor openLog(const QByteArray& file)
{
    const qsizetype slash = file.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? file.left(slash) : QByteArray(slash == 0 ? "/" : ".");
    const QByteArray name = file.mid(slash + 1);
    FileDescriptor dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid() && errno == ENOENT) {
        makeFolders(folder);
        dir = FileDescriptor(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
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
        fd = ::openat(dir.get(), name.constData(),
                      O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        struct stat st;
        if (error == ELOOP && ::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode))
            throwLink(file);
        throwFileError(error, file);
    }
    FileDescriptor out(fd);
    // A file of ours left readable to others by an earlier build becomes private.
    if (struct stat st; ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                        (st.st_mode & 077) != 0)
        (void)::fchmod(fd, st.st_mode & 0700);
    return out;
}

// One write of the whole line (more only when the system takes part of it).
// On failure the part written is taken back, since a line cut short would run
// into the next one, and the file is closed.
void appendTo(FileDescriptor& fd, const QByteArray& file, const char* bytes, qsizetype size)
{
    const char* p = bytes;
    qsizetype left = size;
    while (left > 0) {
        const ssize_t n = ::write(fd.get(), p, size_t(left));
        if (n > 0) {
            p += n;
            left -= n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        const int error = n < 0 ? errno : ENOSPC;  // a file that takes nothing more is full
        if (const qsizetype written = size - left; written > 0) {
            const off_t end = ::lseek(fd.get(), 0, SEEK_END);
            if (end >= written)
                (void)::ftruncate(fd.get(), end - written);
        }
        fd.reset();
        throwFileError(error, file);
    }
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

QString shortDate(const QDate& date)
{
    return QLocale::system().toString(date, QLocale::ShortFormat);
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

void appendEscape(char*& p, char16_t c)
{
    static const char hex[] = "0123456789ABCDEF";
    *p++ = '\\';
    switch (c) {
    case u'\r': *p++ = 'r'; return;
    case u'\n': *p++ = 'n'; return;
    case u'\t': *p++ = 't'; return;
    default: break;
    }
    if (c < 0x100) {
        *p++ = 'x';
    } else {
        *p++ = 'u';
        *p++ = hex[(c >> 12) & 0xF];
        *p++ = hex[(c >> 8) & 0xF];
    }
    *p++ = hex[(c >> 4) & 0xF];
    *p++ = hex[c & 0xF];
}

// What a text viewer would take for the end of a line, or not show at all.
bool needsEscape(char16_t c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

// Code page 936 for the log, one character at a time from a table that the
// platform's own conversion fills on first use of each character: the same
// bytes as platform::toCp936 (the code page has no shift states), without a
// converter call per line. 0: not yet known; 0xFF00 | b: the single byte b;
// else the two bytes.
quint16* cp936Table()
{
    static std::vector<quint16> table(0x10000, 0);
    return table.data();
}

// Writes text at p, which has room for kMaxBytesPerChar bytes a character,
// and returns the end. Control characters are escaped; surrogate pairs go to
// the platform's conversion pair by pair.
constexpr qsizetype kMaxBytesPerChar = 6;  // "\u2028"
char* encodeCp936(char* p, QStringView text)
{
    quint16* const table = cp936Table();
    const char16_t* u = text.utf16();
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        char16_t c = u[i];
        // Runs of printable ASCII, the most of a path or a value.
        while (c < 0x7F && c >= 0x20) {
            *p++ = char(c);
            if (++i == n)
                return p;
            c = u[i];
        }
        if (needsEscape(c)) {
            appendEscape(p, c);
            continue;
        }
        if (QChar::isSurrogate(c)) {
            const qsizetype len = QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(u[i + 1]) ? 2 : 1;
            const QByteArray b = platform::toCp936(text.mid(i, len).toString());
            // A pair takes at most twice the room of one character.
            const qsizetype size = std::min<qsizetype>(b.size(), len * kMaxBytesPerChar);
            std::memcpy(p, b.constData(), size_t(size));
            p += size;
            i += len - 1;
            continue;
        }
        quint16& code = table[c];
        if (code == 0) {
            const QByteArray b = platform::toCp936(QString(QChar(c)));
            code = b.size() == 2 ? quint16((quint8(b[0]) << 8) | quint8(b[1]))
                                 : quint16(0xFF00 | (b.isEmpty() ? quint8('?') : quint8(b[0])));
        }
        if ((code & 0xFF00) == 0xFF00) {
            *p++ = char(code & 0xFF);
        } else {
            *p++ = char(code >> 8);
            *p++ = char(code & 0xFF);
        }
    }
    return p;
}

// The bytes of a string literal of the program, kept by its address (a
// literal's text never changes): the lines the export repeats for every item
// are mostly literal.
char* encodeLiteral(char* p, QStringView text)
{
    struct Known {
        const char16_t* text = nullptr;
        qsizetype size = 0;
        QByteArray bytes;
    };
    thread_local std::array<Known, 128> known;
    const quint64 where = quint64(quintptr(text.utf16())) * 0x9E3779B97F4A7C15ull;
    Known& k = known[size_t(where >> 57)];
    if (k.text != text.utf16() || k.size != text.size()) {
        QByteArray bytes(text.size() * kMaxBytesPerChar, Qt::Uninitialized);
        bytes.truncate(encodeCp936(bytes.data(), text) - bytes.constData());
        k = {text.utf16(), text.size(), std::move(bytes)};
    }
    std::memcpy(p, k.bytes.constData(), size_t(k.bytes.size()));
    return p + k.bytes.size();
}

// The decimal digits of a whole number (the same in code page 936 as in ASCII).
char* encodeNumber(char* p, qint64 value)
{
    quint64 v = value < 0 ? 0 - quint64(value) : quint64(value);
    if (value < 0)
        *p++ = '-';
    char digits[20];
    int n = 0;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

} // namespace

QString defaultLogFolder() { return homeStateFolder() + QStringLiteral("/quillet"); }

QString logFolder() { return folderSetting().folder; }

void setLogFolder(const QString& folder)
{
    FolderSetting& s = folderSetting();
    s.folder = withSlash(folder.isEmpty() ? defaultLogFolder() : folder);
    ++s.generation;
}

void WriteLog(const QString& path, const QString& line)
{
    const QByteArray file = QFile::encodeName(logFolder() + fileNamePart(path));
    std::vector<char> bytes(size_t(line.size() * kMaxBytesPerChar + kLineEnd.size()));
    char* end = encodeCp936(bytes.data(), line);
    std::memcpy(end, kLineEnd.constData(), size_t(kLineEnd.size()));
    end += kLineEnd.size();
    FileDescriptor fd = openLog(file);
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

ExportLog::ExportLog(QString appDir) : appDir_(std::move(appDir)) {}

void ExportLog::refresh(const QDateTime& when)
{
    const QDate day = when.date();
    const QTime time = when.time();
    if (day != day_ || folderGeneration_ != folderSetting().generation) {
        day_ = day;
        folderGeneration_ = folderSetting().generation;
        dateText_ = shortDate(day);
        // The path a caller hands to WriteLog; only its file-name part is used.
        const QString path = appDir_ + QStringLiteral("log/") + logFileName(day);
        file_ = QFile::encodeName(logFolder() + fileNamePart(path));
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
    if (platform::clockReplaced()) {
        refresh(platform::now());
        utcSecond_ = -1;
    } else if (const qint64 s = QDateTime::currentMSecsSinceEpoch() / 1000; s != utcSecond_ || folderGeneration_ != folderSetting().generation) {
        refresh(platform::now());
        utcSecond_ = s;
    }
    // Room for the longest bytes the parts can give, then the stamp and CR LF.
    qsizetype room = std::max(kEndRoom, stamp_.size() + kLineEnd.size());
    for (const LogPart& part : parts)
        room += part.kind() == LogPart::Kind::Number ? 20 : part.text().size() * kMaxBytesPerChar;
    if (qsizetype(line_.size()) < room)
        line_.resize(size_t(room));
    char* p = line_.data();
    for (const LogPart& part : parts) {
        switch (part.kind()) {
        case LogPart::Kind::Text: p = encodeCp936(p, part.text()); break;
        case LogPart::Kind::Literal: p = encodeLiteral(p, part.text()); break;
        case LogPart::Kind::Number: p = encodeNumber(p, part.number()); break;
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
        if (!fd_.valid() || openFile_ != file_) {
            fd_.reset();
            openFile_ = file_;
            fd_ = openLog(file_);
        }
        appendTo(fd_, file_, line_.data(), p - line_.data());
    } catch (...) {
        ++failures_;
        throw;
    }
}

QString ExportLog::filePath() const { return QFile::decodeName(file_); }

} // namespace exporting
