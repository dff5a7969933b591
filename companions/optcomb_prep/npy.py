"""NumPy .npy arrays (memory-mapped, without pickles)."""

import numpy as np

from . import sigmf_write
from .arrays import Layout, prepare_array, shape_text
from .errors import Failure, NoRecording

MAGIC = b"\x93NUMPY"


def load(path):
    try:
        return np.load(path, mmap_mode="r", allow_pickle=False)
    except (OSError, ValueError) as error:
        raise Failure(f"{path}: cannot read as .npy: {error}")


def describe(array):
    order = ", column-major" if np.isfortran(array) and array.ndim > 1 else ""
    return f".npy {array.dtype} {shape_text(array.shape)}{order}"


def prepare(paths, opts, out):
    path = paths[0]
    array = load(path)
    return prepare_array(array, path, opts, out, describe(array))


def describe_recording(paths, opts):
    """The recording that a .sigmf-meta beside the array describes: the array's
    bytes as they lie, when they are interleaved samples of one SigMF type."""
    path = paths[0]
    array = load(path)
    if array.dtype.kind in "fiu" and array.ndim == 2 and array.shape[1] % 2:
        raise NoRecording(path, "a time stamp column has no place in a recording")
    layout = Layout(array, path, opts)     # the refusals of the text copy
    if array.ndim > 1 and not array.flags.c_contiguous:
        raise NoRecording(path, "a column-major array does not hold its samples "
                                "interleaved")
    if opts.channels_first and array.ndim > 1:
        raise NoRecording(path, "an array of channels first does not hold its samples "
                                "interleaved")
    return sigmf_write.Recording(
        data=path, datatype=sigmf_write.datatype_of(array.dtype, path),
        channels=layout.channels, rows=layout.rows, header=array.offset,
        trailing=0, rate=opts.rate, detected=describe(array))
