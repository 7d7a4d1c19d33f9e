#include "engine/extract.h"
#include "engine/extractole.h"
#include "engine/nsf/storedfile.h"
#include "platform/error.h"
#include <QFile>
#include <QSet>
#include <array>
#include <memory>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace engine {
namespace {

constexpr std::array<signed char, 256> makeTable()
{
    std::array<signed char, 256> t{};
    for (auto& v : t)
        v = -1;
    const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(a[i])] = static_cast<signed char>(i);
    t[' '] = t['\n'] = t['\r'] = t['\t'] = -2;
    t['='] = -3;
    return t;
}
constexpr auto kTable = makeTable();

// The sextet of each character already in its place of the group's 24 bits,
// one table per place; anything but a base64 digit sets the top byte. A group
// of four costs four loads and three ORs.
constexpr std::array<uint32_t, 256> makePlaceTable(int shift)
{
    std::array<uint32_t, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[size_t(c)] = kTable[size_t(c)] >= 0 ? uint32_t(kTable[size_t(c)]) << shift : 0xFF000000u;
    return t;
}
constexpr auto kPlace0 = makePlaceTable(18);
constexpr auto kPlace1 = makePlaceTable(12);
constexpr auto kPlace2 = makePlaceTable(6);
constexpr auto kPlace3 = makePlaceTable(0);

inline uint32_t groupOf(const unsigned char* u)
{
    return kPlace0[u[0]] | kPlace1[u[1]] | kPlace2[u[2]] | kPlace3[u[3]];
}

void checkCompression(const FileRecord& f)
{
    // A stored file is refused (or decoded) when its bytes are read.
    if (f.compression != FileCompression::None && f.storage == FileStorage::Base64)
        throw platform::Error(QStringLiteral("附件\"%1\"以%2方式压缩保存，无法解压").arg(f.name, f.compressionName));
}

// The bytes of one file record: base64 text of a DXL file decoded, or an
// NSF object's stored bytes.
void fileBytes(const Database& db, int fd, const FileRecord& f, const ByteSink& sink)
{
    if (f.storage == FileStorage::Base64)
        decodeBase64Range(fd, db.filePath, f.offset, f.length, sink);
    else
        nsf::readStoredFile(fd, db.filePath, f, sink);
}

// The page names an OLE object's byte-array extent lists, in order: a header
// of 32 bytes (version, page count, page size) and then one name of 10 bytes
// (8 characters and two NULs) per page. A page is named once: a list that
// names one again would have a small file write an object without bound.
struct PageList {
    QStringList names;
    uint32_t pageSize = 0;
};

PageList pageNames(const QByteArray& ext, const QString& objectName)
{
    auto le32 = [&](int at) {
        const auto* b = reinterpret_cast<const unsigned char*>(ext.constData() + at);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    };
    if (ext.size() < 32)
        throw platform::Error(QStringLiteral("嵌入对象\"%1\"的数据页目录已损坏").arg(objectName));
    const uint32_t count = le32(4);
    QStringList names;
    int pos = 32;
    while (pos < ext.size() && uint32_t(names.size()) < count) {
        while (pos < ext.size() && ext[pos] == '\0')
            ++pos;
        int end = pos;
        while (end < ext.size() && ext[end] != '\0')
            ++end;
        if (end > pos)
            names << QString::fromLatin1(ext.constData() + pos, end - pos);
        pos = end;
    }
    if (uint32_t(names.size()) != count)
        throw platform::Error(QStringLiteral("嵌入对象\"%1\"的数据页目录已损坏(应有%2页，列出%3页)")
                                  .arg(objectName)
                                  .arg(count)
                                  .arg(names.size()));
    QSet<QString> seen;
    for (const QString& n : names) {
        if (seen.contains(n))
            throw platform::Error(
                QStringLiteral("嵌入对象\"%1\"的数据页目录已损坏(数据页%2被列出了不止一次)").arg(objectName, n));
        seen.insert(n);
    }
    return {names, le32(8)};
}

QByteArray decodeSmall(const Database& db, int fd, const FileRecord& f)
{
    QByteArray out;
    fileBytes(db, fd, f, [&](const char* p, size_t n) {
        if (out.size() + qsizetype(n) > (1 << 20))
            throw platform::Error(QStringLiteral("嵌入对象\"%1\"的数据页目录过大").arg(f.name));
        out.append(p, qsizetype(n));
    });
    return out;
}

// The files whose bytes make up the record, in order, and the most bytes
// they may hold together (-1: no bound beyond their own).
struct Parts {
    std::vector<int> files;
    qint64 maxBytes = -1;
};

