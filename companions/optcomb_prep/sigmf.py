"""SigMF recordings: a .sigmf-meta file and its data, which may lie in a file
of its own, inside a SigMF archive or beside the other recordings of a
collection."""

import hashlib
import json
import math
import os
import re
from collections import namedtuple

import numpy as np

from .errors import Failure, echo, plural
from .samples import RateTimes, exact_in_single, write_array

META = ".sigmf-meta"
DATA = ".sigmf-data"
COLLECTION = ".sigmf-collection"
ARCHIVE = ".sigmf"
TYPE = re.compile(r"c([fiu])(8|16|32|64)(_le|_be)?")
SUPPORTED = ("cf32_le, cf64_le, ci32_le, ci16_le, ci8 (and the _be forms; cu8, cu16, "
             "cu32 with --offset)")
# The start of a Git LFS pointer: its version line, which names the LFS site.
LFS_POINTER = b"version https://git-lfs.github.com/"
HASH_BYTES = 1 << 20

# Where a recording's data lies: a file (NAME for messages), from byte START,
# SIZE bytes.
Source = namedtuple("Source", "name path start size")


def recording_base(path):
    """The recording's base name when PATH names a SigMF recording, else None."""
    for suffix in (META, DATA):
        if path.endswith(suffix):
            return path[:-len(suffix)]
    if os.path.exists(path + META):
        return path
    return None


def load_json(data, name, what):
    """The JSON object of a metadata or collection file."""
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        raise Failure(f"{name}: not UTF-8 text (byte {error.start}): not {what}")
    try:
        value = json.loads(text)
    except RecursionError:
        raise Failure(f"{name}: JSON nested too deeply to be {what}")
    except ValueError as error:
        raise Failure(f"{name}: not JSON: {echo(str(error), 120)}")
    if not isinstance(value, dict):
        raise Failure(f"{name}: JSON {type(value).__name__}, not {what}")
    return value


