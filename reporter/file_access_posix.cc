// Access from the mode and the access ACL.
//
// Implementation details: the ACL is the system's attribute read on the open
// descriptor (no library of ACLs is needed): a version word, then entries of
// a tag, rights and an id, each little-endian.  A directory's ACL can give
// the right to write only where its mask, the group bits of its mode, does,
// so a directory that its group bits keep from writing is judged by its mode
// alone and needs no descriptor to read its ACL through.  Who belongs to a
// group is not looked up (that would need the user database, which a static
// program cannot rely on): a user's groups are unknown, so what a user or a
// group's member may read is judged on every entry that could apply.
#include "file_access_posix.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "error_policy.h"
#include "unique_fd.h"

namespace {

// The one version of the attribute's layout.
constexpr unsigned acl_version = 2;

// The id of an entry that names nobody (the owner's, the group's, the mask, others).
constexpr unsigned no_id = 0xFFFFFFFFU;

unsigned little_endian(const unsigned char* bytes, std::size_t width)
{
    unsigned value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = value << 8 | bytes[i];
    return value;
}

void put_little_endian(unsigned char* bytes, std::size_t width, unsigned value)
{
    for (std::size_t i = 0; i < width; ++i, value >>= 8)
        bytes[i] = static_cast<unsigned char>(value & 0xFF);
}

// The mode as the three entries of a minimal ACL.
void access_of_mode(mode_t mode, file_access& access)
{
    access.has_acl = false;
    access.mask = 7;
    access.entries[0] = {owner_entry, static_cast<unsigned short>(mode >> 6 & 7), no_id};
    access.entries[1] = {group_owner_entry, static_cast<unsigned short>(mode >> 3 & 7), no_id};
    access.entries[2] = {other_entry, static_cast<unsigned short>(mode & 7), no_id};
    access.count = 3;
}

// The rights an entry gives, its mask applied where the mask limits it.
unsigned short effective(const file_access& access, const access_entry& e)
{
    bool masked = e.tag == user_entry || e.tag == group_owner_entry || e.tag == group_entry;
    return masked ? static_cast<unsigned short>(e.rights & access.mask) : e.rights;
}

// The entry of `tag` for `id` (any id for the owner's, the group's and others'), or nullptr.
const access_entry* entry_of(const file_access& access, unsigned short tag, unsigned id)
{
    for (std::size_t i = 0; i < access.count; ++i) {
        const access_entry& e = access.entries[i];
        if (e.tag == tag && (id == no_id || e.id == id))
            return &e;
    }
    return nullptr;
}

bool entry_reads(const file_access& access, const access_entry* e)
{
    return e && (effective(access, *e) & read_right) != 0;
}

// Every group entry and others may read: whoever is not named reads it,
// whichever groups are theirs.
bool anyone_unnamed_reads(const file_access& access)
{
    for (std::size_t i = 0; i < access.count; ++i) {
        const access_entry& e = access.entries[i];
        if ((e.tag == group_owner_entry || e.tag == group_entry || e.tag == other_entry) &&
            !entry_reads(access, &e))
            return false;
    }
    return true;
}

// Every user named in the ACL may read, root and `self` aside: any of them may be a group's member.
bool named_users_read(const file_access& access, uid_t self)
{
    for (std::size_t i = 0; i < access.count; ++i) {
        const access_entry& e = access.entries[i];
        if (e.tag == user_entry && e.id != 0 && e.id != self && !entry_reads(access, &e))
            return false;
    }
    return true;
}

bool user_reads(const file_access& access, uid_t user)
{
    // The owner may give himself the right at any time.
    if (user == 0 || user == access.owner)
        return true;
    if (const access_entry* named = entry_of(access, user_entry, user))
        return entry_reads(access, named);
    return anyone_unnamed_reads(access);
}

bool group_reads(const file_access& access, gid_t group, uid_t self)
{
    if (!named_users_read(access, self))
        return false;
    // A member matches the file's group entry and the group's named one,
    // and reads when either grants; one that matches none falls to others.
    if (group == access.group && entry_reads(access, entry_of(access, group_owner_entry, no_id)))
        return true;
    if (const access_entry* named = entry_of(access, group_entry, group))
        return entry_reads(access, named);
    return anyone_unnamed_reads(access);
}

bool is_one_of(unsigned id, const unsigned* ids, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (ids[i] == id)
            return true;
    return false;
}

}  // namespace

int read_file_access(int fd, const struct stat& status, file_access& access)
{
    access.owner = status.st_uid;
    access.group = status.st_gid;
    unsigned char acl[access_acl_size];
    ssize_t length = fgetxattr(fd, access_acl_attribute, acl, sizeof acl);
    if (length < 0) {
        if (!is_acl_missing_error(errno))
            return errno;
        access_of_mode(status.st_mode, access);
        return 0;
    }
    std::size_t size = static_cast<std::size_t>(length);
    if (size < 4 || (size - 4) % 8 != 0 || little_endian(acl, 4) != acl_version)
        return EINVAL;
    access.has_acl = true;
    access.mask = 7;
    access.count = 0;
    for (std::size_t at = 4; at < size; at += 8) {
        access_entry e{static_cast<unsigned short>(little_endian(acl + at, 2)),
                       static_cast<unsigned short>(little_endian(acl + at + 2, 2) & 7), little_endian(acl + at + 4, 4)};
        if (e.tag == mask_entry)
            access.mask = e.rights;
        access.entries[access.count++] = e;
    }
    return 0;
}

