// The file size limit, as both programs meet it: a failed write, not a death.
#ifndef MAILBOX_FILE_SIZE_SIGNAL_H
#define MAILBOX_FILE_SIZE_SIGNAL_H

/// From now on a write beyond the file size limit fails (EFBIG) instead of
/// ending the process.
void ignore_file_size_signal();

#endif
