/*
 * Compares the errno value passed in with fixed lists, and neither reads nor changes the global
 * errno.
 */
#include "error_policy.h"

#include <cerrno>

bool is_missing_error(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

bool is_lock_unsupported_error(int error)
{
    // POSIX lets EOPNOTSUPP and ENOTSUP differ, so both are named.
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP || error == EINVAL;
}

bool is_directory_sync_unsupported_error(int error)
{
    return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP;
}

bool is_acl_missing_error(int error)
{
    return error == ENODATA || error == ENOTSUP || error == EOPNOTSUPP;
}
