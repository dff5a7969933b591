"""What the text forms read through pandas share: the first lines, and the
columns read as numbers."""

import numpy as np

from .errors import Failure, echo


def head_text(probe):
    return probe.head.decode(probe.encoding or "utf-8-sig", "ignore")


def physical_index(text, line, path):
    """The number of the physical line (from 0) that LINE is."""
    for number, candidate in enumerate(text.split("\n")):
        if candidate.rstrip("\r") == line:
            return number
    raise Failure(f"{path}: the header lies beyond the file's first 64 KiB")


def read_columns(path, probe, sep, skip, columns):
    import pandas as pd
    try:
        frame = pd.read_csv(path, sep=sep if sep is not None else r"\s+", header=None,
                            skiprows=skip, usecols=columns, comment="#", skip_blank_lines=True,
                            float_precision="round_trip", engine="c",
                            encoding=probe.encoding or "utf-8-sig", na_filter=False)
    except (ValueError, pd.errors.ParserError, UnicodeError) as error:
        raise Failure(f"{path}: {echo(str(error), 160)}")
    return frame


def numbers(frame, path, what):
    try:
        return frame.to_numpy(dtype=np.float64)
    except (ValueError, TypeError) as error:
        raise Failure(f"{path}: {what}: {echo(str(error), 120)}")
