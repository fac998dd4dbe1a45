// The file size signal on POSIX systems.
#include "file_size_signal.h"

#include <csignal>

void ignore_file_size_signal()
{
    (void)std::signal(SIGXFSZ, SIG_IGN);
}
