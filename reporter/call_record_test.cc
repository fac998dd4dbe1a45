#include "call_record.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "call_record_builder.h"
#include "file_lookup.h"
#include "test_files.h"
#include "temporary_directory.h"

namespace {

// A numeric field of the record, and the decoded number it gives.
struct numeric_place {
    field_place place;
    std::int32_t decoded_call::*value;
};
constexpr numeric_place in_line{line_place, &decoded_call::line}, in_zone{zone_place, &decoded_call::zone},
    in_duration{duration_place, &decoded_call::duration}, in_received{received_place, &decoded_call::received};

struct numeric_case {
    const char* field;  // exactly the field's bytes, as wide as the field `in`
    numeric_place in;
    std::int32_t expected;
};

// Each case's bytes go through the rule byte by byte and, as the field of a
// record, through the decoding, which reads eight bytes at a time: both must
// give the same number.
TEST(NumericField, FollowsTheNumericRule)
{
    const numeric_case cases[] = {
        {"       2", in_duration, 2},
        {"2       ", in_duration, 2},
        {"+2      ", in_duration, 2},
        {"00000001", in_duration, 1},
        {"1x      ", in_duration, 1},
        {"12      ", in_duration, 12},
        {"        ", in_duration, 0},
        {"   -1", in_zone, -1},
        {"12a34", in_zone, 12},
        {" +  7", in_zone, 0},
        {"- 5", in_line, 0},
        {"x12", in_line, 0},
        {"  \t\n\v\f\r7", in_duration, 7},
        {"--5", in_line, 0},
        {"4294967295        ", in_received, -1},
        {"4294967296        ", in_received, 0},
        {"-2147483648       ", in_received, INT32_MIN},
        {"2147483648        ", in_received, INT32_MIN},
        {"999999999999999999", in_received, static_cast<std::int32_t>(999999999999999999ULL % 4294967296ULL)},
        {"-99", in_line, -99},
    };
    const std::string base = make_call_record(call_fields{});
    for (const numeric_case& c : cases) {
        const std::size_t width = c.in.place.width;
        ASSERT_EQ(std::strlen(c.field), width) << '"' << c.field << '"';
        auto bytes = reinterpret_cast<const unsigned char*>(c.field);
        EXPECT_EQ(numeric_field(bytes, width), c.expected) << '"' << c.field << '"';
        std::string record_bytes = base;
        put_field(record_bytes, c.in.place, c.field);
        call_record record;
        std::memcpy(record, record_bytes.data(), call_record_size);
        decoded_call call;
        decode_call_record(record, call);
        EXPECT_EQ(call.*c.in.value, c.expected) << '"' << c.field << "\" decoded";
    }
}

TEST(NumericField, ReadsNoByteBeyondItsWidth)
{
    // The digit behind the width is there to be caught: reading it would give 123 instead of 12.
    const unsigned char bytes[] = {'1', '2', '3'};
    EXPECT_EQ(numeric_field(bytes, 2), 12);
    // A zero byte is not white space. It ends the number before a digit was seen, so the 5 behind
    // it does not count.
    const unsigned char zero_inside[] = {' ', '\0', '5'};
    EXPECT_EQ(numeric_field(zero_inside, 3), 0);
}

TEST(TextField, FollowsTheTextRule)
{
    struct text_case {
        std::string field;
        std::string expected;
    };
    const std::string full(31, 'A');
    // Fields with a zero byte inside are built with explicit lengths, since a string made from the
    // bare literal would stop at that zero. Each field comes to 31 bytes, for example 7 + 24. The
    // text ends at the first zero, whatever follows it, while trailing blanks belong to the text
    // and stay.
    const text_case cases[] = {
        {full, full},
        {std::string("abc\0def", 7) + std::string(24, '\0'), "abc"},
        {std::string("\0bc", 3) + std::string(28, 'x'), ""},
        {"Systema" + std::string(24, ' '), "Systema" + std::string(24, ' ')},
    };
    for (const text_case& c : cases) {
        // One byte more than the field, for the terminating zero when all 31 bytes are text.
        char text[32];
        text_field(reinterpret_cast<const unsigned char*>(c.field.data()), 31, text);
        EXPECT_EQ(std::string(text), c.expected);
    }
}

// Opens the call log `name` in `d` as a run opens one in its log directory.
failure open_log_in(const temporary_directory& d, const char* name, unique_fd& fd, std::uint64_t& size)
{
    const std::string path = d.path + directory_separator;
    directory logs;
    if (failure f = open_log_directory(path.c_str(), logs))
        return f;
    return open_regular_file_in(logs, name, fd, size);
}

// Reads the records of a call log holding `bytes`, of which the first `size` were there at opening.
std::vector<std::string> read_all(const std::string& bytes, std::uint64_t size)
{
    temporary_directory d;
    put_file(d / "log", bytes);
    unique_fd fd;
    std::uint64_t actual;
    EXPECT_FALSE(open_log_in(d, "log", fd, actual));
    EXPECT_EQ(actual, bytes.size());
    call_log log;
    EXPECT_FALSE(allocate_call_log(log, "log"));
    attach_call_log(log, std::move(fd), "log", size);
    std::vector<std::string> records;
    failure failed;
    while (std::optional<call_record_bytes> record = read_call_record(log, failed))
        records.emplace_back(record->begin(), record->end());
    EXPECT_FALSE(failed);
    EXPECT_FALSE(close_call_log(log));
    return records;
}

std::vector<std::string> read_all(const std::string& bytes)
{
    return read_all(bytes, bytes.size());
}

TEST(ReadCallRecord, FramesWholeRecordsAndDropsAPartialOne)
{
    call_fields a, b, c;
    // Line ends and 0x1A bytes inside the texts show that records are cut by length alone: a
    // reader that went by lines or stopped at 0x1A would lose the records behind them.
    b.system = std::string("CR\r\nLF\x1A", 7);
    c.location = "\x1A\x1A\r\n";
    std::string three = make_call_record(a) + make_call_record(b) + make_call_record(c);

    std::vector<std::string> records = read_all(three);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1], make_call_record(b));
    EXPECT_EQ(records[2], make_call_record(c));

    EXPECT_EQ(read_all(three + std::string(100, '7')), records);
    // One byte less than a whole record, the longest remainder that must still be dropped without
    // an error.
    EXPECT_TRUE(read_all(std::string(188, ' ')).empty());
    EXPECT_TRUE(read_all("").empty());

    // Records that span the blocks in which the log is read come out whole.
    std::string many;
    for (int i = 0; i < 3000; ++i) {
        call_fields f;
        f.received = i;
        many += make_call_record(f);
    }
    // 3000 records of 189 bytes make 567000 bytes. The received count differs in each, so a record
    // lost or repeated shows in the last one.
    std::vector<std::string> all = read_all(many);
    ASSERT_EQ(all.size(), 3000u);
    EXPECT_EQ(all[2999], many.substr(2999 * call_record_size));

    // What was appended after the log was opened is not read.
    EXPECT_EQ(read_all(three, 2 * call_record_size + 5).size(), 2u);
}

