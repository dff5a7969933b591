"""What .npy, .npz and MATLAB arrays share: which way round the array lies,
its channels, time stamps and samples."""

from .errors import Failure, echo, plural
from .samples import ColumnTimes, ComplexAsReals, RateTimes, exact_in_single, write_array


def shape_text(shape):
    return " x ".join(map(str, shape))


def unsigned_refusal(name, dtype):
    return Failure(f"{name}: {dtype} samples are unsigned: their zero lies at an offset "
                   "(127.5 for an 8-bit receiver's), which would be read as a signal; "
                   "give it with --offset")


def offset_exact(dtype, offset):
    """Whether every sample less OFFSET is still a single (or small integer)."""
    if offset is None:
        return exact_in_single(dtype)
    return dtype.kind in "iu" and dtype.itemsize <= 2 and abs(offset) < 2 ** 16 and \
        float(offset * 256).is_integer()


class Layout:
    """An array's samples: reals (N x 2M, sliced by rows), the time stamps,
    the channel count and the notes for the summary line."""

    def __init__(self, array, name, opts):
        start_given = opts.start is not None
        start = opts.start if start_given else 0.0
        self.notes = []
        dtype = array.dtype
        if dtype.kind not in "fiuc":
            raise Failure(f"{name}: samples of type {dtype} are not numbers")
        if dtype.kind == "u" and opts.offset is None:
            raise unsigned_refusal(name, dtype)
        shape = array.shape
        if opts.channels_first and array.ndim == 2:
            array = array.T
            self.notes.append(f"channels first: {shape_text(shape)} read as "
                              f"{shape_text(array.shape)}")
        if dtype.kind == "c":
            if array.ndim == 1:
                array = array.reshape(-1, 1)
            if array.ndim != 2:
                raise Failure(f"{name}: a complex array must be N x M (or N for one channel), "
                              f"not {shape_text(shape)}")
            channels = array.shape[1]
            timed = False
        else:
            if array.ndim != 2 or array.shape[1] < 2:
                raise Failure(f"{name}: a real array must be N x 2M (re, im of each channel, "
                              f"with --rate) or N x (1 + 2M) (a time stamp first), "
                              f"not {shape_text(shape)}")
            timed = array.shape[1] % 2 == 1
            channels = array.shape[1] // 2
        rows = array.shape[0]
        if channels == 0:
            raise Failure(f"{name}: {shape_text(shape)}: no channels")
        if rows == 0:
            raise Failure(f"{name}: no samples")
        if rows <= channels:
            hint = ("even read with channels first" if opts.channels_first else
                    "an array of channels first (channels x samples, as multi-channel "
                    "receivers return them) needs --channels-first")
            raise Failure(f"{name}: {shape_text(shape)}: {plural(rows, 'sample')} of "
                          f"{plural(channels, 'channel')}, no more samples than channels; "
                          f"{hint}")
        if timed:
            if opts.rate is not None or start_given:
                raise Failure(f"{name}: {array.shape[1]} columns: the first holds the time "
                              "stamps, so --rate and --start do not apply")
            self.reals = array[:, 1:]
            self.times = ColumnTimes(array[:, 0], name)
            self.notes.append("time stamps from the first column")
        else:
            if opts.rate is None:
                what = "complex samples" if dtype.kind == "c" else \
                    f"{array.shape[1]} columns of re, im pairs"
                raise Failure(f"{name}: {what} have no time stamps: give --rate")
            self.reals = ComplexAsReals(array) if dtype.kind == "c" else array
            self.times = RateTimes(opts.rate, start, where=name)
            self.notes.append(self.times.describe())
        if opts.offset is not None:
            self.notes.append(f"{dtype} samples minus {opts.offset!r}")
        if not offset_exact(dtype, opts.offset):
            self.notes.append("samples rounded to single precision")
        self.array = array
        self.channels = channels
        self.rows = rows
        self.offset = opts.offset

    def counts(self):
        return f"{plural(self.channels, 'channel')}, {plural(self.rows, 'sample')}"

    def write(self, out, name):
        write_array(self.reals, self.times, out, lambda row: f"{name}: sample {row}",
                    self.offset)


def prepare_array(array, name, opts, out, detected):
    """Writes an array; returns the parts of the summary line (DETECTED
    first: what the input was taken for)."""
    layout = Layout(array, name, opts)
    layout.write(out, name)
    return [layout.counts(), detected] + layout.notes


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
