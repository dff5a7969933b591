"""A .sigmf-meta written beside a binary input whose bytes already are
interleaved samples of one SigMF type: the recording points into the input
(core:dataset, core:header_bytes), so nothing is copied and it takes the
same time whatever the input's size.  The samples are not read: optcomb
reads them as they lie."""

import json
import os
import sys
from collections import namedtuple

from .errors import Failure, NoRecording, plural
from .output import same_file
from .samples import RateTimes

VERSION = "1.2.0"
META = ".sigmf-meta"

Recording = namedtuple("Recording", "data datatype channels rows header trailing rate detected")

_KINDS = {("c", 8): "cf32", ("c", 16): "cf64", ("f", 4): "cf32", ("f", 8): "cf64",
          ("i", 4): "ci32", ("i", 2): "ci16", ("i", 1): "ci8"}


def datatype_of(dtype, path):
    """The SigMF type of samples stored as DTYPE (complex numbers, or reals
    that pair up as re, im)."""
    kind = _KINDS.get((dtype.kind, dtype.itemsize))
    if kind is None:
        raise NoRecording(path, f"{dtype} samples have no SigMF type that optcomb reads "
                                "without an offset")
    if kind == "ci8":
        return kind
    order = dtype.byteorder
    little = order == "<" or (order in "=|" and sys.byteorder == "little")
    return kind + ("_le" if little else "_be")


def meta_name(path):
    """The default metadata file: the input's folder, its file name lower-cased
    (optcomb lower-cases the name it is given) with its suffix replaced."""
    folder, name = os.path.split(path)
    stem, _ = os.path.splitext(name)
    return os.path.join(folder, (stem or name).lower() + META)


def check_place(meta, data):
    if not meta.endswith(META):
        raise Failure(f"{meta}: a recording's metadata file must end in {META}")
    here = os.path.abspath(os.path.dirname(meta) or ".")
    there = os.path.abspath(os.path.dirname(data) or ".")
    if here != there and not same_file(here, there):
        raise Failure(f"{meta}: a recording's metadata must lie in the folder of its data "
                      f"({os.path.dirname(data) or '.'})")


def checked(recording):
    """RECORDING, refused where its metadata would be: time stamps that are
    not finite or do not grow, as a text copy refuses them (checked without
    computing them all); a rate whose step 1/rate is below the smallest
    normal double, which optcomb takes in a text copy but not in a
    recording."""
    RateTimes(recording.rate, 0.0, where=recording.data).check(recording.rows)
    if not 1.0 / recording.rate >= sys.float_info.min:
        raise NoRecording(recording.data, f"a rate of {recording.rate!r} Hz steps the time "
                                          "stamps by less than the smallest normal double, "
                                          "which optcomb takes in a text copy only")
    return recording


def meta_text(recording):
    glob = {"core:datatype": recording.datatype, "core:sample_rate": recording.rate,
            "core:version": VERSION, "core:num_channels": recording.channels,
            "core:dataset": os.path.basename(recording.data)}
    if recording.trailing:
        glob["core:trailing_bytes"] = recording.trailing
    capture = {"core:sample_start": 0}
    if recording.header:
        capture["core:header_bytes"] = recording.header
    return json.dumps({"global": glob, "captures": [capture], "annotations": []}, indent=2) + "\n"


def write(recording, out):
    """Writes the metadata; returns the parts of the summary line."""
    out.write(meta_text(recording).encode("ascii"))
    return [f"{plural(recording.channels, 'channel')}, {plural(recording.rows, 'sample')}",
            recording.detected,
            f"a recording of its {recording.datatype} samples as they lie "
            f"({recording.header} header bytes), no copy"]
