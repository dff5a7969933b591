"""Arrays of samples written as optcomb's lines: time stamps, then the real
and imaginary part of each channel, as texts that optcomb reads back as the
same numbers."""

import math

import numpy as np

from .errors import Failure

# Rows of an array converted to text at a time (their texts take about 1 kB
# a row of 8 values).
ROWS_PER_BLOCK = 16384

NOT_FINITE = "is not a finite number"
NOT_LATER = "is no later than the one before"


class RateTimes:
    """Time stamps start + (offset + i)/rate, each as Python's repr: the
    shortest text that reads back as the same double, and one that holds '.'
    or 'e', so optcomb reads it with its correctly rounded conversion.  Stamps
    that are not finite, or that do not grow from one sample to the next (a
    rate so small, or an offset so large, that the double has no digits left
    for them), are refused: block by block as they are written, or all at
    once for a recording's metadata (check)."""

    def __init__(self, rate, start, offset=0, where="", origin="--rate"):
        self.rate, self.start, self.offset = rate, start, offset
        self.where = where
        self.origin = origin
        self.last = None

    def describe(self):
        if self.offset:
            return f"time stamps {self.start!r} + ({self.offset} + i)/{self.rate!r} s"
        return f"time stamps {self.start!r} + i/{self.rate!r} s"

    def stamps(self, first, count):
        """The stamps of samples FIRST to FIRST + COUNT - 1, as doubles."""
        first += self.offset
        with np.errstate(all="ignore"):
            return self.start + np.arange(first, first + count, dtype=np.float64) / self.rate

    def refuse(self, sample, what):
        raise Failure(f"{self.where}: the time stamp of sample {sample}, "
                      f"{self.start!r} + {sample + self.offset}/{self.rate!r} s, {what} "
                      f"({self.origin} gives too few digits for the time stamps)")

    def check_block(self, first, times, before):
        """Refuses the first of TIMES (the stamps of samples FIRST on) that is
        not finite or no later than the one before it (BEFORE: the stamp of
        sample FIRST - 1 as a 1-array, or None where it is not compared)."""
        with np.errstate(all="ignore"):
            steps = np.diff(times, prepend=times[:1] if before is None else before)
        bad = ~np.isfinite(times)
        if before is None and times.size:
            steps[0] = np.inf
        flat = steps <= 0
        if bad.any() or flat.any():
            row = int(np.argmax(bad | flat))
            self.refuse(first + row, NOT_FINITE if bad[row] else NOT_LATER)

    def __call__(self, first, count):
        times = self.stamps(first, count)
        self.check_block(first, times, self.last)
        if count:
            self.last = times[-1:]
        return list(map(repr, times.tolist()))

    def check(self, count):
        """Refuses the stamps of samples 0 to COUNT - 1 as writing them would
        (naming the same sample), without computing them all, so that it takes
        the same time whatever COUNT.

        Dividing by the rate and adding the start both round monotonically,
        so the stamps never fall: they are finite up to the first that is not,
        found by bisection.  Up to sample m - 1 each is later than the one
        before where the step 1/rate exceeds the rounding of two stamps (an ulp
        of the largest quotient and one of the largest stamp), taken four times
        over for the rounding of the step itself and a binade crossed; only
        the samples beyond the last m where that holds are computed and
        compared, block by block."""
        if count <= 0:
            return

        def at(sample):
            return float(self.stamps(sample, 1)[0])

        finite = count
        if not math.isfinite(at(count - 1)):
            low, finite = -1, count - 1
            while finite - low > 1:
                middle = (low + finite) // 2
                if math.isfinite(at(middle)):
                    low = middle
                else:
                    finite = middle
        step = 1.0 / self.rate
        first = abs(at(0)) if finite else 0.0

        def grows(m):
            if m <= 1:
                return True
            quotient = float(m - 1 + self.offset) / self.rate
            largest = max(first, abs(at(m - 1)))
            return step > 4 * (math.ulp(quotient) + math.ulp(largest))

        if grows(finite):
            if finite < count:
                self.refuse(finite, NOT_FINITE)
            return
        low, high = 1, finite
        while high - low > 1:
            middle = (low + high) // 2
            if grows(middle):
                low = middle
            else:
                high = middle
        sample, before, end = low - 1, None, min(count, finite + 1)
        while sample < end:
            times = self.stamps(sample, min(ROWS_PER_BLOCK, end - sample))
            self.check_block(sample, times, before)
            before = times[-1:]
            sample += times.size


