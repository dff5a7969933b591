// placeholder
#include "combine/cplx_inverse.h"
