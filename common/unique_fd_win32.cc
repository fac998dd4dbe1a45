// Closing a descriptor of the C runtime on Windows.
#include "unique_fd.h"

#include <io.h>

#include <cerrno>

int close_descriptor(file_descriptor fd)
{
    return _close(fd) == 0 ? 0 : errno;
}