class ColumnTimes:
    """Time stamps read from a column of the array (doubles, as repr)."""

    def __init__(self, column, where):
        self.column = column
        self.where = where

    def __call__(self, first, count):
        values = np.asarray(self.column[first:first + count], dtype=np.float64)
        bad = ~np.isfinite(values)
        if bad.any():
            raise Failure(f"{self.where}: sample {first + int(np.argmax(bad))}: "
                          "time stamp not a finite number")
        return list(map(repr, values.tolist()))


def exact_in_single(dtype):
    """Whether every value of the type is a single (or small integer)."""
    size = dtype.itemsize
    return (dtype.kind == "c" and size <= 8) or (dtype.kind == "f" and size <= 4) or \
        (dtype.kind in "iu" and size <= 2)


def sample_texts(block, where):
    """Texts of a block of samples (rows x 2M reals) that optcomb reads back as
    the same singles.

    Small integers are written as integers (optcomb reads up to 9 characters
    as an exact integer).  Everything else is rounded to single precision and
    written as the shortest text of that single; optcomb reads text as a double
    and rounds that to a single, which could in principle land on the other
    single next to a midpoint, so the path is replayed on the whole block and
    any value that would not come back is written as its exact double."""
    if block.dtype.kind in "iu" and block.dtype.itemsize <= 2:
        return block.astype(str).tolist()
    with np.errstate(over="ignore", invalid="ignore"):
        singles = block.astype(np.float32)
    finite = np.isfinite(singles)
    if not finite.all():
        row, column = np.argwhere(~finite)[0]
        original = block[row, column]
        reason = "not a finite number" if not np.isfinite(original) else \
            "out of the single precision range"
        raise Failure(f"{where(row)}: channel {column // 2 + 1} "
                      f"{'imaginary' if column % 2 else 'real'} part {reason}: {original!r}")
    texts = singles.astype(str)
    back = texts.astype(np.float64).astype(np.float32)
    texts = texts.astype(object)
    missed = back != singles
    if missed.any():
        texts[missed] = [repr(float(v)) for v in singles[missed]]
    return texts.tolist()


def write_array(reals, times, out, where, offset=None):
    """Writes rows of reals (N x 2M, any numeric dtype, may be a memory map)
    block by block; times(first, count) gives the time stamp texts; OFFSET,
    where given, is taken from every part first (in double precision)."""
    rows = reals.shape[0]
    for first in range(0, rows, ROWS_PER_BLOCK):
        block = np.asarray(reals[first:first + ROWS_PER_BLOCK])
        if offset is not None:
            block = block.astype(np.float64) - offset
        samples = sample_texts(block, lambda row, first=first: where(first + row))
        stamps = times(first, block.shape[0])
        out.lines([t + " " + " ".join(s) for t, s in zip(stamps, samples)])


def reals_of(block):
    """N x M complex -> N x 2M reals, re and im of each channel in turn."""
    reals = np.empty((block.shape[0], 2 * block.shape[1]), dtype=block.real.dtype)
    reals[:, 0::2] = block.real
    reals[:, 1::2] = block.imag
    return reals


class ComplexAsReals:
    """An N x M complex array seen as N x 2M reals (re, im per channel), made
    one slice at a time so that a memory map is not read whole."""

    def __init__(self, array):
        self.array = array
        self.shape = (array.shape[0], 2 * array.shape[1])
        self.dtype = array.real.dtype

    def __getitem__(self, rows):
        return reals_of(np.asarray(self.array[rows]))


class SideBySide:
    """Arrays of N rows each (N x 2M_k reals) seen as one N x sum(2M_k) array,
    one slice at a time: several files or recordings as channels."""

    def __init__(self, parts):
        self.parts = parts
        self.shape = (parts[0].shape[0], sum(p.shape[1] for p in parts))
        self.dtype = np.result_type(*[p.dtype for p in parts])

    def __getitem__(self, rows):
        return np.hstack([np.asarray(p[rows]) for p in self.parts]).astype(self.dtype, copy=False)
