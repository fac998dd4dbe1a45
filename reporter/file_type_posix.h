// What a file found where a regular file was expected is, from its mode: for
// the POSIX platform files that refuse one.
#ifndef TABRIK_FILE_TYPE_POSIX_H
#define TABRIK_FILE_TYPE_POSIX_H

#include <sys/stat.h>

#include "failure.h"

/// The type of a file of mode `mode` that is no regular file.
inline file_type type_of(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return file_type::directory;
    case S_IFIFO:
        return file_type::fifo;
    case S_IFSOCK:
        return file_type::socket;
    case S_IFCHR:
        return file_type::character_device;
    case S_IFBLK:
        return file_type::block_device;
    case S_IFLNK:
        return file_type::symbolic_link;
    default:
        return file_type::unknown;
    }
}

#endif
