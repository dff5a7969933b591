// Complex vectors and square matrices of single-precision values, each held as
// two parallel planes (real and imaginary).  Storage is 0-based: element j of a
// vector is re[j]; element (r, k) of a matrix is re[r * order + k].
#pragma once

#include <cstdint>

#include "numeric/zeroed_array.h"

namespace optcomb {

struct CplxVector {
    std::int64_t size = 0;
    float* re = nullptr;
    float* im = nullptr;
};

struct CplxMatrix {
    std::int32_t order = 0;
    float* re = nullptr;
    float* im = nullptr;
};

// Creates the real plane, then the imaginary plane, both zero-filled.
// Returns 0 or the error number of the failed creation (see zeroed_array.h).
inline int create_cplx_vector(CplxVector& v, std::int64_t size) {
    v.size = size;
    if (int err = create_zeroed_array(&v.re, size)) return err;
    return create_zeroed_array(&v.im, size);
}

// The same checks and failures for a vector whose values are never stored
// (see reserve_array).
inline int reserve_cplx_vector(std::int64_t size) {
    if (int err = reserve_array<float>(size)) return err;
    return reserve_array<float>(size);
}

inline int create_cplx_matrix(CplxMatrix& a, std::int32_t order) {
    a.order = order;
    if (int err = create_zeroed_array(&a.re, order, order)) return err;
    return create_zeroed_array(&a.im, order, order);
}

// Sets the imaginary part of every diagonal element to exactly +0.
inline void clear_diagonal_imag(CplxMatrix& a) {
    for (std::int64_t j = 0; j < a.order; ++j) a.im[j * a.order + j] = 0.0f;
}

}  // namespace optcomb
