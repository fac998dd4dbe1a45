// The errors of Windows in the errno terms that both programs report in.
#ifndef MAILBOX_WINDOWS_ERROR_H
#define MAILBOX_WINDOWS_ERROR_H

/// The errno that comes closest to the Windows error `error` (a DWORD, as
/// GetLastError gives it), for the failure's reason; EIO for any other.
int error_number(unsigned long error);

#endif
