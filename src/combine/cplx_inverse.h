// Complex Gauss-Jordan inversion without row exchange.
#pragma once

#include <cstdint>

#include "numeric/cplx.h"

namespace optcomb {

// Inverts a (overwritten as working storage) into b (every element written).
void invert_cplx_matrix(CplxMatrix& a, CplxMatrix& b, std::int32_t m);

}  // namespace optcomb
