// placeholder
#include "input/sample_file_reader.h"
