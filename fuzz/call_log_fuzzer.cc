// Arbitrary bytes as a call log: framing, decoding and both forms of the call rows.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "call_record.h"
#include "call_rows.h"
#include "report_file.h"

namespace {

// Aborts instead of returning an error, so the fuzzer stops at the input that broke the invariant,
// with `what` on stderr.
void check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// A file whose bytes stay in memory.
int memory_file()
{
    int fd = memfd_create("fuzz", 0);
    check(fd >= 0, "memfd_create");
    return fd;
}

// What a report file got since the last call.
struct report_bytes {
    off_t seen = 0;  // bytes already checked

    // Flushes first, since rows still in the report's buffer are not yet in the file. The file
    // offset then marks the end of what was written, and pread leaves it there, so the next rows
    // are appended. Called once a record for each form, it returns that call's rows alone.
    std::string fresh(report_file& file)
    {
        check(!flush_report_file(file), "flush");
        off_t size = lseek(file.fd.get(), 0, SEEK_CUR);
        std::string added(static_cast<std::size_t>(size - seen), '\0');
        check(pread(file.fd.get(), added.data(), added.size(), seen) == static_cast<ssize_t>(added.size()), "pread");
        seen = size;
        return added;
    }
};

// The rows of one form: three lines, each ending in its only CR LF, each of
// which fitted the line buffer; ESC only in the coloured form.
void check_rows(const std::string& rows, bool coloured)
{
    std::size_t lines = 0;
    std::size_t start = 0;
    while (start < rows.size()) {
        std::size_t end = rows.find("\r\n", start);
        check(end != std::string::npos, "every line ends in CR LF");
        // A line of n characters before its CR LF passes while n + 1 is at most line_buffer_size -
        // 1.
        check(end - start + 1 <= line_buffer_size - 1, "line fits the line buffer");
        for (std::size_t i = start; i < end; ++i) {
            auto c = static_cast<unsigned char>(rows[i]);
            // A CR or LF standing alone is below 0x20 and fails here too. Bytes from 0x80 up pass,
            // as c is unsigned.
            check(c >= 0x20 || (coloured && c == 0x1B), "no control byte in a row");
        }
        ++lines;
        start = end + 2;
    }
    check(lines == 3, "three lines a call");
}

// Drops everything from an ESC through the next 'm': ESC [1mAB ESC [0m, without the spaces, leaves
// AB.
std::string without_sequences(const std::string& coloured)
{
    std::string shown;
    for (std::size_t i = 0; i < coloured.size(); ++i) {
        if (coloured[i] == '\033') {
            std::size_t m = coloured.find('m', i);
            // The test of m comes first: once an 'm' is found after the ESC, i + 1 is at most m
            // and so inside the string.
            check(m != std::string::npos && coloured[i + 1] == '[', "well-formed colour sequence");
            i = m;
            continue;
        }
        shown += coloured[i];
    }
    return shown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    int log_fd = memory_file();
    // The write leaves the offset at the end; without the seek back the log would read as empty.
    check(write(log_fd, data, size) == static_cast<ssize_t>(size) && lseek(log_fd, 0, SEEK_SET) == 0, "log");
    static call_log log;  // its buffer serves every input
    check(!allocate_call_log(log, "fuzz"), "log buffer");
    attach_call_log(log, unique_fd(log_fd), "fuzz", size);

    // New for each input, as the memory files are: `seen` has to start at 0 with them.
    report_bytes plain_bytes, coloured_bytes;
    static report_pair pair;  // its buffers serve every input
    check(!allocate_report_file(pair.plain, "plain") && !allocate_report_file(pair.coloured, "coloured"),
          "report buffers");
    attach_report_file(pair.plain, unique_fd(memory_file()), "plain");
    attach_report_file(pair.coloured, unique_fd(memory_file()), "coloured");

    decoded_call call;
    std::size_t records = 0;
    failure failed;
    // The record points into the log's buffer and is valid only until the next read, so all work
    // on it is done within one pass.
    while (std::optional<call_record_bytes> record = read_call_record(log, failed)) {
        ++records;
        std::int32_t direction = record_direction(*record);
        decode_call_record(*record, call);
        check(call.direction == direction, "direction without decoding");
        check(std::strlen(call.system) <= 31 && std::strlen(call.location) <= 41, "text lengths");
        write_call_row_pair(call, pair);
        check(!pair.plain.error && !pair.coloured.error, "rows written whole");
        std::string plain = plain_bytes.fresh(pair.plain);
        std::string coloured = coloured_bytes.fresh(pair.coloured);
        check_rows(plain, false);
        check_rows(coloured, true);
        check(without_sequences(coloured) == plain, "both forms show the same characters");
    }
    check(!failed, "end of the records");
    // For 400 bytes, 400 / 189 gives 2 records; the 22 bytes left over end the records without a
    // failure.
    check(records == size / call_record_size, "189 n + r bytes give n records");

    // The log is static and has to be closed before the next input attaches its own file.
    check(!close_call_log(log), "close log");
    close_unfinished_report_file(pair.plain);
    close_unfinished_report_file(pair.coloured);
    return 0;
}
