// Descriptors that close themselves, as both programs hold their files.
#ifndef MAILBOX_UNIQUE_FD_H
#define MAILBOX_UNIQUE_FD_H

/// An open file: a descriptor of the C library (on Windows, of its C runtime).
using file_descriptor = int;
constexpr file_descriptor no_file = -1;

/// Closes `fd`; the system's errno when that fails, else 0.
int close_descriptor(file_descriptor fd);

/// Owns one descriptor and closes it when it goes out of scope; moved, never
/// copied, so that one owner at a time may close it.  A close that matters
/// is made by close_descriptor(release()), which says whether it failed; the
/// destructor only closes what is given up or was only read.
class unique_fd {
public:
    unique_fd() = default;
    explicit unique_fd(file_descriptor fd) : fd_(fd) {}
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;
    unique_fd(unique_fd&& other) noexcept : fd_(other.release()) {}
    unique_fd& operator=(unique_fd&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    ~unique_fd() { reset(); }

    file_descriptor get() const { return fd_; }
    bool valid() const { return fd_ != no_file; }
    /// Hands the descriptor over; this no longer owns one.
    file_descriptor release()
    {
        file_descriptor fd = fd_;
        fd_ = no_file;
        return fd;
    }
    /// Closes what it owns, whatever the close gives, and owns `fd` instead.
    void reset(file_descriptor fd = no_file)
    {
        if (fd_ != no_file)
            (void)close_descriptor(fd_);  // given up or only read: its close decides nothing
        fd_ = fd;
    }

private:
    file_descriptor fd_ = no_file;
};

#endif
