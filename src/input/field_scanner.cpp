// placeholder
#include "input/input_text_file.h"
