// The lock file on Windows, which has none: each temporary file is opened
// without sharing instead (files_win32.cc).
#include "file_lock.h"

failure lock_file_in(const directory&, const char*, unsigned, void (*)(const char*), unique_fd& lock)
{
    // No lock file: each temporary file is opened without sharing instead.
    lock.reset();
    return {};
}

void unlock_file(file_descriptor)
{
    // No lock file here.
}
