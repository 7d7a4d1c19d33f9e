#include "platform/filedescriptor.h"
#include <cerrno>
#include <unistd.h>

namespace platform {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& o) noexcept
{
    if (this != &o) {
        reset();
        fd_ = o.release();
    }
    return *this;
}

int FileDescriptor::release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

int FileDescriptor::reset()
{
    if (fd_ < 0)
        return 0;
    const int fd = release();
    // Linux closes the descriptor even when close() reports EINTR.
    return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

}  // namespace platform
