// Builds 189-byte call records from named fields, for tests.
#ifndef TABRIK_CALL_RECORD_BUILDER_H
#define TABRIK_CALL_RECORD_BUILDER_H

#include <algorithm>
#include <cstddef>
#include <string>

/// The fields of a call record as the log writer stores them: numbers as
/// decimal text right-aligned in their field, texts left-aligned and zero-filled.
struct call_fields {
    long line = 1, day = 7, month = 5, year = 1997, hour = 23, minute = 41;
    std::string system = "Nachbarbox";
    std::string location = "Musterstadt";
    long zone = 2, net = 240, node = 5, point = 0;
    long long received = 48213, sent = 1022, baud = 28800;
    long duration = 312;
    long direction = 2;
};

/// Offset and width of each field, as the log writer lays them out.
struct field_place {
    std::size_t offset, width;
};
inline constexpr field_place line_place{0, 3}, day_place{3, 2}, month_place{5, 2}, year_place{7, 4},
    hour_place{11, 2}, minute_place{13, 2}, system_place{17, 31}, location_place{48, 41}, zone_place{89, 5},
    net_place{94, 5}, node_place{99, 5}, point_place{104, 5}, received_place{109, 18}, sent_place{127, 18},
    baud_place{145, 18}, duration_place{163, 8}, direction_place{179, 8};

/// Puts `bytes` into the field at `place` of `record`, which must be 189 bytes.
inline void put_field(std::string& record, field_place place, const std::string& bytes)
{
    record.replace(place.offset, bytes.size() < place.width ? bytes.size() : place.width, bytes, 0, place.width);
}

/// How a number stands in its field: right-aligned, as the log writer puts it, or left-aligned.
enum class number_alignment { right, left };

inline void put_number(std::string& record, field_place place, long long value,
                       number_alignment alignment = number_alignment::right)
{
    std::string digits = std::to_string(value);
    std::string blanks(place.width - std::min(place.width, digits.size()), ' ');
    put_field(record, place, alignment == number_alignment::right ? blanks + digits : digits + blanks);
}

inline void put_text(std::string& record, field_place place, const std::string& text)
{
    put_field(record, place, text + std::string(place.width - std::min(place.width, text.size()), '\0'));
}

/// One call record; bytes the reporter does not interpret are blanks.
inline std::string make_call_record(const call_fields& f, number_alignment numbers = number_alignment::right)
{
    std::string r(189, ' ');
    put_number(r, line_place, f.line, numbers);
    put_number(r, day_place, f.day, numbers);
    put_number(r, month_place, f.month, numbers);
    put_number(r, year_place, f.year, numbers);
    put_number(r, hour_place, f.hour, numbers);
    put_number(r, minute_place, f.minute, numbers);
    put_text(r, system_place, f.system);
    put_text(r, location_place, f.location);
    put_number(r, zone_place, f.zone, numbers);
    put_number(r, net_place, f.net, numbers);
    put_number(r, node_place, f.node, numbers);
    put_number(r, point_place, f.point, numbers);
    put_number(r, received_place, f.received, numbers);
    put_number(r, sent_place, f.sent, numbers);
    put_number(r, baud_place, f.baud, numbers);
    put_number(r, duration_place, f.duration, numbers);
    put_number(r, direction_place, f.direction, numbers);
    return r;
}

#endif
