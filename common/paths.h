// The system's fixed paths that both programs use.  Each program's own
// names are in its pathnames.h.
#ifndef MAILBOX_PATHS_H
#define MAILBOX_PATHS_H

/// The socket of the local log daemon, as syslog(3) knows it.
inline constexpr char log_socket_path[] = "/dev/log";

#endif
