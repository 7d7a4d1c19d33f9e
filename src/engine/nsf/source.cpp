#include "engine/nsf/source.h"
#include "engine/sourcefile.h"
#include "platform/error.h"
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace engine::nsf {

void ByteSource::check(qint64 offset, qint64 len, const char* what) const
{
    if (offset < 0 || len < 0 || offset > size() || len > size() - offset)
        fail(Failure::Truncated, QString::fromUtf8(what), offset);
    readSoFar_ += len;
    if (readSoFar_ > 32 * size() + (qint64(64) << 20))
        fail(Failure::Damaged, QStringLiteral("%1(文件的结构反复引用同一数据)").arg(QString::fromUtf8(what)), offset);
}

void ByteSource::read(std::string& buffer, qint64 offset, qint64 len, const char* what) const
{
    check(offset, len, what);
    buffer.resize(size_t(len));
    if (len > 0)
        readRaw(buffer.data(), offset, len);
}

Span ByteSource::readSpan(std::string& buffer, qint64 offset, qint64 len, const char* what) const
{
    check(offset, len, what);
    if (buffer.size() < size_t(len))
        buffer.resize(size_t(len));
    if (len > 0)
        readRaw(buffer.data(), offset, len);
    return Span(buffer.data(), size_t(len), offset);
}

FileSource::FileSource(const QString& path) : path_(path)
{
    QString error;
    fd_ = openRegularFile(path, &error);
    if (fd_ < 0)
        throw platform::Error(error);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        const QString why = platform::errnoText(errno);
        ::close(fd_);
        throw platform::Error(QStringLiteral("无法读取数据库文件(%1): %2").arg(why, path));
    }
    size_ = qint64(st.st_size);
    modifiedMs_ = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

FileSource::~FileSource()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void FileSource::readRaw(char* to, qint64 offset, qint64 len) const
{
    while (len > 0) {
        const ssize_t n = ::pread(fd_, to, size_t(len), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw platform::Error(QStringLiteral("读取数据库文件出错(%1): %2").arg(platform::errnoText(errno), path_));
        if (n == 0)  // shorter than when it was opened: cut while being read
            fail(Failure::Truncated, QStringLiteral("文件内容"), offset);
        to += n;
        offset += n;
        len -= n;
    }
}

void MemorySource::readRaw(char* to, qint64 offset, qint64 len) const { std::memcpy(to, data_ + offset, size_t(len)); }

}  // namespace engine::nsf