int read_directory_writers(int dir, const struct stat& status, directory_writers& writers)
{
    writers = {};
    writers.owner = status.st_uid;
    writers.group = status.st_gid;
    writers.everyone_writes = (status.st_mode & S_IWOTH) != 0;
    // The group bits are the mask where there is an ACL: without them no entry of it writes.
    if ((status.st_mode & S_IWGRP) == 0)
        return 0;
    unique_fd readable(openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!readable.valid())
        return errno;
    file_access access;
    int error = read_file_access(readable.get(), status, access);
    readable.reset();  // only read
    if (error != 0)
        return error;
    for (std::size_t i = 0; i < access.count; ++i) {
        const access_entry& e = access.entries[i];
        if ((effective(access, e) & write_right) == 0)
            continue;
        if (e.tag == group_owner_entry)
            writers.group_writes = true;
        else if (e.tag == user_entry)
            writers.users[writers.user_count++] = e.id;
        else if (e.tag == group_entry)
            writers.groups[writers.group_count++] = e.id;
    }
    return 0;
}

bool has_other_writers(const directory_writers& writers, uid_t self)
{
    if (writers.everyone_writes || writers.group_writes || writers.group_count != 0)
        return true;
    if (writers.owner != 0 && writers.owner != self)
        return true;
    for (std::size_t i = 0; i < writers.user_count; ++i)
        if (writers.users[i] != 0 && writers.users[i] != self)
            return true;
    return false;
}

bool writers_may_read(const file_access& access, const directory_writers& writers, uid_t self)
{
    if (writers.owner != self && !user_reads(access, writers.owner))
        return false;
    for (std::size_t i = 0; i < writers.user_count; ++i)
        if (writers.users[i] != self && !user_reads(access, writers.users[i]))
            return false;
    if (writers.group_writes && !group_reads(access, writers.group, self))
        return false;
    for (std::size_t i = 0; i < writers.group_count; ++i)
        if (!group_reads(access, writers.groups[i], self))
            return false;
    return !writers.everyone_writes || (named_users_read(access, self) && anyone_unnamed_reads(access));
}

bool only_writers_may_open(const file_access& access, const directory_writers& writers)
{
    if (writers.everyone_writes)
        return true;
    for (std::size_t i = 0; i < access.count; ++i) {
        const access_entry& e = access.entries[i];
        if ((effective(access, e) & (read_right | write_right)) == 0)
            continue;
        bool writer = true;
        if (e.tag == user_entry)
            writer = e.id == 0 || e.id == writers.owner || is_one_of(e.id, writers.users, writers.user_count);
        else if (e.tag == group_owner_entry)
            writer = writers.group_writes || is_one_of(access.group, writers.groups, writers.group_count);
        else if (e.tag == group_entry)
            writer = (writers.group_writes && e.id == writers.group) ||
                     is_one_of(e.id, writers.groups, writers.group_count);
        else if (e.tag == other_entry)
            writer = false;
        if (!writer)
            return false;
    }
    return true;
}

std::size_t writers_acl(const directory_writers& writers, unsigned char (&acl)[access_acl_size])
{
    if (writers.user_count == 0 && writers.group_count == 0)
        return 0;
    constexpr unsigned short read_write = read_right | write_right;
    // The directory's ACL held its named writers beside at least its owner's,
    // its group's, its mask and others' entries, as this one does: it fits.
    std::size_t length = 4;
    put_little_endian(acl, 4, acl_version);
    auto put = [&](unsigned short tag, unsigned short rights, unsigned id) {
        put_little_endian(acl + length, 2, tag);
        put_little_endian(acl + length + 2, 2, rights);
        put_little_endian(acl + length + 4, 4, id);
        length += 8;
    };
    put(owner_entry, read_write, no_id);
    for (std::size_t i = 0; i < writers.user_count; ++i)
        put(user_entry, read_write, writers.users[i]);
    put(group_owner_entry, writers.group_writes ? read_write : 0, no_id);
    for (std::size_t i = 0; i < writers.group_count; ++i)
        put(group_entry, read_write, writers.groups[i]);
    put(mask_entry, read_write, no_id);
    put(other_entry, writers.everyone_writes ? read_write : 0, no_id);
    return length;
}

mode_t writers_mode(const directory_writers& writers)
{
    mode_t mode = S_IRUSR | S_IWUSR;
    if (writers.group_writes || writers.user_count != 0 || writers.group_count != 0)
        mode |= S_IRGRP | S_IWGRP;
    if (writers.everyone_writes)
        mode |= S_IROTH | S_IWOTH;
    return mode;
}
