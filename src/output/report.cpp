// placeholder
#include "output/report.h"
