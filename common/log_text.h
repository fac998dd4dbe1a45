// Text bound for the system log, where a terminal that shows a line would
// obey a control character in it.
#ifndef MAILBOX_LOG_TEXT_H
#define MAILBOX_LOG_TEXT_H

/// Turns every control character of the zero-terminated `line` into one
/// "?", in place: C0 and DEL, and the C1 controls (CSI, NEL...) as raw bytes
/// or in UTF-8 (C2 80 to C2 9F).  Every other character, in UTF-8 or not,
/// stays as it is.
void show_control_bytes(char* line);

#endif
