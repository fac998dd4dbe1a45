// envdate: writes ENVS2.BAT with MONWECHS and FILENAME for today's batch jobs.
#include "date_batch.h"

int main()
{
    char text[2 * batch_line_size];
    std::size_t length = format_date_batch(read_batch_date(), text);
    return write_date_batch("ENVS2.BAT", text, length) ? status_written : status_not_written;
}
