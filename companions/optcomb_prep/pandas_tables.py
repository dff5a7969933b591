"""Text tables whose layout pandas reads: oscilloscope exports (a header with
Start and Increment columns and a units row below it, the time base in them)
and tables whose time stamps are dates and times."""

import numpy as np

from .detect import DATETIME, first_lines
from .errors import Failure, echo, plural
from .samples import ColumnTimes, write_array
from .text_table import is_header, separator_of, split_line

# The unit of an oscilloscope export's first column when it counts samples.
SEQUENCE_UNITS = {"sequence", "index", "point", "points", "sample", "samples", ""}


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


def prepare_scope(paths, opts, out):
    path, probe = paths[0], opts.probe
    text = head_text(probe)
    lines = first_lines(text, 2)
    if len(lines) < 2:
        raise Failure(f"{path}: an oscilloscope export without its units row")
    sep = separator_of(lines[0])
    names = [n.strip() for n in split_line(lines[0], sep)]
    units = [u.strip() for u in split_line(lines[1], sep)]
    lower = [n.lower() for n in names]
    at_start, at_increment = lower.index("start"), lower.index("increment")
    first_meta = min(at_start, at_increment)
    channel_columns = [i for i in range(1, first_meta) if names[i]]
    if len(channel_columns) % 2:
        raise Failure(f"{path}: {plural(len(channel_columns), 'scope channel')}: the channels "
                      "pair up as I and Q of a complex channel each")
    try:
        start = float(units[at_start])
        increment = float(units[at_increment])
    except (ValueError, IndexError):
        raise Failure(f"{path}: the units row holds no numbers under Start and Increment")
    if not (np.isfinite(start) and np.isfinite(increment) and increment > 0):
        raise Failure(f"{path}: Start {start!r} and Increment {increment!r} give no time base")
    counting = units[0].lower() in SEQUENCE_UNITS
    frame = read_columns(path, probe, sep, physical_index(text, lines[1], path) + 1,
                         [0] + channel_columns)
    values = numbers(frame, path, "a sample is no number")
    if values.shape[0] == 0:
        raise Failure(f"{path}: no samples")
    if counting:
        times = start + values[:, 0] * increment
        base = f"time stamps Start {start!r} + {names[0]} x Increment {increment!r} s"
    else:
        times = values[:, 0]
        base = f"time stamps from the column {echo(names[0])} ({echo(units[0])})"
    if not np.isfinite(times).all():
        raise Failure(f"{path}: a time stamp is not a finite number")
    reals = values[:, 1:]
    write_array(reals, ColumnTimes(times, path), out, lambda row: f"{path}: sample {row}")
    pairs = ", ".join(f"{echo(names[channel_columns[2 * k]])}, "
                      f"{echo(names[channel_columns[2 * k + 1]])} as I, Q of channel {k + 1}"
                      for k in range(len(channel_columns) // 2))
    return [f"{plural(len(channel_columns) // 2, 'channel')}, "
            f"{plural(values.shape[0], 'sample')}",
            f"oscilloscope export: {pairs}", "header line and units row dropped", base,
            "samples rounded to single precision"]


def prepare_datetime(paths, opts, out):
    path, probe = paths[0], opts.probe
    import pandas as pd
    text = head_text(probe)
    lines = first_lines(text, 3)
    sep = separator_of(lines[0])
    header = is_header(split_line(lines[0], sep), sep)
    data_line = lines[1] if header else lines[0]
    cells = split_line(data_line, sep)
    column = 0 if DATETIME.fullmatch(cells[0]) else 1
    skip = physical_index(text, lines[0], path) + (1 if header else 0)
    frame = read_columns(path, probe, sep, skip, None)
    if (frame.shape[1] - column - 1) % 2 or frame.shape[1] - column - 1 == 0:
        raise Failure(f"{path}: {frame.shape[1] - column - 1} columns after the time stamps: "
                      "optcomb needs the real and imaginary part of each channel")
    try:
        stamps = pd.to_datetime(frame.iloc[:, column].astype(str), utc=True)
    except (ValueError, TypeError, OverflowError) as error:
        raise Failure(f"{path}: a time stamp is no date and time: {echo(str(error), 120)}")
    nanoseconds = stamps.to_numpy(dtype="datetime64[ns]").astype(np.int64)
    seconds = (nanoseconds - nanoseconds[0]) / 1e9
    reals = numbers(frame.iloc[:, column + 1:], path, "a sample is no number")
    if reals.shape[0] == 0:
        raise Failure(f"{path}: no samples")
    write_array(reals, ColumnTimes(seconds, path), out, lambda row: f"{path}: sample {row}")
    parts = [f"{plural(reals.shape[1] // 2, 'channel')}, {plural(reals.shape[0], 'sample')}",
             f"time stamps: seconds from the first, {stamps.iloc[0].isoformat()}"]
    if header:
        parts.append("header line dropped")
    if column:
        parts.append("index column dropped")
    parts.append("samples rounded to single precision")
    return parts
