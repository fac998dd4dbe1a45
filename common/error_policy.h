// What an errno from the system means to these programs where it is not
// simply a failure: "no such file", or "this file system cannot do that".
// Decided here once for every call that may give it, so that no two places
// read it apart; an errno that means something to one call alone (an
// interrupted call retried, a name taken by an exclusive create, a link met
// where none is followed, a socket that is full for now) is named at that
// call.
#ifndef MAILBOX_ERROR_POLICY_H
#define MAILBOX_ERROR_POLICY_H

/// True when `error`, of an open, a look-up or a listing by name, says that
/// no file stands there (neither it nor a directory on its way exists).
bool is_missing_error(int error);

/// True when `error`, of the lock call itself (not of opening the lock file),
/// says that the file system cannot lock (some network ones): the run then
/// goes on unguarded rather than not at all.
bool is_lock_unsupported_error(int error);

/// True when `error`, of syncing a directory, says only that the file system
/// cannot sync a directory: no failure, for there is nothing more to do.
bool is_directory_sync_unsupported_error(int error);

/// True when `error`, of reading a file's access ACL, says only that it has
/// none (or that its file system has no ACLs): its mode then says it all.
bool is_acl_missing_error(int error);

#endif
