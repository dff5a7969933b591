"""Files that hold several named arrays: NumPy .npz archives and MATLAB .mat
files (v5 through scipy.io.loadmat, v7.3 through h5py); --var names the
array, which may be left out where the file holds one array of numbers."""

import zipfile

import numpy as np

from .arrays import prepare_array, shape_text
from .errors import Failure, echo


def is_numeric(dtype):
    return dtype is not None and dtype.kind in "fiuc"


def choose(described, var, path, what):
    """The name of the array to write: --var, or the only array of numbers.
    DESCRIBED maps each name to (shape, dtype), dtype None where unknown."""
    def listing():
        return ", ".join(f"{echo(n)} ({shape_text(s)}{' ' + str(d) if d is not None else ''})"
                         for n, (s, d) in described.items()) or "none"
    if var is None:
        numeric = [n for n, (_, d) in described.items() if d is None or is_numeric(d)]
        if len(numeric) != 1:
            raise Failure(f"{path}: {len(numeric)} {what}s of numbers; choose one with --var "
                          f"({listing()})")
        return numeric[0]
    if var not in described:
        raise Failure(f"{path}: no {what} {echo(var)} ({listing()})")
    dtype = described[var][1]
    if dtype is not None and not is_numeric(dtype):
        raise Failure(f"{path}: {what} {echo(var)} is no array of numbers ({dtype})")
    return var


def npz_headers(path):
    """(shape, dtype) of each array of a .npz, read from its header alone."""
    found = {}
    with zipfile.ZipFile(path) as archive:
        for member in archive.namelist():
            with archive.open(member) as f:
                version = np.lib.format.read_magic(f)
                read = np.lib.format.read_array_header_1_0 if version == (1, 0) else \
                    np.lib.format.read_array_header_2_0
                shape, _, dtype = read(f)
            found[member[:-len(".npy")] if member.endswith(".npy") else member] = (shape, dtype)
    return found


def prepare_npz(paths, opts, out):
    path = paths[0]
    try:
        with np.load(path, allow_pickle=False) as archive:
            var = choose(npz_headers(path), opts.var, path, "array")
            array = archive[var]
    except (OSError, ValueError, zipfile.BadZipFile, EOFError) as error:
        raise Failure(f"{path}: cannot read as .npz: {echo(str(error), 120)}")
    return prepare_array(array, f"{path}:{var}", opts, out,
                         f".npz array {echo(var)} {array.dtype} {shape_text(array.shape)}")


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
