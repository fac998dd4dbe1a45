// The call row pair of one call: divider line and two rows, in both forms.
#ifndef TABRIK_CALL_ROWS_H
#define TABRIK_CALL_ROWS_H

#include <cstddef>

#include "call_record.h"
#include "report_file.h"

/// Size of the buffer of the remote-party text.
constexpr std::size_t remote_party_size = 32;

/// The "Nodenummer" text of a call: its network address, a user's speed, or a local logon.
/// Cut to fit its buffer; only the first 23 characters are ever shown.
void format_remote_party(const decoded_call& call, char (&text)[remote_party_size]);

/// Writes the divider line and both call rows of `call` to each file of the pair.
/// Control bytes of the system and location texts are shown as "?".  Their
/// arrays are read whole, eight bytes at a time: the bytes after a text's
/// end change nothing, but must have values (a call value-initialized once).
void write_call_row_pair(const decoded_call& call, report_pair& pair);

#endif