def read_file(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError as error:
        raise Failure(f"{path}: cannot open: {error.strerror}")


def file_source(path):
    try:
        return Source(path, path, 0, os.path.getsize(path))
    except OSError as error:
        raise Failure(f"{path}: cannot open: {error.strerror}")


def check_not_pointer(source):
    """A Git LFS pointer stands in for data that was never fetched: its text
    would be read as samples."""
    with open(source.path, "rb") as f:
        f.seek(source.start)
        head = f.read(min(source.size, 200))
    if head.startswith(LFS_POINTER):
        size = re.search(rb"\nsize (\d+)", head)
        of = f" to {int(size.group(1))} bytes" if size else ""
        raise Failure(f"{source.name}: a Git LFS pointer{of}, not the samples: fetch them "
                      "with git lfs pull")


def sha512_of(source):
    digest = hashlib.sha512()
    with open(source.path, "rb") as f:
        f.seek(source.start)
        left = source.size
        while left:
            chunk = f.read(min(left, HASH_BYTES))
            if not chunk:
                break
            digest.update(chunk)
            left -= len(chunk)
    return digest.hexdigest()


def check_hash(source, expected, name, key):
    if not isinstance(expected, str):
        raise Failure(f"{name}: {key} must be a text of 128 hexadecimal digits, "
                      f"not {echo(repr(expected))}")
    if sha512_of(source) != expected.lower():
        raise Failure(f"{source.name}: its SHA-512 differs from {key} in {name}: "
                      "the file is not the one the metadata describes")


def sample_dtype(datatype, name, offset):
    match = TYPE.fullmatch(datatype) if isinstance(datatype, str) else None
    if match:
        kind, bits, order = match.group(1), int(match.group(2)), match.group(3)
        fits = (kind == "f" and bits in (32, 64)) or (kind in "iu" and bits in (8, 16, 32))
        if fits and (bits == 8) == (order is None) and (kind != "u" or offset is not None):
            return np.dtype(("<" if order != "_be" else ">") + kind + str(bits // 8))
    shown = echo(datatype) if isinstance(datatype, str) else echo(repr(datatype))
    unsigned = " without --offset (unsigned samples carry an offset, which would be read " \
        "as a signal)" if match and match.group(1) == "u" else ""
    raise Failure(f'{name}: core:datatype "{shown}" is not supported{unsigned} '
                  f"(supported: {SUPPORTED})")


class Recording:
    """A recording's samples as N x 2M reals with their time stamps."""

    def __init__(self, meta, name, locate, opts):
        """META: the parsed metadata of file NAME; locate(dataset) gives the
        Source of the data (dataset: core:dataset or None)."""
        glob = meta.get("global")
        if not isinstance(glob, dict):
            raise Failure(f'{name}: no "global" object')
        self.name = name
        self.datatype = glob.get("core:datatype")
        dtype = sample_dtype(self.datatype, name, opts.offset)

        def whole(key, default, least):
            value = glob.get(key, default)
            if not isinstance(value, int) or isinstance(value, bool) or value < least:
                raise Failure(f"{name}: {key} must be a whole number of at least {least}, "
                              f"not {echo(repr(value))}")
            return value

        channels = whole("core:num_channels", 1, 1)
        self.index_offset = whole("core:offset", 0, 0)
        trailing = whole("core:trailing_bytes", 0, 0)
        if glob.get("core:metadata_only"):
            raise Failure(f"{name}: a metadata-only recording holds no samples")
        rate = opts.rate
        self.rate_origin = "--rate"
        if rate is None:
            rate = glob.get("core:sample_rate")
            if rate is None:
                raise Failure(f"{name}: no core:sample_rate: give the rate with --rate")
            if isinstance(rate, bool) or not isinstance(rate, (int, float)) or \
                    not math.isfinite(rate) or rate <= 0:
                raise Failure(f"{name}: core:sample_rate must be a positive number, "
                              f"not {echo(repr(rate))}")
            rate = float(rate)
            self.rate_origin = "core:sample_rate"
        self.rate = rate
        captures = meta.get("captures") or [{}]
        if not isinstance(captures, list) or not all(isinstance(c, dict) for c in captures):
            raise Failure(f'{name}: "captures" must be a list of objects')
        header = captures[0].get("core:header_bytes", 0)
        if not isinstance(header, int) or isinstance(header, bool) or header < 0:
            raise Failure(f"{name}: core:header_bytes must be a whole number, "
                          f"not {echo(repr(header))}")
        for number, capture in enumerate(captures[1:], 2):
            if capture.get("core:header_bytes", 0):
                raise Failure(f"{name}: capture {number} has core:header_bytes: headers "
                              "inside the data are not supported")
        dataset = glob.get("core:dataset")
        if dataset is not None and (not isinstance(dataset, str) or not dataset
                                    or "\0" in dataset):
            raise Failure(f"{name}: core:dataset must name the data file, "
                          f"not {echo(repr(dataset))}")
        source = locate(dataset)
        check_not_pointer(source)
        frame = channels * 2 * dtype.itemsize
        payload = source.size - header - trailing
        if payload <= 0 or payload % frame:
            raise Failure(f"{source.name}: {source.size} bytes do not fit the metadata: "
                          f"{header} header and {trailing} trailing bytes around whole "
                          f"samples of {plural(channels, 'channel')} of {self.datatype} "
                          f"({frame} bytes each)")
        if "core:sha512" in glob:
            check_hash(source, glob["core:sha512"], name, "core:sha512")
        self.count = payload // frame
        self.channels = channels
        self.dtype = dtype
        self.reals = np.memmap(source.path, dtype=dtype, mode="r",
                               offset=source.start + header, shape=(self.count, 2 * channels))
        self.source = source
        self.datetime = captures[0].get("core:datetime")

    def times(self, start):
        return RateTimes(self.rate, start, self.index_offset, self.source.name,
                         self.rate_origin)

    def type_note(self, offset):
        return (f"{self.datatype} samples" +
                (f" minus {offset!r}" if offset is not None else
                 " as raw integers" if self.dtype.kind == "i" else "") +
                ("" if exact_in_single(self.dtype) and offset is None
                 else " rounded to single precision"))


def write_recordings(recordings, opts, out):
    """Writes recordings side by side (each one's channels in turn); returns
    the parts of the summary line after the counts."""
    from .samples import SideBySide
    first = recordings[0]
    start = 0.0 if opts.start is None else opts.start
    for other in recordings[1:]:
        for what, a, b in (("samples", first.count, other.count),
                           ("sample rates", first.rate, other.rate),
                           ("core:offset", first.index_offset, other.index_offset)):
            if a != b:
                raise Failure(f"{other.name}: {what} {b!r}, but {a!r} in {first.name}: "
                              "the recordings are no channels of one capture")
    reals = first.reals if len(recordings) == 1 else SideBySide([r.reals for r in recordings])
    times = first.times(start)
    notes = [r.type_note(opts.offset) for r in recordings[:1]]
    notes.append(times.describe())
    datetime = first.datetime
    if datetime is not None:
        notes.append(f"core:datetime {echo(str(datetime))} not in the time stamps")
    write_array(reals, times, out, lambda row: f"{first.source.name}: sample {row}", opts.offset)
    channels = sum(r.channels for r in recordings)
    return [f"{plural(channels, 'channel')}, {plural(first.count, 'sample')}"], notes


def open_recording(base, opts):
    meta_path = base + META
    meta = load_json(read_file(meta_path), meta_path, "SigMF metadata")

    def locate(dataset):
        return file_source(os.path.join(os.path.dirname(meta_path), dataset) if dataset
                           else base + DATA)
    return Recording(meta, meta_path, locate, opts)


def prepare(paths, opts, out):
    base = recording_base(paths[0])
    counts, notes = write_recordings([open_recording(base, opts)], opts, out)
    return counts + notes
