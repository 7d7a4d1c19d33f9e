#include "platform/secrets.h"
#include <sys/prctl.h>
#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
#define QUILLET_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLET_UNDER_SANITIZER 1
#endif
#endif

namespace platform {

void keepSecretsOutOfCoreDumps()
{
    if (qgetenv("QUILLET_CORE_DUMPS") == "1")
        return;
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
#ifndef QUILLET_UNDER_SANITIZER
    // LeakSanitizer attaches to the process at its end; elsewhere nothing may.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

void wipe(QByteArray& bytes)
{
    if (!bytes.isDetached()) {
        bytes.clear();
        return;
    }
    volatile char* p = bytes.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        p[i] = 0;
    bytes.clear();
}

void wipe(QString& text)
{
    if (!text.isDetached()) {
        text.clear();
        return;
    }
    volatile char16_t* p = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < text.size(); ++i)
        p[i] = 0;
    text.clear();
}

}  // namespace platform
