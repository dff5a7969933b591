"""MATLAB files: version 5 through scipy.io.loadmat, version 7.3 (HDF5)
through h5py; the variable chosen by --var (or the only array of numbers)."""

import numpy as np

from .arrays import choose, prepare_array, shape_text
from .errors import Failure, echo


def prepare_mat5(paths, opts, out):
    path = paths[0]
    from scipy.io import loadmat
    try:
        variables = loadmat(path)
    except Exception as error:      # scipy's readers raise many kinds of errors
        raise Failure(f"{path}: cannot read as a MATLAB file: {echo(str(error), 120)}")
    arrays = {k: v for k, v in variables.items()
              if not k.startswith("__") and isinstance(v, np.ndarray)}
    var = choose({k: (v.shape, v.dtype) for k, v in arrays.items()}, opts.var, path,
                 "variable")
    array = arrays[var]
    return prepare_array(array, f"{path}:{var}", opts, out,
                         f"MATLAB v5 variable {echo(var)} {array.dtype} "
                         f"{shape_text(array.shape)}")


def matlab_dtype(dtype):
    """MATLAB v7.3 writes complex numbers as pairs of fields real and imag."""
    if dtype.names and set(dtype.names) == {"real", "imag"}:
        return np.dtype(np.complex64 if dtype["real"].itemsize <= 4 else np.complex128)
    return dtype


def prepare_mat73(paths, opts, out):
    """MATLAB writes its column-major arrays as they lie, so HDF5 shows them
    transposed; they are turned back."""
    path = paths[0]
    import h5py
    try:
        with h5py.File(path, "r") as f:
            datasets = {name: f[name] for name in f.keys()
                        if not name.startswith("#") and isinstance(f[name], h5py.Dataset)}
            var = choose({n: (tuple(reversed(d.shape)), matlab_dtype(d.dtype))
                          for n, d in datasets.items()}, opts.var, path, "variable")
            data = datasets[var][()]
    except OSError as error:
        raise Failure(f"{path}: cannot read as a MATLAB v7.3 file: {echo(str(error), 120)}")
    dtype = matlab_dtype(data.dtype)
    if dtype is not data.dtype:
        combined = np.empty(data.shape, dtype)
        combined.real = data["real"]
        combined.imag = data["imag"]
        data = combined
    array = np.asarray(data).T
    return prepare_array(array, f"{path}:{var}", opts, out,
                         f"MATLAB v7.3 variable {echo(var)} {array.dtype} "
                         f"{shape_text(array.shape)}")
