// The errors of Windows as errnos.
#include "windows_error.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cerrno>

int error_number(unsigned long error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        return ENOENT;
    // ENOTDIR keeps a missing directory apart from a missing file; is_missing_error accepts both.
    case ERROR_PATH_NOT_FOUND:
        return ENOTDIR;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    // Zero lands here too, so asking without a failure still yields EIO.
    default:
        return EIO;
    }
}
