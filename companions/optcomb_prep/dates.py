"""Tables whose time stamps are dates and times, read with pandas: the time
stamps written as seconds from the first."""

import numpy as np

from .detect import DATETIME, first_lines
from .errors import Failure, echo, plural
from .pandas_read import head_text, numbers, physical_index, read_columns
from .samples import ColumnTimes, write_array
from .text_table import is_header, separator_of, split_line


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
