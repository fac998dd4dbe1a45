/*
 * Tests the rules that decide, from owners, groups, modes and ACL entries, whether a directory's
 * writers may read a file, whether a lock file is open to more than those writers, and which mode
 * and ACL a new lock file gets. The small builders at the top make both sides of each question, a
 * file_access and a directory_writers, in memory, so cases with root's files or foreign users need
 * no privileges. The judgements run through tables whose rows carry their own failure message. The
 * last test is the one that goes through the file system: it sets real ACLs on a temporary file,
 * then reads them back, and is skipped where ACLs are not supported.
 */
#include "file_access_posix.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <initializer_list>
#include <vector>

#include "temporary_directory.h"
#include "test_files.h"

namespace {

constexpr unsigned nobody = 0xFFFFFFFFU;  // the id of an entry that names no one

// The access of a file of `owner` and `group` with `entries`: a mode's three,
// or an ACL's with its mask.
file_access access_of(uid_t owner, gid_t group, std::initializer_list<access_entry> entries)
{
    // An entry list without a mask leaves `mask` at its default of 7, which limits nothing, as the
    // header asks of a file without an ACL.
    file_access access;
    access.owner = owner;
    access.group = group;
    // A mode makes exactly three entries. An ACL that names a user or group needs a mask as well,
    // so the shortest such list has five.
    access.has_acl = entries.size() > 3;
    for (const access_entry& e : entries) {
        // The mask goes into its own field and also stays among the entries, so `count` includes
        // it, just as in an ACL read from a file.
        if (e.tag == mask_entry)
            access.mask = e.rights;
        access.entries[access.count++] = e;
    }
    return access;
}

// A mode as the entries of a minimal ACL.
file_access mode_of(uid_t owner, gid_t group, unsigned mode)
{
    // Each octal digit becomes one entry: 0640 gives the owner 6, the group 4 and others 0. Bits
    // above 0777 fall away with the `& 7`.
    return access_of(owner, group,
                     {{owner_entry, static_cast<unsigned short>(mode >> 6 & 7), nobody},
                      {group_owner_entry, static_cast<unsigned short>(mode >> 3 & 7), nobody},
                      {other_entry, static_cast<unsigned short>(mode & 7), nobody}});
}

directory_writers writers_of(uid_t owner, gid_t group, bool group_writes, bool everyone_writes,
                             std::initializer_list<uid_t> users = {}, std::initializer_list<gid_t> groups = {})
{
    // Starts from no writers but the default owner 0, so a row that passes owner 0 and no more
    // describes a directory that only root may write.
    directory_writers w;
    w.owner = owner;
    w.group = group;
    w.group_writes = group_writes;
    w.everyone_writes = everyone_writes;
    for (uid_t u : users)
        w.users[w.user_count++] = u;
    for (gid_t g : groups)
        w.groups[w.group_count++] = g;
    return w;
}

constexpr uid_t account = 1000;
// The ids of `box`, `box + 1` and `daemon_user` must stay below 256: the expected ACL bytes
// further down use them directly as single bytes, and a larger constant there would not compile.
constexpr gid_t box = 50;
constexpr uid_t daemon_user = 7;

// Whether every writer of a directory may read a file, as the kernel would
// let them, judged without knowing who belongs to which group: a doubt refuses.
TEST(FileAccess, WhetherTheWritersOfADirectoryMayReadAFile)
{
    struct reader_case {
        const char* what;
        directory_writers writers;
        file_access file;
        bool may_read;
    };
    // The rows follow the kernel's order: the owner's entry, then a named user's, then the group
    // entries, and others only for those whom nothing earlier matched. So 0604 on a file of `box`
    // refuses a member of `box`, though others may read. On a file of group 0 it refuses too,
    // since a member of `box` may also belong to group 0. Among matching group entries one that
    // grants is enough, so a named entry for `box` with 4 outweighs a group owner's entry of 0.
    // Named and group rights count only through the mask: 4 under a mask of 0 leaves nothing.
    const reader_case cases[] = {
        {"the owner's directory, the owner's file", writers_of(account, account, false, false),
         mode_of(account, account, 0600), true},
        {"the owner's directory, root's file only root reads", writers_of(account, account, false, false),
         mode_of(0, 0, 0600), false},
        {"the owner's directory, root's file everyone reads", writers_of(account, account, false, false),
         mode_of(0, 0, 0644), true},
        {"the owner's directory, root's file its group reads, the owner's groups unknown",
         writers_of(account, account, false, false), mode_of(0, account, 0640), false},
        {"the group writes, a file the group reads", writers_of(0, box, true, false), mode_of(0, box, 0640), true},
        {"the group writes, a file others read but the group not", writers_of(0, box, true, false),
         mode_of(0, box, 0604), false},
        {"the group writes, a file of another group that group and others read", writers_of(0, box, true, false),
         mode_of(0, 0, 0644), true},
        {"the group writes, a file of another group only others read", writers_of(0, box, true, false),
         mode_of(0, 0, 0604), false},
        {"the group writes, a file whose ACL lets the group read", writers_of(0, box, true, false),
         access_of(0, 0, {{owner_entry, 6, nobody}, {group_owner_entry, 0, nobody}, {group_entry, 4, box},
                          {mask_entry, 4, nobody}, {other_entry, 0, nobody}}),
         true},
        {"the group writes, a file of the group whose ACL lets the group read but not its own entry",
         writers_of(0, box, true, false),
         access_of(0, box, {{owner_entry, 6, nobody}, {group_owner_entry, 0, nobody}, {group_entry, 4, box},
                            {mask_entry, 4, nobody}, {other_entry, 0, nobody}}),
         true},
        {"the group writes, a file the group reads, a named user who may be a member not",
         writers_of(0, box, true, false),
         access_of(0, box, {{owner_entry, 6, nobody}, {user_entry, 0, daemon_user}, {group_owner_entry, 4, nobody},
                            {mask_entry, 4, nobody}, {other_entry, 0, nobody}}),
         false},
        {"a named user writes, a file whose ACL lets that user read", writers_of(0, 0, false, false, {daemon_user}),
         access_of(0, 0, {{owner_entry, 6, nobody}, {user_entry, 4, daemon_user}, {group_owner_entry, 0, nobody},
                          {mask_entry, 4, nobody}, {other_entry, 0, nobody}}),
         true},
        {"a named user writes, a file whose ACL names that user, its mask shut",
         writers_of(0, 0, false, false, {daemon_user}),
         access_of(0, 0, {{owner_entry, 6, nobody}, {user_entry, 4, daemon_user}, {group_owner_entry, 0, nobody},
                          {mask_entry, 0, nobody}, {other_entry, 0, nobody}}),
         false},
        {"a named user writes, root's file only root reads", writers_of(0, 0, false, false, {daemon_user}),
         mode_of(0, 0, 0600), false},
        {"a named group writes, a file only root reads", writers_of(0, 0, false, false, {}, {box}),
         mode_of(0, 0, 0600), false},
        {"a named group writes, a file that group reads", writers_of(0, 0, false, false, {}, {box}),
         mode_of(0, box, 0640), true},
        {"everyone writes, a file everyone reads", writers_of(0, 0, false, true), mode_of(0, 0, 0644), true},
        {"everyone writes, a file others may not read", writers_of(0, 0, false, true), mode_of(0, box, 0640),
         false},
        {"everyone writes, a file everyone reads but a named user", writers_of(0, 0, false, true),
         access_of(0, 0, {{owner_entry, 6, nobody}, {user_entry, 0, daemon_user}, {group_owner_entry, 4, nobody},
                          {mask_entry, 4, nobody}, {other_entry, 4, nobody}}),
         false},
    };
    // `self` is 0, so no writer but root is left out of the judgement.
    for (const reader_case& c : cases)
        EXPECT_EQ(writers_may_read(c.file, c.writers, 0), c.may_read) << c.what;
}

TEST(FileAccess, TheRunningUserIsNoOtherWriter)
{
    // The mailbox account's own run in its own directory: nobody else writes it.
    directory_writers own = writers_of(account, account, false, false);
    // The same directory is judged twice: for the account itself it has no other writer, for root
    // it has one, the account.
    EXPECT_FALSE(has_other_writers(own, account));
    // The account could not read root's 0600 file, yet the answer is true: with root and `self`
    // set aside, no writer is left who would have to read it.
    EXPECT_TRUE(writers_may_read(mode_of(0, 0, 0600), own, account));
    EXPECT_TRUE(has_other_writers(own, 0));
    // Root, named or owning, is no other writer either: it reads everything.
    EXPECT_FALSE(has_other_writers(writers_of(0, 0, false, false, {0}), 0));
    // From here each line adds one kind of writer to a directory of root's: a named user, a named
    // group, the directory's own group, others. Each must be enough by itself.
    EXPECT_TRUE(has_other_writers(writers_of(0, 0, false, false, {daemon_user}), 0));
    EXPECT_TRUE(has_other_writers(writers_of(0, 0, false, false, {}, {box}), 0));
    EXPECT_TRUE(has_other_writers(writers_of(0, box, true, false), 0));
    EXPECT_TRUE(has_other_writers(writers_of(0, 0, false, true), 0));
}

// Who may open a lock file: its owner, and no entry for anyone who may not write the directory.
TEST(FileAccess, WhetherOnlyTheWritersMayOpenALockFile)
{
    struct lock_case {
        const char* what;
        directory_writers writers;
        file_access lock;
        bool only_writers;
    };
    // Four rows judge this one file against different directories. Its entry for `daemon_user` has
    // 6 under a mask of 6, so it really lets that user in, and only the directory decides whether
    // that is too wide.
    const file_access named_daemon =
        access_of(account, account, {{owner_entry, 6, nobody}, {user_entry, 6, daemon_user},
                                     {group_owner_entry, 0, nobody}, {mask_entry, 6, nobody}, {other_entry, 0, nobody}});
    // Read alone counts as access, since a reader's descriptor is enough to hold a flock: others
    // with 4 in 0604 are refused unless everyone writes. An entry that the mask reduces to
    // nothing, 6 under 0, lets no one in and does no harm. The file's owner is exempt, so the row
    // where `daemon_user` owns the directory passes although the file belongs to `account`.
    const lock_case cases[] = {
        {"the owner's alone", writers_of(account, account, false, false), mode_of(account, account, 0600), true},
        {"the group's too, the group not writing", writers_of(account, account, false, false),
         mode_of(account, account, 0660), false},
        {"the group's too, the group writing", writers_of(account, account, true, false),
         mode_of(account, account, 0660), true},
        {"others' too, others not writing", writers_of(account, account, true, false),
         mode_of(account, account, 0604), false},
        {"an entry for the user that writes", writers_of(account, account, false, false, {daemon_user}), named_daemon,
         true},
        {"an entry for a user that does not write", writers_of(account, account, false, false, {daemon_user + 1}),
         named_daemon, false},
        {"an entry for the directory's owner", writers_of(daemon_user, account, false, false), named_daemon, true},
        {"an entry shut by the mask", writers_of(account, account, false, false),
         access_of(account, account, {{owner_entry, 6, nobody}, {user_entry, 6, daemon_user},
                                      {group_owner_entry, 0, nobody}, {mask_entry, 0, nobody},
                                      {other_entry, 0, nobody}}),
         true},
        {"an entry for a group that writes", writers_of(account, account, false, false, {}, {box}),
         access_of(account, account, {{owner_entry, 6, nobody}, {group_owner_entry, 0, nobody}, {group_entry, 4, box},
                                      {mask_entry, 4, nobody}, {other_entry, 0, nobody}}),
         true},
        {"an entry for the directory's group that writes", writers_of(account, box, true, false),
         access_of(account, account, {{owner_entry, 6, nobody}, {group_owner_entry, 0, nobody}, {group_entry, 4, box},
                                      {mask_entry, 4, nobody}, {other_entry, 0, nobody}}),
         true},
        {"an entry for a group that does not write", writers_of(account, account, false, false),
         access_of(account, account, {{owner_entry, 6, nobody}, {group_owner_entry, 0, nobody}, {group_entry, 4, box},
                                      {mask_entry, 4, nobody}, {other_entry, 0, nobody}}),
         false},
        {"the group's, of a group that writes through the directory's ACL", writers_of(account, account, false, false, {}, {box}),
         mode_of(account, box, 0660), true},
        {"anything, everyone writing", writers_of(account, account, false, true), named_daemon, true},
    };
    for (const lock_case& c : cases)
        EXPECT_EQ(only_writers_may_open(c.lock, c.writers), c.only_writers) << c.what;
}

// The ACL a new lock file gets: the writers the directory's ACL names, read and write, nobody else.
TEST(FileAccess, TheACLOfANewLockFile)
{
    unsigned char acl[access_acl_size];
    // A length of 0 tells the caller to set a plain mode instead, which is possible here because
    // no user or group is named.
    EXPECT_EQ(writers_acl(writers_of(account, box, true, false), acl), 0U) << "the mode says it all";
    EXPECT_EQ(writers_mode(writers_of(account, box, true, false)), 0660U);
    EXPECT_EQ(writers_mode(writers_of(account, box, false, false)), 0600U);
    // The digits are independent: others get 6 while the group, which does not write, stays at 0.
    EXPECT_EQ(writers_mode(writers_of(account, box, false, true)), 0606U);

    directory_writers named = writers_of(account, box, false, false, {daemon_user}, {box + 1});
    // The directory's group does not write, yet the group bits are 6, because the system shows an
    // ACL's mask there. With 0600 expected instead, the check of an existing lock file would find
    // the bits 0060 too many and refuse a file made by this very rule.
    EXPECT_EQ(writers_mode(named), 0660U) << "the group bits are the mask";
    // Six entries make 4 + 8 * 6 = 52 bytes. Their order matters too, as the kernel rejects an ACL
    // whose tags are out of sequence.
    std::size_t length = writers_acl(named, acl);
    // Little-endian: the version, then tag, rights and id of each entry.
    const std::vector<unsigned char> expected = {
        2, 0, 0, 0,                                          // version
        0x01, 0, 6, 0, 0xFF, 0xFF, 0xFF, 0xFF,               // the owner
        0x02, 0, 6, 0, daemon_user, 0, 0, 0,                 // the named writer
        0x04, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,               // the group, which does not write
        0x08, 0, 6, 0, box + 1, 0, 0, 0,                     // the named group
        0x10, 0, 6, 0, 0xFF, 0xFF, 0xFF, 0xFF,               // the mask
        0x20, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,               // others
    };
    // Compares the written bytes only; the rest of the buffer was never initialised.
    EXPECT_EQ(std::vector<unsigned char>(acl, acl + length), expected);
}

// An ACL of 64 entries, as many as the buffer holds, is read whole; a longer
// one is refused rather than read in part.
TEST(FileAccess, AnACLAsLongAsTheBufferIsReadALongerOneRefused)
{
    temporary_directory d;
    put_file(d / "log", "");
    // Reading the access needs a real descriptor, not an O_PATH one. Read-only is enough for
    // setting the ACL as well, which depends on owning the file.
    int fd = open((d / "log").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The owner's, the group's, the mask and others' entries, and `users` named ones.
    auto set_acl_of = [fd](std::size_t users) {
        std::vector<unsigned char> acl = {2, 0, 0, 0};
        auto put = [&acl](unsigned tag, unsigned rights, unsigned id) {
            // Low byte first, whatever the machine's own order: tag and rights take two bytes
            // each, the id four, so 2000 (0x7D0) becomes D0 07 00 00.
            for (unsigned value : {tag, rights})
                for (int i = 0; i < 2; ++i)
                    acl.push_back(static_cast<unsigned char>(value >> (8 * i) & 0xFF));
            for (int i = 0; i < 4; ++i)
                acl.push_back(static_cast<unsigned char>(id >> (8 * i) & 0xFF));
        };
        put(owner_entry, 6, nobody);
        for (std::size_t i = 0; i < users; ++i)
            put(user_entry, 4, static_cast<unsigned>(2000 + i));
        // The named users must stand between the owner's entry and this one for the kernel to
        // accept the ACL.
        put(group_owner_entry, 4, nobody);
        put(mask_entry, 4, nobody);
        put(other_entry, 0, nobody);
        // Hands back the errno instead of asserting, so that the caller can tell a file system
        // without ACLs from a real failure.
        return fsetxattr(fd, access_acl_attribute, acl.data(), acl.size(), 0) == 0 ? 0 : errno;
    };
    // 60 named users and the four fixed entries make 64, or 4 + 8 * 64 = 516 bytes, exactly
    // access_acl_size.
    if (int error = set_acl_of(60); error == ENOTSUP || error == EOPNOTSUPP) {
        // GTEST_SKIP returns from the test, so the descriptor is closed first.
        close(fd);
        GTEST_SKIP() << "no ACLs on this file system";
    } else {
        ASSERT_EQ(error, 0);
    }
    struct stat status;
    // Taken after the ACL is set, since setting it also changes the group bits of the mode.
    ASSERT_EQ(fstat(fd, &status), 0);
    file_access access;
    EXPECT_EQ(read_file_access(fd, status, access), 0);
    EXPECT_TRUE(access.has_acl);
    EXPECT_EQ(access.count, 64U);
    // 4 comes from the mask entry; the default would be 7.
    EXPECT_EQ(access.mask, 4);
    // Replaces the first ACL with one of 65 entries, 524 bytes, eight more than the buffer holds.
    ASSERT_EQ(set_acl_of(61), 0);
    EXPECT_EQ(read_file_access(fd, status, access), ERANGE);
    close(fd);
}

}  // namespace
