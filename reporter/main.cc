// tabrik: call statistics of the mailbox's call logs, as plain and coloured reports.
#include "report_run.h"

int main(int argc, char** argv)
{
    return run_tabrik(argc, argv);
}
