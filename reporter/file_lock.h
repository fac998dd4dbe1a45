// The lock file that keeps two runs from writing one report directory at once.
#ifndef TABRIK_FILE_LOCK_H
#define TABRIK_FILE_LOCK_H

#include "failure.h"
#include "files.h"

/// Takes an exclusive lock on the lock file `name` in `dir`, created when
/// missing (never through a symbolic link, never truncated), readable and
/// writable by exactly those who may write `dir` (its ACL counted where the
/// system has them), and owned by its owner.  Waits at most `wait_seconds`
/// while another process holds a lock on it, calling `waiting` (unless
/// nullptr) with the lock file's path once when it starts to wait.  Fails
/// when what stands at that name is no regular file, belongs to someone other
/// than root and the directory's owner, or may be opened by others, and after
/// the wait with lock_timed_out, or lock_held_shared when the lock held was a
/// shared one, which no run takes.  Where the file system cannot lock, goes
/// on without.  The lock lasts until `lock` is closed or the process ends.
failure lock_file_in(const directory& dir, const char* name, unsigned wait_seconds, void (*waiting)(const char* path),
                     unique_fd& lock);

/// Gives back the lock that lock_file_in took on `lock`, which stays open:
/// for the signal path, which must not close what another thread owns.
void unlock_file(file_descriptor lock);

#endif
