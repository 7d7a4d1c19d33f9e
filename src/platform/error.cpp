#include "platform/error.h"
#include <cstring>

namespace platform {

Error::Error(QString text) : text_(std::move(text)), utf8_(text_.toUtf8()) {}
Error::~Error() = default;

QString errorText(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const Error*>(&e))
        return error->text();
    return QString::fromLocal8Bit(e.what());
}

QString errnoText(int code)
{
    // strerror_r (the GNU form) rather than strerror: exports and readers may
    // report from more than one thread.
    char buffer[256];
    return QString::fromLocal8Bit(::strerror_r(code, buffer, sizeof buffer));
}

}  // namespace platform
