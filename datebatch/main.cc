// envdate: writes ENVS2.BAT with MONWECHS and FILENAME for today's batch jobs.
#include "date_batch.h"
#include "pathnames.h"
#include "file_size_signal.h"

int main()
{
    ignore_file_size_signal();
    batch_date date;
    if (!read_batch_date(date))
        return status_not_written;
    char text[2 * batch_line_size];
    std::size_t length = format_date_batch(date, text);
    return write_date_batch(batch_name, text, length) ? status_written : status_not_written;
}
