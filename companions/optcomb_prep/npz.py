"""NumPy .npz archives: the array chosen by --var (or the only one)."""

import zipfile

import numpy as np

from .arrays import choose, prepare_array, shape_text
from .errors import Failure, echo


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
