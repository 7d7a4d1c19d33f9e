// A DXL file read in one streaming expat pass (reader.h holds the steps):
// the file is opened as a regular file only, its first block tells DXL from
// what is none, and the parser never holds an unfinished token past its limit.
#include "engine/dxl/dxlreader.h"
#include "engine/dxl/reader.h"
#include "engine/sourcefile.h"
#include "platform/error.h"
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

using dxl::Reader;

namespace {

struct Source {
    int fd = -1;
    ~Source()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

void checkStart(const char* data, size_t n, const QString& path)
{
    size_t i = 0;
    if (n >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0)
        i = 3;
    else if (n >= 2 && ((data[0] == '\xFF' && data[1] == '\xFE') || (data[0] == '\xFE' && data[1] == '\xFF')))
        return;  // UTF-16: expat decides
    while (i < n && std::isspace(static_cast<unsigned char>(data[i])))
        ++i;
    if (n == 0 || i == n)
        throw platform::Error(QStringLiteral("数据库文件为空，不是DXL数据库: %1").arg(path));
    if (n >= 2 && data[0] == '\x1A' && data[1] == '\0')
        throw platform::Error(
            QStringLiteral("%1 是二进制格式的NSF数据库，本引擎只能读取DXL(XML)格式导出的数据库").arg(path));
    if (data[i] != '<')
        throw platform::Error(QStringLiteral("文件不是DXL数据库(不是XML文件): %1").arg(path));
}

// One pass over the blocks that read gives. The first block is checked for
// what is no DXL at all; after each block, the part the parser still holds
// unparsed (an unfinished token) must stay below kMaxTokenBytes.
void parseBlocks(Reader& reader, const ReadBlock& read, const QString& path, int chunk)
{
    XML_Parser p = reader.parser();
    qint64 fed = 0;
    bool first = true;
    for (;;) {
        void* buf = XML_GetBuffer(p, chunk);
        if (!buf)
            throw platform::Error(QStringLiteral("内存不足，无法读取: %1").arg(path));
        const qint64 n = read(static_cast<char*>(buf), chunk);
        if (first) {
            checkStart(static_cast<const char*>(buf), size_t(n), path);
            first = false;
        }
        if (XML_ParseBuffer(p, int(n), n == 0) != XML_STATUS_OK)
            reader.failParse();
        if (n == 0)
            break;
        fed += n;
        const XML_Index parsed = XML_GetCurrentByteIndex(p);
        if (parsed >= 0 && fed - qint64(parsed) > kMaxTokenBytes)
            reader.fail(QStringLiteral("DXL文件中的标记过长(超过%1字节，其中的属性值不能超过%2字节): %3")
                            .arg(kMaxTokenBytes)
                            .arg(kMaxAttributeBytes)
                            .arg(path));
    }
    reader.finish();
}

}  // namespace

std::shared_ptr<Database> readDxlFile(const QString& path)
{
    Source src;
    QString error;
    src.fd = openRegularFile(path, &error);
    if (src.fd < 0)
        throw platform::Error(error);
    struct stat st {};
    if (::fstat(src.fd, &st) != 0)
        throw platform::Error(QStringLiteral("无法读取数据库文件(%1): %2").arg(platform::errnoText(errno), path));
    auto db = std::make_shared<Database>();
    db->filePath = QFileInfo(path).absoluteFilePath();
    db->fileSize = qint64(st.st_size);
    db->fileModifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    // Address space only: pages not written stay out of memory, and the arena
    // is not copied while it grows.
    db->arena.reserve(size_t(std::min<qint64>(db->fileSize / 3, qint64(1) << 32)));
    Reader reader(path, db);
    parseBlocks(
        reader,
        [&](char* buf, qint64 capacity) {
            ssize_t n;
            do
                n = ::read(src.fd, buf, size_t(capacity));
            while (n < 0 && errno == EINTR);
            if (n < 0)
                throw platform::Error(
                    QStringLiteral("读取数据库文件出错(%1): %2").arg(platform::errnoText(errno), path));
            return qint64(n);
        },
        path, 4 << 20);
    return db;
}

std::shared_ptr<Database> readDxlStream(const ReadBlock& read, const QString& path)
{
    auto db = std::make_shared<Database>();
    db->filePath = path;
    Reader reader(path, db);
    parseBlocks(reader, read, path, 4 << 20);
    return db;
}

std::shared_ptr<Database> readDxlBytes(const char* data, size_t size, const QString& path)
{
    auto db = std::make_shared<Database>();
    db->filePath = path;
    Reader reader(path, db);
    size_t off = 0;
    parseBlocks(
        reader,
        [&](char* buf, qint64 capacity) {
            const size_t n = std::min(size_t(capacity), size - off);
            std::memcpy(buf, data + off, n);
            off += n;
            return qint64(n);
        },
        path, 1 << 16);
    return db;
}

}  // namespace engine