Parts partsOf(const Database& db, int fd, int file)
{
    const FileRecord& f = db.files[size_t(file)];
    checkCompression(f);
    if (f.host != FileHost::ByteArrayExt)
        return {{file}, -1};
    Parts out;
    std::vector<int>& parts = out.files;
    const PageList list = pageNames(decodeSmall(db, fd, f), f.name);
    if (list.pageSize > 0)
        out.maxBytes = qint64(list.pageSize) * list.names.size();
    for (const QString& page : list.names) {
        const int p = db.findFile(f.note, page, false);
        if (p < 0)
            throw platform::Error(QStringLiteral("嵌入对象\"%1\"缺少数据页%2").arg(f.name, page));
        checkCompression(db.files[size_t(p)]);
        parts.push_back(p);
    }
    return out;
}

using TempFile = std::unique_ptr<FILE, int (*)(FILE*)>;

// The compound file of an OLE object, its pages joined in a temporary file
// (unlinked already: it goes with the last close). Objects can be larger
// than memory should hold.
TempFile joinPages(const Database& db, int fd, const Parts& pages, const QString& name)
{
    const std::vector<int>& parts = pages.files;
    qint64 joined = 0;
    TempFile tmp(std::tmpfile(), &std::fclose);
    if (!tmp)
        throw platform::Error(QStringLiteral("无法创建临时文件(%1)，不能读取嵌入对象").arg(platform::errnoText(errno)));
    for (int p : parts) {
        const FileRecord& f = db.files[size_t(p)];
        fileBytes(db, fd, f, [&](const char* d, size_t n) {
            joined += qint64(n);
            if (pages.maxBytes >= 0 && joined > pages.maxBytes)
                throw platform::Error(
                    QStringLiteral("嵌入对象%1的数据页比目录声明的大(超过%2字节)").arg(name).arg(pages.maxBytes));
            if (std::fwrite(d, 1, n, tmp.get()) != n)
                throw platform::Error(
                    QStringLiteral("写入临时文件出错(%1)，不能读取嵌入对象%2").arg(platform::errnoText(errno), name));
        });
    }
    if (std::fflush(tmp.get()) != 0)
        throw platform::Error(
            QStringLiteral("写入临时文件出错(%1)，不能读取嵌入对象%2").arg(platform::errnoText(errno), name));
    return tmp;
}

// An OLE object read from the database's file; record: its byte-array extent.
std::unique_ptr<OleObject> oleObject(const Database& db, int fd, int record)
{
    const QString& name = db.files[size_t(record)].name;
    return std::make_unique<OleObject>(joinPages(db, fd, partsOf(db, fd, record), name), name);
}

bool isObject(const Database& db, int file) { return db.files[size_t(file)].host == FileHost::ByteArrayExt; }

// The bytes that ExtractTo writes for the record, handed to sink.
void eachBlock(const Database& db, int fd, int file, const ByteSink& sink)
{
    if (isObject(db, file)) {
        oleObject(db, fd, file)->write(sink);
        return;
    }
    for (int p : partsOf(db, fd, file).files)
        fileBytes(db, fd, db.files[size_t(p)], sink);
}

// The target, opened for writing without ever following a symbolic link: a
// link planted where a file of the export goes would have the file written
// wherever it points. Only a regular file is replaced; a FIFO or device in
// its place is refused (the open does not wait on a FIFO).
int openTarget(const QString& target)
{
    const QByteArray path = QFile::encodeName(target);
    int fd;
    // Most targets are new: made here, the file is a regular one and empty,
    // with nothing to check or cut. (Cutting a new file would also have the
    // file system write it out at its close, as it does for files replaced
    // by truncation.) A link in the name fails this with EEXIST.
    do
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0)
        return fd;
    if (errno != EEXIST)
        throw platform::Error(QStringLiteral("无法写入文件%1: %2").arg(target, platform::errnoText(errno)));
    do
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const QString why = platform::errnoText(errno);
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            throw platform::Error(
                QStringLiteral("无法写入文件%1: 它是一个符号链接，为安全起见不通过链接写入").arg(target));
        if (::lstat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode))  // a FIFO without reader, a socket
            throw platform::Error(QStringLiteral("无法写入文件%1: 已有同名的非普通文件").arg(target));
        throw platform::Error(QStringLiteral("无法写入文件%1: %2").arg(target, why));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw platform::Error(QStringLiteral("无法写入文件%1: 已有同名的非普通文件").arg(target));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
        const QString why = platform::errnoText(errno);
        ::close(fd);
        throw platform::Error(QStringLiteral("无法写入文件%1: %2").arg(target, why));
    }
    return fd;
}

void writeAll(int fd, const char* data, size_t n, const QString& target)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            throw platform::Error(QStringLiteral("写入文件%1出错: %2").arg(target, platform::errnoText(errno)));
        data += w;
        n -= size_t(w);
    }
}

}  // namespace

