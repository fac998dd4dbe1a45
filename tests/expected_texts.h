// The fixed texts of tabrik as the tests expect them, written out once: the
// console's message, the column heads and the banner, in the readable form
// of report_bytes (box characters as such, "\n" for CR LF).
#ifndef TABRIK_EXPECTED_TEXTS_H
#define TABRIK_EXPECTED_TEXTS_H

#include "version.h"

inline constexpr char missing_configuration_text[] = "\nUnable to open RUFZAHL.CFG in current directory!\n";

inline constexpr char plain_head_rows[] =
    "│      Datum │ System                       │ Baud  │ empfangen  │  gesendet  │\n"
    "│ Line  Zeit │ Ort                          │ Dauer │              Nodenummer │\n";
inline constexpr char coloured_head_rows[] =
    "\033[1;37m│\033[1;34m      Datum \033[1;37m│ \033[1;33mSystem                       \033[1;37m│ "
    "\033[1;32mBaud  \033[1;37m│ \033[1;32mempfangen  \033[1;37m│  \033[1;31mgesendet  \033[1;37m│\n"
    "\033[1;37m│\033[1;36m Line  \033[1;35mZeit \033[1;37m│ \033[1;34mOrt                          \033[1;37m│ "
    "\033[1;32mDauer \033[1;37m│              \033[1;33mNodenummer \033[1;37m│\n";

// The banner line and the empty last line of a page.
inline constexpr char plain_banner[] = "               TABRIK Anrufstatistik " TABRIK_VERSION " \n\n";
inline constexpr char coloured_banner[] =
    "\033[4;37m               TABRIK Anrufstatistik " TABRIK_VERSION " \033[1;37m\n\n";

#endif
