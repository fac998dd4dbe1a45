// Listings of a directory (DIR*) that close themselves, on POSIX systems.
#ifndef MAILBOX_UNIQUE_DIR_POSIX_H
#define MAILBOX_UNIQUE_DIR_POSIX_H

#include <dirent.h>

#include <cerrno>

#include "unique_fd.h"

/// Owns one listing of a directory and closes it when it goes out of scope;
/// moved, never copied.  A listing is only read: its close decides nothing.
class unique_dir {
public:
    unique_dir() = default;
    explicit unique_dir(DIR* listing) : listing_(listing) {}
    unique_dir(const unique_dir&) = delete;
    unique_dir& operator=(const unique_dir&) = delete;
    unique_dir(unique_dir&& other) noexcept : listing_(other.release()) {}
    unique_dir& operator=(unique_dir&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    ~unique_dir() { reset(); }

    DIR* get() const { return listing_; }
    /// Hands the listing over; this no longer owns one.
    DIR* release()
    {
        DIR* listing = listing_;
        listing_ = nullptr;
        return listing;
    }
    /// Closes what it owns, whatever the close gives, and owns `listing` instead.
    void reset(DIR* listing = nullptr)
    {
        if (listing_ != nullptr)
            (void)closedir(listing_);  // only read: its close decides nothing
        listing_ = listing;
    }

private:
    DIR* listing_ = nullptr;
};

/// Lists the directory open as `fd`: `listing` then owns the descriptor, and
/// `fd` is left empty.  0, or the errno of fdopendir, `fd` then still its own.
inline int list_directory(unique_fd& fd, unique_dir& listing)
{
    DIR* opened = fdopendir(fd.get());
    if (opened == nullptr)
        return errno;
    (void)fd.release();  // closed with the listing
    listing.reset(opened);
    return 0;
}

#endif
