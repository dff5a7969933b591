// placeholder
#include "input/number_conversion.h"
