// placeholder
#include "driver/signal_handling.h"
