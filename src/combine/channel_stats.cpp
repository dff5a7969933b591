// placeholder
#include "combine/channel_stats.h"
