// Feeds arbitrary bytes to the embedded-object reader as an object's
// compound file (its pages already joined): the file name it gives and the
// bytes it writes, whatever class, package or damage the input claims. The
// bytes written are bounded by the input's own size (a package cannot
// promise more than it holds).
#include "engine/extractole.h"
#include "platform/error.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::tmpfile(), &std::fclose);
    if (!file || std::fwrite(data, 1, size, file.get()) != size || std::fflush(file.get()) != 0)
        std::abort();
    try {
        engine::OleObject object(std::move(file), QStringLiteral("EXT00001"));
        (void)object.fileName();
        size_t written = 0;
        object.write([&](const char*, size_t n) {
            written += n;
            // A document stored below the root is rebuilt as a compound file of its
            // own, which may be a few sectors larger than what it came from.
            if (written > size + 64 * 1024)
                std::abort();
        });
        (void)object.warnings();
    } catch (const platform::Error&) {
    }
    return 0;
}
