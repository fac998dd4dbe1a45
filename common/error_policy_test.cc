#include "error_policy.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

TEST(ErrorPolicy, WhatEachErrnoMeans)
{
    struct error_case {
        int error;
        bool missing;
        bool lock_unsupported;
        bool directory_sync_unsupported;
        bool acl_missing;
    };
    const error_case cases[] = {
        {ENOENT, true, false, false, false},
        {ENOTDIR, true, false, false, false},
        // A file there that may not be read is there.
        {EACCES, false, false, false, false},
        {ENOLCK, false, true, false, false},
        {EOPNOTSUPP, false, true, true, true},
        {ENOTSUP, false, true, true, true},
        {EINVAL, false, true, true, false},
        // Another run holds the lock: to be waited for, not gone around.
        {EWOULDBLOCK, false, false, false, false},
        // A sync that lost data, or a full disk, fails the run.
        {EIO, false, false, false, false},
        {ENOSPC, false, false, false, false},
        {EBADF, false, false, false, false},
        // A file without an ACL; an ACL too long to read is no absent one.
        {ENODATA, false, false, false, true},
        {ERANGE, false, false, false, false},
    };
    for (const error_case& c : cases) {
        EXPECT_EQ(is_missing_error(c.error), c.missing) << std::strerror(c.error);
        EXPECT_EQ(is_lock_unsupported_error(c.error), c.lock_unsupported) << std::strerror(c.error);
        EXPECT_EQ(is_directory_sync_unsupported_error(c.error), c.directory_sync_unsupported) << std::strerror(c.error);
        EXPECT_EQ(is_acl_missing_error(c.error), c.acl_missing) << std::strerror(c.error);
    }
}

}  // namespace
