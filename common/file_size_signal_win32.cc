// The file size signal on Windows, which has none.
#include "file_size_signal.h"

void ignore_file_size_signal()
{
}
