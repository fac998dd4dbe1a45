// Writing a whole buffer to a descriptor, as both programs write their files.
#ifndef MAILBOX_WRITE_ALL_H
#define MAILBOX_WRITE_ALL_H

#include <cstddef>

/// Writes all `length` bytes of `bytes` to the descriptor `fd`, looping over
/// short writes and retrying interrupted ones.  0 when all were written, else
/// the system's errno of the write that failed, or ENOSPC for a write that
/// took nothing (a full device that does not say so).
int write_all(int fd, const char* bytes, std::size_t length);

#endif