TEST(ReadCallRecord, ReportsAReadError)
{
    // Reading a file opened only for writing fails; that is an error, not the end of the records.
    temporary_directory d;
    std::string path = d.path + directory_separator;
    directory dir;
    ASSERT_FALSE(open_directory(path.c_str(), dir));
    unique_fd fd;
    ASSERT_FALSE(create_new_file_in(dir, "log", fd));
    call_log log;
    ASSERT_FALSE(allocate_call_log(log, "IN126.ASC"));
    // The stated size has room for five whole records, so the reader has to ask the file for bytes
    // and cannot take the log for an empty one.
    attach_call_log(log, std::move(fd), "IN126.ASC", 1000);
    failure failed;
    EXPECT_FALSE(read_call_record(log, failed));
    EXPECT_EQ(failed.step, failure_step::read);
    EXPECT_EQ(failed.error, EBADF);
    EXPECT_STREQ(failed.file, "IN126.ASC");
}

TEST(ReadCallRecord, ReportsALogCutShortWhileItIsRead)
{
    // A rotation at the wrong moment: the log is cut to one record after the first block was asked for.
    temporary_directory d;
    call_fields a;
    put_file(d / "IN126.ASC", make_call_record(a) + make_call_record(a) + make_call_record(a));
    unique_fd fd;
    std::uint64_t size;
    ASSERT_FALSE(open_log_in(d, "IN126.ASC", fd, size));
    std::filesystem::resize_file(d / "IN126.ASC", call_record_size);
    call_log log;
    ASSERT_FALSE(allocate_call_log(log, "IN126.ASC"));
    attach_call_log(log, std::move(fd), "IN126.ASC", size);
    failure failed;
    EXPECT_TRUE(read_call_record(log, failed));
    EXPECT_FALSE(read_call_record(log, failed));
    EXPECT_EQ(failed.step, failure_step::read);
    EXPECT_EQ(failed.cause, failure_cause::log_shrank);
    EXPECT_STREQ(failed.file, "IN126.ASC");
}

