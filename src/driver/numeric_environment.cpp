// placeholder
#include "driver/numeric_environment.h"
