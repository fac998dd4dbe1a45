// The calls that the end-to-end tests of tabrik put in the call logs, the
// plain reports expected of them, and which kinds a run wrote.
#ifndef TABRIK_EXPECTED_REPORTS_H
#define TABRIK_EXPECTED_REPORTS_H

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "call_record_builder.h"
#include "expected_texts.h"
#include "mailbox.h"
#include "test_files.h"

inline const char* const missing_configuration = missing_configuration_text;

// The record builder's call: to Nachbarbox in Musterstadt on 7 May 1997.
inline call_fields outgoing_call()
{
    return call_fields{};
}

// A call from Hans Meier in Dorfen on the runs' day, 18 December 2026.
inline call_fields incoming_call()
{
    call_fields c;
    c.line = 2;
    c.day = 18;
    c.month = 12;
    c.year = 2026;
    c.hour = 8;
    c.minute = 5;
    c.system = "Hans Meier";
    c.location = "Dorfen";
    c.zone = 0;
    c.net = 14400;
    c.node = 0;
    c.point = 0;
    c.received = 1200;
    c.sent = 345678;
    c.baud = 14400;
    c.duration = 95;
    c.direction = 1;
    return c;
}

inline const std::string plain_heads = plain_head_rows;
inline const std::string plain_divider =
    "├─────────────────────────────────────────────────────────────────────────────┤\n";
inline const std::string plain_foot =
    "├─────────────────────────────────────────────────────────────────────────────┤\n"
    "│                           Gesamtzahl Anrufe: %-10s                     │\n"
    "└─────────────────────────────────────────────────────────────────────────────┘\n" +
    std::string(plain_banner);

// A plain report of `title` with the given call rows (each a divider and two rows) and count.
inline std::string plain_report(const std::string& title, const std::string& calls, const std::string& count)
{
    std::string foot = plain_foot;
    foot.replace(foot.find("%-10s"), 5, count + std::string(10 - count.size(), ' '));
    return report_bytes("\033[2J\n" + title + "\n\n" + plain_heads + calls + foot);
}

// The rows of those two calls in a plain report.
inline const std::string nachbarbox_rows = plain_divider +
    "│ 07.05.1997 │ Nachbarbox                   │ 28800 │      48213 │       1022 │\n"
    "│   1  23:41 │ Musterstadt                  │   312 │               2:240/5.0 │\n";
inline const std::string meier_rows = plain_divider +
    "│ 18.12.2026 │ Hans Meier                   │ 14400 │       1200 │     345678 │\n"
    "│   2  08:05 │ Dorfen                       │    95 │      User at 14400 Baud │\n";

// The kinds in `written` have new reports; every other kind keeps its previous ones.
inline void expect_written(const mailbox& box, const std::vector<std::string>& written, const std::string& what)
{
    for (const char* name : report_names) {
        bool is_written = std::find(written.begin(), written.end(), name) != written.end();
        EXPECT_EQ(has_new_report(box, name), is_written) << what << ": " << name;
        EXPECT_EQ(has_old_report(box, name), !is_written) << what << ": " << name;
    }
}

inline const std::vector<std::string> all_kinds(std::begin(report_names), std::end(report_names));
inline const std::vector<std::string> year_and_month = {"OUTY", "OUTM"};

// The day's call log of a run on 18 December 2026.
inline const std::string day_log = "IN1261218.ASC";

#endif
