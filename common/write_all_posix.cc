// Writing a whole buffer on POSIX systems.
#include "write_all.h"

#include <unistd.h>

#include <cerrno>

int write_all(int fd, const char* bytes, std::size_t length)
{
    while (length != 0) {
        ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC;  // no progress, and no errno to say why: a full device
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    return 0;
}