void decodeBase64Range(int fd, const QString& path, qint64 offset, qint64 length,
                       const std::function<void(const char*, size_t)>& sink)
{
    if (offset < 0 || length <= 0)
        return;
    auto corrupt = [&] { return platform::Error(QStringLiteral("附件数据已损坏(base64格式错误): %1").arg(path)); };
    // Sized to the range: most attachments are small, and a block of 1 MiB
    // for each would cost more than the decoding.
    const size_t block = size_t(std::min<qint64>(length, 1 << 20));
    const auto in = std::make_unique_for_overwrite<char[]>(block);
    const auto out = std::make_unique_for_overwrite<char[]>(block / 4 * 3 + 3);
    uint32_t quad = 0;  // the sextets of the group of four being read
    int sextets = 0;
    bool ended = false;
    qint64 at = offset;
    qint64 left = length;
    while (left > 0) {
        const ssize_t got = ::pread(fd, in.get(), size_t(std::min<qint64>(left, qint64(block))), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw platform::Error(QStringLiteral("无法读取数据库文件: %1").arg(path));
        if (got == 0)
            throw platform::Error(QStringLiteral("数据库文件不完整，附件数据缺失: %1").arg(path));
        at += got;
        left -= got;
        char* o = out.get();
        for (const char *p = in.get(), *end = p + got; p != end; ++p) {
            // Whole groups of four between line breaks: no state to keep.
            if (sextets == 0 && !ended) {
                const auto* u = reinterpret_cast<const unsigned char*>(p);
                const auto* const stop = reinterpret_cast<const unsigned char*>(end);
                while (stop - u >= 8) {
                    const uint32_t a = groupOf(u), b = groupOf(u + 4);
                    if ((a | b) & 0xFF000000u)
                        break;
                    o[0] = char(a >> 16);
                    o[1] = char(a >> 8);
                    o[2] = char(a);
                    o[3] = char(b >> 16);
                    o[4] = char(b >> 8);
                    o[5] = char(b);
                    o += 6;
                    u += 8;
                }
                if (stop - u >= 4) {
                    if (const uint32_t a = groupOf(u); !(a & 0xFF000000u)) {
                        o[0] = char(a >> 16);
                        o[1] = char(a >> 8);
                        o[2] = char(a);
                        o += 3;
                        u += 4;
                    }
                }
                p = reinterpret_cast<const char*>(u);
            }
            if (p == end)
                break;
            const signed char v = kTable[static_cast<unsigned char>(*p)];
            if (v >= 0) {
                if (ended)
                    throw corrupt();
                quad = (quad << 6) | uint32_t(v);
                if (++sextets == 4) {
                    *o++ = char(quad >> 16);
                    *o++ = char(quad >> 8);
                    *o++ = char(quad);
                    quad = 0;
                    sextets = 0;
                }
            } else if (v == -3) {
                ended = true;
            } else if (v == -1) {
                throw corrupt();
            }
        }
        // The bytes of a group cut short by padding or by the end of the
        // range: two sextets give one byte, three give two.
        if (left == 0 && sextets >= 2) {
            quad <<= 6 * (4 - sextets);
            *o++ = char(quad >> 16);
            if (sextets == 3)
                *o++ = char(quad >> 8);
        }
        if (o != out.get())
            sink(out.get(), size_t(o - out.get()));
    }
}

int openExtractTarget(const QString& target) { return openTarget(target); }

void writeExtractBytes(int fd, const char* data, size_t n, const QString& target) { writeAll(fd, data, n, target); }

qint64 decodedFileSize(const Database& db, int file)
{
    if (const FileRecord& f = db.files[size_t(file)]; f.storage != FileStorage::Base64 && !isObject(db, file))
        return nsf::storedFileSize(f);
    const auto source = db.source.checked(db.filePath, db.fileSize, db.fileModifiedMs);
    qint64 total = 0;
    eachBlock(db, source->get(), file, [&](const char*, size_t n) { total += qint64(n); });
    return total;
}

QString extractedFileName(const Database& db, int file, QStringList* warnings)
{
    if (!isObject(db, file))
        return db.files[size_t(file)].name;
    const auto source = db.source.checked(db.filePath, db.fileSize, db.fileModifiedMs);
    const auto object = oleObject(db, source->get(), file);
    if (warnings)
        *warnings = object->warnings();
    return object->fileName();
}

void extractFile(const Database& db, int file, const QString& target, QStringList* warnings)
{
    const auto source = db.source.checked(db.filePath, db.fileSize, db.fileModifiedMs);
    // What is read before the target is opened: a broken object leaves no empty file.
    std::unique_ptr<OleObject> object;
    std::vector<int> parts;
    if (isObject(db, file))
        object = oleObject(db, source->get(), file);
    else
        parts = partsOf(db, source->get(), file).files;
    int fd = openTarget(target);
    try {
        const ByteSink sink = [&](const char* d, size_t n) { writeAll(fd, d, n, target); };
        if (object) {
            object->write(sink);
        } else {
            for (int p : parts)
                fileBytes(db, source->get(), db.files[size_t(p)], sink);
        }
        const int closed = ::close(std::exchange(fd, -1));
        if (closed != 0)
            throw platform::Error(QStringLiteral("写入文件%1出错: %2").arg(target, platform::errnoText(errno)));
        if (warnings)
            *warnings = object ? object->warnings() : QStringList();
    } catch (...) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(QFile::encodeName(target).constData());
        throw;
    }
}

}  // namespace engine