TEST(DecodeCallRecord, TakesEveryFieldFromItsOwnBytes)
{
    call_fields f;
    // The values mostly fill their fields to the last digit, so a field read one byte too far or
    // too short, or from its neighbour's place, gives a different number.
    f.line = 999; f.day = 31; f.month = 12; f.year = 2026; f.hour = 0; f.minute = 9;
    f.system = std::string(31, 'S');
    f.location = std::string(41, 'L');
    f.zone = 99999; f.net = 88888; f.node = 77777; f.point = 66666;
    // Both counts are beyond the signed 32-bit range and come back wrapped, as -1 and INT32_MIN.
    f.received = 4294967295LL; f.sent = 2147483648LL; f.baud = 115200;
    f.duration = 99999999; f.direction = 1;
    std::string bytes = make_call_record(f);
    // Bytes that are not interpreted change nothing.
    bytes.replace(15, 2, "\xFF\x01");
    bytes.replace(171, 8, "12345678");
    bytes.replace(187, 2, "99");

    call_record record;
    std::memcpy(record, bytes.data(), call_record_size);
    decoded_call call;
    decode_call_record(record, call);
    EXPECT_EQ(call.line, 999);
    EXPECT_EQ(call.day, 31);
    EXPECT_EQ(call.month, 12);
    EXPECT_EQ(call.year, 2026);
    EXPECT_EQ(call.hour, 0);
    EXPECT_EQ(call.minute, 9);
    EXPECT_EQ(std::string(call.system), std::string(31, 'S'));
    EXPECT_EQ(std::string(call.location), std::string(41, 'L'));
    EXPECT_EQ(call.zone, 99999);
    EXPECT_EQ(call.net, 88888);
    EXPECT_EQ(call.node, 77777);
    EXPECT_EQ(call.point, 66666);
    EXPECT_EQ(call.received, -1);
    EXPECT_EQ(call.sent, INT32_MIN);
    EXPECT_EQ(call.baud, 115200);
    EXPECT_EQ(call.duration, 99999999);
    EXPECT_EQ(call.direction, 1);
    EXPECT_EQ(record_direction(record), 1);
}

