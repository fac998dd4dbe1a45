// The fixed names of envdate's files, so that one file shows them all; the
// system log's socket is both programs' (paths.h).
#ifndef ENVDATE_PATHNAMES_H
#define ENVDATE_PATHNAMES_H

/// The batch file, in the current directory.
inline constexpr char batch_name[] = "ENVS2.BAT";

/// Where the new file's random name comes from when getrandom(2) gives none (POSIX).
inline constexpr char random_device[] = "/dev/urandom";

/// The first letters of the new file's name, which GetTempFileName completes (Windows).
inline constexpr char temporary_prefix[] = "ENV";

#endif
