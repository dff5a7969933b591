// placeholder
#include "combine/optimum_weights.h"
