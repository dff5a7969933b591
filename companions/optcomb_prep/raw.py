"""Raw interleaved I/Q files (as SDR programs write them): no header, the
type, channel count and rate given on the command line; several files (one
per antenna) become channels side by side."""

import os

import numpy as np

from . import sigmf_write
from .errors import Failure, NoRecording, plural
from .samples import RateTimes, SideBySide, exact_in_single, write_array
from .sigmf import check_not_pointer, file_source

# --format: the numpy type of each part and the SigMF type of the samples.
TYPES = {"cf32": ("<f4", "cf32_le"), "cf64": ("<f8", "cf64_le"), "ci16": ("<i2", "ci16_le"),
         "ci8": ("i1", "ci8"), "cu8": ("u1", "cu8")}
# The zero of unsigned 8-bit samples (rtl_sdr's): between 127 and 128.
CU8_ZERO = 127.5
# File name suffixes that say the type when --format is not given.
SUFFIXES = {".cfile": "cf32", ".cf32": "cf32", ".fc32": "cf32", ".cf64": "cf64",
            ".fc64": "cf64", ".cs16": "ci16", ".ci16": "ci16", ".sc16": "ci16",
            ".cs8": "ci8", ".ci8": "ci8", ".sc8": "ci8", ".cu8": "cu8"}
NAMES = "|".join(TYPES)


def format_of(paths, opts):
    """The --format, or the one the first file's suffix says."""
    if opts.format is not None:
        return opts.format, f"--format {opts.format}"
    suffix = os.path.splitext(paths[0])[1].lower()
    return SUFFIXES[suffix], f"{SUFFIXES[suffix]} from the name {suffix}"


class RawFiles:
    def __init__(self, paths, opts):
        self.kind, self.said = format_of(paths, opts)
        numpy_type, self.datatype = TYPES[self.kind]
        dtype = np.dtype(numpy_type)
        channels = opts.channels or 1
        if opts.rate is None:
            raise Failure(f"{paths[0]}: raw samples have no rate: give --rate")
        frame = 2 * channels * dtype.itemsize
        self.parts = []
        count = None
        for path in paths:
            source = file_source(path)
            check_not_pointer(source)
            if source.size == 0 or source.size % frame:
                raise Failure(f"{path}: {source.size} bytes are no whole number of samples of "
                              f"{plural(channels, 'channel')} of {self.kind} ({frame} bytes "
                              "each)")
            rows = source.size // frame
            if count is not None and rows != count:
                raise Failure(f"{path}: {plural(rows, 'sample')}, but {count} in {paths[0]}: "
                              "files of one capture hold as many samples each")
            count = rows
            self.parts.append(np.memmap(path, dtype=dtype, mode="r", shape=(rows, 2 * channels)))
        self.dtype = dtype
        self.count = count
        self.channels = channels * len(paths)
        self.per_file = channels
        self.offset = opts.offset if opts.offset is not None else \
            (CU8_ZERO if self.kind == "cu8" else None)
        self.paths = paths

    def notes(self):
        said = [self.said]
        if len(self.paths) > 1:
            said.append(f"{plural(len(self.paths), 'file')} of "
                        f"{plural(self.per_file, 'channel')} side by side")
        if self.offset is not None:
            said.append(f"{self.kind} samples minus {self.offset!r}")
        if not exact_in_single(self.dtype) or (self.offset is not None and
                                               not float(self.offset * 2).is_integer()):
            said.append("samples rounded to single precision")
        return said


def prepare(paths, opts, out):
    files = RawFiles(paths, opts)
    start = 0.0 if opts.start is None else opts.start
    times = RateTimes(opts.rate, start, where=paths[0])
    reals = files.parts[0] if len(paths) == 1 else SideBySide(files.parts)
    write_array(reals, times, out, lambda row: f"{paths[0]}: sample {row}", files.offset)
    return [f"{plural(files.channels, 'channel')}, {plural(files.count, 'sample')}",
            "raw interleaved samples"] + files.notes() + [times.describe()]


def describe_recording(paths, opts):
    if len(paths) > 1:
        raise NoRecording(paths[0], "one recording describes one data file; several "
                                    "files as channels need a text copy")
    files = RawFiles(paths, opts)
    if files.offset is not None:
        raise NoRecording(paths[0], f"{files.kind} samples less an offset have no SigMF "
                                    "type that optcomb reads")
    return sigmf_write.Recording(
        data=paths[0], datatype=files.datatype, channels=files.channels, rows=files.count,
        header=0, trailing=0, rate=opts.rate, detected="raw interleaved samples, " + files.said)
