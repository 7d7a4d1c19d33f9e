// Feeds arbitrary bytes to the DXL reader and extracts every file of every
// note as the export does: attachments decoded from their base64 ranges,
// OLE objects reassembled from their byte-array pages (whose directory may
// name pages twice, name pages that are not there, or promise a size the
// pages exceed) and written as the file the user put in. What is written
// is bounded by the input's size.
#include "engine/dxl/dxlreader.h"
#include "engine/extract.h"
#include "platform/error.h"
#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = QStringLiteral("/dev/shm/quillet-object-fuzz-%1.dxl").arg(::getpid());
    static const QString target = QStringLiteral("/dev/shm/quillet-object-fuzz-%1.out").arg(::getpid());
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    try {
        auto db = engine::readDxlFile(path);
        for (int file = 0; file < int(db->files.size()) && file < 64; ++file) {
            try {
                engine::extractedFileName(*db, file);
                QStringList warnings;
                engine::extractFile(*db, file, target, &warnings);
                struct stat st {};
                if (::stat(QFile::encodeName(target).constData(), &st) == 0 && st.st_size > qint64(size) + 64 * 1024)
                    std::abort();
            } catch (const platform::Error&) {
            }
            ::unlink(QFile::encodeName(target).constData());
        }
    } catch (const platform::Error&) {
    }
    return 0;
}
