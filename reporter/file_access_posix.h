// Who may write a directory and who may read or open a file, from the mode
// and, where there is one, the access ACL: for the POSIX platform files that
// judge what others may have planted, and the lock file that only the
// directory's writers may open.
#ifndef TABRIK_FILE_ACCESS_POSIX_H
#define TABRIK_FILE_ACCESS_POSIX_H

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

/// Entries of an access ACL that are read; a longer ACL fails with ERANGE.
constexpr std::size_t most_access_entries = 64;

/// The name of the access ACL attribute.
inline constexpr char access_acl_attribute[] = "system.posix_acl_access";

/// Bytes of an access ACL attribute of most_access_entries entries.
constexpr std::size_t access_acl_size = 4 + 8 * most_access_entries;

/// The kinds of an ACL entry, as the system's ACL attribute numbers them.
enum access_tag : unsigned short {
    owner_entry = 0x01,
    user_entry = 0x02,
    group_owner_entry = 0x04,
    group_entry = 0x08,
    mask_entry = 0x10,
    other_entry = 0x20,
};

/// The rights of one entry: 4 read, 2 write, 1 execute or search.
constexpr unsigned short read_right = 4;
constexpr unsigned short write_right = 2;

/// One entry: its tag, its rights, and the user or group for user_entry and group_entry.
struct access_entry {
    unsigned short tag;
    unsigned short rights;
    unsigned id;
};

/// The access of a file: its owner and group, and the entries of its access
/// ACL, or its mode as the three entries of a minimal one.  `mask` limits the
/// named entries and the group's, 7 where there is no ACL.
struct file_access {
    uid_t owner = 0;
    gid_t group = 0;
    bool has_acl = false;
    unsigned short mask = 7;
    access_entry entries[most_access_entries] = {};
    std::size_t count = 0;
};

/// Reads the access of the file open as `fd` (not O_PATH), `status` its own:
/// 0, or the errno.  A file system without ACLs gives the mode.
int read_file_access(int fd, const struct stat& status, file_access& access);

/// Everyone other than root who may write a directory: its owner (who may
/// give himself the right at any time), the users and groups its ACL lets
/// write, its group, everyone.
struct directory_writers {
    uid_t owner = 0;
    gid_t group = 0;
    bool group_writes = false;     // the directory's own group
    bool everyone_writes = false;  // others
    uid_t users[most_access_entries] = {};  // named in its ACL with the right to write
    std::size_t user_count = 0;
    gid_t groups[most_access_entries] = {};
    std::size_t group_count = 0;
};

/// Reads who may write the directory open as `dir` (a descriptor, O_PATH
/// will do, or AT_FDCWD), `status` its own: 0, or the errno.
int read_directory_writers(int dir, const struct stat& status, directory_writers& writers);

/// True when anyone but root and `self` may write the directory.
bool has_other_writers(const directory_writers& writers, uid_t self);

/// True when every writer but root and `self` may read the file of `access`.
/// A user whose groups are unknown reads only what every group entry and
/// others may read; so does a member of a group, unless the group's own
/// entry says: the judgement errs on the side of refusing.
bool writers_may_read(const file_access& access, const directory_writers& writers, uid_t self);

/// True when no entry of `access` but its owner's lets anyone open the file
/// who may not write the directory.
bool only_writers_may_open(const file_access& access, const directory_writers& writers);

/// The ACL that lets exactly the directory's writers read and write a file,
/// in `acl` as the system's attribute holds it; its length in bytes, 0 when
/// the mode `writers_mode` says it all.
std::size_t writers_acl(const directory_writers& writers, unsigned char (&acl)[access_acl_size]);

/// The mode that lets the directory's owner read and write a file, its group
/// when that may write the directory, and everyone when everyone may; where
/// an ACL names writers, its group bits are the ACL's mask.
mode_t writers_mode(const directory_writers& writers);

#endif
