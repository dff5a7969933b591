"""Oscilloscope exports (a header with Start and Increment columns and a units
row below it, as bench oscilloscopes write them), read with pandas: the scope
channels pair up as the I and Q of a complex channel."""

import numpy as np

from .detect import first_lines
from .errors import Failure, echo, plural
from .pandas_read import head_text, numbers, physical_index, read_columns
from .samples import ColumnTimes, write_array
from .text_table import separator_of, split_line

# The unit of an oscilloscope export's first column when it counts samples.
SEQUENCE_UNITS = {"sequence", "index", "point", "points", "sample", "samples", ""}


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
