// The lines of ENVS2.BAT for the days where a calendar goes wrong: the first
// of a month, the turn of a year and of the century, a leap day.  One table
// for the formatter's unit test and for the program's end-to-end test.
#ifndef TABRIK_ENVDATE_DATES_H
#define TABRIK_ENVDATE_DATES_H

struct batch_day {
    int day, month, year;
    const char* text;
};

inline constexpr batch_day batch_days[] = {
    {1, 3, 1998, "SET MONWECHS=1\r\nSET FILENAME=01031998.ASC\r\n"},
    {5, 3, 1998, "SET MONWECHS=0\r\nSET FILENAME=05031998.ASC\r\n"},
    {1, 3, 1999, "SET MONWECHS=1\r\nSET FILENAME=01031999.ASC\r\n"},
    {31, 12, 1999, "SET MONWECHS=0\r\nSET FILENAME=31121999.ASC\r\n"},
    {1, 1, 2000, "SET MONWECHS=1\r\nSET FILENAME=01012000.ASC\r\n"},
    {29, 2, 2000, "SET MONWECHS=0\r\nSET FILENAME=29022000.ASC\r\n"},
    {1, 12, 2026, "SET MONWECHS=1\r\nSET FILENAME=01122026.ASC\r\n"},
    {18, 12, 2026, "SET MONWECHS=0\r\nSET FILENAME=18122026.ASC\r\n"},
    {31, 12, 2026, "SET MONWECHS=0\r\nSET FILENAME=31122026.ASC\r\n"},
    {31, 12, 2099, "SET MONWECHS=0\r\nSET FILENAME=31122099.ASC\r\n"},
    {1, 1, 2100, "SET MONWECHS=1\r\nSET FILENAME=01012100.ASC\r\n"},
};

#endif
