// Writing a whole buffer on Windows, through the C library's descriptors.
#include "write_all.h"

#include <io.h>

#include <cerrno>

int write_all(int fd, const char* bytes, std::size_t length)
{
    while (length != 0) {
        // _write takes an unsigned int; a chunk of 1 GiB fits any.
        unsigned int chunk = length > 1u << 30 ? 1u << 30 : static_cast<unsigned int>(length);
        int n = _write(fd, bytes, chunk);
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC;  // no progress, and no errno to say why: a full device
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    return 0;
}
