// Closing a descriptor on POSIX systems.
#include "unique_fd.h"

#include <unistd.h>

#include <cerrno>

int close_descriptor(file_descriptor fd)
{
    return close(fd) == 0 ? 0 : errno;
}