// Decoding reads the usual numbers, blanks and then digits, eight bytes at a
// time; every field of every shape must still come out as the numeric rule
// gives it.
TEST(DecodeCallRecord, EveryNumberAsTheNumericRuleGivesIt)
{
    // The order must match that of the decoded values below, as the two lists are compared by
    // index.
    const field_place places[] = {line_place, day_place, month_place, year_place, hour_place, minute_place,
                                  zone_place, net_place, node_place, point_place, received_place, sent_place,
                                  baud_place, duration_place, direction_place};
    std::mt19937 engine(19122026);
    auto below = [&](std::size_t n) { return static_cast<std::size_t>(engine() % n); };
    // A field's bytes: mostly right-aligned digits, as the log writer puts
    // them, with each way of leaving that shape.
    auto field_bytes = [&](std::size_t width) {
        std::string digits;
        // The count runs from 0 to the full width, so entirely blank fields and fields without a
        // blank both occur.
        for (std::size_t n = below(width + 1); n > 0; --n)
            digits += static_cast<char>('0' + below(10));
        std::string bytes = std::string(width - digits.size(), ' ') + digits;
        // Among these are the neighbours of the digits, '/' below '0' and ':' above '9', and 0xB0,
        // which is '0' with its top bit set. A test on eight bytes at once that is off by one or
        // ignores the top bit would take them for digits.
        static const char odd[] = {'\t', '\n', '\r', '+', '-', '\0', 'x', '/', ':', '\x80', '\xB0', '\xFF'};
        // Three of the six outcomes fall to the default, so about half of the fields keep the
        // right-aligned shape.
        switch (below(6)) {
        case 0:  // a byte of another kind anywhere
            bytes[below(width)] = odd[below(sizeof odd)];
            break;
        case 1:  // left-aligned
            bytes = digits + std::string(width - digits.size(), ' ');
            break;
        case 2:  // every byte a nine: the most digits, wrapping
            bytes = std::string(width, '9');
            break;
        default:
            break;
        }
        return bytes;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string bytes = make_call_record(call_fields{});
        for (const field_place& place : places)
            bytes.replace(place.offset, place.width, field_bytes(place.width));
        call_record record;
        std::memcpy(record, bytes.data(), call_record_size);
        decoded_call call;
        decode_call_record(record, call);
        const std::int32_t decoded[] = {call.line, call.day,  call.month, call.year, call.hour,
                                        call.minute, call.zone, call.net, call.node, call.point,
                                        call.received, call.sent, call.baud, call.duration, call.direction};
        for (std::size_t f = 0; f < std::size(places); ++f) {
            const unsigned char* field = record + places[f].offset;
            ASSERT_EQ(decoded[f], numeric_field(field, places[f].width))
                << '"' << std::string(reinterpret_cast<const char*>(field), places[f].width) << '"';
        }
        // The direction is also read on its own, without decoding the record, and both ways must
        // agree on odd bytes too.
        ASSERT_EQ(record_direction(record), call.direction);
    }
}

// Every field of every width in every shape of blanks and digits: blanks,
// digits, blanks again and digits again, each run of any length and
// standing anywhere in the eight-byte pieces the decoding reads, through the
// decoding and the numeric rule alike.
TEST(DecodeCallRecord, EveryShapeOfBlanksAndDigitsInEveryField)
{
    struct number_place {
        field_place place;
        std::int32_t decoded_call::*value;
    };
    const number_place places[] = {
        {line_place, &decoded_call::line},         {day_place, &decoded_call::day},
        {month_place, &decoded_call::month},       {year_place, &decoded_call::year},
        {hour_place, &decoded_call::hour},         {minute_place, &decoded_call::minute},
        {zone_place, &decoded_call::zone},         {net_place, &decoded_call::net},
        {node_place, &decoded_call::node},         {point_place, &decoded_call::point},
        {received_place, &decoded_call::received}, {sent_place, &decoded_call::sent},
        {baud_place, &decoded_call::baud},         {duration_place, &decoded_call::duration},
        {direction_place, &decoded_call::direction},
    };
    const std::string digits = "31415926535897932384";
    const std::string base = make_call_record(call_fields{});
    for (const number_place& p : places) {
        const std::size_t width = p.place.width;
        for (std::size_t blanks = 0; blanks <= width; ++blanks)
            for (std::size_t first = 0; blanks + first <= width; ++first)
                for (std::size_t gap = 0; blanks + first + gap <= width; ++gap) {
                    std::size_t second = width - blanks - first - gap;
                    if (gap == 0 && second != 0)
                        continue;  // one run of digits, counted already
                    std::string bytes = std::string(blanks, ' ') + digits.substr(0, first) + std::string(gap, ' ') +
                                        digits.substr(first, second);
                    // The rule: blanks, then the digits up to the first byte of another kind.
                    std::uint32_t expected = 0;
                    for (std::size_t i = 0; i < first; ++i)
                        expected = expected * 10 + static_cast<std::uint32_t>(digits[i] - '0');
                    if (first == 0)
                        for (std::size_t i = 0; i < second; ++i)
                            expected = expected * 10 + static_cast<std::uint32_t>(digits[i] - '0');
                    std::string record_bytes = base;
                    put_field(record_bytes, p.place, bytes);
                    call_record record;
                    std::memcpy(record, record_bytes.data(), call_record_size);
                    decoded_call call;
                    decode_call_record(record, call);
                    const auto want = static_cast<std::int32_t>(expected);
                    ASSERT_EQ(call.*p.value, want) << '"' << bytes << '"';
                    ASSERT_EQ(numeric_field(record + p.place.offset, width), want) << '"' << bytes << '"';
                }
    }
}

}  // namespace
