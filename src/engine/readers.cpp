#include "engine/readers.h"
#include "engine/dxl/dxlreader.h"
#include "engine/dxl/dxltitle.h"
#include "engine/nsf/nsfreader.h"
#include "engine/sourcefile.h"
#include "platform/error.h"
#include <array>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace engine {
namespace {

// The DXL reader also takes whatever no reader recognises: its refusals say
// what such a file is (empty, not XML, a format not read here).
constexpr FileReader kDxl{"DXL", looksLikeDxl, readDxlFile, dxlTitle};

// Notes databases and templates (.nsf, .ntf) in their own format.
constexpr FileReader kNsf{"NSF", looksLikeNsf, readNsfFile, nsfTitle};

const std::array<FileReader, 2> kReaders{{
    kNsf,
    kDxl,
}};

// The first bytes of the file, or nothing when it cannot be opened (the
// reader then says why, naming the file).
QByteArray head(const QString& path)
{
    QString error;
    const int fd = openRegularFile(path, &error);
    if (fd < 0)
        return {};
    const platform::FileDescriptor file(fd);
    QByteArray bytes(kHeadBytes, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(bytes.size() - got), got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

}  // namespace

std::span<const FileReader> fileReaders() { return kReaders; }

const FileReader& readerFor(const QByteArray& head)
{
    for (const FileReader& reader : kReaders)
        if (reader.recognises(head))
            return reader;
    return kDxl;
}

std::shared_ptr<Database> readDatabaseFile(const QString& path) { return readerFor(head(path)).read(path); }

QString peekDatabaseTitle(const QString& path)
{
    const QByteArray bytes = head(path);
    return bytes.isEmpty() ? QString() : readerFor(bytes).title(bytes);
}

}  // namespace engine
